#pragma once

#include "base/Picture.h"
#include "base/PictureSink.h"
#include "sources/picture/PictureFile.h"
#include "sources/picture/PictureHeader.h"

#include <cstdint>
#include <span>
#include <string_view>

// Decodes a PBM, PGM or PPM file, plain (P1, P2, P3) or raw (P4, P5, P6), maxval 1 to
// 65535, row by row into the sink. Throws Exception "<name>: damaged PBM file: <what>"
// (PGM, PPM) or "<name>: unsupported ...", or the budget's refusal.
void DecodePnm(ByteSource& file, std::string_view name, PictureSink& sink,
               const MemoryBudget& budget);

// The header, and that the file is long enough for its pixels, as DecodePnm checks them.
PictureHeader ReadPnmHeader(ByteSource& file, std::string_view name);

// The whole picture, within the default budget.
Picture ReadPnmFile(std::span<const std::uint8_t> file, std::string_view name);
