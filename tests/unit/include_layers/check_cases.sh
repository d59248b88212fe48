#!/usr/bin/env bash
# The include-layer check itself: it names every upward include of offending/ (and nothing
# else) and passes plain/, whose includes all run down or stay in their folder.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
check="$here/../../../scripts/check_include_layers.sh"

found=$("$check" "$here/offending" 2>&1 >/dev/null)
status=$?
if [ "$status" -ne 1 ]; then
  echo "the check exited $status on the upward includes instead of 1" >&2
  exit 1
fi
if ! diff <(echo "$found" | tail -n +2) "$here/offending/expected.txt"; then
  echo "the check named other includes than offending/expected.txt (above: < named, > expected)" >&2
  exit 1
fi
if ! "$check" "$here/plain"; then
  echo "the check failed on includes that run down" >&2
  exit 1
fi
echo "check_include_layers: named all $(wc -l < "$here/offending/expected.txt") upward includes, passed the plain tree"
