#!/usr/bin/env bash
# Fails when a QML file other than the theme writes a colour: every colour comes from Theme.qml.
# Usage: scripts/check_colours.sh [folder]   (app by default)
set -euo pipefail
folder="${1:-$(dirname "$0")/../app}"

pattern='"#[0-9A-Fa-f]{3,8}"|Qt\.(rgba|hsla|hsva|lighter|darker|tint)\(|"(white|black|red|green|blue|yellow|gray|grey|purple|orange|navy|pink|cyan|magenta|violet|transparent)"'
found=$(grep -rnE --include='*.qml' "$pattern" "$folder" | grep -v '/Theme\.qml:' || true)
if [ -n "$found" ]; then
  echo "check_colours: colour literals outside Theme.qml:" >&2
  echo "$found" >&2
  exit 1
fi
echo "check_colours: no colour literal outside Theme.qml"
