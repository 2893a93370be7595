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
#include <atomic>
#include <barrier>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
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
    for (FT_Int i = 0; i < face->num_fixed_sizes; ++i) {
        if (i > 0)
            sizes += ", ";
        sizes += std::to_string(WholePixels(face->available_sizes[i].y_ppem));
    }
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

// What one thread draws glyphs with: a face and its one glyph slot (FreeType's faces are not
// shared between threads), the bitmap that pixel modes other than FreeType's monochrome one
// are converted into, and the blocks that the glyphs' rows go into.
class Drawer {
public:
    Drawer(FT_Library library, FT_Face face) : library_(library), face_(face), gray_(library) {}

    Glyph Draw(FT_UInt index, char32_t code, const std::string& name, const FontOptions& options);

    GlyphRows rows;

private:
    FT_Library library_;
    FT_Face face_;
    GrayBitmap gray_;
};

Glyph Drawer::Draw(FT_UInt index, char32_t code, const std::string& name,
                   const FontOptions& options)
{
    const bool mono = !options.threshold.has_value();
    const auto glyphName = [code] { return "glyph " + CodePointName(code); };
    const auto refuseLarger = [&](std::int64_t width, std::int64_t height, std::int64_t largest) {
        if (width > largest || height > largest)
            throw Exception(glyphName() + " of " + name + " is " + std::to_string(width) + " x " +
                            std::to_string(height) + " pixels, more than " +
                            std::to_string(kLargestGlyph) + " x " + std::to_string(kLargestGlyph));
    };
    if (FT_Load_Glyph(face_, index, mono ? FT_LOAD_TARGET_MONO : FT_LOAD_DEFAULT) != 0)
        throw Exception(DamagedFont(name, glyphName() + " does not load"));
    const FT_GlyphSlot slot = face_->glyph;
    // An outline far larger than its em (a font of a tiny em, say) would be rendered into a
    // bitmap of hundreds of megabytes: its box tells first, to the pixel that rounding adds.
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_BBox box{};
        FT_Outline_Get_CBox(&slot->outline, &box);
        refuseLarger(WholePixels(box.xMax - box.xMin), WholePixels(box.yMax - box.yMin),
                     kLargestGlyph + 1);
    }
    if (FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
        throw Exception(DamagedFont(name, glyphName() + " does not load"));
    const FT_Bitmap& source = slot->bitmap;
    refuseLarger(source.width, source.rows, kLargestGlyph);
    const std::int64_t advance = WholePixels(slot->advance.x);
    if (advance < 0 || advance > kLargestGlyph)
        throw Exception(glyphName() + " of " + name + " advances " + std::to_string(advance) +
                        " pixels, outside 0 to " + std::to_string(kLargestGlyph));
    Glyph glyph;
    glyph.code = code;
    glyph.width = static_cast<std::int32_t>(source.width);
    glyph.height = static_cast<std::int32_t>(source.rows);
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.advance = static_cast<std::int32_t>(advance);
    if (glyph.width == 0 || glyph.height == 0)
        return glyph;
    const std::size_t stride = glyph.Stride();
    const std::size_t size = stride * static_cast<std::size_t>(glyph.height);
    std::uint8_t* const rows = this->rows.Take(size);
    glyph.rows = {rows, size};

    // FreeType's monochrome rows are the glyph's already, but for the bits past the width.
    if (mono && source.pixel_mode == FT_PIXEL_MODE_MONO && source.pitch > 0) {
        const auto last = static_cast<std::uint8_t>(0xFF00u >> ((glyph.width - 1) % 8 + 1));
        for (std::int32_t y = 0; y < glyph.height; ++y) {
            std::uint8_t* row = rows + static_cast<std::size_t>(y) * stride;
            std::memcpy(row, source.buffer + static_cast<std::ptrdiff_t>(y) * source.pitch, stride);
            row[stride - 1] &= last;
        }
        return glyph;
    }

    // Every pixel mode FreeType hands out, as one byte a pixel of 0 .. num_grays - 1.
    std::memset(rows, 0, size);
    if (FT_Bitmap_Convert(library_, &source, gray_.Get(), 1) != 0 || gray_->num_grays < 2)
        throw Exception("unsupported font file: " + name + " (" + glyphName() +
                        " is in a pixel format FreeType does not convert)");
    const unsigned levels = gray_->num_grays - 1u;
    for (std::int32_t y = 0; y < glyph.height; ++y) {
        const unsigned char* row = gray_->buffer + static_cast<std::ptrdiff_t>(y) * gray_->pitch;
        for (std::int32_t x = 0; x < glyph.width; ++x) {
            const unsigned coverage = row[x] * 255u / levels;
            const bool black = mono
                                   ? coverage >= 128
                                   : 255 - static_cast<std::int32_t>(coverage) < *options.threshold;
            if (black)
                rows[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) / 8] |=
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

// The threads that draw a set of glyphs: one for a small set, where starting one would cost
// more than it saves; none besides the caller's in the browser's build, which has none.
#ifdef LCDPAGE_SINGLE_THREAD
std::size_t DrawingThreads(std::size_t)
{
    return 1;
}
#else
constexpr std::size_t kGlyphsPerThread = 512;
constexpr std::size_t kMostThreads = 8;

// A face of a thread's own, opened from the bytes that the first one was, at the same size.
struct ThreadFace {
    LibraryHandle library;
    FaceHandle face;
};

ThreadFace OpenThreadFace(std::span<const std::uint8_t> bytes, const std::string& name,
                          const FontOptions& options)
{
    FT_Open_Args arguments{};
    arguments.flags = FT_OPEN_MEMORY;
    arguments.memory_base = bytes.data();
    arguments.memory_size = static_cast<FT_Long>(bytes.size());
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        throw Exception("FreeType does not start");
    ThreadFace opened{LibraryHandle(library), nullptr};
    FT_Face face = nullptr;
    const FT_Error error = FT_Open_Face(library, &arguments, 0, &face);
    opened.face.reset(face);
    if (error != 0)
        throw Exception(DamagedFont(name));
    SelectSize(face, name, options);
    return opened;
}

std::size_t DrawingThreads(std::size_t glyphs)
{
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(glyphs / kGlyphsPerThread, 1, std::min(cores, kMostThreads));
}

// The glyphs are drawn by the threads a batch at a time, each thread taking a few of the
// batch's glyphs in turn; the batch is then checked in order as one thread checks it, so that
// the messages are the same and the memory drawn past the budget is a batch at most.
constexpr std::size_t kBatchGlyphs = 1024;
constexpr std::size_t kGlyphsTaken = 8;

class Batches {
public:
    Batches(std::vector<std::unique_ptr<Drawer>>& drawers,
            const std::vector<std::pair<char32_t, FT_UInt>>& found, std::vector<Glyph>& glyphs,
            const std::string& name, const FontOptions& options)
        : drawers_(drawers), found_(found), glyphs_(glyphs), errors_(found.size()), name_(name),
          options_(options), sync_(static_cast<std::ptrdiff_t>(drawers.size()))
    {
        for (std::size_t t = 1; t < drawers_.size(); ++t) {
            try {
                workers_.emplace_back([this, t] {
                    for (;;) {
                        sync_.arrive_and_wait();
                        if (stop_)
                            return;
                        Work(*drawers_[t]);
                        sync_.arrive_and_wait();
                    }
                });
            } catch (const std::system_error&) {
                // The threads that started draw them all.
                for (; t < drawers_.size(); ++t)
                    sync_.arrive_and_drop();
            }
        }
    }

    ~Batches()
    {
        stop_ = true;
        sync_.arrive_and_wait();
    }

    Batches(const Batches&) = delete;
    Batches& operator=(const Batches&) = delete;

    // Draws the glyphs first to end on every thread; what drawing glyph i threw, if it did.
    void Draw(std::size_t first, std::size_t end)
    {
        next_ = first;
        end_ = end;
        sync_.arrive_and_wait();
        Work(*drawers_[0]);
        sync_.arrive_and_wait();
    }
    const std::exception_ptr& Error(std::size_t i) const { return errors_[i]; }

private:
    void Work(Drawer& drawer)
    {
        for (std::size_t first; (first = next_.fetch_add(kGlyphsTaken)) < end_;)
            for (std::size_t i = first; i < std::min(first + kGlyphsTaken, end_); ++i) {
                try {
                    glyphs_[i] = drawer.Draw(found_[i].second, found_[i].first, name_, options_);
                } catch (...) {
                    errors_[i] = std::current_exception();
                }
            }
    }

    std::vector<std::unique_ptr<Drawer>>& drawers_;
    const std::vector<std::pair<char32_t, FT_UInt>>& found_;
    std::vector<Glyph>& glyphs_;
    std::vector<std::exception_ptr> errors_;
    const std::string& name_;
    const FontOptions& options_;
    std::atomic<std::size_t> next_ = 0;
    std::size_t end_ = 0;
    bool stop_ = false;
    std::barrier<> sync_;
    std::vector<std::jthread> workers_;
};
#endif

// held: what the run holds already, with the glyphs to be drawn unless they are to be
// counted as they are drawn (an outline font's, whose sizes are known only then, and whose
// faces each thread opens again from bytes).
Font Render(FT_Library library, FT_Face face, [[maybe_unused]] std::span<const std::uint8_t> bytes,
            const std::string& name, const CharacterSet& characters, const FontOptions& options,
            std::uint64_t held, bool countDrawn)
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
    held += countDrawn ? found.size() * sizeof(Glyph) : 0;
    const auto check = [&](const Glyph& glyph) {
        if (countDrawn) {
            held += glyph.rows.size();
            CheckMemory(held, options.memory, name, "drawing the glyphs");
        }
    };
    const std::size_t threads = countDrawn ? DrawingThreads(found.size()) : 1;
    if (threads == 1) {
        Drawer drawer(library, face);
        font.glyphs.reserve(found.size());
        for (const auto& [code, index] : found) {
            font.glyphs.push_back(drawer.Draw(index, code, name, options));
            check(font.glyphs.back());
        }
        font.rows = std::move(drawer.rows);
        return font;
    }
#ifndef LCDPAGE_SINGLE_THREAD
    std::vector<ThreadFace> faces;
    std::vector<std::unique_ptr<Drawer>> drawers;
    drawers.push_back(std::make_unique<Drawer>(library, face));
    for (std::size_t t = 1; t < threads; ++t) {
        faces.push_back(OpenThreadFace(bytes, name, options));
        drawers.push_back(
            std::make_unique<Drawer>(faces.back().library.get(), faces.back().face.get()));
    }
    font.glyphs.resize(found.size());
    {
        Batches batches(drawers, found, font.glyphs, name, options);
        for (std::size_t first = 0; first < found.size(); first += kBatchGlyphs) {
            const std::size_t end = std::min(first + kBatchGlyphs, found.size());
            batches.Draw(first, end);
            for (std::size_t i = first; i < end; ++i) {
                if (batches.Error(i))
                    std::rethrow_exception(batches.Error(i));
                check(font.glyphs[i]);
            }
        }
    }
    for (const std::unique_ptr<Drawer>& drawer : drawers)
        font.rows.Adopt(std::move(drawer->rows));
#endif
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
    return Render(library.get(), face.get(), bytes, name, characters, options,
                  fileBytes.size() + (file.Bytes().data() != fileBytes.data() ? bytes.size() : 0) +
                      file.memory,
                  outlines);
}

struct Unmap {
    std::size_t size;
    void operator()(void* at) const { ::munmap(at, size); }
};

} // namespace

