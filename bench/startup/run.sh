#!/usr/bin/env bash
# Builds the dev preset's start-up benchmark and runs it under a private Xvfb display.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset dev >/dev/null
cmake --build --preset dev --target bench_startup bench_bare_window tolvarin_vpn >/dev/null
bench/with_xvfb.sh 1024x768 build/dev/bench/startup/bench_startup
