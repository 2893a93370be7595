#pragma once

#include "encoding/PictureBitmap.h"

#include <functional>
#include <string>
#include <string_view>

// How the array is declared. Classic is the text the window produces; the others
// suit today's avr-gcc (Progmem) and targets whose constant data stays in flash.
enum class SourceStyle { Classic, Progmem, Const };

struct SourceOptions {
    SourceStyle style = SourceStyle::Classic;
    // The array's name; the size constants are its upper-case form with _HEIGHT and
    // _WIDTH. Must satisfy IsArrayName.
    std::string name = "image";
};

using AddLineFunction = std::function<void(const std::string& line)>;

// Checks the picture (see CheckPicture), then hands the C source lines, without
// terminators, to addLine one at a time as each is made. A refused picture
// throws before addLine is called.
void GenerateSource(const PictureBitmap& bitmap, std::string_view fileName,
                    const AddLineFunction& addLine, const SourceOptions& options = {});

// The part of a file name after its last '/', '\' or ':', as the comment line
// shows it: control characters become '?' so that the name cannot end the line.
std::string FileNamePart(std::string_view fileName);

// A C identifier that is not a keyword.
bool IsArrayName(std::string_view name);
