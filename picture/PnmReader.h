#pragma once

#include "picture/Picture.h"

#include <cstdint>
#include <span>
#include <string_view>

// Reads a PBM, PGM or PPM file, plain (P1, P2, P3) or raw (P4, P5, P6), maxval 1 to
// 65535. Throws Exception "<name>: damaged PBM file: <what>" (PGM, PPM) or
// "<name>: unsupported ...".
Picture ReadPnmFile(std::span<const std::uint8_t> file, std::string_view name);
