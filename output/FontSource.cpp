/*
 * Turns a rendered font into lines of C source in one of three formats and draws a preview of the
 * glyphs as the chosen format places them. CheckFontSource goes first: it throws for a font that
 * gfx cannot hold, encodes u8g2, or notes the glyphs that their cells cut, and its result goes to
 * WriteFontSource and FontPreview with the same options. In the cells format KeptPart decides what
 * fits, both for that check and for GlyphCell, which draws the cells for the text and the preview
 * alike. The glyphs must be there and ascend by code, since the first and last are read as the
 * range and lookups bisect.
 */
#include "output/FontSource.h"

#include "base/Exception.h"
#include "base/Rle.h"
#include "output/Identifier.h"
#include "output/U8g2Font.h"
#include "packing/Packing.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

namespace {

constexpr std::int32_t kRowsPerPage = 8;
constexpr std::size_t kSpecimenLine = 32;
constexpr std::size_t kNumbersPerLine = 16;

bool PadsToPages(SourceLayout layout)
{
    return LayoutOf(layout).bands;
}

std::int32_t LineHeight(const Font& font)
{
    return font.ascent + font.descent;
}

// Layouts in bands need whole pages: an ascent of 10 and a descent of 3 make 13 rows, rounded up
// to 16, while other layouts keep 13. The added rows lie at the bottom, as glyphs are placed down
// from the ascent.
std::int32_t CellHeight(const Font& font, const FontSourceOptions& options)
{
    const std::int32_t height = LineHeight(font);
    return PadsToPages(options.layout) ? (height + kRowsPerPage - 1) / kRowsPerPage * kRowsPerPage
                                       : height;
}

// Rows are padded to whole bytes, so a width of 10 has a stride of 2. Zeroed pixels are white,
// because palette entry 0 is white and entry 1 black. A width of 0 gives a picture without bytes.
Picture BlankPicture(std::int32_t width, std::int32_t height)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.storedBits = 1;
    picture.fileBits = 1;
    picture.stride = (static_cast<std::size_t>(width) + 7) / 8;
    picture.pixels.assign(picture.stride * static_cast<std::size_t>(height), 0);
    picture.palette = {Rgba(255, 255, 255), Rgba(0, 0, 0)};
    return picture;
}

// The leftmost pixel is a byte's highest bit: x = 10 sets 0x20 in the row's second byte. Nothing
// is checked against the picture's size, so the caller must keep x and y inside it.
void SetPixel(Picture& picture, std::int32_t x, std::int32_t y)
{
    picture
        .pixels[static_cast<std::size_t>(y) * picture.stride + static_cast<std::size_t>(x) / 8] |=
        static_cast<std::uint8_t>(0x80u >> (x % 8));
}

bool IsBlack(const Picture& picture, std::int32_t x, std::int32_t y)
{
    return (picture.pixels[static_cast<std::size_t>(y) * picture.stride +
                           static_cast<std::size_t>(x) / 8] >>
            (7 - x % 8)) &
           1;
}

// The part of a glyph that its cell holds: its columns from to to, its rows top to bottom,
// which lie in the cell from column left + from and row rowOffset + top on.
struct Kept {
    std::int32_t from, to, top, bottom, rowOffset;
};

// Intersects the glyph's bitmap with its cell, in the bitmap's own coordinates. With an advance of
// 6, a glyph 8 wide at left -1 keeps columns 1 to 6, from being 1 and to 7. With an ascent of 10,
// a top of 12 gives rowOffset -2 and drops rows 0 and 1. For a glyph wholly outside its cell, from
// can reach or pass to, and top bottom, so callers must test for an empty range.
Kept KeptPart(const Font& font, const Glyph& glyph)
{
    const std::int32_t rowOffset = font.ascent - glyph.top;
    return {std::max(0, -glyph.left), std::min(glyph.width, glyph.advance - glyph.left),
            std::max(0, -rowOffset), std::min(glyph.height, LineHeight(font) - rowOffset),
            rowOffset};
}

