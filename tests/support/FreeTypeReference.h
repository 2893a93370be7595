#pragma once

// FreeType's own rendering of a glyph, read straight from its glyph slot: what the
// converter's output is checked against.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct ReferenceGlyph {
    int width = 0, height = 0, left = 0, top = 0, advance = 0;
    // Top first, '#' black.
    std::vector<std::string> rows;
    bool Black(int x, int y) const
    {
        return rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#';
    }
};

class ReferenceFont {
public:
    // size 0: a bitmap font's first strike.
    ReferenceFont(const std::string& file, int size)
    {
        if (FT_Init_FreeType(&library_) != 0 || FT_New_Face(library_, file.c_str(), 0, &face_) != 0)
            throw std::runtime_error("FreeType cannot open " + file);
        FT_Select_Charmap(face_, FT_ENCODING_UNICODE);
        if (size > 0 && FT_IS_SCALABLE(face_))
            FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(size));
        else
            FT_Select_Size(face_, 0);
    }
    ~ReferenceFont()
    {
        FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }
    ReferenceFont(const ReferenceFont&) = delete;
    ReferenceFont& operator=(const ReferenceFont&) = delete;

    int Ascent() const { return Round(face_->size->metrics.ascender); }
    int Descent() const { return Round(-face_->size->metrics.descender); }
    int LineSpacing() const { return Round(face_->size->metrics.height); }
    bool Has(char32_t code) const { return FT_Get_Char_Index(face_, code) != 0; }

    // Monochrome unless threshold is given: then antialiased, black where 255 - C < N.
    ReferenceGlyph Glyph(char32_t code, std::optional<int> threshold = std::nullopt) const
    {
        const FT_UInt index = FT_Get_Char_Index(face_, code);
        if (FT_Load_Glyph(face_, index, threshold ? FT_LOAD_DEFAULT : FT_LOAD_TARGET_MONO) != 0 ||
            FT_Render_Glyph(face_->glyph,
                            threshold ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0)
            throw std::runtime_error("FreeType cannot render a glyph");
        const FT_GlyphSlot slot = face_->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        ReferenceGlyph glyph{static_cast<int>(bitmap.width),
                             static_cast<int>(bitmap.rows),
                             slot->bitmap_left,
                             slot->bitmap_top,
                             static_cast<int>((slot->advance.x + 32) >> 6),
                             {}};
        for (int y = 0; y < glyph.height; ++y) {
            const unsigned char* row = bitmap.buffer + y * bitmap.pitch;
            std::string text;
            for (int x = 0; x < glyph.width; ++x) {
                const bool black = bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                                       ? ((row[x / 8] >> (7 - x % 8)) & 1) != 0
                                       : 255 - row[x] < *threshold;
                text += black ? '#' : '.';
            }
            glyph.rows.push_back(text);
        }
        return glyph;
    }

private:
    static int Round(FT_Pos value) { return static_cast<int>((value + 32) >> 6); }

    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

// FreeType's rendering of a string on a white picture of width x height, each glyph at the
// sum of the advances before it (no kerning) from column x, its top row bitmap_top above
// the baseline, which lies below row baselineRow - 1. Rows top first, '#' black.
inline std::vector<std::string> DrawString(const ReferenceFont& font, const std::u32string& text,
                                           int width, int height, int x, int baselineRow,
                                           std::optional<int> threshold = std::nullopt)
{
    std::vector<std::string> rows(static_cast<std::size_t>(height),
                                  std::string(static_cast<std::size_t>(width), '.'));
    for (const char32_t code : text) {
        const ReferenceGlyph glyph = font.Glyph(code, threshold);
        for (int gy = 0; gy < glyph.height; ++gy)
            for (int gx = 0; gx < glyph.width; ++gx) {
                const int px = x + glyph.left + gx;
                const int py = baselineRow - glyph.top + gy;
                if (glyph.Black(gx, gy) && px >= 0 && px < width && py >= 0 && py < height)
                    rows[static_cast<std::size_t>(py)][static_cast<std::size_t>(px)] = '#';
            }
        x += glyph.advance;
    }
    return rows;
}
