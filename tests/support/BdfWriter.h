#pragma once

#include <string>
#include <vector>

// A BDF font file written by the tests, so that every glyph's pixels and place are known.
struct BdfGlyph {
    char32_t code = 0;
    int advance = 0;
    // The bitmap's left column from the pen, and its bottom row from the baseline (BBX).
    int left = 0;
    int bottom = 0;
    // Top first, '#' ink; all rows of one length.
    std::vector<std::string> rows;
};

inline std::string BdfFont(int pixelSize, int ascent, int descent,
                           const std::vector<BdfGlyph>& glyphs)
{
    std::string text =
        "STARTFONT 2.1\nFONT -lcdpage-test-medium-r-normal--" + std::to_string(pixelSize) + "-" +
        std::to_string(pixelSize * 10) + "-75-75-p-50-iso10646-1\nSIZE " +
        std::to_string(pixelSize) + " 75 75\nFONTBOUNDINGBOX 16 16 -4 -" + std::to_string(descent) +
        "\nSTARTPROPERTIES 5\nPIXEL_SIZE " + std::to_string(pixelSize) + "\nFONT_ASCENT " +
        std::to_string(ascent) + "\nFONT_DESCENT " + std::to_string(descent) +
        "\nCHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\nENDPROPERTIES\n"
        "CHARS " +
        std::to_string(glyphs.size()) + "\n";
    for (const BdfGlyph& glyph : glyphs) {
        const std::size_t width = glyph.rows.empty() ? 0 : glyph.rows.front().size();
        text += "STARTCHAR c" + std::to_string(glyph.code) + "\nENCODING " +
                std::to_string(glyph.code) + "\nSWIDTH 500 0\nDWIDTH " +
                std::to_string(glyph.advance) + " 0\nBBX " + std::to_string(width) + " " +
                std::to_string(glyph.rows.size()) + " " + std::to_string(glyph.left) + " " +
                std::to_string(glyph.bottom) + "\nBITMAP\n";
        for (const std::string& row : glyph.rows) {
            std::string hex;
            for (std::size_t x = 0; x < width; x += 8) {
                unsigned byte = 0;
                for (std::size_t k = 0; k < 8; ++k)
                    if (x + k < width && row[x + k] == '#')
                        byte |= 0x80u >> k;
                static const char digits[] = "0123456789ABCDEF";
                hex += digits[byte >> 4];
                hex += digits[byte & 15];
            }
            text += hex + "\n";
        }
        text += "ENDCHAR\n";
    }
    return text + "ENDFONT\n";
}
