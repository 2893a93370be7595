/* LVGL 9's image descriptor as its documentation gives it (docs.lvgl.io, API lv_image_dsc.h
 * and lv_color.h; "Images" and "Color Formats"), for a test that compiles the converter's
 * lvgl text with this folder on the include path, as C or C++. */
#ifndef LCDPAGE_TEST_LVGL9_H
#define LCDPAGE_TEST_LVGL9_H

#include <stdint.h>

#define LV_ATTRIBUTE_MEM_ALIGN
#define LV_ATTRIBUTE_LARGE_CONST

/* "Magic number for lvgl image, 9 means lvgl version 9". */
#define LV_IMAGE_HEADER_MAGIC 0x19

/* The values of lv_color_format_t that the converter writes or a test draws. */
typedef enum {
    LV_COLOR_FORMAT_UNKNOWN = 0x00,
    LV_COLOR_FORMAT_L8 = 0x06,
    LV_COLOR_FORMAT_A8 = 0x0E,
    LV_COLOR_FORMAT_RGB888 = 0x0F,
    LV_COLOR_FORMAT_ARGB8888 = 0x10,
    LV_COLOR_FORMAT_XRGB8888 = 0x11,
    LV_COLOR_FORMAT_RGB565 = 0x12,
    LV_COLOR_FORMAT_RGB565A8 = 0x14,
    LV_COLOR_FORMAT_AL88 = 0x15,
    LV_COLOR_FORMAT_RGB565_SWAPPED = 0x1B
} lv_color_format_t;

typedef struct {
    uint32_t magic : 8;  /* LV_IMAGE_HEADER_MAGIC */
    uint32_t cf : 8;     /* an lv_color_format_t */
    uint32_t flags : 16; /* lv_image_flags_t */
    uint32_t w : 16;
    uint32_t h : 16;
    uint32_t stride : 16; /* "Number of bytes in a row" */
    uint32_t reserved_2 : 16;
} lv_image_header_t;

typedef struct {
    lv_image_header_t header;
    uint32_t data_size; /* "Size of the image in bytes" */
    const uint8_t* data;
    const void* reserved;
} lv_image_dsc_t;

#endif
