"""Writes a small TrueType font for the font tests.

    make_font.py OUT.ttf "Family Name" mac|nomac

With "mac" the name table holds Macintosh records (family, style and full
name) beside the Windows ones; with "nomac" only the Windows records.
"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen


def square():
    pen = TTGlyphPen(None)
    pen.moveTo((100, 0))
    pen.lineTo((100, 700))
    pen.lineTo((500, 700))
    pen.lineTo((500, 0))
    pen.closePath()
    return pen.glyph()


def build(path, family, mac):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder([".notdef", "A"])
    fb.setupCharacterMap({0x41: "A"})
    fb.setupGlyf({".notdef": TTGlyphPen(None).glyph(), "A": square()})
    fb.setupHorizontalMetrics({".notdef": (500, 0), "A": (600, 100)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable(
        {
            "familyName": family,
            "styleName": "Regular",
            "uniqueFontIdentifier": family + " Regular",
            "fullName": family,
            "psName": family.replace(" ", ""),
        },
        mac=mac,
    )
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    fb.save(path)


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[3] not in ("mac", "nomac"):
        sys.exit(__doc__)
    build(sys.argv[1], sys.argv[2], sys.argv[3] == "mac")
