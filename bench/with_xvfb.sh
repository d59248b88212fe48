#!/usr/bin/env bash
# Runs a command under a private Xvfb display of the given size, then stops the display.
#   with_xvfb.sh WIDTHxHEIGHT command [arguments...]
set -euo pipefail
size=$1
shift
display=120
while [ -e "/tmp/.X${display}-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X${display}" ] && break; sleep 0.1; done
DISPLAY=":$display" "$@"
