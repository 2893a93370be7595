#pragma once

#include "output/AvrSource.h"

#include <span>

// The run-length stage: the bytes of each item in the packing, coded (base/Rle.h) before
// any of the array's text exists, for GenerateSource and GenerateTableSource to write.
ArrayCode CompressItems(std::span<const PictureBitmap* const> items, const Packing& packing);
