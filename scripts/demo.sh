#!/usr/bin/env bash
# Installs what is missing, builds the client against the local control plane and opens it
# with the demo data. Run as root with /dev/net/tun, it also starts the tunnel lab (a client, a
# local network and a server, each a network namespace of its own) with a real OpenVPN server,
# the control plane issues profiles for it, the freshly built root helper is installed for the
# run where the demo build looks for it, and the demo build's openvpn is a wrapper that runs
# openvpn in the lab's client namespace: Connect makes a real tunnel across the lab's router
# through the helper, and nothing outside the lab's namespaces is touched. Without a display it runs under Xvfb, signs in
# as the paid demo account, connects, saves screenshots of the window, prints their paths, stops
# everything it started and exits 0.
# TOLVARIN_DEMO_FIRST_WINDOW_ONLY=1 (bench/newcomer.sh's timing) skips the lab and stops once
# the first screen's screenshot is saved.
set -euo pipefail
cd -P "$(dirname "$0")/.."
root=$PWD
build=$root/build/demo

# As root, this script runs what the checkout holds and builds (the lab runs as root), so each
# path it runs from, and every folder above it, must be root's and writable by nobody else; a
# sticky folder of root's, like /tmp, passes: nobody can move what others put in it.
refuse_unless_root_owned() {
  local path
  for path in "$@"; do
    path=$(realpath -e -- "$path")
    while :; do
      if [ -n "$(find "$path" -maxdepth 0 \( ! -user 0 -o -perm -0020 -o -perm -0002 \) \
                   ! \( -type d -perm -1000 -user 0 \))" ]; then
        echo "demo: refusing to run as root: $path (owner $(stat -c '%U, mode %a' "$path")) can be changed" \
          "by someone other than root, and root would run what is there; use a checkout only root can write" >&2
        exit 1
      fi
      [ "$path" = / ] && break
      path=$(dirname "$path")
    done
  done
}
as_root=false
[ "$(id -u)" -eq 0 ] && as_root=true
if $as_root; then
  refuse_unless_root_owned "$root" "$root/scripts/install-deps.sh" "$root/scripts/headless-display.sh" \
    "$root/lab/tunnel_lab.sh"
fi

bash scripts/install-deps.sh
cmake --preset demo
cmake --build --preset demo
if $as_root; then
  refuse_unless_root_owned "$build" "$build/lab/tolvarin-tunnel-lab" "$build/controlplane/tolvarin-controlplane" \
    "$build/host/tolvarin_vpn" "$build/helper/tolvarin-vpn-helper" "$build/helper/tolvarin-vpn-dns-hook"
fi
source "$root/scripts/headless-display.sh"
port=$(sed -n 's/^TOLVARIN_DEMO_PORT:STRING=//p' "$build/CMakeCache.txt")
if ss -Htln "sport = :$port" | grep -q .; then
  echo "demo: port $port on this machine is already taken; stop whatever listens there" >&2
  echo "      (ss -tlnp 'sport = :$port'), or configure another with -DTOLVARIN_DEMO_PORT=..." >&2
  exit 1
fi

# The demo preset's TOLVARIN_OPENVPN_SEARCH_LIST names the wrapper in this folder first, and its
# TOLVARIN_HELPER_PATH the helper here. Only root can write under /run, so nobody else can put a
# program there for root to run (and the helper runs only an OpenVPN that root alone can change).
wrapper_dir=/run/tolvarin-demo-lab
lab_state=$build/demo-lab
lab_script=$root/lab/tunnel_lab.sh

pids=()
lab_pid=
display_auth_dir=
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ -n "$lab_pid" ]; then
    # Stops the lab's daemons and any tunnel still up inside its namespaces, then deletes them.
    sh "$lab_script" cleanup "$lab_state"
    kill "$lab_pid" 2>/dev/null || true
    wait "$lab_pid" 2>/dev/null || true
    rm -rf "$wrapper_dir"
  fi
  if [ -n "$display_auth_dir" ]; then rm -rf "$display_auth_dir"; fi
}
trap cleanup EXIT

logs=$build/demo-logs
mkdir -p "$logs"

client_ns=
profile_template=()
first_window_only=${TOLVARIN_DEMO_FIRST_WINDOW_ONLY:-}
if [ -n "$first_window_only" ]; then
  tunnel_skipped="TOLVARIN_DEMO_FIRST_WINDOW_ONLY is set (the demo stops at the first window)"
