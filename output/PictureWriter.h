#pragma once

#include "base/Picture.h"

#include <cstdint>
#include <vector>

// The files of a one-bit picture (Picture::IsOneBit), each pixel black where its palette
// colour is black and white elsewhere, as the conversion sees it: a binary PBM (P4,
// a 1 bit black) or a one-bit greyscale PNG. Throws Exception if libspng cannot make
// the PNG. WritePngFile writes any other picture of pixels as 8-bit samples: grey for
// 8 stored bits with the grey ramp as palette (a preview of grey levels), else RGB.
std::vector<std::uint8_t> WritePbmFile(const Picture& picture);
std::vector<std::uint8_t> WritePngFile(const Picture& picture);
