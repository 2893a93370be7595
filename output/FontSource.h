#pragma once

#include "base/Picture.h"
#include "output/AvrSource.h"
#include "output/U8g2Font.h"
#include "sources/Sources.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How a rendered font becomes C source: the layouts and the text writing of pictures
// (output/), with the tables that find, place and advance each glyph.

enum class FontFormat {
    // A cell per character of the line height and its advance, in a picture layout.
    Cells,
    // Adafruit GFX's GFXfont, GFXglyph and bitmap arrays.
    Gfx,
    // u8g2's own compressed font format (output/U8g2Font.h).
    U8g2,
};

struct FontSourceOptions {
    FontFormat format = FontFormat::Cells;
    // The cells format only.
    SourceStyle style = SourceStyle::Classic;
    SourceLayout layout = SourceLayout::Pages;
    // Must satisfy IsArrayName (output/Identifier.h).
    std::string name = "font";
    // Before each cell's or glyph's bytes, a comment line per pixel row.
    bool art = false;
    // Flips the bits of each cell's line height, or of each glyph's bitmap.
    bool invert = false;
    // The cells format only: each cell run-length encoded on its own (base/Rle.h), the
    // offsets those of the codes with one more where the last code ends, and NAME_SIZE and
    // NAME_COMPRESSED after the constants; cells that the codes would make larger stay as
    // they are, with NAME_COMPRESSED 0.
    bool compressRle = false;
};

// The cells' bytes, and those of their run-length codes, as compressRle writes them.
struct CellCompression {
    std::size_t size = 0;
    std::size_t compressedSize = 0;
    bool compressed = false;
};
CellCompression CompressCells(const Font& font, const FontSourceOptions& options);

// The array name of a font file at a size: "DejaVuSans.ttf" at 12 px gives DejaVuSans_12px,
// standard input font_12px.
std::string FontArrayName(std::string_view fileName, std::int32_t size);

// A font checked against its format, with what its text and preview are made from, so
// that neither checks or encodes it again.
struct CheckedFont {
    // What standard error is to tell of the conversion: each glyph whose ink the cells cut
    // off.
    std::vector<std::string> notes;
    // The u8g2 format's glyphs, encoded.
    std::optional<U8g2Records> u8g2;
};

// Checks the font against what the format can hold, throwing Exception naming the first
// glyph it cannot.
CheckedFont CheckFontSource(const Font& font, const FontSourceOptions& options);

// Hands the lines of the text of a font that CheckFontSource checked with the same options,
// without line ends, to addLine. fileName is the font's as given, for the comment line.
void WriteFontSource(const Font& font, const CheckedFont& checked, std::string_view fileName,
                     const FontSourceOptions& options, const AddLineFunction& addLine);

// The same, the font checked first.
void WriteFontSource(const Font& font, std::string_view fileName, const FontSourceOptions& options,
                     const AddLineFunction& addLine);

// A one-bit picture of the glyphs of a font that CheckFontSource checked with the same
// options, drawn as the format places them: the whole set on lines of at most 32
// characters, or, when sample is not empty, that text on one line. Throws
// Exception for a sample character the font does not hold.
Picture FontPreview(const Font& font, const CheckedFont& checked, const FontSourceOptions& options,
                    const std::u32string& sample);

// The cell of a glyph as the cells format holds it, a 1 bit black.
Picture GlyphCell(const Font& font, const Glyph& glyph, const FontSourceOptions& options);
