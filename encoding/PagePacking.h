#pragma once

#include "encoding/PictureBitmap.h"

#include <cstdint>
#include <span>

// Refuses, with an Exception, a picture that cannot be converted: one that is not
// one bit per pixel, then one whose height is not a multiple of 8.
void CheckPicture(const PictureBitmap& bitmap);

// The LCD page byte of column x in the band of rows 8*page .. 8*page+7:
// bit k is 1 when pixel (x, 8*page+k) is black.
std::uint8_t PackPageByte(const PictureBitmap& bitmap, std::int32_t page, std::int32_t x);

// The page bytes of every column of one band, column 0 first: bytes holds Width() of
// them, each what PackPageByte gives. Where the bitmap hands out packed rows, eight
// columns are made at once from eight row bytes.
void PackPage(const PictureBitmap& bitmap, std::int32_t page, std::span<std::uint8_t> bytes);
