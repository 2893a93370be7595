/* Draws lcdpage-convert's pictures, frames and fonts into a buffer in the page layout of
 * SSD1306, SH1106, ST7565, KS0108 and like displays, and sends it to the display.
 *
 * One header, no allocation and no globals: the caller owns every buffer. Pictures, frames
 * and fonts are read through LCDPAGE_READ, from program memory on the AVR (where the
 * converter puts them), from ordinary memory elsewhere. docs/drawing.md tells how to use it.
 *
 * The buffer holds `pages` bands of `width` bytes, bit k of byte (band, x) the pixel at
 * (x, 8 band + k), a 1 bit black (lit). A buffer of all the display's pages is a frame
 * buffer; a smaller one is a window onto the pages from first_page on, so that a display
 * too large for RAM is drawn a few pages at a time, each drawing clipped to them.
 */
#ifndef LCDPAGE_PAGES_H
#define LCDPAGE_PAGES_H

#include <stdint.h>

#ifdef __AVR__
#include <avr/pgmspace.h>
#ifndef LCDPAGE_READ
#define LCDPAGE_READ(address) pgm_read_byte(address)
#define LCDPAGE_READ_WORD(address) pgm_read_word(address)
#define LCDPAGE_READ_DWORD(address) pgm_read_dword(address)
#define LCDPAGE_READ_PTR(address) ((const void*)pgm_read_word(address))
#endif
#else
/* The text of --font-format gfx declares its arrays PROGMEM whatever the target. */
#ifndef PROGMEM
#define PROGMEM
#endif
#ifndef LCDPAGE_READ
#define LCDPAGE_READ(address) (*(const uint8_t*)(address))
#define LCDPAGE_READ_WORD(address) (*(const uint16_t*)(address))
#define LCDPAGE_READ_DWORD(address) (*(const uint32_t*)(address))
#define LCDPAGE_READ_PTR(address) ((const void*)*(address))
#endif
#endif

/* The converter's --layout values. */
#define LCDPAGE_PAGES 0
#define LCDPAGE_COLUMNS 1
#define LCDPAGE_ROWS 2
#define LCDPAGE_XBM 3

/* How a picture's pixels meet the screen's in its rectangle. */
#define LCDPAGE_SET 0         /* the picture replaces the screen, white pixels too */
#define LCDPAGE_TRANSPARENT 1 /* black pixels are drawn, white ones leave the screen */
#define LCDPAGE_CLEAR 2       /* black pixels clear the screen's */
#define LCDPAGE_INVERT 3      /* black pixels flip the screen's */

#define LCDPAGE_OK 0
/* A run-length code that is not exactly the code of its picture's bytes. */
#define LCDPAGE_CORRUPT 1
/* A frame past the end of its table. */
#define LCDPAGE_NO_FRAME 2

/* The first column of a 128-column panel in its controller's RAM, for the flush functions:
 * SSD1306 datasheet, "Graphic Display Data RAM": 128 columns, SEG0 to SEG127; SH1106
 * datasheet: a 132 x 64 RAM, a 128-column panel from column 2. */
#define LCDPAGE_SSD1306_COLUMN 0
#define LCDPAGE_SH1106_COLUMN 2

typedef struct {
    uint8_t* bytes;
    int16_t width;
    /* The display's rows; drawing below them is clipped. */
    int16_t height;
    uint8_t first_page;
    uint8_t pages;
} lcdpage_canvas;

/* Adafruit GFX's font structures, as its documentation describes them, for the text of
 * --font-format gfx; the library's own gfxfont.h declares the same under this guard. */
#ifndef _GFXFONT_H_
#define _GFXFONT_H_
typedef struct {
    uint16_t bitmapOffset;
    uint8_t width;
    uint8_t height;
    uint8_t xAdvance;
    int8_t xOffset;
    int8_t yOffset;
} GFXglyph;
typedef struct {
    uint8_t* bitmap;
    GFXglyph* glyph;
    uint16_t first;
    uint16_t last;
    uint8_t yAdvance;
} GFXfont;
#endif

