/* LVGL 8's image descriptor as its documentation gives it (docs.lvgl.io/8, "Images":
 * lv_img_dsc_t, its header's cf, always_zero, reserved, w and h, data_size and data; and
 * "Colors": LV_COLOR_DEPTH, LV_COLOR_16_SWAP), for a test that compiles the converter's
 * lvgl8 text with this folder on the include path, as C or C++. A test may define
 * LV_COLOR_DEPTH (1, 8, 16 or 32) and LV_COLOR_16_SWAP as its lv_conf.h would. */
#ifndef LCDPAGE_TEST_LVGL8_H
#define LCDPAGE_TEST_LVGL8_H

#include <stdint.h>

#ifndef LV_COLOR_DEPTH
#define LV_COLOR_DEPTH 16
#endif
#ifndef LV_COLOR_16_SWAP
#define LV_COLOR_16_SWAP 0
#endif

#define LV_ATTRIBUTE_MEM_ALIGN
#define LV_ATTRIBUTE_LARGE_CONST

/* The bytes of a pixel of LV_IMG_CF_TRUE_COLOR_ALPHA: the colour's, then one of alpha (at
 * 32 bits the colour's own fourth byte). */
#if LV_COLOR_DEPTH == 32
#define LV_IMG_PX_SIZE_ALPHA_BYTE 4
#elif LV_COLOR_DEPTH == 16
#define LV_IMG_PX_SIZE_ALPHA_BYTE 3
#else
#define LV_IMG_PX_SIZE_ALPHA_BYTE 2
#endif

enum {
    LV_IMG_CF_UNKNOWN = 0,
    LV_IMG_CF_RAW,
    LV_IMG_CF_RAW_ALPHA,
    LV_IMG_CF_RAW_CHROMA_KEYED,
    LV_IMG_CF_TRUE_COLOR,
    LV_IMG_CF_TRUE_COLOR_ALPHA,
    LV_IMG_CF_TRUE_COLOR_CHROMA_KEYED,
    LV_IMG_CF_INDEXED_1BIT,
    LV_IMG_CF_INDEXED_2BIT,
    LV_IMG_CF_INDEXED_4BIT,
    LV_IMG_CF_INDEXED_8BIT,
    LV_IMG_CF_ALPHA_1BIT,
    LV_IMG_CF_ALPHA_2BIT,
    LV_IMG_CF_ALPHA_4BIT,
    LV_IMG_CF_ALPHA_8BIT
};
typedef uint8_t lv_img_cf_t;

typedef struct {
    uint32_t cf : 5;          /* an LV_IMG_CF_... */
    uint32_t always_zero : 3; /* "3 bits which need to be always zero" */
    uint32_t reserved : 2;
    uint32_t w : 11; /* <= 2048 */
    uint32_t h : 11;
} lv_img_header_t;

typedef struct {
    lv_img_header_t header;
    uint32_t data_size;
    const uint8_t* data;
} lv_img_dsc_t;

#endif
