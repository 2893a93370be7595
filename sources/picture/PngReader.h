#pragma once

#include "base/Picture.h"
#include "base/PictureSink.h"
#include "sources/picture/PictureFile.h"
#include "sources/picture/PictureHeader.h"

#include <cstdint>
#include <span>
#include <string_view>

// The first eight bytes of every PNG file.
constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Decodes a PNG file into the sink, rows in order unless the file is interlaced. Throws
// Exception "<name>: damaged PNG file: <what>" or "<name>: unsupported PNG file: <what>",
// or the budget's refusal.
void DecodePng(ByteSource& file, std::string_view name, PictureSink& sink,
               const MemoryBudget& budget);

// Reads a whole PNG file (or an icon's PNG entry). Throws Exception
// "<name>: damaged PNG file: <what>" or "<name>: unsupported PNG file: <what>".
Picture ReadPngFile(std::span<const std::uint8_t> file, std::string_view name);

// Checks a PNG file's signature and image header from its first bytes (head, at least
// kPngHeadSize of them when the file has as many) and the file's size, as ReadPngFile
// would.
constexpr std::uint64_t kPngHeadSize = 8 + 25;
PictureHeader ReadPngHeader(std::span<const std::uint8_t> head, std::uint64_t fileSize,
                            std::string_view name);
