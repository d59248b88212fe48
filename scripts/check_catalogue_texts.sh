#!/usr/bin/env bash
# Fails when a visible text bypasses the catalogue, so that a language switch changes every text:
#   - a QML text property (text, title, placeholderText, Accessible.name, and the components' own
#     subtitle, heading, body, message, label, confirmLabel, cancelLabel) bound to a string
#     literal that holds a letter;
#   - a C++ string literal of prose (a space, or a letter beyond ASCII) handed to what shows it
#     (a message bar, a failure, a notification, a tray or menu text, a refusal record): single
#     ASCII words there are keys and component names;
#   - a C++ string literal holding Chinese anywhere, unless listed below;
#   - a key of texts.json present in one language and not in the other.
# The brand and the language switch's own marks ("澜栖VPN", "中", "EN") may stand as they are.
# Usage: scripts/check_catalogue_texts.sh [source folder …] [--texts texts.json]
#   (app and host, with app/l10n/texts.json, by default)
set -euo pipefail
export LC_ALL=C.UTF-8
root="$(cd "$(dirname "$0")/.." && pwd)"
folders=()
texts="$root/app/l10n/texts.json"
while [ $# -gt 0 ]; do
  case "$1" in
    --texts) texts="$2"; shift 2 ;;
    *) folders+=("$1"); shift ;;
  esac
done
[ ${#folders[@]} -gt 0 ] || folders=("$root/app" "$root/host")

allowed_words=("澜栖VPN" "中" "EN")
# Chinese in C++ that is never shown: "path under its folder:literal", each with why.
allowed_chinese=(
  # Words a plan's name is matched against to choose its icon.
  "models/plan_values.cpp:免费"
  "models/plan_values.cpp:年"
  "models/plan_values.cpp:季"
  "models/plan_values.cpp:月"
)

qml_properties='text|title|placeholderText|Accessible\.name|subtitle|heading|body|message|label|confirmLabel|cancelLabel'
cpp_showers='_postMessage|fail|failWatchedDaemon|showMessage|_showSnack|_showError|showVpnNotification|setText|setToolTip|setWindowTitle|refused|messageRecord'

found=""
report() { found+="$1"$'\n'; }

# The literal, without its escapes and the allowed words, still holds a letter / prose / Chinese.
without_allowed() {
  local rest word
  rest=$(sed -E 's/\\.//g' <<<"$1")
  for word in "${allowed_words[@]}"; do rest="${rest//"$word"/}"; done
  printf '%s' "$rest"
}
has_letter() { without_allowed "$1" | grep -qP '\p{L}'; }
is_prose() { has_letter "$1" && without_allowed "$1" | grep -qP '\s|[^\x00-\x7F]'; }
has_chinese() {
  without_allowed "$1" | grep -qP '\p{Han}'
}
literals() { grep -oP '"(?:[^"\\]|\\.)*"' <<<"$1" | sed 's/^"//; s/"$//' || true; }
# A literal compared with (a state's name) is no text.
without_comparisons() { sed -E 's/[!=]==?\s*"([^"\\]|\\.)*"//g; s/"([^"\\]|\\.)*"\s*[!=]==?//g' <<<"$1"; }

for folder in "${folders[@]}"; do
  base="$(cd "$folder" && pwd)/"
  while IFS= read -r file; do
    relative="${file#"$base"}"
    while IFS= read -r hit; do
      line="${hit%%:*}"
      code="${hit#*:}"
      code=$(sed -E 's#^\s*//.*##; s#\s//\s.*$##' <<<"$code")
      # Each binding of the line, up to the next statement or brace: `text: …`.
      while IFS= read -r binding; do
        property="${binding%%:*}"
        while IFS= read -r literal; do
          [ -n "$literal" ] && has_letter "$literal" &&
            report "$relative:$line: $property is the literal \"$literal\": give it a catalogue text"
        done < <(literals "$(without_comparisons "${binding#*:}")")
      done < <(grep -oP "(?:^|[{;])\s*\K($qml_properties)\s*:(?:[^;{}\"]|\"(?:[^\"\\\\]|\\\\.)*\")*" <<<"$code" || true)
    done < <(grep -nP "\b($qml_properties)\s*:.*\"" "$file" || true)
  done < <(find "$base" -name '*.qml' | sort)

  while IFS= read -r file; do
    relative="${file#"$base"}"
    [[ "$relative" == l10n/* ]] && continue
    while IFS= read -r hit; do
      line="${hit%%:*}"
      code="${hit#*:}"
      # A comment is no text on screen.
      code=$(sed -E 's#^\s*//.*##; s#\s//\s.*$##' <<<"$code")
      shown=$(grep -oP "\b($cpp_showers)\s*\(.*" <<<"$code" || true)
      while IFS= read -r literal; do
        [ -n "$literal" ] || continue
        if has_chinese "$literal"; then
          listed=0
          for entry in "${allowed_chinese[@]}"; do
            [ "$entry" = "$relative:$literal" ] && listed=1
          done
          [ "$listed" -eq 1 ] || report "$relative:$line: the literal \"$literal\" is Chinese outside the catalogue"
        elif [ -n "$shown" ] && grep -qF "\"$literal\"" <<<"$shown" && is_prose "$literal"; then
          report "$relative:$line: the literal \"$literal\" is shown: give it a catalogue text"
        fi
      done < <(literals "$code")
    done < <(grep -nP '"' "$file" | grep -vP '^\d+:\s*#\s*include' || true)
  done < <(find "$base" \( -name '*.cpp' -o -name '*.h' \) | sort)
done

# One key a line, two-space indented, under " \"en\": {" and " \"zh\": {".
if [ -f "$texts" ]; then
  keys_of() {
    awk -v language="$1" '
      $0 ~ "^ \"" language "\": \\{" { inside = 1; next }
      inside && /^ \}/ { inside = 0 }
      inside && match($0, /^  "[^"]+":/) { print substr($0, 4, RLENGTH - 5) }
    ' "$texts" | sort
  }
  while IFS= read -r key; do
    report "texts.json: \"$key\" has no Chinese text"
  done < <(comm -23 <(keys_of en) <(keys_of zh))
  while IFS= read -r key; do
    report "texts.json: \"$key\" has no English text"
  done < <(comm -13 <(keys_of en) <(keys_of zh))
  [ -n "$(keys_of en)" ] || report "texts.json: no English texts found"
else
  report "texts.json: $texts not found"
fi

if [ -n "$found" ]; then
  echo "check_catalogue_texts: texts outside the catalogue or in one language only:" >&2
  printf '%s' "$found" >&2
  exit 1
fi
echo "check_catalogue_texts: every visible text comes from the catalogue, in both languages"
