#!/usr/bin/python3
"""Cuts the interface font out of Noto Sans CJK SC: only the characters the program's own texts
and the bundled sandbox machines use, plus Latin, general punctuation and the CJK and full-width
punctuation blocks, under a family name of its own so that it never stands in for the whole font.

Every character a CJK font draws maps about 64 KB of the font file into the process (the kernel
maps the pages around each one it reads), so drawing the interface from the 19 MB collections
keeps megabytes of them resident; this cut is a few hundred KB. A character outside it falls back
to the whole Noto Sans CJK SC, which the family lists name next.

Run by the build (target pellucor_interface_font):
  make_interface_font.py FAMILY SOURCE_ROOT OUT_DIR REGULAR.ttc BOLD.ttc
"""
import pathlib
import sys

from fontTools import subset
from fontTools.ttLib import TTFont, TTCollection

TEXT_SUFFIXES = {".cpp", ".h", ".json"}
TEXT_FOLDERS = ("src", "machines")
# Latin-1, general punctuation, CJK symbols and punctuation, full-width forms.
BLOCKS = [(0x20, 0x7E), (0xA0, 0xFF), (0x2000, 0x206F), (0x3000, 0x303F), (0xFF00, 0xFFEF)]
SIMPLIFIED_CHINESE_FACE = "Noto Sans CJK SC"


def interface_text(source_root):
    characters = set()
    for folder in TEXT_FOLDERS:
        for path in sorted((source_root / folder).rglob("*")):
            if path.suffix in TEXT_SUFFIXES and path.is_file():
                text = path.read_text(encoding="utf-8", errors="ignore")
                characters.update(c for c in text if ord(c) > 0x7E)
    return "".join(sorted(characters))


def simplified_chinese_index(collection_path):
    collection = TTCollection(str(collection_path), lazy=True)
    for index, face in enumerate(collection.fonts):
        if face["name"].getDebugName(1) == SIMPLIFIED_CHINESE_FACE:
            return index
    raise SystemExit(f"make_interface_font: {collection_path} has no {SIMPLIFIED_CHINESE_FACE}")


def rename(font, family):
    style = font["name"].getDebugName(2) or "Regular"
    postscript = f"{family}-{style}".replace(" ", "")
    for record in font["name"].names:
        if record.nameID in (1, 16):
            record.string = family
        elif record.nameID == 4:
            record.string = f"{family} {style}"
        elif record.nameID in (3, 6):
            record.string = postscript
    return postscript


def cut(collection_path, family, text, out_dir):
    font = TTFont(str(collection_path), fontNumber=simplified_chinese_index(collection_path))
    options = subset.Options()
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    subsetter = subset.Subsetter(options)
    unicodes = [code for first, last in BLOCKS for code in range(first, last + 1)]
    subsetter.populate(text=text, unicodes=unicodes)
    subsetter.subset(font)
    # A fixed time stamp: the same sources give the same file.
    font["head"].created = font["head"].modified = 0
    font.recalcTimestamp = False
    out = out_dir / f"{rename(font, family)}.otf"
    font.save(str(out), reorderTables=True)
    return out


def main(argv):
    if len(argv) != 6:
        raise SystemExit(__doc__)
    family, source_root, out_dir = argv[1], pathlib.Path(argv[2]), pathlib.Path(argv[3])
    out_dir.mkdir(parents=True, exist_ok=True)
    text = interface_text(source_root)
    for collection in argv[4:6]:
        print(f"make_interface_font: {cut(pathlib.Path(collection), family, text, out_dir)}")


if __name__ == "__main__":
    main(sys.argv)
