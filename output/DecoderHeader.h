#pragma once

#include <string_view>

// The C header that unpacks the run-length code in firmware (output/lcdpage_rle.h),
// as the package installs it and --emit-decoder writes it.
std::string_view DecoderHeader();
