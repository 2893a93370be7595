#pragma once

#include "base/Picture.h"
#include "sources/picture/PictureHeader.h"

#include <cstdint>
#include <span>
#include <string_view>

// Reads an .ico file's directory, checks that every entry lies inside the file and
// reads the largest one, a DIB or a PNG image, as an icon of storedBits 32 whose
// transparent pixels have alpha 0. Throws Exception "<name>: <what is wrong>".
Picture ReadIconFile(std::span<const std::uint8_t> file, std::string_view name);

// Recognises an .ico file by the start of its directory (head: its first bytes).
PictureHeader ReadIconHeader(std::span<const std::uint8_t> head, std::uint64_t fileSize,
                             std::string_view name);
