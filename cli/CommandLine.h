#pragma once

#include "encoding/AvrSource.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

// What one run of lcdpage-convert is asked to do.
struct CommandLine {
    enum class Action { Convert, Help, Version };

    Action action = Action::Convert;
    std::string picture;
    // Empty for standard output.
    std::string output;
    bool crlf = false;
    SourceOptions source;
};

// Reads the arguments that follow the program name; a usage error throws Exception.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The lines of the --help text.
std::span<const std::string_view> UsageLines();
