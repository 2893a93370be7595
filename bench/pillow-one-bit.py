#!/usr/bin/python3
"""What a user writes with Pillow to make a picture one-bit and write it as C source:
Floyd-Steinberg (Pillow's default), a plain threshold at 128, or the picture's own bits
when it is one-bit already, saved as an XBM file (Pillow's C source of the bits).

    pillow-one-bit.py PICTURE floyd-steinberg|threshold|as-stored OUTPUT.xbm
"""
import sys

from PIL import Image

picture, rule, output = sys.argv[1], sys.argv[2], sys.argv[3]
image = Image.open(picture)
if rule != "as-stored":
    dither = Image.Dither.FLOYDSTEINBERG if rule == "floyd-steinberg" else Image.Dither.NONE
    image = image.convert("1", dither=dither)
image.save(output)
