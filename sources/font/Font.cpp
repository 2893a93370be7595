#include "sources/font/Font.h"

#include "base/Exception.h"
#include "sources/font/FontFile.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_FONT_FORMATS_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Larger than any font with 65536 glyphs that a firmware would take from.
constexpr std::size_t kLargestFontFile = std::size_t{256} << 20;

struct LibraryDeleter {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using LibraryHandle = std::unique_ptr<FT_LibraryRec_, LibraryDeleter>;
using FaceHandle = std::unique_ptr<FT_FaceRec_, FaceDeleter>;

class GrayBitmap {
public:
    explicit GrayBitmap(FT_Library library) : library_(library) { FT_Bitmap_Init(&bitmap_); }
    ~GrayBitmap() { FT_Bitmap_Done(library_, &bitmap_); }
    GrayBitmap(const GrayBitmap&) = delete;
    GrayBitmap& operator=(const GrayBitmap&) = delete;
    FT_Bitmap* operator->() { return &bitmap_; }
    FT_Bitmap* Get() { return &bitmap_; }

private:
    FT_Library library_;
    FT_Bitmap bitmap_;
};

// 26.6 fixed point to the nearest whole pixel, halves up, for negative values too.
std::int64_t WholePixels(FT_Pos value)
{
    return (static_cast<std::int64_t>(value) + 32) >> 6;
}

// The strike of a bitmap font that the options ask for; its size.
std::int32_t SelectStrike(FT_Face face, const std::string& name, const FontOptions& options)
{
    if (face->num_fixed_sizes <= 0)
        throw Exception(DamagedFont(name, "neither outlines nor bitmaps"));
    std::string sizes;
    for (FT_Int i = 0; i < face->num_fixed_sizes; ++i)
        sizes +=
            (i == 0 ? "" : ", ") + std::to_string(WholePixels(face->available_sizes[i].y_ppem));
    FT_Int chosen = -1;
    if (!options.size) {
        if (face->num_fixed_sizes > 1)
            throw Exception(name + " is a bitmap font of several sizes: " + sizes + " px",
                            kBitmapSizeStep);
        chosen = 0;
    } else {
        for (FT_Int i = 0; i < face->num_fixed_sizes && chosen < 0; ++i)
            if (WholePixels(face->available_sizes[i].y_ppem) == *options.size)
                chosen = i;
        if (chosen < 0)
            throw Exception(name + " is a bitmap font without the size " +
                                std::to_string(*options.size) + " px: it has " + sizes + " px",
                            kBitmapSizeStep);
    }
    if (FT_Select_Size(face, chosen) != 0)
        throw Exception(DamagedFont(name, "its bitmaps do not load"));
    return static_cast<std::int32_t>(WholePixels(face->available_sizes[chosen].y_ppem));
}

std::int32_t SelectSize(FT_Face face, const std::string& name, const FontOptions& options)
{
    if (FT_IS_SCALABLE(face)) {
        if (!options.size)
            throw Exception(name + " is a scalable font: it needs a size", kFontSizeStep);
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(*options.size)) != 0)
            throw Exception(DamagedFont(name, "it cannot be scaled"));
        return *options.size;
    }
    return SelectStrike(face, name, options);
}

Glyph RenderGlyph(FT_Library library, FT_Face face, FT_UInt index, char32_t code,
                  const std::string& name, const FontOptions& options)
{
    const bool mono = !options.threshold.has_value();
    const std::string glyphName = "glyph " + CodePointName(code);
    const auto refuseLarger = [&](std::int64_t width, std::int64_t height, std::int64_t largest) {
        if (width > largest || height > largest)
            throw Exception(glyphName + " of " + name + " is " + std::to_string(width) + " x " +
                            std::to_string(height) + " pixels, more than " +
                            std::to_string(kLargestGlyph) + " x " + std::to_string(kLargestGlyph));
    };
    if (FT_Load_Glyph(face, index, mono ? FT_LOAD_TARGET_MONO : FT_LOAD_DEFAULT) != 0)
        throw Exception(DamagedFont(name, glyphName + " does not load"));
    const FT_GlyphSlot slot = face->glyph;
    // An outline far larger than its em (a font of a tiny em, say) would be rendered into a
    // bitmap of hundreds of megabytes: its box tells first, to the pixel that rounding adds.
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_BBox box{};
        FT_Outline_Get_CBox(&slot->outline, &box);
        refuseLarger(WholePixels(box.xMax - box.xMin), WholePixels(box.yMax - box.yMin),
                     kLargestGlyph + 1);
    }
    if (FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
        throw Exception(DamagedFont(name, glyphName + " does not load"));
    const FT_Bitmap& source = slot->bitmap;
    refuseLarger(source.width, source.rows, kLargestGlyph);
    const std::int64_t advance = WholePixels(slot->advance.x);
    if (advance < 0 || advance > kLargestGlyph)
        throw Exception(glyphName + " of " + name + " advances " + std::to_string(advance) +
                        " pixels, outside 0 to " + std::to_string(kLargestGlyph));
    Glyph glyph;
    glyph.code = code;
    glyph.width = static_cast<std::int32_t>(source.width);
    glyph.height = static_cast<std::int32_t>(source.rows);
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.advance = static_cast<std::int32_t>(advance);
    glyph.rows.assign(glyph.Stride() * static_cast<std::size_t>(glyph.height), 0);
    if (glyph.width == 0 || glyph.height == 0)
        return glyph;

    // Every pixel mode FreeType hands out, as one byte a pixel of 0 .. num_grays - 1.
    GrayBitmap gray(library);
    if (FT_Bitmap_Convert(library, &source, gray.Get(), 1) != 0 || gray->num_grays < 2)
        throw Exception("unsupported font file: " + name + " (" + glyphName +
                        " is in a pixel format FreeType does not convert)");
    const unsigned levels = gray->num_grays - 1u;
    for (std::int32_t y = 0; y < glyph.height; ++y) {
        const unsigned char* row = gray->buffer + static_cast<std::ptrdiff_t>(y) * gray->pitch;
        for (std::int32_t x = 0; x < glyph.width; ++x) {
            const unsigned coverage = row[x] * 255u / levels;
            const bool black = mono
                                   ? coverage >= 128
                                   : 255 - static_cast<std::int32_t>(coverage) < *options.threshold;
            if (black)
                glyph.rows[static_cast<std::size_t>(y) * glyph.Stride() +
                           static_cast<std::size_t>(x) / 8] |=
                    static_cast<std::uint8_t>(0x80u >> (x % 8));
        }
    }
    return glyph;
}

