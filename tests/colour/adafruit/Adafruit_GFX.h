#pragma once

// Adafruit GFX's bitmap calls as its reference documentation (adafruit.github.io/
// Adafruit-GFX-Library, class Adafruit_GFX and GFXcanvas16) describes them, for a test that
// includes the converter's adafruit-gfx text after this header and draws it. On the host
// PROGMEM is empty and pgm_read_byte/pgm_read_word are plain reads.

#include "../FrameBuffer.h"

#include <cstdint>

#define PROGMEM
#define pgm_read_byte(address) (*reinterpret_cast<const std::uint8_t*>(address))
#define pgm_read_word(address) (*reinterpret_cast<const std::uint16_t*>(address))

class Adafruit_GFX {
public:
    Adafruit_GFX(std::int16_t w, std::int16_t h) : width_(w), height_(h) {}
    virtual ~Adafruit_GFX() = default;

    // "Draw to the screen/framebuffer/etc. Must be overridden in subclass."
    virtual void drawPixel(std::int16_t x, std::int16_t y, std::uint16_t color) = 0;

    std::int16_t width() const { return width_; }
    std::int16_t height() const { return height_; }

    // "Draw a PROGMEM-resident 8-bit image (grayscale) at the specified (x,y) pos.
    // Specifically for 8-bit display devices such as IS31FL3731; no color
    // reduction/expansion is performed": each byte, row by row, is the pixel's colour.
    void drawGrayscaleBitmap(std::int16_t x, std::int16_t y, const std::uint8_t bitmap[],
                             std::int16_t w, std::int16_t h)
    {
        for (std::int16_t j = 0; j < h; ++j)
            for (std::int16_t i = 0; i < w; ++i)
                drawPixel(x + i, y + j, pgm_read_byte(&bitmap[j * w + i]));
    }

    // The same "with a 1-bit mask (set bits = opaque, unset bits = clear)": the mask has
    // (w + 7) / 8 bytes a row, the leftmost pixel in the highest bit, as drawBitmap's.
    void drawGrayscaleBitmap(std::int16_t x, std::int16_t y, const std::uint8_t bitmap[],
                             const std::uint8_t mask[], std::int16_t w, std::int16_t h)
    {
        for (std::int16_t j = 0; j < h; ++j)
            for (std::int16_t i = 0; i < w; ++i)
                if (MaskBit(mask, w, i, j))
                    drawPixel(x + i, y + j, pgm_read_byte(&bitmap[j * w + i]));
    }

    // "Draw a PROGMEM-resident 16-bit image (RGB 5/6/5) at the specified (x,y) position.
    // For 16-bit display devices; no color reduction performed."
    void drawRGBBitmap(std::int16_t x, std::int16_t y, const std::uint16_t bitmap[], std::int16_t w,
                       std::int16_t h)
    {
        for (std::int16_t j = 0; j < h; ++j)
            for (std::int16_t i = 0; i < w; ++i)
                drawPixel(x + i, y + j, pgm_read_word(&bitmap[j * w + i]));
    }

    // The same "with a 1-bit mask (set bits = opaque, unset bits = clear)"; "BOTH buffers
    // (color and mask) must be PROGMEM-resident."
    void drawRGBBitmap(std::int16_t x, std::int16_t y, const std::uint16_t bitmap[],
                       const std::uint8_t mask[], std::int16_t w, std::int16_t h)
    {
        for (std::int16_t j = 0; j < h; ++j)
            for (std::int16_t i = 0; i < w; ++i)
                if (MaskBit(mask, w, i, j))
                    drawPixel(x + i, y + j, pgm_read_word(&bitmap[j * w + i]));
    }

private:
    static bool MaskBit(const std::uint8_t mask[], std::int16_t w, std::int16_t i, std::int16_t j)
    {
        const int byteWidth = (w + 7) / 8;
        return (pgm_read_byte(&mask[j * byteWidth + i / 8]) & (0x80 >> (i & 7))) != 0;
    }

    std::int16_t width_;
    std::int16_t height_;
};

// "A GFX 16-bit canvas context for graphics": the colour each call passes, kept as it is
// (a grey byte from drawGrayscaleBitmap stays 0..255); pixels outside are dropped.
class GFXcanvas16 : public Adafruit_GFX {
public:
    GFXcanvas16(std::uint16_t w, std::uint16_t h) : Adafruit_GFX(w, h), buffer_(w, h) {}

    void drawPixel(std::int16_t x, std::int16_t y, std::uint16_t color) override
    {
        buffer_.Set(x, y, color);
    }
    void fillScreen(std::uint16_t color)
    {
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x)
                buffer_.Set(x, y, color);
    }
    std::uint16_t getPixel(std::int16_t x, std::int16_t y) const { return buffer_.At(x, y); }

private:
    FrameBuffer<std::uint16_t> buffer_;
};
