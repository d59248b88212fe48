#!/usr/bin/env bash
# Fails when an include of app/ runs up its layers, low to high: utilities, platform, l10n,
# models, vpn/engine, vpn, services, screens, startup. A folder sees only those below it, so
# each can be read, built and tested without the ones above.
# Usage: scripts/check_include_layers.sh [folder]   (app by default)
set -euo pipefail
export LC_ALL=C
root="$(cd "${1:-$(dirname "$0")/../app}" && pwd)"

layer_of() {
  case "$1" in
    utilities/*) echo 0 ;;
    platform/*) echo 1 ;;
    l10n/*) echo 2 ;;
    models/*) echo 3 ;;
    vpn/engine/*) echo 4 ;;
    vpn/*) echo 5 ;;
    services/*) echo 6 ;;
    screens/*) echo 7 ;;
    startup.h | startup.cpp) echo 8 ;;
    *) echo none ;;
  esac
}

found=""
while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  line=${rest%%:*}
  [[ ${rest#*:} =~ \"([^\"]+)\" ]] || continue
  included=${BASH_REMATCH[1]}
  # A bare name is its own folder's; anything else is rooted at app/ (Qt's and generated
  # headers are neither and have no layer).
  if [ -f "$root/$(dirname "$file")/$included" ]; then
    target=$(realpath -m --relative-to="$root" "$root/$(dirname "$file")/$included")
  elif [ -f "$root/$included" ]; then
    target=$included
  else
    continue
  fi
  from=$(layer_of "$file")
  to=$(layer_of "$target")
  if [ "$from" != none ] && [ "$to" != none ] && [ "$to" -gt "$from" ]; then
    found+="$file:$line: includes $target"$'\n'
  fi
done < <(cd "$root" && grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' . |
  sed 's|^\./||' | sort)

if [ -n "$found" ]; then
  echo "check_include_layers: includes from a lower folder into a higher one:" >&2
  printf '%s' "$found" >&2
  exit 1
fi
echo "check_include_layers: no include runs up the layers"
