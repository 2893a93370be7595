#pragma once

// What a drawing through pages.h must leave on the screen, worked out pixel by pixel from
// the pictures' and glyphs' own pixels, and the numbers of the converter's text.
#include "tests/support/BdfWriter.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace page_model {

// Top first, '#' black.
using Screen = std::vector<std::string>;

enum class Mode { Set, Transparent, Clear, Invert };

inline Screen Blank(int width, int height)
{
    return Screen(static_cast<std::size_t>(height),
                  std::string(static_cast<std::size_t>(width), '.'));
}

// picture at (x, y), the parts outside the screen left out.
inline void Draw(Screen& screen, const Screen& picture, int x, int y, Mode mode)
{
    for (std::size_t j = 0; j < picture.size(); ++j)
        for (std::size_t i = 0; i < picture[j].size(); ++i) {
            const long sx = x + static_cast<long>(i);
            const long sy = y + static_cast<long>(j);
            if (sx < 0 || sy < 0 || sy >= static_cast<long>(screen.size()) ||
                sx >= static_cast<long>(screen[0].size()))
                continue;
            char& pixel = screen[static_cast<std::size_t>(sy)][static_cast<std::size_t>(sx)];
            const bool black = picture[j][i] == '#';
            if (mode == Mode::Set)
                pixel = black ? '#' : '.';
            else if (black)
                pixel = mode == Mode::Transparent ? '#'
                        : mode == Mode::Clear     ? '.'
                                                  : (pixel == '#' ? '.' : '#');
        }
}

// A BDF glyph's cell as the cells format holds it: its advance wide, height rows high,
// the ink at bitmap_left and ascent - bitmap_top, cut at the cell's edges.
inline Screen Cell(const BdfGlyph& glyph, int ascent, int height)
{
    Screen cell = Blank(glyph.advance, height);
    Draw(cell, glyph.rows, glyph.left, ascent - glyph.bottom - static_cast<int>(glyph.rows.size()),
         Mode::Set);
    return cell;
}

// The numbers of array `name` in the converter's text, comments left out.
inline std::vector<long> Numbers(const std::string& text, const std::string& name)
{
    std::size_t at = text.find(" " + name + "[");
    if (at == std::string::npos)
        throw std::runtime_error("no array " + name);
    at = text.find('{', at) + 1;
    std::vector<long> numbers;
    for (int depth = 1; depth > 0 && at < text.size();) {
        const char c = text[at];
        if (c == '{' || c == '}') {
            depth += c == '{' ? 1 : -1;
            ++at;
        } else if (text.compare(at, 2, "//") == 0) {
            at = text.find('\n', at);
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            char* after = nullptr;
            numbers.push_back(std::strtol(text.c_str() + at, &after, 0));
            at = static_cast<std::size_t>(after - text.c_str());
        } else {
            ++at;
        }
    }
    return numbers;
}

inline long Define(const std::string& text, const std::string& name)
{
    const std::size_t at = text.find("#define " + name + " ");
    if (at == std::string::npos)
        throw std::runtime_error("no constant " + name);
    return std::strtol(text.c_str() + at + name.size() + 9, nullptr, 0);
}

template <typename T> std::vector<T> As(const std::vector<long>& numbers)
{
    return std::vector<T>(numbers.begin(), numbers.end());
}

// Ascent 7 and descent 2: a line of 9 rows, 16 in the page layouts' cells. 'j' reaches left
// of its cell and below the baseline, U+00E9 is two bytes of UTF-8.
inline const std::vector<BdfGlyph> kGlyphs = {
    {U'A', 6, 0, 0, {"..#..", ".#.#.", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {U'B', 5, 0, 0, {"###.", "#..#", "###.", "#..#", "###."}},
    {U'j', 3, -1, -2, {"..#", "...", "..#", "..#", "..#", "#.#", ".#."}},
    {0xE9, 5, 0, 0, {".#..", "#..#", "####", "#...", ".###"}},
};
constexpr int kAscent = 7;
constexpr int kDescent = 2;

inline const BdfGlyph* Find(char32_t code)
{
    for (const BdfGlyph& glyph : kGlyphs)
        if (glyph.code == code)
            return &glyph;
    return nullptr;
}

// The text as each format places its characters: cells side by side from the pen, their
// top on y; gfx glyphs at the pen plus their offsets, row y the one above the baseline.
inline Screen ModelText(Screen screen, const std::u32string& text, int x, int y, bool gfx,
                        int cellHeight, Mode mode)
{
    int pen = x;
    for (const char32_t code : text) {
        if (code == U'\n') {
            pen = x;
            y += gfx ? kAscent + kDescent : cellHeight;
            continue;
        }
        const BdfGlyph* glyph = Find(code);
        if (glyph == nullptr)
            continue;
        if (gfx)
            page_model::Draw(screen, glyph->rows, pen + glyph->left,
                             y + 1 - glyph->bottom - static_cast<int>(glyph->rows.size()), mode);
        else
            page_model::Draw(screen, page_model::Cell(*glyph, kAscent, cellHeight), pen, y, mode);
        pen += glyph->advance;
    }
    return screen;
}

} // namespace page_model
