#pragma once

#include "platform/BmpReader.h"

#include <cstdint>
#include <span>
#include <string_view>

// The image an .ico file shows: its largest entry, a DIB or, when png is not empty,
// PNG data that the caller decodes.
struct IconImage {
    Dib dib;
    std::span<const std::uint8_t> png;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Reads an .ico file's directory, checks that every entry lies inside the file and
// reads the largest one. Throws Exception "<name>: <what is wrong>".
IconImage ReadIconFile(std::span<const std::uint8_t> file, std::string_view name);
