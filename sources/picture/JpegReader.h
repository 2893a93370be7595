#pragma once

#include "base/Picture.h"
#include "base/PictureSink.h"
#include "sources/picture/PictureFile.h"
#include "sources/picture/PictureHeader.h"

#include <cstdint>
#include <span>
#include <string_view>

// Decodes a JPEG file row by row into the sink: a grey file as 8-bit grey indices, a
// colour one as RGBA. Throws Exception "<name>: damaged JPEG file: <what>" or
// "<name>: unsupported JPEG file: <what>", or the budget's refusal (a progressive
// file holds all of its coefficients while it is decoded).
void DecodeJpeg(ByteSource& file, std::string_view name, PictureSink& sink,
                const MemoryBudget& budget);

// The frame header, found by walking the markers before it, checked as DecodeJpeg
// would check it.
PictureHeader ReadJpegHeader(ByteSource& file, std::string_view name);

// The whole picture, within the default budget.
Picture ReadJpegFile(std::span<const std::uint8_t> file, std::string_view name);
