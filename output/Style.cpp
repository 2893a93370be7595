/*
 * Keeps one constant table of the ways to declare an array and hands out all of it, its leading
 * rows or the row with a given id, as views into static storage.
 */
#include "output/Style.h"

#include <algorithm>
#include <cassert>

namespace {

constexpr std::string_view kProgramSpace = "#include <avr/pgmspace.h>";

constexpr Style kStyles[] = {
    {"classic", SourceStyle::Classic, "static ", "", true, kProgramSpace, kProgramSpace},
    {"progmem", SourceStyle::Progmem, "static const ", " PROGMEM", false, kProgramSpace,
     kProgramSpace},
    {"const", SourceStyle::Const, "static const ", "", false, "", "#include <stdint.h>"},
    {"", SourceStyle::ArduinoProgmem, "static const ", " PROGMEM", false, "", ""},
    {"", SourceStyle::U8x8Progmem, "static const ", " U8X8_PROGMEM", false, "", ""},
    {"", SourceStyle::Lvgl, "static const LV_ATTRIBUTE_MEM_ALIGN LV_ATTRIBUTE_LARGE_CONST ", "",
     false, "#include \"lvgl.h\"", ""},
};

// Counts the leading rows that have a name; a new named style goes among them and raises this.
constexpr std::size_t kChosen = 3;

} // namespace

std::span<const Style> Styles()
{
    return kStyles;
}

std::span<const Style> ChosenStyles()
{
    return std::span(kStyles).first(kChosen);
}

const Style& StyleOf(SourceStyle style)
{
    const auto* row = std::find_if(std::begin(kStyles), std::end(kStyles),
                                   [style](const Style& each) { return each.id == style; });
    // Holds while each SourceStyle has a row, so a new enumerator needs one too.
    assert(row != std::end(kStyles));
    return *row;
}
