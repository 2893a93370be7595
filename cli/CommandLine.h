#pragma once

#include "pipeline/Pipeline.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What one run of lcdpage-convert is asked to do.
struct CommandLine {
    enum class Action { Convert, Help, Version };

    Action action = Action::Convert;
    // At least one, in the order given; each array named by --name or "image" for one
    // picture, else after its file.
    std::vector<PictureInput> pictures;
    // Empty for standard output.
    std::string output;
    bool crlf = false;
    ConversionOptions conversion;
    // Empty for none; else where the one-bit picture goes (one picture only).
    std::string preview;
    PreviewFormat previewFormat = PreviewFormat::Pbm;
};

// Reads the arguments that follow the program name; a usage error throws Exception.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The lines of the --help text.
std::span<const std::string_view> UsageLines();
