#!/usr/bin/env bash
# Builds the connect-screen benchmark in the release-type bench preset and runs it under a private
# Xvfb display.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
bench/with_xvfb.sh 1280x1024 build/bench/bench/connect/bench_connect
