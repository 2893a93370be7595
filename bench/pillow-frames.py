#!/usr/bin/python3
"""What a user writes with Pillow to turn a GIF's frames, or a sheet's tiles, into C
source: each frame composed by Pillow's ImageSequence, or each tile of W x H cut by crop,
made one-bit at 128 without dithering, its bytes written as hexadecimal numbers, an
array's line each.

    pillow-frames.py frames PICTURE OUTPUT
    pillow-frames.py tiles PICTURE WxH OUTPUT
"""
import sys

from PIL import Image, ImageSequence


def one_bit(image):
    return image.convert("L").convert("1", dither=Image.Dither.NONE)


def write(items, output):
    with open(output, "w", encoding="ascii") as out:
        out.write("const unsigned char items[] = {\n")
        for bits in items:
            out.write(", ".join(map("0x{:02X}".format, bits)) + ",\n")
        out.write("};\n")


picture = Image.open(sys.argv[2])
if sys.argv[1] == "frames":
    write((one_bit(frame).tobytes() for frame in ImageSequence.Iterator(picture)), sys.argv[3])
else:
    width, height = map(int, sys.argv[3].split("x"))
    sheet = one_bit(picture)
    write((sheet.crop((x, y, x + width, y + height)).tobytes()
           for y in range(0, sheet.height - height + 1, height)
           for x in range(0, sheet.width - width + 1, width)), sys.argv[4])