std::uint64_t BigEndian(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t length)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < length; ++i)
        value = value << 8 | bytes[at + i];
    return value;
}

// FreeType reads an sfnt's tables only as it needs them, and takes a table that the end of
// the file cuts short for a shorter one, or for none; the table directory tells.
void CheckTableDirectory(std::span<const std::uint8_t> bytes, const std::string& name)
{
    constexpr std::size_t kCollectionHeader = 16;
    constexpr std::size_t kDirectoryHeader = 12;
    constexpr std::size_t kTableRecord = 16;
    const auto fits = [&](std::uint64_t at, std::uint64_t length) {
        return at <= bytes.size() && length <= bytes.size() - at;
    };
    std::uint64_t directory = 0;
    if (bytes.size() >= 4 && BigEndian(bytes, 0, 4) == 0x74746366) { // "ttcf"
        if (!fits(0, kCollectionHeader))
            throw Exception(DamagedFont(name, "its collection header is cut short"));
        directory = BigEndian(bytes, 12, 4);
    }
    if (!fits(directory, kDirectoryHeader))
        throw Exception(DamagedFont(name, "its table directory is cut short"));
    const std::uint64_t tables = BigEndian(bytes, directory + 4, 2);
    if (!fits(directory + kDirectoryHeader, tables * kTableRecord))
        throw Exception(DamagedFont(name, "its table directory is cut short"));
    for (std::uint64_t i = 0; i < tables; ++i) {
        const std::size_t record = directory + kDirectoryHeader + i * kTableRecord;
        if (!fits(BigEndian(bytes, record + 8, 4), BigEndian(bytes, record + 12, 4)))
            throw Exception(DamagedFont(name, "a table ends past the end of the file"));
    }
}

// The first bytes of the formats named in messages; FreeType reads a few more.
bool StartsLikeAFont(std::span<const std::uint8_t> start)
{
    static constexpr std::string_view signatures[] = {{"\x00\x01\x00\x00", 4},
                                                      "true",
                                                      "OTTO",
                                                      "ttcf",
                                                      "STARTFONT",
                                                      "\x01"
                                                      "fcp",
                                                      "\x1F\x8B"};
    for (const std::string_view signature : signatures) {
        const std::size_t length = std::min(signature.size(), start.size());
        if (length > 0 &&
            std::equal(start.begin(), start.begin() + static_cast<std::ptrdiff_t>(length),
                       signature.begin(),
                       [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }))
            return true;
    }
    return false;
}

// held: what the run holds already, with the glyphs to be drawn unless they are to be
// counted as they are drawn (an outline font's, whose sizes are known only then).
Font Render(FT_Library library, FT_Face face, const std::string& name,
            const CharacterSet& characters, const FontOptions& options, std::uint64_t held,
            bool countDrawn)
{
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0)
        throw Exception("unsupported font file: " + name + " (it maps no Unicode characters)");
    Font font;
    font.size = SelectSize(face, name, options);
    const FT_Size_Metrics& metrics = face->size->metrics;
    font.ascent = static_cast<std::int32_t>(WholePixels(metrics.ascender));
    font.descent = static_cast<std::int32_t>(WholePixels(-metrics.descender));
    font.lineSpacing = static_cast<std::int32_t>(WholePixels(metrics.height));
    if (font.ascent < 0 || font.descent < 0 || font.ascent + font.descent > 4 * kLargestGlyph)
        throw Exception(DamagedFont(name, "its line is " + std::to_string(font.ascent) +
                                              " above and " + std::to_string(font.descent) +
                                              " below the baseline"));
    std::vector<std::pair<char32_t, FT_UInt>> found;
    for (const char32_t code : characters) {
        const FT_UInt index = FT_Get_Char_Index(face, code);
        if (index == 0)
            font.missing.push_back(code);
        else
            found.emplace_back(code, index);
    }
    if (!font.missing.empty() && !options.skipMissing)
        throw Exception(name + " lacks " + std::to_string(font.missing.size()) + " of the " +
                            std::to_string(characters.size()) +
                            " characters: " + CodePointList(font.missing),
                        kSkipMissingStep);
    if (found.empty())
        throw Exception(name + " has none of the characters asked for", kOtherCharactersStep);
    font.glyphs.reserve(found.size());
    held += countDrawn ? found.size() * sizeof(Glyph) : 0;
    for (const auto& [code, index] : found) {
        font.glyphs.push_back(RenderGlyph(library, face, index, code, name, options));
        if (countDrawn) {
            held += font.glyphs.back().rows.size();
            CheckMemory(held, options.memory, name, "drawing the glyphs");
        }
    }
    return font;
}

