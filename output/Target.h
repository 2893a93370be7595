#pragma once

#include "output/AvrSource.h"
#include "output/FontSource.h"

#include <span>
#include <string_view>

// A drawing call of a graphics library, and the bits and declaration it wants.
struct Target {
    std::string_view name;
    // How the library draws NAME, as its documentation shows the call.
    std::string_view drawingCall;
    SourceLayout layout;
    SourceStyle style;
    // The font format the library's text drawing takes.
    FontFormat fontFormat;
};

// Every target --for knows, in the order the help lists them.
std::span<const Target> Targets();

// The target of that name, or null.
const Target* FindTarget(std::string_view name);
