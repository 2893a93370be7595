#pragma once

// TFT_eSPI's pushImage as the library documents it, for a test that includes the converter's
// tft-espi text after this header and sends it to a controller model. TFT_eSPI sends a
// 16-bit colour to the display high byte first. Its TFT_eSPI.h says of setSwapBytes: "Used
// by 16 bit pushImage() to swap byte order in colours", and its examples that draw uint16_t
// image arrays call setSwapBytes(true) "to swap the colour byte order": pushImage sends the
// bytes of the array as they lie in memory unless swapping is on. On the little-endian
// processors it runs on (ESP32, ESP8266, RP2040, STM32) a uint16_t holds its low byte first,
// so an array of RGB565 values needs setSwapBytes(true), and an array whose bytes are
// already high byte first (--byte-order big read as uint16_t) needs setSwapBytes(false), the
// library's default.

#include "../Controllers.h"

#include <bit>
#include <cstdint>
#include <cstring>

#define PROGMEM

static_assert(std::endian::native == std::endian::little,
              "the model lays arrays out as the little-endian processors TFT_eSPI runs on");

class TFT_eSPI {
public:
    explicit TFT_eSPI(MipiDbiController& display) : display_(display) {}

    // What its drivers' init sequences do for 16-bit colour: Interface Pixel Format 0x55.
    void init() { display_.Command(0x3A, {0x55}); }

    void setSwapBytes(bool swap) { swapBytes_ = swap; }
    bool getSwapBytes() const { return swapBytes_; }

    void pushImage(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                   const std::uint16_t* data)
    {
        const auto x1 = x + w - 1, y1 = y + h - 1;
        display_.Command(0x2A, {Byte(x >> 8), Byte(x), Byte(x1 >> 8), Byte(x1)});
        display_.Command(0x2B, {Byte(y >> 8), Byte(y), Byte(y1 >> 8), Byte(y1)});
        display_.Command(0x2C);
        for (std::int32_t i = 0; i < w * h; ++i) {
            std::uint8_t bytes[2];
            std::memcpy(bytes, &data[i], 2);
            if (swapBytes_)
                std::swap(bytes[0], bytes[1]);
            display_.Data(bytes);
        }
    }

private:
    static std::uint8_t Byte(std::int32_t v) { return static_cast<std::uint8_t>(v & 0xFF); }

    MipiDbiController& display_;
    bool swapBytes_ = false;
};
