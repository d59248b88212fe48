#!/usr/bin/env bash
# Fails when a QML element could read its text as markup. Server names, plans, prices and
# backend messages reach the views as they came over the network, and Qt's AutoText would
# render "<img src=…>" in them (fetching the URL outside the tunnel). So:
#   - every Text, Label, TextEdit and TextArea sets `textFormat: Text.PlainText`;
#   - no element sets another text format, unless it is allowed below;
#   - a control that draws its `text` through the style's content item (Button, Switch,
#     ItemDelegate, MenuItem, ToolTip, …) replaces `contentItem` where it sets the text, and a
#     reusable one (the root of a file or of an inline component) always does; a Dialog with a
#     `title` replaces `header`, a GroupBox with a `title` its `label`; `ToolTip.text` is not used.
# Usage: scripts/check_text_format.sh [folder]   (app by default)
set -euo pipefail
folder="${1:-$(dirname "$0")/../app}"

# Elements that may show rich text: "path under the folder#id", each with why. Only our own
# catalogue text may be listed here, never a text that comes from the network.
allowed_rich=(
)

found=$(find "$folder" -name '*.qml' -print0 | sort -z | xargs -0 -r awk -v folder="$folder/" -v allowed="${allowed_rich[*]-}" '
function report(at, message) { printf "%s:%d: %s\n", substr(FILENAME, length(folder) + 1), at, message }
function is_text_type(type) { return type ~ /^(Text|Label|TextEdit|TextArea)$/ }
function is_styled_control(type) {
    return type ~ /^(Button|ToolButton|RoundButton|DelayButton|TabButton|CheckBox|RadioButton|Switch|ItemDelegate|CheckDelegate|RadioDelegate|SwitchDelegate|SwipeDelegate|MenuItem|MenuBarItem|ToolTip)$/
}
function check_element(d,    type, at, format, plain) {
    type = kind[d]; at = opened_at[d]; format = format_of[d]
    plain = format ~ /^(Text|TextEdit)\.PlainText$/
    if (format != "" && !plain && !((substr(FILENAME, length(folder) + 1) "#" id_of[d]) in allow))
        report(at, type " sets textFormat: " format " (only listed elements may show rich text)")
    else if (is_text_type(type) && format == "")
        report(at, type " without textFormat: Text.PlainText")
    if (is_styled_control(type) && !has[d, "contentItem"] && (has[d, "text"] || reusable[d]))
        report(at, type " draws its text through the style: give it a contentItem with a plain Text")
    if (type == "Dialog" && has[d, "title"] && !has[d, "header"])
        report(at, "Dialog draws its title through the style: give it a header with a plain Text")
    if (type == "GroupBox" && has[d, "title"] && !has[d, "label"])
        report(at, "GroupBox draws its title through the style: give it a label with a plain Text")
}
# A brace opens an object of `type`, or a block, a grouped property or a literal when empty.
function open_scope(type,    name) {
    depth++
    kind[depth] = type
    opened_at[depth] = FNR
    format_of[depth] = ""
    id_of[depth] = ""
    reusable[depth] = type != "" && (objects == 0 || component_next)
    for (name in tracked) delete has[depth, name]
    if (type != "") objects++
    component_next = 0
}
function close_scope() {
    if (kind[depth] != "") {
        check_element(depth)
        objects--
    }
    depth--
}
BEGIN {
    n = split(allowed, entries, " ")
    for (i = 1; i <= n; i++) allow[entries[i]] = 1
    n = split("text title contentItem header label", names, " ")
    for (i = 1; i <= n; i++) tracked[names[i]] = 1
}
FNR == 1 { depth = 0; objects = 0; in_comment = 0; component_next = 0; kind[0] = "" }
{
    # Strings and comments neither open objects nor set properties: keep only the rest.
    line = ""
    i = 1
    while (i <= length($0)) {
        c = substr($0, i, 1)
        if (in_comment) {
            if (substr($0, i, 2) == "*/") { in_comment = 0; i += 2 } else i++
            continue
        }
        if (substr($0, i, 2) == "/*") { in_comment = 1; i += 2; continue }
        if (substr($0, i, 2) == "//") break
        if (c == "\"" || c == "\047" || c == "`") {
            j = i + 1
            while (j <= length($0) && substr($0, j, 1) != c) j += (substr($0, j, 1) == "\\") ? 2 : 1
            line = line c c
            i = j + 1
            continue
        }
        line = line c
        i++
    }
    statement_start = 1
    while (length(line) > 0) {
        if (match(line, /^[ \t]+/)) { line = substr(line, RLENGTH + 1); continue }
        if (match(line, /^component[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*:/)) {
            component_next = 1
            line = substr(line, RLENGTH + 1)
            continue
        }
        # An object: a type name (its last part capitalised) before a brace.
        if (match(line, /^([A-Za-z_][A-Za-z0-9_]*\.)*[A-Z][A-Za-z0-9_]*[ \t]*\{/)) {
            type = substr(line, 1, RLENGTH - 1)
            sub(/[ \t]+$/, "", type)
            sub(/^.*\./, "", type)
            open_scope(type)
            line = substr(line, RLENGTH + 1)
            statement_start = 1
            continue
        }
        # A binding of the object the scope belongs to: `name: value`.
        if (statement_start && kind[depth] != "" && match(line, /^[A-Za-z_][A-Za-z0-9_.]*[ \t]*:/)) {
            name = substr(line, 1, RLENGTH - 1)
            sub(/[ \t]+$/, "", name)
            line = substr(line, RLENGTH + 1)
            if (name == "ToolTip.text") report(FNR, "ToolTip.text draws its text through the style")
            if (name in tracked) has[depth, name] = 1
            if ((name == "textFormat" || name == "id") && match(line, /^[ \t]*[A-Za-z_][A-Za-z0-9_.]*/)) {
                value = substr(line, 1, RLENGTH)
                sub(/^[ \t]+/, "", value)
                if (name == "id") id_of[depth] = value; else format_of[depth] = value
            }
            statement_start = 0
            continue
        }
        if (match(line, /^[A-Za-z0-9_$.]+/)) { line = substr(line, RLENGTH + 1); statement_start = 0; continue }
        c = substr(line, 1, 1)
        line = substr(line, 2)
        if (c == "{") open_scope("")
        else if (c == "}" && depth > 0) close_scope()
        statement_start = c == "{" || c == "}" || c == ";"
    }
}
')
if [ -n "$found" ]; then
  echo "check_text_format: elements that could show network text as markup:" >&2
  echo "$found" >&2
  exit 1
fi
echo "check_text_format: every text element of the QML shows plain text"
