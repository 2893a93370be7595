#pragma once

#include "output/AvrSource.h"
#include "packing/Packing.h"
#include "pixels/Pixels.h"

#include <cstdint>
#include <span>
#include <string_view>

// The text of pictures in a format other than mono, in the shape of GenerateSource's and
// GenerateTableSource's: the comment line, then "// " and the options that give the
// format (PixelOptionsText), the include line of a text of <stdint.h> types, NAME_HEIGHT
// and NAME_WIDTH, for a table NAME_FRAMES, then the array of uint8_t, or of uint16_t
// values for a format of 16-bit pixels without a byte order, a data line a pixel row. A
// table is NAME[NAME_FRAMES][N], N the elements of one item. With a mask, NAME_mask[]
// (NAME_mask[NAME_FRAMES][M] for a table) follows, uint8_t rows of PackMask. With code, the
// array holds the run-length code of the bytes (a uint16_t value high byte first) as
// ArrayCode tells, as uint8_t; the mask stays as it is.
void GenerateLevelSource(std::span<const LevelPicture> pictures, bool table,
                         std::span<const std::uint16_t> delays, std::string_view fileName,
                         const AddLineFunction& addLine, const SourceOptions& options,
                         const PixelFormat& format, const PixelPacking& packing,
                         const ArrayCode* code = nullptr);

// The run-length stage for pictures of levels: each one's bytes, coded.
ArrayCode CompressLevels(std::span<const LevelPicture> pictures, const PixelFormat& format,
                         const PixelPacking& packing);
