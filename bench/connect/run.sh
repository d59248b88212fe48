#!/usr/bin/env bash
# Builds the connect-screen benchmark and runs it under a private Xvfb display.
set -euo pipefail
cd "$(dirname "$0")/../.."
preset=${BENCH_PRESET:-dev}
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target bench_connect bench_connect_window bench_bare_window >/dev/null

display=120
while [ -e "/tmp/.X${display}-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X${display}" ] && break; sleep 0.1; done

DISPLAY=":$display" "build/$preset/bench/connect/bench_connect"
