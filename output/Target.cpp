#include "output/Target.h"

#include "base/Named.h"

namespace {

// Adafruit GFX's drawBitmap takes rows of (w + 7) / 8 bytes, the leftmost pixel in the most
// significant bit, from program memory; u8g2's drawXBMP the XBM order, the leftmost pixel in
// the least significant bit, declared with the library's own U8X8_PROGMEM, which is PROGMEM
// on the AVR and nothing where constant data stays in flash anyway. Adafruit GFX's setFont
// takes a GFXfont, u8g2's setFont a font of its own packed format.
constexpr Target kTargets[] = {
    {"adafruit-gfx", "drawBitmap(x, y, NAME, NAME_WIDTH, NAME_HEIGHT, colour)", SourceLayout::Rows,
     SourceStyle::ArduinoProgmem, FontFormat::Gfx},
    {"u8g2", "drawXBMP(x, y, NAME_WIDTH, NAME_HEIGHT, NAME)", SourceLayout::Xbm,
     SourceStyle::U8x8Progmem, FontFormat::U8g2},
};

} // namespace

std::span<const Target> Targets()
{
    return kTargets;
}

const Target* FindTarget(std::string_view name)
{
    return FindByName(std::span<const Target>(kTargets), name);
}
