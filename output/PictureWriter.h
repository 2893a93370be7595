#pragma once

#include "base/Picture.h"

#include <cstdint>
#include <vector>

// The files of a one-bit picture (Picture::IsOneBit), each pixel black where its palette
// colour is black and white elsewhere, as the conversion sees it: a binary PBM (P4,
// a 1 bit black) or a one-bit greyscale PNG. Throws Exception if libspng cannot make
// the PNG.
std::vector<std::uint8_t> WritePbmFile(const Picture& picture);
std::vector<std::uint8_t> WritePngFile(const Picture& picture);