/* A font of either format; LCDPAGE_CELLS, LCDPAGE_CELLS_RLE and LCDPAGE_GFX make one. */
typedef struct {
    const uint8_t* cells;
    const uint8_t* widths;
    const void* offsets;
    const void* codes;
    const GFXfont* gfx;
    uint32_t first;
    uint16_t count;
    uint8_t offset_size;
    uint8_t code_size;
    uint8_t height;
    uint8_t layout;
    uint8_t rle;
} lcdpage_font;

/* A --frames (or --tile) table; LCDPAGE_FRAMES and LCDPAGE_FRAMES_RLE make one. */
typedef struct {
    const uint8_t* data;
    const void* offsets;
    uint8_t offset_size;
    uint16_t frames;
    uint32_t frame_size;
    int16_t width;
    int16_t height;
    uint8_t layout;
} lcdpage_frames;

/* name is the arrays' name, NAME their constants' prefix (--name small: small, SMALL). */
#define LCDPAGE_CELLS(name, NAME, layout)                                                          \
    {                                                                                              \
        (const uint8_t*)(name), (name##_widths), (name##_offsets), 0, 0, NAME##_FIRST,             \
            sizeof(name##_widths), sizeof(name##_offsets[0]), 0, NAME##_HEIGHT, (layout), 0        \
    }
/* With --compress rle, whether or not the converter kept the cells compressed. */
#define LCDPAGE_CELLS_RLE(name, NAME, layout)                                                      \
    {                                                                                              \
        (const uint8_t*)(name), (name##_widths), (name##_offsets), 0, 0, NAME##_FIRST,             \
            sizeof(name##_widths), sizeof(name##_offsets[0]), 0, NAME##_HEIGHT, (layout),          \
            NAME##_COMPRESSED                                                                      \
    }
/* A set with gaps has a table of its codes: LCDPAGE_CODES(&font, small). */
#define LCDPAGE_CODES(font, name)                                                                  \
    ((font)->codes = (name##_codes), (font)->code_size = sizeof(name##_codes[0]))
#define LCDPAGE_GFX(font)                                                                          \
    {                                                                                              \
        0, 0, 0, 0, (font), 0, 0, 0, 0, 0, 0, 0                                                    \
    }

#define LCDPAGE_FRAMES(name, NAME, layout)                                                         \
    {                                                                                              \
        (const uint8_t*)(name), 0, 0, NAME##_FRAMES, sizeof((name)[0]), NAME##_WIDTH,              \
            NAME##_HEIGHT, (layout)                                                                \
    }
/* With --compress rle and NAME_COMPRESSED 1: the frames' codes, by their offsets. */
#define LCDPAGE_FRAMES_RLE(name, NAME, layout)                                                     \
    {                                                                                              \
        (const uint8_t*)(name), (name##_offsets), sizeof(name##_offsets[0]), NAME##_FRAMES, 0,     \
            NAME##_WIDTH, NAME##_HEIGHT, (layout)                                                  \
    }

/* Where a picture's bytes come from: plain bytes, or a run-length code read to its length
 * and no further (../shared/decode.md: a control byte n, then for n < 128 the next n + 1
 * bytes as they are, for n >= 128 the next byte n - 126 times). */
typedef struct {
    const uint8_t* at;
    uint32_t left;
    uint8_t rle;
    uint8_t run;
    uint8_t repeat;
    uint8_t value;
    uint8_t corrupt;
} lcdpage_source_;

static inline uint8_t lcdpage_next_(lcdpage_source_* source)
{
    if (!source->rle)
        return LCDPAGE_READ(source->at++);
    if (source->run == 0) {
        uint8_t control;
        if (source->corrupt || source->left == 0) {
            source->corrupt = 1;
            return 0;
        }
        control = LCDPAGE_READ(source->at++);
        --source->left;
        source->repeat = control >= 128;
        source->run = (uint8_t)(source->repeat ? control - 126 : control + 1);
        if ((uint32_t)(source->repeat ? 1 : source->run) > source->left) {
            source->run = 0;
            source->corrupt = 1;
            return 0;
        }
        if (source->repeat) {
            source->value = LCDPAGE_READ(source->at++);
            --source->left;
        }
    }
    --source->run;
    if (source->repeat)
        return source->value;
    --source->left;
    return LCDPAGE_READ(source->at++);
}

static inline void lcdpage_init(lcdpage_canvas* canvas, uint8_t* bytes, int16_t width,
                                int16_t height, uint8_t pages)
{
    canvas->bytes = bytes;
    canvas->width = width;
    canvas->height = height;
    canvas->first_page = 0;
    canvas->pages = pages;
}

/* Makes the buffer stand for the pages from first_page on. */
static inline void lcdpage_select(lcdpage_canvas* canvas, uint8_t first_page)
{
    canvas->first_page = first_page;
}

static inline void lcdpage_clear(lcdpage_canvas* canvas)
{
    uint16_t i;
    for (i = 0; i < (uint16_t)((uint16_t)canvas->width * canvas->pages); ++i)
        canvas->bytes[i] = 0;
}

/* bits under mask of page `page` at column x, in mode. */
static inline void lcdpage_apply_(lcdpage_canvas* canvas, int32_t page, int32_t x, uint8_t bits,
                                  uint8_t mask, uint8_t mode)
{
    uint8_t* byte;
    const int32_t below = page * 8 + 8 - canvas->height;
    if (x < 0 || x >= canvas->width || page < canvas->first_page ||
        page >= (int32_t)canvas->first_page + canvas->pages || below >= 8)
        return;
    if (below > 0)
        mask &= (uint8_t)(0xFF >> below);
    bits &= mask;
    byte = canvas->bytes + (uint16_t)(page - canvas->first_page) * (uint16_t)canvas->width + x;
    if (mode == LCDPAGE_SET)
        *byte = (uint8_t)((*byte & ~mask) | bits);
    else if (mode == LCDPAGE_TRANSPARENT)
        *byte |= bits;
    else if (mode == LCDPAGE_CLEAR)
        *byte &= (uint8_t)~bits;
    else
        *byte ^= bits;
}

/* The `rows` pixels of column x from row y down, bit k row y + k, in mode. */
static inline void lcdpage_put_(lcdpage_canvas* canvas, int32_t x, int32_t y, uint8_t bits,
                                uint8_t rows, uint8_t mode)
{
    const int32_t page = y >= 0 ? y / 8 : -((7 - y) / 8);
    const uint8_t shift = (uint8_t)(y - page * 8);
    const uint16_t mask = (uint16_t)((0xFFu >> (8 - rows)) << shift);
    const uint16_t shifted = (uint16_t)((uint16_t)bits << shift);
    lcdpage_apply_(canvas, page, x, (uint8_t)shifted, (uint8_t)mask, mode);
    if (shift != 0)
        lcdpage_apply_(canvas, page + 1, x, (uint8_t)(shifted >> 8), (uint8_t)(mask >> 8), mode);
}

/* A black pixel, in mode; outside the buffer nothing. */
static inline void lcdpage_pixel(lcdpage_canvas* canvas, int16_t x, int16_t y, uint8_t mode)
{
    lcdpage_put_(canvas, x, y, 1, 1, mode);
}

/* 1 where the pixel is black; 0 where it is white or outside the buffer. */
static inline uint8_t lcdpage_get(const lcdpage_canvas* canvas, int16_t x, int16_t y)
{
    int16_t page;
    if (x < 0 || y < 0 || x >= canvas->width || y >= canvas->height)
        return 0;
    page = (int16_t)(y / 8);
    if (page < canvas->first_page || page >= canvas->first_page + canvas->pages)
        return 0;
    return (
        uint8_t)((canvas->bytes[(uint16_t)(page - canvas->first_page) * (uint16_t)canvas->width +
                                x] >>
                  (y % 8)) &
                 1);
}

/* Every byte of a width x height picture in layout from source, placed at (x, y). gfx is
 * the bit order of an Adafruit GFX glyph: rows top to bottom, bits most significant first
 * and running on across rows. */
static inline void lcdpage_draw_(lcdpage_canvas* canvas, int32_t x, int32_t y,
                                 lcdpage_source_* source, int32_t width, int32_t height,
                                 uint8_t layout, uint8_t gfx, uint8_t mode)
{
    const int32_t bands = (height + 7) / 8;
    int32_t i;
    int32_t j;
    if (width <= 0 || height <= 0)
        return;
    if (gfx) {
        uint8_t byte = 0;
        int32_t n = 0;
        for (j = 0; j < height; ++j)
            for (i = 0; i < width; ++i, ++n) {
                if (n % 8 == 0)
                    byte = lcdpage_next_(source);
                lcdpage_put_(canvas, x + i, y + j, (uint8_t)((byte >> (7 - n % 8)) & 1), 1, mode);
            }
    } else if (layout == LCDPAGE_PAGES) {
        for (j = 0; j < bands; ++j)
            for (i = 0; i < width; ++i)
                lcdpage_put_(canvas, x + i, y + 8 * j, lcdpage_next_(source),
                             (uint8_t)(height - 8 * j < 8 ? height - 8 * j : 8), mode);
    } else if (layout == LCDPAGE_COLUMNS) {
        for (i = 0; i < width; ++i)
            for (j = 0; j < bands; ++j)
                lcdpage_put_(canvas, x + i, y + 8 * j, lcdpage_next_(source),
                             (uint8_t)(height - 8 * j < 8 ? height - 8 * j : 8), mode);
    } else {
        for (j = 0; j < height; ++j)
            for (i = 0; i < width; i += 8) {
                const uint8_t byte = lcdpage_next_(source);
                int32_t k;
                for (k = 0; k < 8 && i + k < width; ++k)
                    lcdpage_put_(canvas, x + i + k, y + j,
                                 (uint8_t)((byte >> (layout == LCDPAGE_XBM ? k : 7 - k)) & 1), 1,
                                 mode);
            }
    }
}

/* A picture of the converter's text (NAME, NAME_WIDTH, NAME_HEIGHT) at (x, y), its top
 * left pixel there; any part outside the buffer is left out. */
static inline void lcdpage_blit(lcdpage_canvas* canvas, int16_t x, int16_t y, const void* picture,
                                int16_t width, int16_t height, uint8_t layout, uint8_t mode)
{
    lcdpage_source_ source = {(const uint8_t*)picture, 0, 0, 0, 0, 0, 0};
    lcdpage_draw_(canvas, x, y, &source, width, height, layout, 0, mode);
}

/* A picture of --compress rle, unpacked as it is drawn from its code_size bytes of code
 * (sizeof NAME). LCDPAGE_CORRUPT when the code is not exactly the picture's: what came
 * before the fault is drawn, nothing is read past the code. */
static inline int lcdpage_blit_rle(lcdpage_canvas* canvas, int16_t x, int16_t y, const void* code,
                                   uint32_t code_size, int16_t width, int16_t height,
                                   uint8_t layout, uint8_t mode)
{
    lcdpage_source_ source = {(const uint8_t*)code, code_size, 1, 0, 0, 0, 0};
    lcdpage_draw_(canvas, x, y, &source, width, height, layout, 0, mode);
    return source.corrupt || source.run != 0 || source.left != 0 ? LCDPAGE_CORRUPT : LCDPAGE_OK;
}

static inline uint32_t lcdpage_entry_(const void* table, uint8_t size, uint32_t i)
{
    if (size == 4)
        return LCDPAGE_READ_DWORD((const uint32_t*)table + i);
    return LCDPAGE_READ_WORD((const uint16_t*)table + i);
}

/* Frame (or tile) k of a table at (x, y). */
static inline int lcdpage_frame(lcdpage_canvas* canvas, int16_t x, int16_t y,
                                const lcdpage_frames* frames, uint16_t k, uint8_t mode)
{
    uint32_t start;
    if (k >= frames->frames)
        return LCDPAGE_NO_FRAME;
    if (frames->offsets == 0) {
        lcdpage_blit(canvas, x, y, frames->data + frames->frame_size * k, frames->width,
                     frames->height, frames->layout, mode);
        return LCDPAGE_OK;
    }
    start = lcdpage_entry_(frames->offsets, frames->offset_size, k);
    return lcdpage_blit_rle(canvas, x, y, frames->data + start,
                            lcdpage_entry_(frames->offsets, frames->offset_size, k + 1) - start,
                            frames->width, frames->height, frames->layout, mode);
}

static inline uint16_t lcdpage_font_count_(const lcdpage_font* font)
{
    return font->gfx ? (uint16_t)(LCDPAGE_READ_WORD(&font->gfx->last) -
                                  LCDPAGE_READ_WORD(&font->gfx->first) + 1)
                     : font->count;
}

/* The character's place in the font, or -1 when the font lacks it. */
static inline int32_t lcdpage_glyph_(const lcdpage_font* font, uint32_t code)
{
    uint16_t low = 0;
    uint16_t high = lcdpage_font_count_(font);
    const uint32_t first = font->gfx ? LCDPAGE_READ_WORD(&font->gfx->first) : font->first;
    if (font->codes == 0)
        return code >= first && code - first < high ? (int32_t)(code - first) : -1;
    while (low < high) {
        const uint16_t middle = (uint16_t)(low + (high - low) / 2);
        const uint32_t found = lcdpage_entry_(font->codes, font->code_size, middle);
        if (found == code)
            return middle;
        if (found < code)
            low = (uint16_t)(middle + 1);
        else
            high = middle;
    }
    return -1;
}

static inline const GFXglyph* lcdpage_gfx_glyph_(const lcdpage_font* font, int32_t i)
{
    return (const GFXglyph*)LCDPAGE_READ_PTR(&font->gfx->glyph) + i;
}

/* The advance of character i of the font, 0 for -1. */
static inline int16_t lcdpage_advance_(const lcdpage_font* font, int32_t i)
{
    if (i < 0)
        return 0;
    return font->gfx ? LCDPAGE_READ(&lcdpage_gfx_glyph_(font, i)->xAdvance)
                     : LCDPAGE_READ(font->widths + i);
}

/* Draws one character and gives its advance, 0 for a character the font lacks. A cell is
 * drawn with its top left pixel at (x, y); a gfx glyph as Adafruit GFX's drawChar places
 * it for the cursor (x, y), the row just above the baseline on row y. */
static inline int16_t lcdpage_char(lcdpage_canvas* canvas, const lcdpage_font* font, int16_t x,
                                   int16_t y, uint32_t code, uint8_t mode)
{
    const int32_t i = lcdpage_glyph_(font, code);
    lcdpage_source_ source = {0, 0, 0, 0, 0, 0, 0};
    if (i < 0)
        return 0;
    if (font->gfx) {
        const GFXglyph* glyph = lcdpage_gfx_glyph_(font, i);
        const uint8_t* bitmap = (const uint8_t*)LCDPAGE_READ_PTR(&font->gfx->bitmap);
        source.at = bitmap + LCDPAGE_READ_WORD(&glyph->bitmapOffset);
        lcdpage_draw_(canvas, x + (int8_t)LCDPAGE_READ(&glyph->xOffset),
                      y + (int8_t)LCDPAGE_READ(&glyph->yOffset), &source,
                      LCDPAGE_READ(&glyph->width), LCDPAGE_READ(&glyph->height), 0, 1, mode);
        return LCDPAGE_READ(&glyph->xAdvance);
    }
    {
        const uint8_t width = LCDPAGE_READ(font->widths + i);
        const uint32_t start = lcdpage_entry_(font->offsets, font->offset_size, (uint32_t)i);
        source.at = font->cells + start;
        if (font->rle) {
            source.rle = 1;
            source.left = lcdpage_entry_(font->offsets, font->offset_size, (uint32_t)i + 1) - start;
        }
        lcdpage_draw_(canvas, x, y, &source, width, font->height, font->layout, 0, mode);
        return width;
    }
}

/* The next character of UTF-8 text; a byte that starts no character stands for itself. */
static inline uint32_t lcdpage_utf8_(const char** text)
{
    const uint8_t* at = (const uint8_t*)*text;
    const uint8_t lead = *at++;
    uint8_t more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    uint32_t code = more == 3 ? lead & 0x07u : more == 2 ? lead & 0x0Fu : lead & 0x1Fu;
    const uint8_t* next = at;
    if (lead < 0xC0) {
        *text = (const char*)at;
        return lead;
    }
    for (; more > 0; --more, ++next) {
        if ((*next & 0xC0) != 0x80) {
            *text = (const char*)at;
            return lead;
        }
        code = code << 6 | (*next & 0x3Fu);
    }
    *text = (const char*)next;
    return code;
}

/* A line height of the font: a cell's, or a gfx font's yAdvance. */
static inline int16_t lcdpage_line_height(const lcdpage_font* font)
{
    return font->gfx ? LCDPAGE_READ(&font->gfx->yAdvance) : font->height;
}

/* UTF-8 text from (x, y), placed as lcdpage_char places each character; a line feed starts
 * a line at x, a line height lower. Gives the x after the last character. */
static inline int16_t lcdpage_text(lcdpage_canvas* canvas, const lcdpage_font* font, int16_t x,
                                   int16_t y, const char* text, uint8_t mode)
{
    int16_t pen = x;
    while (*text != '\0') {
        const uint32_t code = lcdpage_utf8_(&text);
        if (code == '\n') {
            pen = x;
            y = (int16_t)(y + lcdpage_line_height(font));
        } else {
            pen = (int16_t)(pen + lcdpage_char(canvas, font, pen, y, code, mode));
        }
    }
    return pen;
}

/* The pixels a line of text advances, as lcdpage_text would draw it. */
static inline int16_t lcdpage_text_width(const lcdpage_font* font, const char* text)
{
    int16_t width = 0;
    while (*text != '\0')
        width =
            (int16_t)(width + lcdpage_advance_(font, lcdpage_glyph_(font, lcdpage_utf8_(&text))));
    return width;
}

/* Receives n bytes of the buffer for page `page` of the display from RAM column `column`. */
typedef void (*lcdpage_send_page)(void* context, uint8_t page, uint8_t column, const uint8_t* bytes,
                                  uint16_t n);

/* The pages and columns of the buffer that the rectangle touches, each page's columns in
 * one call, column x of the buffer sent as RAM column column_offset + x. */
static inline void lcdpage_flush_rect(const lcdpage_canvas* canvas, int16_t x, int16_t y,
                                      int16_t width, int16_t height, uint8_t column_offset,
                                      lcdpage_send_page send, void* context)
{
    int32_t left = x < 0 ? 0 : x;
    int32_t right = (int32_t)x + width > canvas->width ? canvas->width : (int32_t)x + width;
    int32_t top = y < 0 ? 0 : y;
    int32_t bottom = (int32_t)y + height > canvas->height ? canvas->height : (int32_t)y + height;
    int32_t page;
    if (top < canvas->first_page * 8)
        top = canvas->first_page * 8;
    if (bottom > (canvas->first_page + canvas->pages) * 8)
        bottom = (canvas->first_page + canvas->pages) * 8;
    if (left >= right || top >= bottom)
        return;
    for (page = top / 8; page <= (bottom - 1) / 8; ++page)
        send(context, (uint8_t)page, (uint8_t)(column_offset + left),
             canvas->bytes + (uint16_t)(page - canvas->first_page) * (uint16_t)canvas->width + left,
             (uint16_t)(right - left));
}

/* Every page the buffer holds. */
static inline void lcdpage_flush(const lcdpage_canvas* canvas, uint8_t column_offset,
                                 lcdpage_send_page send, void* context)
{
    lcdpage_flush_rect(canvas, 0, 0, canvas->width, canvas->height, column_offset, send, context);
}

/* The commands that set page `page` and column `column` of the display's RAM for the data
 * bytes that follow, in page addressing mode: SSD1306 datasheet, 10.1.1 to 10.1.3 and
 * 10.1.13 (B0h-B7h page start, 00h-0Fh lower and 10h-1Fh higher nibble of the column); the
 * SH1106's datasheet has the same three commands (its only addressing mode). */
static inline void lcdpage_page_address(uint8_t commands[3], uint8_t page, uint8_t column)
{
    commands[0] = (uint8_t)(0xB0 | page);
    commands[1] = (uint8_t)(column & 0x0F);
    commands[2] = (uint8_t)(0x10 | column >> 4);
}

#endif
