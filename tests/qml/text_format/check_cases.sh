#!/usr/bin/env bash
# The text-format check itself: it names every offender of offending/ (and nothing else) and
# passes the plain variants in plain/.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
check="$here/../../../scripts/check_text_format.sh"

found=$("$check" "$here/offending" 2>&1 >/dev/null)
status=$?
if [ "$status" -ne 1 ]; then
  echo "the check exited $status on the offenders instead of 1" >&2
  exit 1
fi
if ! diff <(echo "$found" | tail -n +2) "$here/offending/expected.txt"; then
  echo "the check named other offenders than offending/expected.txt (above: < named, > expected)" >&2
  exit 1
fi
if ! "$check" "$here/plain"; then
  echo "the check failed on plain text" >&2
  exit 1
fi
echo "check_text_format: named all $(wc -l < "$here/offending/expected.txt") offenders, passed the plain variants"
