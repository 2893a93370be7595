#pragma once

#include "picture/Picture.h"

#include <cstdint>
#include <span>
#include <string_view>

// Reads an X bitmap (XBM) as GIMP and ImageMagick write it: "#define NAME_width W",
// "#define NAME_height H", optional NAME_x_hot and NAME_y_hot, then "static char" or
// "static unsigned char NAME_bits[] = { ... };" with (W + 7) / 8 numbers a row, the
// leftmost pixel in bit 0, a 1 bit black. Each number is 0 to 255, hexadecimal or
// decimal, and there are exactly as many as W and H need. Throws Exception
// "<name>: damaged XBM file: <what>" or "<name>: unsupported XBM file: <what>".
Picture ReadXbmFile(std::span<const std::uint8_t> file, std::string_view name);
