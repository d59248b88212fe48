#!/usr/bin/env bash
# Builds the release preset (only what the package holds), makes the .deb with cpack and checks
# it from a scratch root. Prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release
rm -f build/release/tolvarin-vpn_*.deb
(cd build/release && cpack -G DEB >/dev/null)
deb="$(ls build/release/tolvarin-vpn_*.deb)"
bash tests/packaging/check_deb.sh "$deb"
echo "package: $deb"
