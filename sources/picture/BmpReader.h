#pragma once

#include "base/Picture.h"
#include "base/PictureSink.h"
#include "sources/picture/PictureFile.h"
#include "sources/picture/PictureHeader.h"

#include <cstdint>
#include <span>
#include <string_view>

// Reads a whole .bmp file: 1 bit per pixel stays packed (storedBits 1), 4 and 8 bits
// become palette indices (8), deeper pixels RGBA (32). Throws Exception
// "<name>: <what is wrong>", telling a damaged file from an unsupported one.
Picture ReadBmpFile(std::span<const std::uint8_t> file, std::string_view name);

// Decodes a .bmp file into the sink, rows in order; an uncompressed file is read a row at
// a time.
void DecodeBmp(ByteSource& file, std::string_view name, PictureSink& sink,
               const MemoryBudget& budget);

// Checks a .bmp file's headers, and that its pixel data fits in the file, from its
// first bytes alone (head, at least kBmpHeadSize of them when the file has as many)
// and the file's size. Refuses what ReadBmpFile would refuse before decoding.
constexpr std::uint64_t kBmpHeadSize = 14 + 124 + 16;
// Enough for the headers and the largest palette.
constexpr std::uint64_t kBmpReadHead = kBmpHeadSize + 256 * 4;
PictureHeader ReadBmpHeader(std::span<const std::uint8_t> head, std::uint64_t fileSize,
                            std::string_view name);

// Reads the DIB of an icon entry: an info header whose height counts the colour rows
// and the AND mask together, the palette, the colour rows, then the mask. The result
// is an icon of storedBits 32 whose masked pixels have alpha 0.
Picture ReadIconDib(std::span<const std::uint8_t> entry, std::string_view name);