// The 8 bits of a row from bit at on (which may lie before the row), those outside from to
// to 0.
std::uint8_t RowBits(const std::uint8_t* row, std::int32_t at, std::int32_t from, std::int32_t to)
{
    // Rounds down for a negative at too, which plain division would not: at = -3 gives byte -1 and
    // shift 5, so the shift stays between 0 and 7.
    const std::int32_t byte = at >= 0 ? at / 8 : -((7 - at) / 8);
    const std::int32_t shift = at - 8 * byte;
    // The wanted range as positions within these 8 bits; when none of them falls in it, the row is
    // not read at all.
    const std::int32_t first = std::clamp(from - at, 0, 8);
    const std::int32_t end = std::clamp(to - at, 0, 8);
    if (first >= end)
        return 0;
    // The byte with the last wanted bit is the last one read. The window may reach a byte past the
    // row or before it, and such a byte counts as 0 instead of being fetched.
    const std::int32_t last = (to - 1) / 8;
    const unsigned high = byte >= 0 && byte <= last ? row[byte] : 0u;
    const unsigned low = byte + 1 >= 0 && byte + 1 <= last ? row[byte + 1] : 0u;
    // Joins two neighbouring bytes so that a window across their border comes out in one piece:
    // 0x07 and 0x80 with a shift of 5 give 0xF0. Bits pushed above the eighth are removed by the
    // masks below.
    const unsigned bits = ((high << 8 | low) << shift) >> 8;
    // The first mask clears the bits before first, the second those from end on: first 2 and end 6
    // leave 0x3C.
    return static_cast<std::uint8_t>(bits & (0xFFu >> first) & (0xFFu << (8 - end)));
}

// Whether a row has a 1 bit from bit from to bit to.
bool AnyBit(const std::uint8_t* row, std::int32_t from, std::int32_t to)
{
    // Tests eight bits at a time; RowBits masks what lies past to in the last step, and an empty
    // range gives false.
    for (std::int32_t at = from; at < to; at += 8)
        if (RowBits(row, at, from, to) != 0)
            return true;
    return false;
}

// Whether the glyph's ink reaches outside its cell.
bool LosesInk(const Font& font, const Glyph& glyph)
{
    const Kept kept = KeptPart(font, glyph);
    const std::size_t stride = glyph.Stride();
    for (std::int32_t y = 0; y < glyph.height; ++y) {
        const std::uint8_t* row = glyph.rows.data() + static_cast<std::size_t>(y) * stride;
        // A row above or below the cell, or a glyph with no kept column, loses whatever ink it
        // has; other rows lose only what lies left or right of the kept columns. The empty range
        // needs its own case because kept.from may then lie past the glyph's width, and testing up
        // to it would read beyond the row. Blank pixels outside the cell do not count.
        if (y < kept.top || y >= kept.bottom || kept.from >= kept.to
                ? AnyBit(row, 0, glyph.width)
                : AnyBit(row, 0, kept.from) || AnyBit(row, kept.to, glyph.width))
            return true;
    }
    return false;
}

// What the gfx format stores of a glyph.
struct GfxGlyph {
    std::uint32_t offset = 0;
    const Glyph* glyph = nullptr;
};

// The glyph bitmap's bits, continuous across rows, most significant first.
std::vector<std::uint8_t> GfxBits(const Glyph& glyph, bool invert)
{
    // Rows are not padded, only the end of the bitmap is: 5 by 7 pixels are 35 bits in 5 bytes.
    // The 5 spare bits stay 0 under invert too, as the loop visits only real pixels.
    const std::size_t bits = static_cast<std::size_t>(glyph.width) * glyph.height;
    std::vector<std::uint8_t> bytes((bits + 7) / 8, 0);
    std::size_t bit = 0;
    for (std::int32_t y = 0; y < glyph.height; ++y)
        for (std::int32_t x = 0; x < glyph.width; ++x, ++bit)
            if (glyph.Black(x, y) != invert)
                bytes[bit / 8] |= static_cast<std::uint8_t>(0x80u >> (bit % 8));
    return bytes;
}

// Must give the length of what GfxBits returns, since WriteGfx advances the glyphs' offsets by
// this while the array holds those bytes.
std::size_t GfxSize(const Glyph& glyph)
{
    return (static_cast<std::size_t>(glyph.width) * glyph.height + 7) / 8;
}

