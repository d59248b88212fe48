#!/usr/bin/env bash
# Builds the connect-screen benchmark and runs it under a private Xvfb display.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset dev >/dev/null
cmake --build --preset dev --target bench_connect bench_connect_window bench_bare_window >/dev/null
bench/with_xvfb.sh 1280x1024 build/dev/bench/connect/bench_connect