std::uint8_t* GlyphRows::Take(std::size_t bytes)
{
    constexpr std::size_t kBlock = 64 << 10;
    if (bytes > size_ - used_) {
        size_ = std::max(bytes, kBlock);
        used_ = 0;
        blocks_.emplace_back(new std::uint8_t[size_]);
    }
    std::uint8_t* taken = blocks_.back().get() + used_;
    used_ += bytes;
    return taken;
}

void GlyphRows::Adopt(GlyphRows&& other)
{
    for (std::unique_ptr<std::uint8_t[]>& block : other.blocks_)
        blocks_.push_back(std::move(block));
    other = GlyphRows();
    // What is left of the last block is other's.
    size_ = used_ = 0;
}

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
    const bool regular = ::fstat(::fileno(opened), &status) == 0 && S_ISREG(status.st_mode);
    if (regular && static_cast<std::uint64_t>(status.st_size) > options.memory.bytes)
        CheckMemory(static_cast<std::uint64_t>(status.st_size), options.memory, name,
                    "loading the font");
    const auto larger = [&name] {
        return Exception("font file " + name + " is larger than " +
                         std::to_string(kLargestFontFile >> 20) + " MiB");
    };
    // A file is mapped, as FreeType maps the files it opens itself: only the pages read are
    // touched, where reading it whole would copy every byte into fresh memory first, which
    // takes longer than drawing a small set of glyphs. (As for FreeType, a file that another
    // program cuts short meanwhile ends the run.)
    if (regular && !standardInput && status.st_size > 0) {
        if (static_cast<std::uint64_t>(status.st_size) > kLargestFontFile)
            throw larger();
        const auto size = static_cast<std::size_t>(status.st_size);
        void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, ::fileno(opened), 0);
        if (mapped != MAP_FAILED) {
            const std::unique_ptr<void, Unmap> unmap(mapped, Unmap{size});
            return Open({static_cast<const std::uint8_t*>(mapped), size}, name, characters,
                        options);
        }
    }
    // Standard input, and a file that cannot be mapped, is read into a buffer of its size,
    // one byte more to see that it ends there, which doubles as it grows past, within the
    // limits.
    const std::uint64_t most = std::min<std::uint64_t>(kLargestFontFile, options.memory.bytes) + 1;
    std::size_t capacity = static_cast<std::size_t>(std::min<std::uint64_t>(
        regular ? static_cast<std::uint64_t>(status.st_size) + 1 : 65536, most));
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[capacity]);
    std::size_t length = 0;
    while (const std::size_t read =
               std::fread(buffer.get() + length, 1, capacity - length, opened)) {
        length += read;
        if (length > kLargestFontFile)
            throw larger();
        if (length > options.memory.bytes)
            CheckMemory(length, options.memory, name, "loading the font");
        if (length == capacity) {
            capacity = static_cast<std::size_t>(std::min<std::uint64_t>(2 * capacity, most));
            std::unique_ptr<std::uint8_t[]> larger(new std::uint8_t[capacity]);
            std::memcpy(larger.get(), buffer.get(), length);
            buffer = std::move(larger);
        }
    }
    if (std::ferror(opened) != 0)
        throw Exception("cannot read font file " + name + ": " + std::strerror(errno));
    if (standardInput && length == 0)
        throw Exception(name + ": standard input is empty");
    const std::span<const std::uint8_t> bytes(buffer.get(), length);
    return Open(bytes, name, characters, options);
}

Font LoadFontFromBytes(std::span<const std::uint8_t> bytes, const std::string& name,
                       const CharacterSet& characters, const FontOptions& options)
{
    return Open(bytes, name, characters, options);
}
