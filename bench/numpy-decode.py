"""What a user would write with numpy to read the converter's text back into a picture:
the size from its #define lines, the numbers of its array, the page layout's bands
turned into rows, written as a PBM file.

    numpy-decode.py TEXT PICTURE.pbm
"""
import re
import sys

import numpy as np

text = open(sys.argv[1]).read()
width = int(re.search(r"#define \w+_WIDTH (\d+)", text).group(1))
height = int(re.search(r"#define \w+_HEIGHT (\d+)", text).group(1))
body = text[text.index("{") + 1 : text.index("}")]
pages = np.array([int(n, 0) for n in body.split(",")], dtype=np.uint8)
bits = np.unpackbits(pages.reshape(-1, width, 1), axis=2, bitorder="little")
rows = bits.transpose(0, 2, 1).reshape(-1, width)[:height]
with open(sys.argv[2], "wb") as out:
    out.write(b"P4\n%d %d\n" % (width, height))
    out.write(np.packbits(rows, axis=1).tobytes())
