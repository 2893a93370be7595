#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// How the array is declared. Classic is the text the window produces; the others
// suit today's avr-gcc (Progmem) and targets whose constant data stays in flash. The last
// two are for a drawing library whose header, included first, brings the qualifier: an
// Arduino core's PROGMEM, u8g2's U8X8_PROGMEM; they have no include line. Lvgl is LVGL's
// own, its attributes from lvgl.h.
enum class SourceStyle { Classic, Progmem, Const, ArduinoProgmem, U8x8Progmem, Lvgl };

// A row of the table of styles: what a declaration of each is made of.
struct Style {
    // As --style takes it; empty for a drawing library's own style, which --for chooses.
    std::string_view name;
    SourceStyle id;
    // "static " or "static const ", before the element type.
    std::string_view storage;
    // After the dimensions: " PROGMEM", or nothing.
    std::string_view qualifier;
    // avr-libc's prog_ types rather than the standard ones.
    bool programTypes;
    // The line that opens the text of pictures, and of a font; empty for none.
    std::string_view pictureInclude;
    std::string_view fontInclude;
};

// Every style, those --style takes first, in the order the help lists them.
std::span<const Style> Styles();
// The styles --style takes.
std::span<const Style> ChosenStyles();
const Style& StyleOf(SourceStyle style);
