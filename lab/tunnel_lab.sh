#!/bin/sh
# Set-up and clean-up of the real-tunnel labs (the tests' CTest fixture, and the demo).
#   tunnel_lab.sh setup DIR     clears what an earlier run may have left, then makes DIR
#   tunnel_lab.sh cleanup DIR   stops the labs' daemons (OpenVPN, the resolver) by PID, whatever
#                               else runs in their namespaces, and deletes the namespaces
# Each lab lists its namespaces (client, local network, server) in a file "netns", one a line.
set -u
action=$1
dir=$2

clean() {
    [ -d "$dir" ] || return 0
    find "$dir" -type f -name '*.pid' | while IFS= read -r file; do
        p=$(cat "$file" 2>/dev/null)
        case "$p" in
            ''|*[!0-9]*) continue ;;
        esac
        case "$(ps -p "$p" -o comm= 2>/dev/null)" in
            openvpn|dnsmasq)
                kill "$p" 2>/dev/null
                # A server a test paused takes the signal only once it runs again.
                kill -CONT "$p" 2>/dev/null ;;
        esac
    done
    find "$dir" -type f -name netns | while IFS= read -r file; do
        while IFS= read -r ns; do
            [ -n "$ns" ] || continue
            # Whatever still runs inside a lab's own namespace was started by the tests.
            for p in $(ip netns pids "$ns" 2>/dev/null); do
                kill "$p" 2>/dev/null
                kill -CONT "$p" 2>/dev/null
            done
            ip netns del "$ns" 2>/dev/null
        done <"$file"
    done
    rm -rf "$dir"
}

case "$action" in
    setup) clean; mkdir -p "$dir" ;;
    cleanup) clean ;;
    *) echo "usage: $0 setup|cleanup DIR" >&2; exit 2 ;;
esac
exit 0
