#pragma once

#include "encoding/AvrSource.h"
#include "font/FontSource.h"

#include <optional>
#include <span>
#include <string_view>

// A drawing call of a graphics library, and the bits and declaration it wants.
struct Target {
    std::string_view name;
    // How the library draws NAME, as its documentation shows the call.
    std::string_view drawingCall;
    SourceLayout layout;
    SourceStyle style;
    // The font format the library's text drawing takes, when this program writes it; else
    // what to write instead, for the refusal.
    std::optional<FontFormat> fontFormat;
    std::string_view fontAdvice;
};

// Every target --for knows, in the order the help lists them.
std::span<const Target> Targets();

// The target of that name, or null.
const Target* FindTarget(std::string_view name);
