#!/usr/bin/env bash
# Builds the dev preset's start-up benchmark and runs it under a private Xvfb display.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset dev >/dev/null
cmake --build --preset dev --target bench_startup bench_bare_window tolvarin_vpn >/dev/null

display=120
while [ -e "/tmp/.X${display}-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X${display}" ] && break; sleep 0.1; done

DISPLAY=":$display" build/dev/bench/startup/bench_startup
