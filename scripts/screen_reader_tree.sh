#!/usr/bin/env bash
# A developer's look at what a screen reader gets from the client: starts the client under Xvfb
# with a private D-Bus session bus and the AT-SPI bus, and prints the accessibility tree of the
# welcome and sign-in screens, and of the connect screen after signing in with the keyboard, with
# the focus and alert events the key presses produced (scripts/screen_reader_tree.py).
# Usage: scripts/screen_reader_tree.sh [build folder]   (default build/demo: `cmake --preset demo &&
# cmake --build --preset demo` first). A demo build signs in against its local control plane,
# started here with the demo data; another build (build/ci) shows the welcome and sign-in screens.
# Needs Xvfb, xauth, xdotool, at-spi2-core and python3-pyatspi (Debian's).
set -euo pipefail
cd -P "$(dirname "$0")/.."
root=$PWD

if [ "${1:-}" = --inside-bus ]; then
  # On the private session bus: the AT-SPI bus, the client, and the reader.
  client=$2 work=$3 signs_in=$4
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/at-spi.log" 2>&1 &
  launcher_pid=$!
  client_pid=
  stop() {
    if [ -n "$client_pid" ]; then kill "$client_pid" 2>/dev/null || true; wait "$client_pid" 2>/dev/null || true; fi
    kill "$launcher_pid" 2>/dev/null || true
    wait "$launcher_pid" 2>/dev/null || true
  }
  trap stop EXIT
  sleep 1
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 "$client" >"$work/client.log" 2>&1 &
  client_pid=$!
  /usr/bin/python3 "$root/scripts/screen_reader_tree.py" "$client_pid" demo@tolvarin.test demo-pass-2026 "$signs_in"
  exit
fi

build=$(realpath -e -- "${1:-build/demo}")
client=$build/host/tolvarin_vpn
[ -x "$client" ] || { echo "screen_reader_tree: no client at $client; build it first" >&2; exit 1; }
for tool in Xvfb xauth xdotool dbus-run-session /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null || { echo "screen_reader_tree: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
  { echo "screen_reader_tree: Debian's python3-pyatspi is missing" >&2; exit 1; }

work=$(mktemp -d)
pids=()
display_auth_dir=
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ -n "$display_auth_dir" ]; then rm -rf "$display_auth_dir"; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A home of its own: every run starts signed out.
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
export XDG_CACHE_HOME=$work/home/.cache XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" && install -d -m 0700 "$XDG_RUNTIME_DIR"

# A build compiled against a control plane on this machine's loopback gets one, with the demo data.
signs_in=no
origin=$(sed -n 's/^TOLVARIN_DOWNLOAD_ORIGIN:STRING=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
port=$(sed -n 's/^TOLVARIN_DEMO_PORT:STRING=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
if [ -n "$port" ] && [ "$origin" = "http://127.0.0.1:$port" ]; then
  if ss -Htln "sport = :$port" | grep -q .; then
    echo "screen_reader_tree: port $port is taken; stop whatever listens there (ss -tlnp 'sport = :$port')" >&2
    exit 1
  fi
  "$build/controlplane/tolvarin-controlplane" --port "$port" --data "$work/demo.sqlite" --quiet \
    >"$work/controlplane.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do
    grep -q "listening on" "$work/controlplane.log" && break
    sleep 0.1
  done
  grep -q "listening on" "$work/controlplane.log" ||
    { echo "screen_reader_tree: the control plane did not start:" >&2; cat "$work/controlplane.log" >&2; exit 1; }
  signs_in=yes
fi

source "$root/scripts/headless-display.sh"
start_headless_display 460x860x24 "$work/xvfb.log"
pids=("$xvfb_pid" "${pids[@]}")

# The session bus starts nothing by itself: no keyring comes up on the hidden display (the
# session goes to the owner-only file, as on a machine without one).
cat >"$work/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
status=0
dbus-run-session --config-file="$work/session.conf" -- "$0" --inside-bus "$client" "$work" "$signs_in" || status=$?
if [ "$status" -ne 0 ]; then
  echo "screen_reader_tree: failed ($status); the client's log:" >&2
  sed 's/^/  /' "$work/client.log" >&2 || true
fi
exit "$status"
