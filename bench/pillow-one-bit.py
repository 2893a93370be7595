#!/usr/bin/python3
"""What a user writes with Pillow to make a picture one-bit: Floyd-Steinberg (Pillow's
default) or a plain threshold at 128, the bits handed out as bytes.

    pillow-one-bit.py PICTURE floyd-steinberg|threshold
"""
import sys

from PIL import Image

picture, rule = sys.argv[1], sys.argv[2]
dither = Image.Dither.FLOYDSTEINBERG if rule == "floyd-steinberg" else Image.Dither.NONE
bits = Image.open(picture).convert("1", dither=dither).tobytes()
