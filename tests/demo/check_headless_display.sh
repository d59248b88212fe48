#!/usr/bin/env bash
# The demo's hidden display lets in only a client with its cookie, and the cookie is readable by
# the user who started it alone.   check_headless_display.sh SOURCE_DIR
set -euo pipefail
for program in Xvfb xauth mcookie xdotool; do
  command -v "$program" >/dev/null || { echo "skipped: $program is missing (scripts/install-deps.sh installs it)"; exit 77; }
done
source "$1/scripts/headless-display.sh"
log=$(mktemp)
xvfb_pid=
display_auth_dir=
finish() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$log" "$display_auth_dir"
}
trap finish EXIT
fail() { echo "FAIL: $1" >&2; sed 's/^/  xvfb: /' "$log" >&2; exit 1; }

start_headless_display 64x64x24 "$log"
me=$(id -u)
[ "$(stat -c '%a %u' "$display_auth_dir")" = "700 $me" ] || fail "the cookie's folder is $(stat -c '%a %u' "$display_auth_dir")"
[ "$(stat -c '%a %u' "$XAUTHORITY")" = "600 $me" ] || fail "the cookie is $(stat -c '%a %u' "$XAUTHORITY")"
xdotool getdisplaygeometry >/dev/null 2>&1 || fail "a client with the cookie was not let in"
if XAUTHORITY=/dev/null xdotool getdisplaygeometry >/dev/null 2>&1; then fail "a client without the cookie was let in"; fi
if [ "$me" -eq 0 ]; then
  if setpriv --reuid=65534 --regid=65534 --clear-groups cat "$XAUTHORITY" >/dev/null 2>&1; then
    fail "another user can read the cookie"
  fi
fi
echo "the display lets in only a client with the cookie, which only uid $me can read"
