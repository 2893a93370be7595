"""What a user would write with Pillow to turn a font into C source for a small display:
ImageFont at the size, each character of the range drawn one-bit (getmask2 in mode '1',
FreeType's hinted monochrome rendering), its rows' bytes written as a line of hexadecimal
numbers of one array, with a table of the advances.

    pillow-font.py FONT SIZE FIRST LAST OUTPUT

Pillow cannot tell which characters the font lacks: those are drawn too, as the font's
missing glyph.
"""
import sys

from PIL import Image, ImageFont

font = ImageFont.truetype(sys.argv[1], int(sys.argv[2]))
codes = range(int(sys.argv[3], 0), int(sys.argv[4], 0) + 1)
advances = []
with open(sys.argv[5], "w", encoding="ascii") as out:
    out.write("const uint8_t font[] = {\n")
    for code in codes:
        mask, _ = font.getmask2(chr(code), mode="1")
        bits = Image.Image()._new(mask).convert("1", dither=Image.Dither.NONE).tobytes()
        out.write("".join("0x%02X, " % byte for byte in bits) + "\n")
        advances.append(int(font.getlength(chr(code), mode="1")))
    out.write("};\nconst uint8_t font_widths[] = {\n")
    out.write(", ".join(str(advance) for advance in advances) + "\n};\n")
