#pragma once

#include "cli/Options.h"

#include "driver/Decode.h"
#include "driver/FontConversion.h"
#include "driver/Pipeline.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What one run of lcdpage-convert is asked to do.
struct CommandLine {
    enum class Action { Convert, Decode, Help, Version };

    Action action = Action::Convert;
    // Set for --font, and then there are no pictures.
    std::optional<FontJob> font;
    // Without --font, at least one unless only the decoder header is written, in the order
    // given; each array named by --name or "image" for one picture, else after its file.
    std::vector<PictureInput> pictures;
    // Empty for standard output. For Decode, the picture, in previewFormat.
    std::string output;
    bool crlf = false;
    ConversionOptions conversion;
    // Empty for none; else where the one-bit picture goes (one picture only).
    std::string preview;
    PreviewFormat previewFormat = PreviewFormat::Pbm;
    // Empty for none; else where the run-length decoder's C header goes.
    std::string emitDecoder;
    // Decode: the C source file and how its array is read.
    std::string decodeFile;
    DecodeOptions decode;
};

// Reads the arguments that follow the program name; a usage error throws Exception.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// Refuses, with an Exception naming both, two pictures whose arrays (or the table of
// pointers to them) would declare one name, and a picture whose array name is invalid.
void CheckDeclaredNames(const std::vector<PictureInput>& pictures,
                        const ConversionOptions& conversion);

// The lines of the --help text, made from the option table (cli/Options.h).
std::vector<std::string> UsageLines();