elif $as_root; then
  sh "$lab_script" setup "$lab_state"
  "$build/lab/tolvarin-tunnel-lab" "$lab_state" >"$logs/lab.log" 2>&1 &
  lab_pid=$!
  for _ in $(seq 1 300); do
    grep -q "^lab ready" "$logs/lab.log" && break
    kill -0 "$lab_pid" 2>/dev/null || break
    sleep 0.1
  done
  if grep -q "^lab ready" "$logs/lab.log"; then
    install -d -m 0755 -o root -g root "$wrapper_dir"
    install -m 0755 -o root -g root "$(sed -n 's/^wrapper: //p' "$logs/lab.log")" "$wrapper_dir/openvpn"
    install -m 0755 -o root -g root "$build/helper/tolvarin-vpn-helper" "$wrapper_dir/tolvarin-vpn-helper"
    # The helper gives OpenVPN its DNS hook from beside itself, as the package installs them.
    install -m 0755 -o root -g root "$build/helper/tolvarin-vpn-dns-hook" "$wrapper_dir/tolvarin-vpn-dns-hook"
    profile_template=(--profile-template "$(sed -n 's/^profile: //p' "$logs/lab.log")")
    client_ns=$(sed -n 's/^client namespace: //p' "$logs/lab.log")
    network_ns=$(sed -n 's/^network namespace: //p' "$logs/lab.log")
    server_ns=$(sed -n 's/^server namespace: //p' "$logs/lab.log")
  else
    tunnel_skipped=$(sed 's/^tunnel lab: //' "$logs/lab.log")
  fi
else
  tunnel_skipped="not running as root (the lab needs a network namespace and a tun device)"
fi
if [ -n "$client_ns" ]; then
  echo "demo: real tunnel: an OpenVPN server runs in network namespace $server_ns, behind a router"
  echo "      in $network_ns; every demo server leads to it, and Connect has the root helper"
  echo "      ($wrapper_dir/tolvarin-vpn-helper) start openvpn in $client_ns"
else
  echo "demo: skipped the real tunnel: $tunnel_skipped"
  echo "      the demo build's root helper is installed only with the lab, so Connect cannot start"
  echo "      a tunnel (and the demo servers do not exist)"
fi

controlplane=$build/controlplane/tolvarin-controlplane
"$controlplane" --port "$port" --data "$build/demo-data.sqlite" "${profile_template[@]}" >"$logs/controlplane.log" 2>&1 &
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
  if [ -n "$client_ns" ]; then
    echo "demo: sign in as demo@tolvarin.test / demo-pass-2026 and tap the round button"
  fi
  "$client" 2>&1 | tee "$logs/client.log"
  exit 0
fi

# Headless: a home of its own, so every run starts signed out, and a session bus that does not
# exist, so no keyring is started on the hidden display to ask for a password (the session then
# goes to the owner-only file, as on any machine without a keyring).
demo_home=$build/demo-home
rm -rf "$demo_home"
mkdir -p "$demo_home"
export HOME=$demo_home XDG_DATA_HOME=$demo_home/.local/share XDG_CONFIG_HOME=$demo_home/.config
export XDG_CACHE_HOME=$demo_home/.cache DBUS_SESSION_BUS_ADDRESS=unix:path=$demo_home/no-bus

# The screen is the window's size (app/qml/HostWindow.qml), so a screenshot shows just the
# window, and the clicks below land where its buttons are.
start_headless_display 460x860x24 "$logs/xvfb.log"
pids+=("$xvfb_pid")

