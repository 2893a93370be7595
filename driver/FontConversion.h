#pragma once

#include "base/Picture.h"
#include "output/Output.h"
#include "sources/Sources.h"

#include <optional>
#include <string>
#include <vector>

// The converter's work for a font: the font is the source, drawn into one-bit glyphs,
// checked against the format, then written as text and drawn as a preview.

struct FontJob {
    // As given, for the comment line.
    std::string file;
    // How messages call the file and the character file.
    std::string shownName;
    std::string shownCharactersFile;
    // The characters, unless charactersFile is given: every character of that UTF-8 file.
    CharacterSet characters;
    std::optional<std::string> charactersFile;
    FontOptions font;
    // An empty name is the file's name and the size (FontArrayName).
    FontSourceOptions source;
    // What the preview shows instead of the whole set, when not empty.
    std::u32string sample;
};

struct ConvertedFont {
    Font font;
    FontSourceOptions source;
    CheckedFont checked;
    // What standard error tells of a successful run, without the file's name: the
    // characters left out, the glyphs cut off.
    std::vector<std::string> notes;
};

// Reads the characters and the font and checks them against the format; a refusal throws
// Exception.
ConvertedFont ConvertFont(const FontJob& job);

void WriteFontText(const ConvertedFont& converted, const FontJob& job,
                   const AddLineFunction& addLine);

Picture FontPreviewPicture(const ConvertedFont& converted, const FontJob& job);
