#pragma once

#include "decode/DecodeSource.h"
#include "pipeline/Pipeline.h"

#include <cstdint>
#include <string>
#include <vector>

// --decode: the picture of an array in a C source file, as a file to look at. Throws
// Exception "<file>: <what is wrong>".
std::vector<std::uint8_t> DecodeSourceFile(const std::string& file, const DecodeOptions& options,
                                           PreviewFormat format);
