#pragma once

#include "base/Exception.h"
#include "packing/PictureBitmap.h"
#include "pixels/Pixels.h"

#include <cstdint>
#include <span>
#include <string>

// Refused by CheckPicture besides NotMonochrome, with the option that would have helped.
class HeightNotMultipleOf8 : public Exception {
public:
    HeightNotMultipleOf8() : Exception("Image height must be a multiple of 8", kPadStep) {}
};

// Refuses a picture that cannot be converted: one that is not one bit per pixel
// (NotMonochrome), then one whose height is not a multiple of 8 (HeightNotMultipleOf8).
void CheckPicture(const PictureBitmap& bitmap);

// The first of CheckPicture's checks alone, for the layouts that take any height.
void CheckMonochrome(const PictureBitmap& bitmap);

// The LCD page byte of column x in the band of rows 8*page .. 8*page+7:
// bit k is 1 when pixel (x, 8*page+k) is black.
std::uint8_t PackPageByte(const PictureBitmap& bitmap, std::int32_t page, std::int32_t x);

// The page bytes of every column of one band, column 0 first: bytes holds Width() of
// them, each what PackPageByte gives. Where the bitmap hands out packed rows, eight
// columns are made at once from eight row bytes.
void PackPage(const PictureBitmap& bitmap, std::int32_t page, std::span<std::uint8_t> bytes);

// The pixels of row y, eight to a byte: the leftmost in bit 7 of the first byte, a
// black pixel a 1 bit, the bits after the last pixel 0. bytes holds (Width() + 7) / 8.
void PackRow(const PictureBitmap& bitmap, std::int32_t y, std::span<std::uint8_t> bytes);