void CheckGfx(const Font& font)
{
    // The glyphs ascend by code, so testing the last one covers the whole set.
    if (font.glyphs.back().code > 0xFFFF)
        throw Exception("the gfx format holds characters up to U+FFFF, not " +
                            CodePointName(font.glyphs.back().code),
                        kCellsFormatStep);
    if (font.lineSpacing > 255)
        throw Exception("the gfx format holds a line spacing up to 255 pixels, not " +
                            std::to_string(font.lineSpacing),
                        kCellsFormatStep);
    std::size_t total = 0;
    for (const Glyph& glyph : font.glyphs) {
        const std::string name = "glyph " + CodePointName(glyph.code);
        // The vertical offset is tested as WriteGfx writes it, 1 - top: a top of 129 gives -128
        // and still fits, 130 does not.
        if (glyph.left < -128 || glyph.left > 127 || 1 - glyph.top < -128 || 1 - glyph.top > 127)
            throw Exception(name + " lies " + std::to_string(glyph.left) + " pixels right and " +
                                std::to_string(glyph.top) +
                                " up from the pen, past the gfx format's -128 to 127",
                            kCellsFormatStep);
        total += GfxSize(glyph);
        // GFXglyph holds its bitmap offset in 16 bits; a total of at most 65535 bytes keeps each
        // offset within them.
        if (total > 65535)
            throw Exception(name + " takes the gfx format's bitmap past 65535 bytes",
                            kCellsFormatStep);
    }
}

// Pads to two digits but does not cut longer codes: 9 gives 0x09 and 0x1F600 stays whole. The
// buffer has room for the eight digits of any 32-bit value.
std::string HexCode(char32_t code)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(code));
    return text;
}

// The set as --chars takes it, in hexadecimal: "0x20-0x7E,0xB0".
std::string SetText(const Font& font)
{
    std::string text;
    // Each pass takes one run of consecutive codes: 0x41, 0x42, 0x43 and 0x61 give
    // "0x41-0x43,0x61". A run of one is written without a dash.
    for (std::size_t i = 0; i < font.glyphs.size();) {
        std::size_t last = i;
        while (last + 1 < font.glyphs.size() &&
               font.glyphs[last + 1].code == font.glyphs[last].code + 1)
            ++last;
        if (i > 0)
            text += ',';
        text += HexCode(font.glyphs[i].code);
        if (last > i) {
            text += '-';
            text += HexCode(font.glyphs[last].code);
        }
        i = last + 1;
    }
    return text;
}

std::string CommentLine(const Font& font, std::string_view fileName, std::string_view format)
{
    return "// LCD font " + FileNamePart(fileName) + ", " + std::to_string(font.size) + " px, " +
           std::string(format) + ", characters " + SetText(font);
}

// Decimal numbers, kNumbersPerLine to a line, each line but the last ending in ','.
void WriteNumbers(const std::vector<std::uint32_t>& numbers, bool hex,
                  const AddLineFunction& addLine)
{
    for (std::size_t first = 0; first < numbers.size(); first += kNumbersPerLine) {
        std::string line;
        const std::size_t end = std::min(numbers.size(), first + kNumbersPerLine);
        for (std::size_t i = first; i < end; ++i) {
            if (i > first)
                line += ", ";
            line += hex ? HexCode(numbers[i]) : std::to_string(numbers[i]);
        }
        if (end < numbers.size())
            line += ',';
        addLine(line);
    }
}

void WriteTable(const std::string& name, ArrayType type, const std::vector<std::uint32_t>& numbers,
                bool hex, const FontSourceOptions& options, const AddLineFunction& addLine)
{
    addLine(ArrayLine(options.style, name, type));
    WriteNumbers(numbers, hex, addLine);
    addLine("} ;");
}

// Each cell's bytes in the layout; its picture too, into cells, when the art draws it.
std::vector<std::vector<std::uint8_t>> CellBytes(const Font& font, const FontSourceOptions& options,
                                                 std::vector<Picture>* cells)
{
    std::vector<std::vector<std::uint8_t>> bytes;
    for (const Glyph& glyph : font.glyphs) {
        Picture cell = GlyphCell(font, glyph, options);
        // The bytes must be packed before the picture is moved away below. The pictures go in by
        // glyph order, so cells[i] belongs to bytes[i]; without art cells stays empty and must not
        // be indexed.
        bytes.push_back(PackedBytes(PictureView(cell), Packing{options.layout}));
        if (options.art && cells != nullptr)
            cells->push_back(std::move(cell));
    }
    return bytes;
}

