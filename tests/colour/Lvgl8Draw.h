#pragma once

// What LVGL 8 draws for an image descriptor, as its documentation describes each colour
// format, into an RGB888 frame buffer at (x, y). It first checks what LVGL relies on and
// stops the test naming the field that is wrong.

#include "LvglBlend.h"
#include "lvgl8/lvgl.h"

// How LVGL 8 was built (lv_conf.h): LV_COLOR_DEPTH and LV_COLOR_16_SWAP.
struct Lvgl8Config {
    int colourDepth = LV_COLOR_DEPTH;
    bool swap16 = LV_COLOR_16_SWAP;
};

// LVGL 8 (docs.lvgl.io/8, "Images" and "Colors"): rows without padding, each starting on a
// byte. LV_IMG_CF_TRUE_COLOR is lv_color_t of LV_COLOR_DEPTH: at 8 bits RGB332, at 16 bits
// RGB565 "stored in little-endian format (lower byte at the lower address)" unless
// LV_COLOR_16_SWAP puts the higher byte first, at 32 bits blue, green, red and an alpha
// byte that TRUE_COLOR ignores. LV_IMG_CF_TRUE_COLOR_ALPHA "adds an alpha byte for every
// pixel" after the colour (LV_IMG_PX_SIZE_ALPHA_BYTE bytes; at 32 bits the colour's fourth).
// LV_IMG_CF_INDEXED_nBIT: a palette of 2^n lv_color32_t (blue, green, red, alpha), then n
// bits a pixel, the leftmost in the highest bits. LV_IMG_CF_ALPHA_nBIT: n bits of alpha a
// pixel, in the recolor colour.
inline void DrawLvgl8(FrameBuffer<Rgb888>& target, int x, int y, const lv_img_dsc_t& image,
                      Lvgl8Config config = {}, Rgb888 alphaColour = {})
{
    using namespace lvgl_draw;
    const auto& h = image.header;
    Check(h.always_zero == 0, "header.always_zero is not 0");
    const int depth = config.colourDepth;
    Check(depth == 8 || depth == 16 || depth == 32,
          "LV_COLOR_DEPTH " + std::to_string(depth) + " is not modelled");
    const std::uint64_t width = h.w, height = h.h;
    int pixelBits = 0, paletteBits = 0;
    if (h.cf == LV_IMG_CF_TRUE_COLOR)
        pixelBits = depth;
    else if (h.cf == LV_IMG_CF_TRUE_COLOR_ALPHA)
        pixelBits = depth == 32 ? 32 : depth + 8;
    else if (h.cf >= LV_IMG_CF_INDEXED_1BIT && h.cf <= LV_IMG_CF_INDEXED_8BIT)
        pixelBits = paletteBits = 1 << (h.cf - LV_IMG_CF_INDEXED_1BIT);
    else if (h.cf >= LV_IMG_CF_ALPHA_1BIT && h.cf <= LV_IMG_CF_ALPHA_8BIT)
        pixelBits = 1 << (h.cf - LV_IMG_CF_ALPHA_1BIT);
    else
        Check(false, "header.cf " + std::to_string(h.cf) + " is not a modelled colour format");
    const std::uint64_t palette = paletteBits ? 4u << paletteBits : 0;
    const std::uint64_t rowBytes = (width * pixelBits + 7) / 8;
    const std::uint64_t size = palette + rowBytes * height;
    Check(image.data_size == size, "data_size is " + std::to_string(image.data_size) +
                                       ", the format makes " + std::to_string(size));
    const auto colour = [&](const std::uint8_t* p) -> Rgb888 {
        if (depth == 8)
            return Rgb332ToRgb888(p[0]);
        if (depth == 16)
            return Rgb565ToRgb888(config.swap16 ? Big16(p) : Little16(p));
        return {p[2], p[1], p[0]};
    };
    for (std::uint64_t j = 0; j < height; ++j) {
        const std::uint8_t* row = image.data + palette + j * rowBytes;
        for (std::uint64_t i = 0; i < width; ++i) {
            Pixel pixel;
            if (h.cf == LV_IMG_CF_TRUE_COLOR) {
                pixel.colour = colour(row + i * pixelBits / 8);
            } else if (h.cf == LV_IMG_CF_TRUE_COLOR_ALPHA) {
                const std::uint8_t* p = row + i * pixelBits / 8;
                pixel = {colour(p), p[pixelBits / 8 - 1]};
            } else if (paletteBits) {
                const std::uint8_t* entry =
                    image.data + 4 * Packed(row, static_cast<int>(i), paletteBits);
                pixel = {{entry[2], entry[1], entry[0]}, entry[3]};
            } else {
                const unsigned max = (1u << pixelBits) - 1;
                const unsigned a = Packed(row, static_cast<int>(i), pixelBits);
                pixel = {alphaColour, static_cast<std::uint8_t>(a * 255 / max)};
            }
            Put(target, x + static_cast<int>(i), y + static_cast<int>(j), pixel);
        }
    }
}
