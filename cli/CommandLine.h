#pragma once

#include "cli/Options.h"

#include "driver/Driver.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What one run of lcdpage-convert is asked to do: the run's configuration, and the files
// it goes to.
struct CommandLine : Configuration {
    enum class Action { Convert, Decode, Help, Version };
    Action action = Action::Convert;
    // Empty for standard output. For Decode, the picture, in previewFormat.
    std::string output;
    bool crlf = false;
    // Empty for none; else where the preview goes (one picture only).
    std::string preview;
    // Empty for none; else where the run-length decoder's C header goes.
    std::string emitDecoder;
};

// Reads the arguments that follow the program name; a usage error throws Exception.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// Refuses, with an Exception naming both, two pictures whose arrays (or the table of
// pointers to them) would declare one name, and a picture whose array name is invalid.
void CheckDeclaredNames(const std::vector<PictureInput>& pictures,
                        const ConversionOptions& conversion);

// The lines of the --help text, made from the option table (cli/Options.h).
std::vector<std::string> UsageLines();