// Replaces each cell's bytes by their code, unless the codes are larger.
CellCompression Compress(std::vector<std::vector<std::uint8_t>>& bytes)
{
    CellCompression compression;
    std::vector<std::vector<std::uint8_t>> codes;
    for (const std::vector<std::uint8_t>& cell : bytes) {
        // An empty cell stays empty instead of being coded, so WriteCells still leaves it out of
        // the array.
        codes.push_back(cell.empty() ? cell : RleEncode(cell));
        compression.size += cell.size();
        compression.compressedSize += codes.back().size();
    }
    // Decided for the font as a whole, so a cell whose own code is longer is still coded when the
    // total does not grow. Equal totals count as compressed. Otherwise bytes stays untouched,
    // while compressedSize still tells what the codes would have taken.
    compression.compressed = compression.compressedSize <= compression.size;
    if (compression.compressed)
        bytes = std::move(codes);
    return compression;
}

void WriteCells(const Font& font, std::string_view fileName, const FontSourceOptions& options,
                const AddLineFunction& addLine)
{
    const std::string constant = ConstantName(options.name);
    addLine(CommentLine(font, fileName, "cells"));
    // The drawing libraries' styles count on the library's header for the qualifier and
    // the types, as their pictures do.
    if (const std::string_view include = StyleOf(options.style).fontInclude; !include.empty())
        addLine(std::string(include));
    addLine("#define " + constant + "_HEIGHT " + std::to_string(CellHeight(font, options)));
    addLine("#define " + constant + "_BASELINE " + std::to_string(font.ascent));
    addLine("#define " + constant + "_FIRST " + HexCode(font.glyphs.front().code));
    addLine("#define " + constant + "_LAST " + HexCode(font.glyphs.back().code));
    std::vector<Picture> cells;
    std::vector<std::vector<std::uint8_t>> bytes = CellBytes(font, options, &cells);
    bool compressed = false;
    if (options.compressRle) {
        // Compress may replace bytes in place, so it has to run before the offsets are counted;
        // from here on bytes holds exactly what the array will hold.
        const CellCompression compression = Compress(bytes);
        compressed = compression.compressed;
        addLine("#define " + constant + "_SIZE " + std::to_string(compression.size));
        addLine("#define " + constant + "_COMPRESSED " + (compression.compressed ? "1" : "0"));
    }

    std::vector<std::uint32_t> codes;
    std::vector<std::uint32_t> widths;
    for (const Glyph& glyph : font.glyphs) {
        codes.push_back(glyph.code);
        widths.push_back(static_cast<std::uint32_t>(glyph.advance));
    }
    // Without a gap a glyph's index is its code less the first, and no table of codes is needed:
    // 0x20 to 0x7E is 95 codes for 95 glyphs. Adding 0xB0 makes the span 145 for 96 glyphs, so the
    // table is written. This counts on codes that ascend without duplicates.
    if (codes.back() - codes.front() + 1 != codes.size())
        WriteTable(options.name + "_codes",
                   codes.back() > 0xFFFF ? ArrayType::Uint32 : ArrayType::Uint16, codes, true,
                   options, addLine);
    WriteTable(options.name + "_widths", ArrayType::Uint8, widths, false, options, addLine);

    std::vector<std::uint32_t> offsets;
    std::uint64_t offset = 0;
    // Empty cells write no line, so whether more data follows depends on the last cell that has
    // bytes, not on the last cell.
    std::size_t lastFilled = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // An empty cell gets the offset of the next one: cells of 6, 0 and 8 bytes start at 0, 6
        // and 6, and when compressed a closing 14 follows.
        offsets.push_back(static_cast<std::uint32_t>(offset));
        offset += bytes[i].size();
        if (!bytes[i].empty())
            lastFilled = i;
    }
    // A code's length is not its cell's: firmware takes it from the next offset, so the
    // last one has one too.
    if (compressed)
        offsets.push_back(static_cast<std::uint32_t>(offset));
    // The offsets never descend, so the last one decides whether 16 bits are enough for the table.
    WriteTable(options.name + "_offsets",
               offsets.back() > 0xFFFF ? ArrayType::Uint32 : ArrayType::Uint16, offsets, false,
               options, addLine);
    addLine(ArrayLine(options.style, options.name));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i].empty())
            continue;
        if (options.art)
            WriteArt(PictureView(cells[i]), addLine);
        addLine(DataLine(bytes[i], i < lastFilled));
    }
    // An array without a byte is no C: cells all 0 wide keep one.
    if (offset == 0)
        addLine("0x00");
    addLine("} ;");
}

