#pragma once

#include "output/Output.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// A display controller: the largest picture its panel shows, and how its RAM takes the
// page layout's bytes.
struct Display {
    std::string_view name;
    // 0 for any width.
    std::int32_t width = 0;
    std::int32_t height = 0;
    // The page layout's geometry for it (see SourceOptions); 0 for none.
    std::int32_t chipWidth = 0;
    std::int32_t ramWidth = 0;
    std::int32_t offset = 0;
    // Where its figures come from.
    std::string_view source;
};

// Every display --display knows, in the order the help lists them.
std::span<const Display> Displays();

// The display of that name, or null.
const Display* FindDisplay(std::string_view name);

// Refuses, with an Exception, a picture larger than the display's panel.
void CheckDisplay(std::int32_t width, std::int32_t height, const Display& display);
