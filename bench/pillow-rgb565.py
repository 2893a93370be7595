#!/usr/bin/python3
"""What a user writes with Pillow and NumPy to turn a picture into RGB565 C source: each
channel cut to its bits by a shift, or dithered to them by Pillow's own Floyd-Steinberg
(quantize to a palette of the channel's levels, a channel at a time), then an array of
uint16_t values, a line a row.

    pillow-rgb565.py PICTURE none|floyd-steinberg OUTPUT.h
"""
import sys

import numpy as np
from PIL import Image

picture, dither, output = sys.argv[1], sys.argv[2], sys.argv[3]
rgb = Image.open(picture).convert("RGB")
if dither == "floyd-steinberg":
    levels = []
    for band, bits in zip(rgb.split(), (5, 6, 5)):
        top = (1 << bits) - 1
        palette = Image.new("P", (1, 1))
        palette.putpalette([(i * 255 + top // 2) // top for i in range(top + 1) for _ in range(3)])
        grey = Image.merge("RGB", (band, band, band))
        quantized = grey.quantize(palette=palette, dither=Image.Dither.FLOYDSTEINBERG)
        levels.append(np.asarray(quantized, dtype=np.uint16))
    red, green, blue = levels
else:
    pixels = np.asarray(rgb, dtype=np.uint16)
    red, green, blue = pixels[..., 0] >> 3, pixels[..., 1] >> 2, pixels[..., 2] >> 3
values = red << 11 | green << 5 | blue
names = np.array([f"0x{value:04X}" for value in range(1 << 16)])
with open(output, "w") as file:
    file.write("static const uint16_t image[] = {\n")
    file.write(",\n".join(", ".join(names[row]) for row in values))
    file.write("\n} ;\n")