// Only printable ASCII is shown as itself. The closing quote also keeps a backslash from ending
// the line, where C would join the next line of the array to the comment.
std::string GlyphComment(char32_t code)
{
    if (code >= 0x20 && code < 0x7F)
        return "// " + HexCode(code) + " '" + std::string(1, static_cast<char>(code)) + "'";
    return "// " + CodePointName(code);
}

// Aligns to the right with spaces; a number longer than width is written whole, so columns may
// shift but no digit is lost.
std::string Padded(std::int64_t value, std::size_t width)
{
    std::string text = std::to_string(value);
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

void WriteGfx(const Font& font, std::string_view fileName, const FontSourceOptions& options,
              const AddLineFunction& addLine)
{
    const std::string& name = options.name;
    addLine(CommentLine(font, fileName, "Adafruit GFX"));
    addLine("const uint8_t " + name + "Bitmaps[] PROGMEM = {");
    std::vector<std::vector<std::uint8_t>> bitmaps;
    // As in WriteCells, the last glyph with bytes is the one with no data after it, since empty
    // bitmaps are skipped.
    std::size_t lastFilled = 0;
    for (const Glyph& glyph : font.glyphs) {
        bitmaps.push_back(GfxBits(glyph, options.invert));
        if (!bitmaps.back().empty())
            lastFilled = bitmaps.size() - 1;
    }
    for (std::size_t i = 0; i < bitmaps.size(); ++i) {
        if (bitmaps[i].empty())
            continue;
        if (options.art) {
            const Glyph& glyph = font.glyphs[i];
            for (std::int32_t y = 0; y < glyph.height; ++y) {
                std::string line = "// ";
                for (std::int32_t x = 0; x < glyph.width; ++x)
                    line += glyph.Black(x, y) != options.invert ? '#' : '.';
                addLine(line);
            }
        }
        addLine(DataLine(bitmaps[i], i < lastFilled));
    }
    // An array without a byte is no C: glyphs that are all empty keep one.
    if (std::all_of(bitmaps.begin(), bitmaps.end(),
                    [](const auto& bitmap) { return bitmap.empty(); }))
        addLine("0x00");
    addLine("};");
    addLine("");
    addLine("const GFXglyph " + name + "Glyphs[] PROGMEM = {");
    const char32_t first = font.glyphs.front().code;
    const char32_t last = font.glyphs.back().code;
    std::size_t next = 0;
    std::uint32_t offset = 0;
    // GFXfont finds a glyph by its code less the first, so each code in the range needs an entry,
    // held or not. For glyphs 0x41 and 0x43, an entry of zeros is written for 0x42 that repeats
    // the offset of 0x43.
    for (char32_t code = first; code <= last; ++code) {
        std::string line;
        // next stays in range because the last glyph's code is also the loop's last; this needs
        // the glyphs ascending and without duplicates, or next would stop matching.
        if (font.glyphs[next].code == code) {
            const Glyph& glyph = font.glyphs[next++];
            // The library counts y down from the row just above the baseline, hence 1 - top: a
            // glyph reaching 9 rows above the baseline is written as -8.
            line = "  { " + Padded(offset, 5) + ", " + Padded(glyph.width, 3) + ", " +
                   Padded(glyph.height, 3) + ", " + Padded(glyph.advance, 3) + ", " +
                   Padded(glyph.left, 4) + ", " + Padded(1 - glyph.top, 4) + " }";
            offset += static_cast<std::uint32_t>(GfxSize(glyph));
        } else {
            line = "  { " + Padded(offset, 5) + ",   0,   0,   0,    0,    0 }";
        }
        // The last entry gets spaces where the others have a comma, so the comments stay in one
        // column.
        addLine(line + (code < last ? ",  " : "   ") + GlyphComment(code));
    }
    addLine("};");
    addLine("");
    addLine("const GFXfont " + name + " PROGMEM = {");
    addLine("  (uint8_t  *)" + name + "Bitmaps,");
    addLine("  (GFXglyph *)" + name + "Glyphs,");
    addLine("  " + HexCode(first) + ", " + HexCode(last) + ", " + std::to_string(font.lineSpacing) +
            " };");
}

// Bisects, so the glyphs must be sorted by code. The pointer goes into font.glyphs and holds only
// while that vector is left alone; an absent code gives null.
const Glyph* FindGlyph(const Font& font, char32_t code)
{
    const auto found =
        std::lower_bound(font.glyphs.begin(), font.glyphs.end(), code,
                         [](const Glyph& glyph, char32_t c) { return glyph.code < c; });
    return found != font.glyphs.end() && found->code == code ? &*found : nullptr;
}

// The text's lines as glyphs: the sample on one line, else the set by kSpecimenLine.
std::vector<std::vector<const Glyph*>> PreviewLines(const Font& font, const std::u32string& sample)
{
    std::vector<std::vector<const Glyph*>> lines;
    if (sample.empty()) {
        // A line is opened before its first glyph, so none is left empty at the end: 95 glyphs
        // make lines of 32, 32 and 31.
        for (std::size_t i = 0; i < font.glyphs.size(); ++i) {
            if (i % kSpecimenLine == 0)
                lines.emplace_back();
            lines.back().push_back(&font.glyphs[i]);
        }
        return lines;
    }
    // Gathers the missing characters over the whole sample, so that one exception names them all,
    // sorted and once each. The null pointers pushed meanwhile do not reach a caller, because the
    // throw comes before the return.
    std::vector<char32_t> absent;
    lines.emplace_back();
    for (const char32_t code : sample) {
        const Glyph* glyph = FindGlyph(font, code);
        if (glyph == nullptr)
            absent.push_back(code);
        lines.back().push_back(glyph);
    }
    if (!absent.empty()) {
        std::sort(absent.begin(), absent.end());
        absent.erase(std::unique(absent.begin(), absent.end()), absent.end());
        throw Exception("--sample holds characters that the converted font lacks: " +
                            CodePointList(absent),
                        kSampleStep);
    }
    return lines;
}

} // namespace

