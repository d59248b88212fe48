#!/usr/bin/env bash
# Installs what is missing, builds the ci preset and runs every test.
# Usage: scripts/test.sh [preset]   (ci by default; asan runs everything but the QML tests)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-ci}"

bash scripts/install-deps.sh
cmake --preset "$preset"
cmake --build --preset "$preset"
ctest --preset "$preset"
