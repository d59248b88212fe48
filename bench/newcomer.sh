#!/usr/bin/env bash
# A newcomer's first minutes, timed: the README's two commands on a fresh clone of this
# checkout's HEAD, on 2 cores (taskset -c 0,1; the scripts choose their parallelism for what
# they see), with ccache bypassed so the build is cold; and what scripts/install-deps.sh would
# fetch on a fresh Debian 12. Prints figures; nothing here passes or fails.
# Usage: [NEWCOMER_CORES=2,3] bench/newcomer.sh [all|demo|test|packages] [scratch folder]   (as root)
set -euo pipefail
repo=$(cd -P "$(dirname "$0")/.." && pwd)
what=${1:-all}
scratch=${2:-$(mktemp -d /tmp/tolvarin-newcomer.XXXXXX)}
mkdir -p "$scratch"
cores=${NEWCOMER_CORES:-0,1}   # two cores; another pair when 0 and 1 are busy

# Only the clone's own build, never the machine's cache; and no display, so the demo takes its
# headless path and saves the first screen's screenshot.
export CCACHE_DISABLE=1
unset DISPLAY WAYLAND_DISPLAY

say() { printf 'newcomer: %s\n' "$*"; }
load() { uptime | sed 's/.*load average/load average/'; }

fresh_clone() {
  local dir=$scratch/$1
  rm -rf "$dir"
  git clone -q --no-checkout "$repo" "$dir"
  git -C "$dir" checkout -q "$(git -C "$repo" rev-parse HEAD)"
  echo "$dir"
}

# Build steps and the slowest ones, from the build's own log (start and end in ms).
build_summary() {
  local log=$1/.ninja_log
  [ -f "$log" ] || return 0
  # A step with several outputs has a line for each.
  say "  build: $(awk '!/^#/ && !seen[$1 " " $2 " " $5]++ {n++; s += $2 - $1; if ($2 > end) end = $2}
    END {printf "%d steps, %.0f s from the first to the last, %.0f s summed over the steps", n, end / 1000, s / 1000}' "$log")"
  say "  slowest steps (s):"
  # sed takes the first 8 and reads on: head would stop sort with SIGPIPE once the list outgrows a
  # pipe, and pipefail would make that the script's exit status.
  awk '!/^#/ && !seen[$1 " " $2 " " $5]++ {printf "%8.1f  %s\n", ($2 - $1) / 1000, $4}' "$log" | sort -rn |
    sed -n '1,8s/^/newcomer:   /p'
}

timed() {
  local name=$1 log=$2; shift 2
  local start end status=0
  say "$name: started, $(load)"
  start=$(date +%s.%N)
  taskset -c "$cores" "$@" >"$log" 2>&1 || status=$?
  end=$(date +%s.%N)
  say "$name: $(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.0f s (%.1f min)", b - a, (b - a) / 60}')," \
    "exit $status, $(load); log $log"
}

demo() {
  local dir
  dir=$(fresh_clone demo)
  # The demo stops once the first window's screenshot is saved (and skips the lab).
  timed "demo up to the client's first window" "$scratch/demo.log" \
    env TOLVARIN_DEMO_FIRST_WINDOW_ONLY=1 bash "$dir/scripts/demo.sh"
  grep -m1 'screenshot of the first screen' "$scratch/demo.log" | sed 's/^/newcomer:   /' || say "  no first window"
  build_summary "$dir/build/demo"
}

test_command() {
  local dir
  dir=$(fresh_clone test)
  timed "the test command" "$scratch/test.log" bash "$dir/scripts/test.sh"
  build_summary "$dir/build/ci"
  grep -E 'tests passed|Total Test time' "$scratch/test.log" | sed 's/^/newcomer:   /' || true
}

# A fresh machine is taken as this one's installed packages of priority required and important
# and what they depend on (a minimal Debian 12): apt resolves install-deps.sh's list against that,
# fetches exactly those files into the scratch folder (timed; this machine's link, not the
# newcomer's) and they are unpacked into a scratch root (less than dpkg's work: no scripts, no
# triggers). A desktop install already holds some of them, so this is the upper end.
packages() {
  local status=$scratch/fresh-status archives=$scratch/archives list base start end
  base=$(awk -v RS= '/\nStatus: install ok installed/ && /\nPriority: (required|important)/ {
           split($0, line, "\n"); sub(/^Package: /, "", line[1]); print line[1] }' /var/lib/dpkg/status)
  # shellcheck disable=SC2086
  apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances $base 2>/dev/null | grep -v '^[ <]' | sort -u >"$scratch/fresh-names"
  awk 'NR == FNR { fresh[$1] = 1; next }
       { split($0, line, "\n"); name = line[1]; sub(/^Package: /, "", name)
         if (fresh[name] && /\nStatus: install ok installed/) print $0 "\n" }' \
    "$scratch/fresh-names" RS= /var/lib/dpkg/status >"$status"
  list=$(bash -c "$(sed -n '/^packages=(/,/^)/p' "$repo/scripts/install-deps.sh")"'; echo "${packages[@]}"')
  say "packages: a fresh machine taken as $(grep -c '^Package:' "$status") packages (priority required/important and their dependencies)"
  local apt=(apt-get -qq --no-install-recommends -o Dir::State::status="$status" -o Dir::Cache::archives="$archives")
  rm -rf "$archives"
  mkdir -p "$archives/partial"
  # shellcheck disable=SC2086
  "${apt[@]}" install --print-uris $list >"$scratch/uris"
  say "packages: install-deps.sh's $(wc -w <<<"$list") names pull in $(grep -c . "$scratch/uris") packages," \
    "$(awk '{s += $3} END {printf "%.0f MB", s / 1e6}' "$scratch/uris") to download"
  start=$(date +%s.%N)
  # shellcheck disable=SC2086
  "${apt[@]}" install --download-only -y $list
  end=$(date +%s.%N)
  say "packages: downloading them took $(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.0f s", b - a}')" \
    "($(du -sm "$archives" | cut -f1) MB in $archives)"
  rm -rf "$scratch/unpacked"
  start=$(date +%s.%N)
  for deb in "$archives"/*.deb; do dpkg-deb -x "$deb" "$scratch/unpacked"; done
  end=$(date +%s.%N)
  say "packages: unpacking them took $(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.0f s", b - a}')" \
    "($(du -sm "$scratch/unpacked" | cut -f1) MB unpacked)"
  rm -rf "$scratch/unpacked" "$archives"
}

say "HEAD $(git -C "$repo" rev-parse --short HEAD), scratch $scratch, cores $cores," \
  "ninja's default there $(taskset -c "$cores" ninja -h 2>&1 | grep -m1 -- '-j N' | sed 's/.*default=\([0-9]*\).*/\1/') jobs"
case $what in
  all) packages; demo; test_command ;;
  demo) demo ;;
  test) test_command ;;
  packages) packages ;;
  *) echo "usage: $0 [all|demo|test|packages] [scratch folder]" >&2; exit 2 ;;
esac
