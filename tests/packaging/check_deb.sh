#!/usr/bin/env bash
# Unpacks the Debian package into a scratch root and checks it: every file in its place, the
# desktop entry and the metainfo valid, Depends taken from the real library needs, the root
# helper root-owned 0755 at its path and its polkit actions naming it, and the installed
# program starting offscreen from the scratch root with its own library and QML module, without
# environment variables pointing at them.
# Usage: tests/packaging/check_deb.sh <package.deb>
set -uo pipefail
deb="${1:?usage: check_deb.sh <package.deb>}"
scratch="$(mktemp -d)"
root="$scratch/root"
program_pid=""
cleanup() {
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null; wait "$program_pid" 2>/dev/null; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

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
field_has() { dpkg-deb -f "$deb" "$1" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qx "$2"; }

dpkg-deb -x "$deb" "$root" || { echo "FAIL unpacking $deb"; exit 1; }

check "program in /usr/bin" test -x "$root/usr/bin/tolvarin_vpn"
check "App library in /usr/lib/tolvarin" test -f "$root/usr/lib/tolvarin/libtolvarin.so"
check "QML module qmldir" test -f "$root/usr/lib/tolvarin/qml/Tolvarin/qmldir"
check "QML module plug-in" test -f "$root/usr/lib/tolvarin/qml/Tolvarin/libtolvarin_appplugin.so"
check "QML module type information" test -f "$root/usr/lib/tolvarin/qml/Tolvarin/tolvarin_app.qmltypes"
check "program finds the library beside itself" \
  bash -c "readelf -d '$root/usr/bin/tolvarin_vpn' | grep -E 'R(UN)?PATH' | grep -F '\$ORIGIN/../lib/tolvarin'"
check "no build tree in the run paths" \
  bash -c "! readelf -d '$root/usr/bin/tolvarin_vpn' '$root/usr/lib/tolvarin/qml/Tolvarin/libtolvarin_appplugin.so' | grep -E 'R(UN)?PATH' | grep -F '/build/'"

desktop="$root/usr/share/applications/tolvarin-vpn.desktop"
metainfo="$root/usr/share/metainfo/io.tolvarin.vpn.metainfo.xml"
check "desktop entry" test -f "$desktop"
check "desktop-file-validate" desktop-file-validate "$desktop"
check "metainfo" test -f "$metainfo"
check "appstreamcli validate --no-net" appstreamcli validate --no-net "$metainfo"
check "scalable icon" test -f "$root/usr/share/icons/hicolor/scalable/apps/tolvarin-vpn.svg"
for size in 16 22 24 32 48 64 128 256 512; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/tolvarin-vpn.png"
  check "icon ${size}x${size}" bash -c "file '$png' | grep -q 'PNG image data, $size x $size'"
done

check "Depends from the shared libraries (Qt)" field_has Depends libqt6core6
check "Depends from the shared libraries (QCoro)" bash -c "dpkg-deb -f '$deb' Depends | grep -q libqcoro6"
check "Depends on the QML modules" field_has Depends qml6-module-qtquick-controls
check "Recommends openvpn" field_has Recommends openvpn
check "Depends on pkexec" field_has Depends pkexec
check "Depends on nftables" field_has Depends nftables

# prerm, run for a removal in a network namespace of the check's own that holds both tables.
prerm_removes_tables() {
  dpkg-deb -e "$deb" "$scratch/control" || return 1
  unshare -n sh -c '
    for t in tolvarin_killswitch tolvarin_ipv6; do nft add table inet $t || exit 1; done
    "$1/control/prerm" remove || exit 1
    ! nft list tables | grep -q tolvarin_' sh "$scratch"
}
check "prerm removes the helper's nftables tables" prerm_removes_tables

# The root helper and its actions, as dpkg will install them: owner and mode from the archive.
helper=/usr/libexec/tolvarin-vpn/tolvarin-vpn-helper
actions=/usr/share/polkit-1/actions/org.tolvarin.vpn.policy
archived_as() { [ "$(dpkg-deb -c "$deb" | awk -v p=".$1" '$6 == p { print $1, $2 }')" = "$2" ]; }
action_runs() {
  local a="//action[@id='org.tolvarin.vpn.$1']/annotate[@key='org.freedesktop.policykit.exec"
  [ "$(xmllint --xpath "concat($a.path'],' ',$a.argv1'])" "$root$actions")" = "$helper $1" ]
}
refused_as_user() {
  setpriv --reuid=65534 --regid=65534 --clear-groups "$root$helper" stop
  [ $? -eq 77 ]
}
check "helper root-owned 0755 at $helper" archived_as "$helper" "-rwxr-xr-x root/root"
check "DNS hook root-owned 0755 beside the helper" \
  archived_as "/usr/libexec/tolvarin-vpn/tolvarin-vpn-dns-hook" "-rwxr-xr-x root/root"
check "polkit actions root's at $actions" archived_as "$actions" "-rw-r--r-- root/root"
check "polkit actions valid against polkit's DTD" \
  xmllint --noout --dtdvalid /usr/share/polkit-1/policyconfig-1.dtd "$root$actions"
for verb in start stop unblock; do
  check "action org.tolvarin.vpn.$verb runs the packaged helper with $verb" action_runs "$verb"
done
check "packaged helper refuses a user who is not root" refused_as_user

# The installed program, from the scratch root, with a clean environment.
home="$scratch/home"
mkdir -p "$home"
env -i HOME="$home" PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen QML_IMPORT_TRACE=1 \
  "$root/usr/bin/tolvarin_vpn" >"$scratch/program.log" 2>&1 &
program_pid=$!
for _ in $(seq 1 300); do
  grep -q "first frame" "$scratch/program.log" && break
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
check "installed program shows its first frame" grep -q "first frame" "$scratch/program.log"
check "installed program runs the installed library" grep -qF "$root/usr/lib/tolvarin/libtolvarin.so" "/proc/$program_pid/maps"
check "installed program imports the installed QML module" \
  grep -qF "$root/usr/lib/tolvarin/qml/Tolvarin" "$scratch/program.log"
if [ "$failures" -ne 0 ]; then
  echo "--- program output"; head -40 "$scratch/program.log"
fi

echo "check_deb: $failures failed"
[ "$failures" -eq 0 ]
