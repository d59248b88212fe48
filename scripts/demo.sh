#!/usr/bin/env bash
# Installs what is missing, builds the client against the local control plane and opens it
# with the demo data. Without a display it runs under Xvfb, saves a screenshot of the window,
# prints its path, stops everything it started and exits 0.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh
cmake --preset demo
cmake --build --preset demo

build=$root/build/demo
port=$(sed -n 's/^TOLVARIN_DEMO_PORT:STRING=//p' "$build/CMakeCache.txt")
if ss -Htln "sport = :$port" | grep -q .; then
  echo "demo: port $port on this machine is already taken; stop whatever listens there" >&2
  echo "      (ss -tlnp 'sport = :$port'), or configure another with -DTOLVARIN_DEMO_PORT=..." >&2
  exit 1
fi

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

logs=$build/demo-logs
mkdir -p "$logs"

controlplane=$build/controlplane/tolvarin-controlplane
"$controlplane" --port "$port" --data "$build/demo-data.sqlite" >"$logs/controlplane.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
  grep -q "listening on" "$logs/controlplane.log" && break
  sleep 0.1
done
if ! grep -q "listening on" "$logs/controlplane.log"; then
  echo "demo: the control plane did not start:" >&2
  cat "$logs/controlplane.log" >&2
  exit 1
fi
echo "demo: $(grep -m1 'listening on' "$logs/controlplane.log")"
echo "demo: demo accounts are listed in controlplane/README.md"

client=$build/host/tolvarin_vpn
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$client" 2>&1 | tee "$logs/client.log"
  exit 0
fi

display=99
while [ -e "/tmp/.X${display}-lock" ]; do display=$((display + 1)); done
# The screen is the window's size, so the screenshot shows just the window.
Xvfb ":$display" -screen 0 400x720x24 -nolisten tcp >"$logs/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=":$display"
for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X${display}" ] && break; sleep 0.1; done

"$client" >"$logs/client.log" 2>&1 &
client_pid=$!
pids=("$client_pid" "${pids[@]}")
for _ in $(seq 1 300); do
  grep -q "^main: control plane at" "$logs/client.log" && break
  kill -0 "$client_pid" 2>/dev/null || break
  sleep 0.1
done
sleep 3   # let the root settle on its first screen
shot=$build/demo-screenshot.png
import -window root "$shot"
echo "demo: client log:"
sed 's/^/  /' "$logs/client.log"
echo "demo: screenshot saved to $shot"