// The format FreeType took the file for, when it is one whose structure was checked.
bool Checked(FT_Face face, FontKind kind)
{
    const std::string_view format = FT_Get_Font_Format(face);
    return FT_IS_SFNT(face) || (format == "BDF" && kind == FontKind::Bdf) ||
           (format == "PCF" && kind == FontKind::Pcf);
}

Font Open(std::span<const std::uint8_t> fileBytes, const std::string& name,
          const CharacterSet& characters, const FontOptions& options)
{
    const FontFile file = CheckFontFile(fileBytes, name, options.memory);
    const std::span<const std::uint8_t> bytes = file.Bytes();
    FT_Open_Args arguments{};
    arguments.flags = FT_OPEN_MEMORY;
    arguments.memory_base = bytes.data();
    arguments.memory_size = static_cast<FT_Long>(bytes.size());
    const std::span<const std::uint8_t> start =
        bytes.first(std::min<std::size_t>(bytes.size(), 16));
    FT_Library rawLibrary = nullptr;
    if (FT_Init_FreeType(&rawLibrary) != 0)
        throw Exception("FreeType does not start");
    const LibraryHandle library(rawLibrary);
    FT_Face rawFace = nullptr;
    const FT_Error error = FT_Open_Face(library.get(), &arguments, 0, &rawFace);
    const FaceHandle face(rawFace);
    // FreeType's error codes do not tell an unknown format from a damaged file.
    if (error != 0 && start.empty())
        throw Exception(DamagedFont(name, "empty"));
    const std::string unsupported = "unsupported font file: " + name +
                                    " (not TrueType, OpenType, BDF or PCF as FreeType reads them)";
    if (error != 0 && !StartsLikeAFont(start))
        throw Exception(unsupported);
    if (error != 0)
        throw Exception(DamagedFont(name));
    if (!Checked(face.get(), file.kind))
        throw Exception(unsupported);
    if (FT_IS_SFNT(face.get()))
        CheckTableDirectory(bytes, name);
    const bool outlines = file.kind == FontKind::Other;
    return Render(library.get(), face.get(), name, characters, options,
                  fileBytes.size() + (file.Bytes().data() != fileBytes.data() ? bytes.size() : 0) +
                      file.memory,
                  outlines);
}

} // namespace

Font LoadFont(const std::string& file, const std::string& name, const CharacterSet& characters,
              const FontOptions& options)
{
    const bool standardInput = file == kStandardInputFont;
    if (standardInput && ::isatty(STDIN_FILENO))
        throw Exception(name + ": standard input is a terminal, not a font");
    std::FILE* opened = standardInput ? stdin : std::fopen(file.c_str(), "rb");
    if (opened == nullptr)
        throw Exception("cannot open font file " + name + ": " + std::strerror(errno));
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(
        opened, standardInput ? +[](std::FILE*) { return 0; } : std::fclose);
    struct stat status {};
    if (::fstat(::fileno(opened), &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<std::uint64_t>(status.st_size) > options.memory.bytes)
        CheckMemory(static_cast<std::uint64_t>(status.st_size), options.memory, name,
                    "loading the font");
    std::vector<std::uint8_t> bytes;
    std::uint8_t block[65536];
    while (const std::size_t read = std::fread(block, 1, sizeof block, opened)) {
        if (bytes.size() + read > kLargestFontFile)
            throw Exception("font file " + name + " is larger than " +
                            std::to_string(kLargestFontFile >> 20) + " MiB");
        if (bytes.size() + read > options.memory.bytes)
            CheckMemory(bytes.size() + read, options.memory, name, "loading the font");
        bytes.insert(bytes.end(), block, block + read);
    }
    if (std::ferror(opened) != 0)
        throw Exception("cannot read font file " + name + ": " + std::strerror(errno));
    if (standardInput && bytes.empty())
        throw Exception(name + ": standard input is empty");
    return Open(bytes, name, characters, options);
}

Font LoadFontFromBytes(std::span<const std::uint8_t> bytes, const std::string& name,
                       const CharacterSet& characters, const FontOptions& options)
{
    return Open(bytes, name, characters, options);
}
