#!/usr/bin/env bash
# The helper's polkit actions as polkit reads them.
#   check_polkit_actions.sh file <policy> <helper path>: valid against polkit's DTD; one action
#     per verb naming the helper and its verb, yes for the active user and an administrator
#     otherwise; no action naming the helper without a verb.
#   check_polkit_actions.sh polkitd <policy> <helper path>: the file installed where polkitd
#     reads actions (removed afterwards), polkitd on a private system bus of the check's own:
#     pkaction shows each verb's implicit authorisations, and pkcheck gives a process of a uid
#     with no session a challenge, not a yes. Needs root and polkitd; exits 77 (skipped) without.
set -uo pipefail
mode="${1:?usage: check_polkit_actions.sh file|polkitd <policy> <helper path>}"
policy="${2:?policy file}"
helper="${3:?helper path}"
dtd=/usr/share/polkit-1/policyconfig-1.dtd
actions=/usr/share/polkit-1/actions
polkitd=/usr/lib/polkit-1/polkitd

failures=0
check() {
  local what="$1"; shift
  if "$@" >"$scratch/check.log" 2>&1; then
    echo "ok   $what"
  else
    echo "FAIL $what"; sed 's/^/     /' "$scratch/check.log"
    failures=$((failures + 1))
  fi
}
skip() { echo "SKIP: $*"; exit 77; }

scratch="$(mktemp -d)"
chmod 755 "$scratch" # polkitd gives up root and must reach the bus socket inside
pids=()
installed=""
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  [ -n "$installed" ] && rm -f "$installed"
  rm -rf "$scratch"
}
trap cleanup EXIT

xpath() { xmllint --xpath "$1" "$policy" 2>/dev/null; }
equals() { [ "$1" = "$2" ] || { echo "got '$1', expected '$2'"; false; }; }

if [ "$mode" = file ]; then
  [ -f "$dtd" ] || skip "no $dtd (polkitd is not installed)"
  check "valid against polkit's DTD" xmllint --noout --dtdvalid "$dtd" "$policy"
  for verb in start stop unblock; do
    action="//action[@id='org.tolvarin.vpn.$verb']"
    check "$verb: names the helper" equals "$(xpath "string($action/annotate[@key='org.freedesktop.policykit.exec.path'])")" "$helper"
    check "$verb: names its verb" equals "$(xpath "string($action/annotate[@key='org.freedesktop.policykit.exec.argv1'])")" "$verb"
    check "$verb: defaults" equals "$(xpath "concat($action/defaults/allow_any,' ',$action/defaults/allow_inactive,' ',$action/defaults/allow_active)")" "auth_admin auth_admin yes"
    for lang in en zh_CN; do
      if [ "$lang" = en ]; then which="not(@xml:lang)"; else which="@xml:lang='$lang'"; fi
      check "$verb: description and message ($lang)" \
        test -n "$(xpath "string($action/description[$which])")" -a -n "$(xpath "string($action/message[$which])")"
    done
  done
  check "three actions" equals "$(xpath "count(//action)")" 3
  check "no action names the helper without a verb" equals \
    "$(xpath "count(//action[annotate[@key='org.freedesktop.policykit.exec.path'] and not(annotate[@key='org.freedesktop.policykit.exec.argv1'])])")" 0
  echo "check_polkit_actions: $failures failed"
  [ "$failures" -eq 0 ]
  exit
fi

[ "$(id -u)" -eq 0 ] || skip "polkitd reads actions only from $actions: run as root"
[ -x "$polkitd" ] || skip "no $polkitd (polkitd is not installed)"
command -v dbus-daemon >/dev/null || skip "no dbus-daemon"
command -v pkaction >/dev/null && command -v pkcheck >/dev/null || skip "no pkaction or pkcheck"
cat >"$scratch/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
  "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$scratch/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$scratch/bus.conf" --nofork --nopidfile 2>"$scratch/dbus.log" &
pids+=($!)
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$scratch/system_bus_socket"
for _ in $(seq 1 50); do [ -S "$scratch/system_bus_socket" ] && break; sleep 0.1; done
[ -S "$scratch/system_bus_socket" ] || skip "the private system bus did not start: $(cat "$scratch/dbus.log")"
# A name of this run's own, so a check running beside it keeps its file.
installed="$actions/tolvarin-vpn-check-$$.policy"
cp "$policy" "$installed"
"$polkitd" --no-debug >"$scratch/polkitd.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do pkaction --action-id org.tolvarin.vpn.start >/dev/null 2>&1 && break; sleep 0.1; done
pkaction --action-id org.tolvarin.vpn.start >/dev/null 2>&1 || skip "polkitd did not answer: $(head -5 "$scratch/polkitd.log")"

for verb in start stop unblock; do
  pkaction --verbose --action-id "org.tolvarin.vpn.$verb" >"$scratch/$verb.txt" 2>&1
  sed 's/^/     /' "$scratch/$verb.txt"
  for line in "implicit any: *auth_admin" "implicit inactive: *auth_admin" "implicit active: *yes" \
      "annotation: *org.freedesktop.policykit.exec.path -> $helper\$" \
      "annotation: *org.freedesktop.policykit.exec.argv1 -> $verb\$"; do
    check "pkaction $verb: $line" grep -q "$line" "$scratch/$verb.txt"
  done
done

# A process of nobody's, which has no session here: allow_any applies.
setpriv --reuid=65534 --regid=65534 --clear-groups sleep 60 &
subject=$!
pids+=("$subject")
sleep 0.2
for verb in start stop unblock; do
  pkcheck --action-id "org.tolvarin.vpn.$verb" --process "$subject" >"$scratch/pkcheck.txt" 2>&1
  status=$?
  check "pkcheck $verb for uid 65534 without a session: a challenge (status 2), got $status: $(cat "$scratch/pkcheck.txt")" \
    test "$status" -eq 2
done
echo "check_polkit_actions: $failures failed"
[ "$failures" -eq 0 ]
