#!/usr/bin/env bash
# Builds the connect window in the release-type bench preset and soaks it under a private Xvfb
# display: 30 connects and disconnects over the lab's real OpenVPN and 10 visits of every screen,
# printing resident memory, file descriptors and threads as it goes. Needs root (the lab).
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset bench >/dev/null
cmake --build --preset bench --target bench_connect_window tolvarin-vpn-helper tolvarin-vpn-dns-hook >/dev/null
bench/with_xvfb.sh 1280x1024 build/bench/bench/connect/bench_connect_window --soak 2>/dev/null