std::string FontArrayName(std::string_view fileName, std::int32_t size)
{
    const std::string stem =
        fileName == kStandardInputFont ? std::string("font") : ArrayNameForFile(fileName);
    return stem + "_" + std::to_string(size) + "px";
}

Picture GlyphCell(const Font& font, const Glyph& glyph, const FontSourceOptions& options)
{
    Picture cell = BlankPicture(glyph.advance, CellHeight(font, options));
    const Kept kept = KeptPart(font, glyph);
    const std::size_t stride = glyph.Stride();
    // The cell's columns that the kept part covers; a row of at most 64 pixels is moved
    // there as one number, a wider one a byte at a time, each byte made of the glyph's 8
    // bits that fall in it.
    const std::int32_t first = glyph.left + kept.from;
    const std::int32_t end = glyph.left + kept.to;
    const bool narrow = stride <= 8 && cell.stride <= 8;
    // A 1 for each cell column that the glyph may fill: first 2 and end 7 leave 0x3E in the top
    // byte. An end of 64 has its own case because shifting a 64-bit number by 64 is undefined; an
    // empty range gets 0, and the loop below then does not run.
    const std::uint64_t keep =
        narrow && first < end ? (~0ull >> first) & (end == 64 ? ~0ull : ~(~0ull >> end)) : 0;
    for (std::int32_t y = kept.top; first < end && y < kept.bottom; ++y) {
        const std::uint8_t* row = glyph.rows.data() + static_cast<std::size_t>(y) * stride;
        std::uint8_t* cellRow =
            cell.pixels.data() + static_cast<std::size_t>(kept.rowOffset + y) * cell.stride;
        if (narrow) {
            // Column 0 goes to the highest bit whatever the machine's byte order, so that moving
            // the glyph right is a right shift.
            std::uint64_t word = 0;
            for (std::size_t i = 0; i < stride; ++i)
                word |= std::uint64_t{row[i]} << (56 - 8 * i);
            // A negative left pushes the columns before the cell out at the top, and keep clears
            // those past the advance. The shift stays below 64: the loop runs only when first <
            // end, so the glyph has a column within the cell's 64 at most.
            word = (glyph.left >= 0 ? word >> glyph.left : word << -glyph.left) & keep;
            for (std::size_t i = 0; i < cell.stride; ++i)
                cellRow[i] = static_cast<std::uint8_t>(word >> (56 - 8 * i));
            continue;
        }
        // Only the bytes that the kept columns touch are written; the others stay 0. With left 3,
        // the cell's byte 0 starts at glyph bit -3, before the row, which RowBits takes as 0.
        for (std::int32_t byte = first / 8; byte < (end + 7) / 8; ++byte)
            cellRow[byte] = RowBits(row, 8 * byte - glyph.left, kept.from, kept.to);
    }
    if (options.invert && cell.width > 0) {
        // Covers the real pixels of a row's last byte: a width of 10 gives 0xC0, a width of 8
        // gives 0xFF. The padding bits thus stay 0 in an inverted cell.
        const auto last = static_cast<std::uint8_t>(0xFF00u >> ((cell.width - 1) % 8 + 1));
        // Stops at the line height, so the rows that CellHeight added to fill a page stay white
        // under invert.
        for (std::int32_t y = 0; y < LineHeight(font); ++y) {
            std::uint8_t* cellRow = cell.pixels.data() + static_cast<std::size_t>(y) * cell.stride;
            for (std::size_t byte = 0; byte < cell.stride; ++byte)
                cellRow[byte] ^= byte + 1 < cell.stride ? 0xFF : last;
        }
    }
    return cell;
}

