#pragma once

// What LVGL 9 draws for an image descriptor, as its documentation describes each colour
// format, into an RGB888 frame buffer at (x, y). It first checks what LVGL relies on and
// stops the test naming the field that is wrong.

#include "LvglBlend.h"
#include "lvgl9/lvgl.h"

// LVGL 9 (docs.lvgl.io, "Color Formats" and API lv_color.h): every row of header.stride
// bytes; L8 "Luminance: pixels express gray-scale value in range [0-255]"; RGB565 "Standard
// RGB565 (little-endian format)", RGB565_SWAPPED big-endian; RGB888, XRGB8888 and ARGB8888
// in lv_color_t's order in memory, blue, green, red (then alpha, or a byte ignored);
// RGB565A8 "Color array followed by Alpha array", the alpha rows being stride / 2 bytes;
// AL88 "L8 with an alpha byte"; A8 alpha only. data_size is the bytes of all of it.
inline void DrawLvgl9(FrameBuffer<Rgb888>& target, int x, int y, const lv_image_dsc_t& image,
                      Rgb888 alphaColour = {})
{
    using namespace lvgl_draw;
    const auto& h = image.header;
    Check(h.magic == LV_IMAGE_HEADER_MAGIC, "header.magic is not LV_IMAGE_HEADER_MAGIC");
    int bits = 0;
    switch (h.cf) {
    case LV_COLOR_FORMAT_L8:
    case LV_COLOR_FORMAT_A8:
        bits = 8;
        break;
    case LV_COLOR_FORMAT_RGB565:
    case LV_COLOR_FORMAT_RGB565_SWAPPED:
    case LV_COLOR_FORMAT_RGB565A8:
    case LV_COLOR_FORMAT_AL88:
        bits = 16;
        break;
    case LV_COLOR_FORMAT_RGB888:
        bits = 24;
        break;
    case LV_COLOR_FORMAT_ARGB8888:
    case LV_COLOR_FORMAT_XRGB8888:
        bits = 32;
        break;
    default:
        Check(false, "header.cf " + std::to_string(h.cf) + " is not a modelled colour format");
    }
    const std::uint64_t width = h.w, height = h.h, stride = h.stride;
    Check(stride >= width * bits / 8, "header.stride " + std::to_string(stride) +
                                          " is less than a row's " +
                                          std::to_string(width * bits / 8) + " bytes");
    std::uint64_t size = stride * height;
    if (h.cf == LV_COLOR_FORMAT_RGB565A8)
        size += stride / 2 * height;
    Check(image.data_size == size, "data_size is " + std::to_string(image.data_size) +
                                       ", the format and stride make " + std::to_string(size));
    for (std::uint64_t j = 0; j < height; ++j) {
        const std::uint8_t* row = image.data + j * stride;
        for (std::uint64_t i = 0; i < width; ++i) {
            Pixel pixel;
            switch (h.cf) {
            case LV_COLOR_FORMAT_L8:
                pixel.colour = {row[i], row[i], row[i]};
                break;
            case LV_COLOR_FORMAT_A8:
                pixel = {alphaColour, row[i]};
                break;
            case LV_COLOR_FORMAT_AL88:
                pixel = {{row[2 * i], row[2 * i], row[2 * i]}, row[2 * i + 1]};
                break;
            case LV_COLOR_FORMAT_RGB565:
                pixel.colour = Rgb565ToRgb888(Little16(row + 2 * i));
                break;
            case LV_COLOR_FORMAT_RGB565_SWAPPED:
                pixel.colour = Rgb565ToRgb888(Big16(row + 2 * i));
                break;
            case LV_COLOR_FORMAT_RGB565A8:
                pixel.colour = Rgb565ToRgb888(Little16(row + 2 * i));
                pixel.alpha = image.data[stride * height + j * (stride / 2) + i];
                break;
            case LV_COLOR_FORMAT_RGB888:
                pixel.colour = {row[3 * i + 2], row[3 * i + 1], row[3 * i]};
                break;
            default:
                pixel.colour = {row[4 * i + 2], row[4 * i + 1], row[4 * i]};
                if (h.cf == LV_COLOR_FORMAT_ARGB8888)
                    pixel.alpha = row[4 * i + 3];
            }
            Put(target, x + static_cast<int>(i), y + static_cast<int>(j), pixel);
        }
    }
}
