#!/usr/bin/env bash
# Installs what is missing, builds the ci preset and runs every test.
# Usage: scripts/test.sh [preset]   (ci by default; asan runs everything but the QML tests)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-ci}"

bash scripts/install-deps.sh
cmake --preset "$preset"
cmake --build --preset "$preset"
# The tests wait on programs, sockets and timers much of the time, so twice as many run at once
# as there are cores (on 2 cores: 103 s where one at a time took 273 s); at most 8: beyond that
# the longest tests (about a minute each) set the time, and the timed ones only get crowded.
jobs=$(( $(nproc) * 2 ))
ctest --preset "$preset" --parallel "$(( jobs < 8 ? jobs : 8 ))"
