#pragma once

#include "output/AvrSource.h"
#include "output/Target.h"
#include "packing/Packing.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The bytes of an LVGL image of the picture as the target's row lays them out (its image
// with the picture's mask, the other without): for LVGL 8's grey, the palette of 256
// lv_color32_t first, each grey opaque but, with a mask, the one kept for the transparent
// pixels; then the pixels row by row, each pixel's alpha after it where the image keeps it
// so; then the plane of alpha bytes where it keeps them after the pixels. Alpha is 255 where
// the mask is set or there is none, else 0. Throws Exception when the grey palette has no
// entry left for the transparent pixels.
std::vector<std::uint8_t> LvglImageBytes(const LevelPicture& picture, const PixelFormat& format,
                                         const TargetFormat& row);

// The row's image for the picture: its maskImage when the picture has a mask.
const LvglImage& LvglImageOf(const LevelPicture& picture, const TargetFormat& row);

// The bytes of a row of pixels, alpha after each pixel included.
std::uint64_t LvglStride(const PixelFormat& format, const LvglImage& image, std::int32_t width);

// The text of pictures for an LVGL target (TargetText::Lvgl9 or Lvgl8): the comment line
// and one naming the colour format and the drawing call, lvgl.h's include line when
// options.includeLine, NAME_HEIGHT and NAME_WIDTH (and NAME_FRAMES for a table), an #error
// unless lv_conf.h is set as the bytes need, NAME_map[] of LvglImageBytes, a data line a
// row (a line a palette's 16 entries before them), then the descriptor NAME, an
// lv_image_dsc_t (LVGL 9) or lv_img_dsc_t (LVGL 8) with the colour format, size, stride
// and data size. A table is NAME_map[NAME_FRAMES][N] and NAME[NAME_FRAMES], a descriptor an
// item, then the delays when given, NAME_delays[NAME_FRAMES]. The arrays are laid out as
// the row of the target gives them.
void GenerateLvglSource(std::span<const LevelPicture> pictures, bool table,
                        std::span<const std::uint16_t> delays, std::string_view fileName,
                        const AddLineFunction& addLine, const SourceOptions& options,
                        const PixelFormat& format, const TargetFormat& row);
