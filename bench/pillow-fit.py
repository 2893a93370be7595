"""What a user would write with Pillow to fit a picture into a small box and make it
one-bit: Image.thumbnail (which lets a JPEG decode at a reduced scale, its draft mode),
then convert('1') without dithering, its bytes written out.

    pillow-fit.py PICTURE BOX|WxH OUTPUT
"""
import sys

from PIL import Image

box = [int(side) for side in sys.argv[2].split("x")] * 2
picture = Image.open(sys.argv[1])
picture.thumbnail(box[:2])
bits = picture.convert("L").convert("1", dither=Image.Dither.NONE)
with open(sys.argv[3], "wb") as out:
    out.write(bits.tobytes())