CheckedFont CheckFontSource(const Font& font, const FontSourceOptions& options)
{
    // The code below reads the first and last glyph without a test, so an empty font must be
    // turned away before this call.
    assert(!font.glyphs.empty());
    CheckedFont checked;
    if (options.format == FontFormat::Gfx) {
        CheckGfx(font);
        return checked;
    }
    if (options.format == FontFormat::U8g2) {
        checked.u8g2 = EncodeU8g2Font(font, options.invert);
        return checked;
    }
    // Cut ink is noted rather than thrown, and the conversion goes on. The other two formats have
    // returned by now, as they store whole bitmaps and not cells.
    for (const Glyph& glyph : font.glyphs)
        if (LosesInk(font, glyph))
            checked.notes.push_back("glyph " + CodePointName(glyph.code) +
                                    " is cut off where its ink leaves its cell");
    return checked;
}

void WriteFontSource(const Font& font, const CheckedFont& checked, std::string_view fileName,
                     const FontSourceOptions& options, const AddLineFunction& addLine)
{
    assert(IsArrayName(options.name));
    // checked must come from CheckFontSource with the same format: u8g2 is filled only for that
    // format, and reading an empty optional is undefined.
    if (options.format == FontFormat::U8g2)
        WriteU8g2Font(font, *checked.u8g2, CommentLine(font, fileName, "u8g2"), options.name,
                      options.art, options.invert, addLine);
    else if (options.format == FontFormat::Gfx)
        WriteGfx(font, fileName, options, addLine);
    else
        WriteCells(font, fileName, options, addLine);
}

void WriteFontSource(const Font& font, std::string_view fileName, const FontSourceOptions& options,
                     const AddLineFunction& addLine)
{
    WriteFontSource(font, CheckFontSource(font, options), fileName, options, addLine);
}