# Starts the client; its log goes to $client_log (appended, so a second start keeps the first's).
client_log=$logs/client.log
: >"$client_log"
start_client() {
  "$client" >>"$client_log" 2>&1 &
  client_pid=$!
  pids=("$client_pid" "${pids[@]}")
}
# Waits up to $1 seconds for a line matching $2 in the client's log.
await_log() {
  for _ in $(seq 1 $(($1 * 10))); do
    grep -q "$2" "$client_log" && return 0
    kill -0 "$client_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
fail() {
  import -window root "$build/demo-failure.png" 2>/dev/null &&
    echo "demo: screenshot at the failure saved to $build/demo-failure.png" >&2
  echo "demo: $1; the client's log:" >&2
  sed 's/^/  /' "$client_log" >&2
  exit 1
}
# Addresses on tun devices: the client's while its tunnel is up, and the server's.
client_tunnel_addresses() { ip -n "$client_ns" -o -4 addr show | grep -c ' tun'; }
server_tunnel_addresses() { ip -n "$server_ns" -o -4 addr show | grep -c ' tun'; }
# The server's own address inside the tunnel: the client reaches it only through the tunnel.
server_tunnel_address=10.89.0.1
click() { xdotool mousemove "$1" "$2" click 1; }
# Where the connect screen's controls are in the 460x860 window.
power_button() { click 230 288; }
server_chip() { click 230 133; }
second_server_row() { click 230 518; }

# Taps the power button and waits for a real tunnel that carries traffic; prints its address.
connect_for_real() {
  power_button
  for _ in $(seq 1 600); do
    [ "$(client_tunnel_addresses)" -ge 1 ] && break
    sleep 0.1
  done
  [ "$(client_tunnel_addresses)" -ge 1 ] || fail "the tunnel did not come up within 60 s"
  [ "$(server_tunnel_addresses)" -ge 1 ] || fail "the lab's server has no tunnel address"
  ip netns exec "$client_ns" ping -c1 -W2 "$server_tunnel_address" >/dev/null ||
    fail "the server's tunnel address $server_tunnel_address did not answer through the tunnel"
  echo "demo: connected for real to $(grep 'VpnService: requesting a profile for server' "$client_log" | tail -1 | sed 's/.* server //'):" \
    "$(ip -n "$client_ns" -o -4 addr show | awk '/ tun/ {print $2, $4}'), and the server's $server_tunnel_address answers through it"
}
# OpenVPN daemons in the client namespace, and the client's helper while it runs (run by root,
# the client starts it as its own child).
client_daemons() {
  ip netns pids "$client_ns" | while read -r pid; do cat "/proc/$pid/comm" 2>/dev/null; done | grep -cx openvpn
}
client_helpers() { pgrep -c -P "$client_pid" -x tolvarin-vpn-he; }
# Taps the power button of a client that is up and waits until the tunnel and its daemon are gone
# and the helper's stop has returned. The device goes before OpenVPN has run its DNS hook and
# exited, and the button says "Please wait" until the stop returns: a tap then would do nothing.
disconnect_for_real() {
  power_button
  for _ in $(seq 1 300); do
    [ "$(client_tunnel_addresses)" -lt 1 ] && [ "$(client_daemons)" -lt 1 ] && [ "$(client_helpers)" -lt 1 ] && break
    sleep 0.1
  done
  [ "$(client_tunnel_addresses)" -lt 1 ] || fail "the tunnel was still up 30 s after tapping disconnect"
  [ "$(client_daemons)" -lt 1 ] || fail "the client's OpenVPN daemon still ran 30 s after tapping disconnect"
  [ "$(client_helpers)" -lt 1 ] || fail "the helper's stop had not returned 30 s after tapping disconnect"
  echo "demo: disconnected; the client's OpenVPN daemon is gone"
}

start_client
await_log 30 "^[^ ]* main: control plane at" || true
sleep 3   # let the root settle on its first screen
shot=$build/demo-screenshot.png
import -window root "$shot"
echo "demo: screenshot of the first screen saved to $shot"
[ -z "$first_window_only" ] || exit 0

if [ -n "$client_ns" ]; then
  click 268 815   # welcome: "Sign in"
  sleep 2
  click 230 576   # the e-mail field
  xdotool type --delay 20 "demo@tolvarin.test"
  xdotool key Return
  xdotool type --delay 20 "demo-pass-2026"
  xdotool key Return
  await_log 30 "^[^ ]* ConnectScreen: VPN service ready" || fail "the client did not reach the connect screen after signing in"
  sleep 3         # the catalogue and the account load

  # Connect, disconnect, pick another server, and connect twice more: every time a real tunnel.
  connect_for_real
  sleep 5         # the client follows OpenVPN's log; let the counter run a little
  # About 1 MB each way through the tunnel over four seconds, so the speed cards show figures.
  ip netns exec "$client_ns" ping -q -c 800 -i 0.005 -s 1300 "$server_tunnel_address" >/dev/null &
  traffic_pid=$!
  sleep 2.5
  connected_shot=$build/demo-connected.png
  import -window root "$connected_shot"
  wait "$traffic_pid" || true
  echo "demo: screenshot of the connected client, with echoes crossing the tunnel, saved to $connected_shot"
  disconnect_for_real
  first_server=$(grep 'VpnService: requesting a profile for server' "$client_log" | tail -1 | sed 's/.* server //')
  server_chip
  sleep 1
  second_server_row
  sleep 1
  connect_for_real
  second_server=$(grep 'VpnService: requesting a profile for server' "$client_log" | tail -1 | sed 's/.* server //')
  [ "$second_server" != "$first_server" ] || fail "picking another server did not change the server"
  disconnect_for_real
  connect_for_real

  # Quit with the tunnel up, as a desktop session ends its programs, and start again: the client
  # picks the tunnel up and shows it for the server it was started for.
  kill -TERM "$client_pid"
  wait "$client_pid" 2>/dev/null || true
  grep -q "quitting with the tunnel up" "$client_log" || fail "the client did not say it left the tunnel up"
  [ "$(client_tunnel_addresses)" -ge 1 ] || fail "the tunnel went down when the client quit"
  echo "demo: quit with the tunnel up; starting the client again"
  start_client
  await_log 30 "VpnService: adopted the running tunnel" || fail "the client did not pick the running tunnel up"
  echo "demo: $(grep 'VpnService: adopted the running tunnel' "$client_log" | tail -1)"
  grep 'VpnService: adopted the running tunnel' "$client_log" | tail -1 | grep -q "(server $second_server," ||
    fail "the picked-up tunnel does not name the server it was started for ($second_server)"
  sleep 4         # the connect screen and its catalogue
  adopted_shot=$build/demo-adopted.png
  import -window root "$adopted_shot"
  echo "demo: screenshot of the picked-up tunnel saved to $adopted_shot"
  disconnect_for_real
fi
echo "demo: client log:"
sed 's/^/  /' "$client_log"
