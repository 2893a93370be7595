#pragma once

#include "pipeline/Pipeline.h"

#include <string>
#include <string_view>
#include <vector>

// What the converter says of a picture, naming it as a shell reads it back:
// "'my logo.png': Image height must be a multiple of 8".
std::string PictureMessageLine(const PictureMessage& message);

// After the refusals, once each, the options that would have made them convert.
std::vector<std::string_view> RefusalHints(const std::vector<PictureMessage>& refusals);
