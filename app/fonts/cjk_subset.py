#!/usr/bin/env python3
"""The CJK faces the client bundles: Noto Sans CJK SC cut down to the characters of its own texts.

  cjk_subset.py characters OUTPUT SOURCE...      every character the sources hold, one file
  cjk_subset.py face CHARACTERS TTC FAMILY OUTPUT  the SC face of TTC with those characters only

The full faces are 20 MB each; mapping and parsing them was most of what the window's first
frame and memory cost over a bare Qt Quick window. Text from the network falls back to the
system's fonts. The family is renamed so the system's full face stays a separate fallback.
"""
import sys
from pathlib import Path

SC_FACE_INDEX = 2  # JP, KR, SC, TC, HK, then the monospaced ones


def write_characters(output, sources):
    characters = {chr(c) for c in range(0x20, 0x7F)}
    for source in sources:
        characters |= set(Path(source).read_text(encoding="utf-8"))
    text = "".join(sorted(c for c in characters if c.isprintable()))
    target = Path(output)
    # Unchanged characters leave the file untouched, so an edit that adds none cuts no new faces.
    if not target.exists() or target.read_text(encoding="utf-8") != text:
        target.write_text(text, encoding="utf-8")


def write_face(characters, collection, family, output):
    from fontTools import subset
    from fontTools.ttLib import TTFont

    font = TTFont(collection, fontNumber=SC_FACE_INDEX, lazy=False)
    options = subset.Options()
    options.layout_features = ["*"]
    options.name_IDs = [0, 1, 2, 3, 4, 5, 6, 13, 14]
    options.name_languages = [0x409]
    options.notdef_outline = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=Path(characters).read_text(encoding="utf-8"))
    subsetter.subset(font)
    style = font["name"].getDebugName(2)
    names = {1: family, 4: f"{family} {style}" if style != "Regular" else family,
             6: f"{family.replace(' ', '')}-{style}", 16: family, 17: style}
    for record in list(font["name"].names):
        if record.nameID in (3, 16, 17, 21, 22):
            font["name"].removeNames(nameID=record.nameID)
    for name_id, value in names.items():
        font["name"].setName(value, name_id, 3, 1, 0x409)
    font["CFF "].cff.fontNames = [names[6]]
    font.save(output)


if __name__ == "__main__":
    if sys.argv[1] == "characters":
        write_characters(sys.argv[2], sys.argv[3:])
    elif sys.argv[1] == "face":
        write_face(*sys.argv[2:6])
    else:
        sys.exit(f"cjk_subset.py: unknown command {sys.argv[1]}")
