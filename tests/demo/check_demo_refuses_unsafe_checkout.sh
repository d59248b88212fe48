#!/usr/bin/env bash
# As root, demo.sh refuses to run from a checkout that someone other than root could change, and
# does so before it runs anything from there.   check_demo_refuses_unsafe_checkout.sh SOURCE_DIR
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then echo "skipped: needs root, as the demo's lab does"; exit 77; fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Makes a checkout at $1 holding what demo.sh runs before it builds.
checkout() {
  mkdir -p "$1/scripts" "$1/lab"
  cp "$src/scripts/demo.sh" "$src/scripts/install-deps.sh" "$src/scripts/headless-display.sh" "$1/scripts/"
  cp "$src/lab/tunnel_lab.sh" "$1/lab/"
  # What the demo would run next: a mark that it went past the check.
  printf '#!/bin/sh\ntouch "%s/ran"\nexit 1\n' "$1" >"$1/scripts/install-deps.sh"
}
src=$1
failed=0
# expect NAME CHECKOUT PATH: the demo in CHECKOUT refuses, naming PATH, and runs nothing.
expect() {
  local out status=0
  out=$(bash "$2/scripts/demo.sh" 2>&1) || status=$?
  if [ "$status" -ne 1 ] || ! grep -qF "demo: refusing to run as root: $3 " <<<"$out" || [ -e "$2/ran" ]; then
    echo "FAIL: $1: exit $status, ran: $([ -e "$2/ran" ] && echo yes || echo no)"
    sed 's/^/  /' <<<"$out"
    failed=1
  else
    echo "ok: $1"
  fi
}

checkout "$scratch/open"
chmod 0777 "$scratch/open"
expect "a checkout others can write" "$scratch/open" "$scratch/open"

mkdir -m 0775 "$scratch/shared"
checkout "$scratch/shared/tolvarin"
expect "a folder above it its group can write" "$scratch/shared/tolvarin" "$scratch/shared"

checkout "$scratch/lent"
chown 65534 "$scratch/lent/lab/tunnel_lab.sh"
expect "a lab script of another user" "$scratch/lent" "$scratch/lent/lab/tunnel_lab.sh"

checkout "$scratch/fine"
out=$(bash "$scratch/fine/scripts/demo.sh" 2>&1) || true
if [ -e "$scratch/fine/ran" ]; then
  echo "ok: a checkout only root can write goes on"
else
  echo "FAIL: a checkout only root can write was refused"
  sed 's/^/  /' <<<"$out"
  failed=1
fi
exit "$failed"
