#pragma once

#include "picture/Picture.h"

#include <cstdint>
#include <span>
#include <string_view>

// Reads a whole JPEG file into RGBA pixels. Throws Exception
// "<name>: damaged JPEG file: <what>" or "<name>: unsupported JPEG file: <what>".
Picture ReadJpegFile(std::span<const std::uint8_t> file, std::string_view name);
