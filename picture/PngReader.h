#pragma once

#include "picture/Picture.h"

#include <cstdint>
#include <span>
#include <string_view>

// Reads a whole PNG file (or an icon's PNG entry). Throws Exception
// "<name>: damaged PNG file: <what>" or "<name>: unsupported PNG file: <what>".
Picture ReadPngFile(std::span<const std::uint8_t> file, std::string_view name);
