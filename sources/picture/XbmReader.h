#pragma once

#include "base/Picture.h"
#include "base/PictureSink.h"
#include "sources/picture/PictureFile.h"
#include "sources/picture/PictureHeader.h"

#include <cstdint>
#include <span>
#include <string_view>

// Decodes an X bitmap (XBM) as GIMP and ImageMagick write it, row by row into the sink:
// "#define NAME_width W", "#define NAME_height H", optional NAME_x_hot and NAME_y_hot,
// then "static char" or "static unsigned char NAME_bits[] = { ... };" with (W + 7) / 8
// numbers a row, the leftmost pixel in bit 0, a 1 bit black. Each number is 0 to 255,
// hexadecimal or decimal, and there are exactly as many as W and H need. Throws
// Exception "<name>: damaged XBM file: <what>", "<name>: unsupported XBM file: <what>",
// or the budget's refusal.
void DecodeXbm(ByteSource& file, std::string_view name, PictureSink& sink,
               const MemoryBudget& budget);

// The header, and that the file is long enough for its numbers, as DecodeXbm checks them.
PictureHeader ReadXbmHeader(ByteSource& file, std::string_view name);

// The whole picture, within the default budget.
Picture ReadXbmFile(std::span<const std::uint8_t> file, std::string_view name);
