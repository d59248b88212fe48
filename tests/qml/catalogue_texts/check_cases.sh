#!/usr/bin/env bash
# The catalogue check itself: it names every offender of offending/ (QML, C++ and a key in one
# language only), and nothing else, and passes the clean variants in clean/.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
check="$here/../../../scripts/check_catalogue_texts.sh"

found=$("$check" "$here/offending" --texts "$here/offending/texts.json" 2>&1 >/dev/null)
status=$?
if [ "$status" -ne 1 ]; then
  echo "the check exited $status on the offenders instead of 1" >&2
  exit 1
fi
if ! diff <(echo "$found" | tail -n +2) "$here/offending/expected.txt"; then
  echo "the check named other offenders than offending/expected.txt (above: < named, > expected)" >&2
  exit 1
fi
if ! "$check" "$here/clean" --texts "$here/clean/texts.json"; then
  echo "the check failed on the clean variants" >&2
  exit 1
fi
echo "check_catalogue_texts: named all $(wc -l < "$here/offending/expected.txt") offenders, passed the clean variants"