Picture FontPreview(const Font& font, const CheckedFont& checked, const FontSourceOptions& options,
                    const std::u32string& sample)
{
    const std::vector<std::vector<const Glyph*>> lines = PreviewLines(font, sample);
    // At least one pixel each way, so that glyphs without any advance still give a picture that is
    // not empty.
    std::int32_t width = 1;
    for (const auto& line : lines) {
        std::int32_t lineWidth = 0;
        for (const Glyph* glyph : line)
            lineWidth += glyph->advance;
        width = std::max(width, lineWidth);
    }
    const bool gfx = options.format == FontFormat::Gfx;
    const bool u8g2 = options.format == FontFormat::U8g2;
    // Lines of cells stack at the cell height, page padding included, while the other two formats
    // step by the font's line spacing. Those glyphs may therefore reach past the picture, and
    // their loops drop such pixels.
    const std::int32_t lineHeight = gfx || u8g2 ? font.lineSpacing : CellHeight(font, options);
    const auto count = static_cast<std::int32_t>(lines.size());
    Picture preview = BlankPicture(width, std::max(1, lineHeight * count));
    const std::vector<std::uint8_t> u8g2Bytes =
        u8g2 ? checked.u8g2->Bytes() : std::vector<std::uint8_t>();
    for (std::int32_t n = 0; n < count; ++n) {
        std::int32_t penX = 0;
        for (const Glyph* glyph : lines[static_cast<std::size_t>(n)]) {
            if (u8g2) {
                // As the library's drawGlyph at the baseline y: the bitmap's top-left pixel
                // at (x + its x offset, y - (its height + its y offset)), decoded from the
                // bytes the text holds.
                const std::int32_t baseline = n * lineHeight + font.ascent;
                // Dereferenced without a test: each glyph here comes from the font, so checked
                // must hold the encoding of that same font.
                const U8g2Glyph decoded = *FindU8g2Glyph(u8g2Bytes, glyph->code);
                for (std::int32_t y = 0; y < decoded.height; ++y)
                    for (std::int32_t x = 0; x < decoded.width; ++x) {
                        const std::int32_t px = penX + decoded.x + x;
                        // A height of 7 with a y offset of -2 starts 5 rows above the baseline and
                        // ends 1 below it.
                        const std::int32_t py = baseline - (decoded.height + decoded.y) + y;
                        if (decoded.pixels[static_cast<std::size_t>(y * decoded.width + x)] &&
                            px >= 0 && px < preview.width && py >= 0 && py < preview.height)
                            SetPixel(preview, px, py);
                    }
                penX += decoded.advance;
                continue;
            }
            if (gfx) {
                // As the library's drawChar: the bitmap's top-left pixel at
                // (x + xOffset, y + yOffset), y the row just above the baseline.
                const std::int32_t baseline = n * lineHeight + font.ascent - 1;
                for (std::int32_t y = 0; y < glyph->height; ++y)
                    for (std::int32_t x = 0; x < glyph->width; ++x) {
                        const std::int32_t px = penX + glyph->left + x;
                        // Comes to the line's top plus ascent - top, the same row KeptPart gives:
                        // an ascent of 10 and a top of 9 start the glyph on row 1.
                        const std::int32_t py = baseline + 1 - glyph->top + y;
                        if ((glyph->Black(x, y) != options.invert) && px >= 0 &&
                            px < preview.width && py >= 0 && py < preview.height)
                            SetPixel(preview, px, py);
                    }
            } else {
                // The cell already has cut ink removed and invert applied, so the preview shows
                // what the bytes hold. No clipping is needed, since its width is the advance
                // summed above and its height the line's.
                const Picture cell = GlyphCell(font, *glyph, options);
                for (std::int32_t y = 0; y < cell.height; ++y)
                    for (std::int32_t x = 0; x < cell.width; ++x)
                        if (IsBlack(cell, x, y))
                            SetPixel(preview, penX + x, n * lineHeight + y);
            }
            penX += glyph->advance;
        }
    }
    return preview;
}

// Goes through the same two steps as WriteCells, so the sizes agree with the text written for
// these options. It does so whether or not compressRle is set, and keeps no pictures, as only the
// sizes are wanted.
CellCompression CompressCells(const Font& font, const FontSourceOptions& options)
{
    std::vector<std::vector<std::uint8_t>> bytes = CellBytes(font, options, nullptr);
    return Compress(bytes);
}
