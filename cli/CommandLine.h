#pragma once

#include "encoding/AvrSource.h"
#include "encoding/OneBit.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A display the page layout is set up for by --display, and the largest picture it shows.
struct Display {
    std::string name;
    // 0 for any width.
    std::int32_t width = 0;
    std::int32_t height = 0;
};

enum class PreviewFormat { Pbm, Png };

// What one run of lcdpage-convert is asked to do.
struct CommandLine {
    enum class Action { Convert, Help, Version };

    struct Input {
        std::string file;
        // The array's name: --name or "image" for one picture, else the file's.
        std::string arrayName;
    };

    Action action = Action::Convert;
    // At least one, in the order given.
    std::vector<Input> pictures;
    // Empty for standard output.
    std::string output;
    bool crlf = false;
    // The name is each picture's arrayName.
    SourceOptions source;
    std::optional<Display> display;
    // Empty for none; else where the one-bit picture goes (one picture only).
    std::string preview;
    PreviewFormat previewFormat = PreviewFormat::Pbm;
    // Rule AsStored unless --threshold or --dither was given.
    OneBitOptions oneBit;
};

// Reads the arguments that follow the program name; a usage error throws Exception.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The lines of the --help text.
std::span<const std::string_view> UsageLines();
