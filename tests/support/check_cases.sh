#!/usr/bin/env bash
# A source check's own cases: on <cases>/offending it must exit 1 and name exactly the lines of
# <cases>/offending/expected.txt, and it must pass <cases>/<passing>.
# Usage: check_cases.sh <check> <cases folder> <passing folder name> [argument...]
# The check is run on each tree with the arguments after it, "{}" in them standing for the tree.
set -uo pipefail
check=$1 cases=$2 passing=$3
shift 3
extra=("$@")
name=$(basename "$check" .sh)

run_check() {
  local tree=$1
  "$check" "$tree" "${extra[@]//\{\}/$tree}"
}

found=$(run_check "$cases/offending" 2>&1 >/dev/null)
status=$?
if [ "$status" -ne 1 ]; then
  echo "$name exited $status on the offenders instead of 1" >&2
  exit 1
fi
if ! diff <(echo "$found" | tail -n +2) "$cases/offending/expected.txt"; then
  echo "$name named other offenders than offending/expected.txt (above: < named, > expected)" >&2
  exit 1
fi
if ! run_check "$cases/$passing"; then
  echo "$name failed on $passing/, which holds no offender" >&2
  exit 1
fi
echo "$name: named all $(wc -l < "$cases/offending/expected.txt") offenders, passed $passing/"
