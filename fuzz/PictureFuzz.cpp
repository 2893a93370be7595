#include "base/Exception.h"
#include "base/Rle.h"
#include "operations/Operations.h"
#include "output/AvrSource.h"
#include "output/CompressedSource.h"
#include "output/FontSource.h"
#include "output/lcdpage_rle.h"
#include "packing/DecodeSource.h"
#include "packing/PictureView.h"
#include "pixels/OneBit.h"
#include "sources/arrays/SourceText.h"
#include "sources/font/Font.h"
#include "sources/items/PictureItems.h"
#include "sources/picture/BmpReader.h"
#include "sources/picture/GifReader.h"
#include "sources/picture/IconReader.h"
#include "sources/picture/JpegReader.h"
#include "sources/picture/MetafileReader.h"
#include "sources/picture/PngReader.h"
#include "sources/picture/PnmReader.h"
#include "sources/picture/XbmReader.h"

#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

// Reads every pixel of a small picture, and the corners of a large one, so that rows
// shorter than the picture's size show up as an overrun.
void ReadPixels(const Picture& picture)
{
    if (picture.storedBits == 0)
        return;
    constexpr std::int64_t kWholePictureLimit = 1 << 16;
    volatile std::uint32_t sink = 0;
    auto read = [&](std::int32_t x, std::int32_t y) { sink = sink + PixelRgba(picture, x, y); };
    if (std::int64_t{picture.width} * picture.height <= kWholePictureLimit) {
        for (std::int32_t y = 0; y < picture.height; ++y)
            for (std::int32_t x = 0; x < picture.width; ++x)
                read(x, y);
        // The converter's way to one bit reads every pixel once more, by a rule that
        // changes with the picture's size.
        OneBitOptions options;
        options.rule = static_cast<OneBitRule>(1 + (picture.width + picture.height) % 4);
        options.invert = true;
        options.pad = true;
        sink = sink + MakeOneBit(picture, options).pixels.size();
    } else {
        read(0, 0);
        read(picture.width - 1, picture.height - 1);
    }
}

using HeaderReader = PictureHeader (*)(std::span<const std::uint8_t>, std::uint64_t,
                                       std::string_view);
using FileReader = Picture (*)(std::span<const std::uint8_t>, std::string_view);

// The header alone (from a short first part of the bytes), then the whole file.
void Read(std::span<const std::uint8_t> bytes, HeaderReader header, FileReader read,
          std::string_view name)
{
    try {
        header(bytes.first(std::min<std::size_t>(bytes.size(), 4096)), bytes.size(), name);
    } catch (const Exception&) {
    }
    try {
        ReadPixels(read(bytes, name));
    } catch (const Exception&) {
    }
}

// As a font at a small size, within a small budget, every glyph of ASCII written in both
// formats, then the same glyphs antialiased.
void ReadFont(std::span<const std::uint8_t> bytes)
{
    static const CharacterSet ascii = ParseCharacterSet("32-126");
    FontOptions options;
    options.size = 12;
    options.skipMissing = true;
    options.memory.bytes = std::uint64_t{64} << 20;
    for (const bool antialiased : {false, true}) {
        options.threshold = antialiased ? std::optional<std::int32_t>(128) : std::nullopt;
        try {
            const Font font = LoadFontFromBytes(bytes, "fuzz", ascii, options);
            FontSourceOptions source;
            volatile std::size_t sink = 0;
            for (const FontFormat format : {FontFormat::Cells, FontFormat::Gfx}) {
                source.format = format;
                WriteFontSource(font, "fuzz", source,
                                [&sink](const std::string& line) { sink = sink + line.size(); });
            }
        } catch (const Exception&) {
        }
    }
}

using Decoder = void (*)(ByteSource&, std::string_view, PictureSink&, const MemoryBudget&);

// The readers that decode row by row, straight into the one-bit step as the converter
// drives them (an interlaced PNG's pixels come out of order), within a small budget.
void DecodeOneBit(std::span<const std::uint8_t> bytes, Decoder decode, std::string_view name)
{
    OneBitOptions options;
    options.rule = static_cast<OneBitRule>(bytes.empty() ? 0 : bytes.back() % 5);
    options.pad = true;
    MemoryBudget budget;
    budget.bytes = std::uint64_t{64} << 20;
    try {
        MemorySource source(bytes);
        OneBitSink sink(options);
        decode(source, name, sink, budget);
    } catch (const Exception&) {
    }
}

Picture FirstGifFrame(std::span<const std::uint8_t> file, std::string_view name)
{
    return ReadGifFile(file, name);
}

// While one lives, the heap may hold at most so many bytes more than when it began: for
// the parts whose memory grows only with their input, a ceiling far below the readers'
// budget, so that one that holds too much is found as soon as it allocates.
class HeapCeiling {
public:
    explicit HeapCeiling(std::int64_t bytes)
    {
        static const int hooks = __sanitizer_install_malloc_and_free_hooks(Allocated, Freed);
        if (hooks == 0)
            std::abort();
        ceiling_ = bytes;
        start_ = Held();
        watching_ = true;
    }
    ~HeapCeiling() { watching_ = false; }
    HeapCeiling(const HeapCeiling&) = delete;
    HeapCeiling& operator=(const HeapCeiling&) = delete;

private:
    static std::int64_t Held() { return std::int64_t(__sanitizer_get_current_allocated_bytes()); }
    static void Allocated(const volatile void*, std::size_t)
    {
        if (watching_ && Held() - start_ > ceiling_) {
            watching_ = false;
            std::fprintf(stderr, "==ERROR: holds %lld bytes more, above the ceiling of %lld\n",
                         static_cast<long long>(Held() - start_), static_cast<long long>(ceiling_));
            std::abort();
        }
    }

    static void Freed(const volatile void*) {}

    static inline bool watching_ = false;
    static inline std::int64_t start_ = 0;
    static inline std::int64_t ceiling_ = 0;
};

// The decoder header that firmware includes, both ways, against the converter's own
// decoding: the first two bytes the size to unpack to, the rest the code, in a buffer of
// exactly its length, unpacked into one of exactly that size.
void UnpackRle(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 2)
        return;
    const std::size_t size = bytes[0] | std::size_t{bytes[1]} << 8;
    const std::vector<std::uint8_t> code(bytes.begin() + 2, bytes.end());
    const std::optional<std::vector<std::uint8_t>> expected = RleDecode(code, size);
    const auto agrees = [&](int status, const std::uint8_t* out) {
        return (status == LCDPAGE_RLE_OK) == expected.has_value() &&
               (!expected || std::equal(expected->begin(), expected->end(), out));
    };
    const std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[size]);
    if (!agrees(lcdpage_rle_unpack(code.data(), code.size(), out.get(), size), out.get()))
        std::abort();
    lcdpage_rle_reader reader;
    lcdpage_rle_begin(&reader, code.data(), code.size());
    for (std::size_t i = 0; i < size; ++i)
        out[i] = lcdpage_rle_next(&reader);
    if (!agrees(lcdpage_rle_end(&reader), out.get()))
        std::abort();
    if (expected && RleDecode(RleEncode(*expected), size) != expected)
        std::abort();
}

bool Black(const Picture& picture, std::int32_t x, std::int32_t y)
{
    return (picture.pixels[std::size_t(y) * picture.stride + std::size_t(x) / 8] >> (7 - x % 8)) &
           1;
}

// A picture that --decode gave, written as two frames run-length encoded in the layout
// (with its art, by its width), must decode to itself twice side by side.
void Recompress(const Picture& picture, SourceLayout layout)
{
    constexpr std::int64_t kLargest = 1 << 16;
    // A grey or colour format's preview has no layout to write it again in, and the
    // converter writes no band layout of a height that is not a whole number of bands.
    if (!picture.IsOneBit() || std::int64_t{picture.width} * picture.height > kLargest ||
        picture.width > 8192 || (LayoutOf(layout).bands && picture.height % 8 != 0))
        return;
    SourceOptions options;
    options.layout = layout;
    options.art = picture.width % 2 == 1;
    std::string text;
    const PictureView view(picture);
    const PictureBitmap* const frames[] = {&view, &view};
    const ArrayCode code = CompressItems(frames, options);
    GenerateTableSource(
        frames, {}, "fuzz", [&text](const std::string& line) { text += line + "\n"; }, options,
        &code);
    DecodeOptions decode;
    decode.layout = layout;
    try {
        const Picture twice = DecodeSource(text, decode);
        if (twice.width != 2 * picture.width || twice.height != picture.height)
            std::abort();
        for (std::int32_t y = 0; y < twice.height; ++y)
            for (std::int32_t x = 0; x < twice.width; ++x)
                if (Black(twice, x, y) != Black(picture, x % picture.width, y))
                    std::abort();
    } catch (const Exception&) {
        std::abort();
    }
}

// Half the heap ceiling below, so that the ceiling finds a decoding that holds more than
// its budget allows (the fuzzer's inputs of 64 KB unpack to 1.4 MB at most).
constexpr std::uint64_t kDecodeBudget = std::uint64_t{16} << 20;

// As --decode reads C source: the text alone, then each of its first arrays by name, its
// layout recognised or given (with a size given too) within a small budget, each picture
// written again compressed.
void DecodeText(std::string_view text)
{
    SourceText source;
    try {
        source = ReadSourceText(text);
    } catch (const Exception&) {
        return;
    }
    std::vector<DecodeOptions> ways(6);
    ways[1].layout = SourceLayout::Columns;
    ways[2].chipWidth = 5;
    ways[3].ramWidth = 20;
    ways[3].offset = 3;
    ways[4].layout = SourceLayout::Xbm;
    ways[5].layout = SourceLayout::Rows;
    ways[5].width = 13;
    ways[5].height = 11;
    constexpr std::size_t kArrays = 3;
    for (std::size_t i = 0; i < std::min(kArrays, source.arrays.size()); ++i)
        for (DecodeOptions& options : ways) {
            options.name = source.arrays[i].name;
            options.memory.bytes = kDecodeBudget;
            try {
                const Picture picture = DecodeSource(text, options);
                ReadPixels(picture);
                Recompress(picture, options.layout.value_or(SourceLayout::Pages));
            } catch (const Exception&) {
            }
        }
}

// The smallest side from at least that divides side.
std::int32_t Divisor(std::int32_t side, std::int32_t atLeast)
{
    std::int32_t divisor = std::min(atLeast, side);
    while (side % divisor != 0)
        ++divisor;
    return divisor;
}

// A GIF's frames as --frames takes them, within a budget that holds the table one-bit,
// each cut into tiles, some of them put through operations that the last byte picks and
// made one-bit: the heap never holds more than the budget and a few rows.
void GifItems(std::span<const std::uint8_t> bytes)
{
    constexpr std::uint64_t kBudget = 4 << 20;
    constexpr std::size_t kTilesAFrame = 64;
    const std::int32_t pick = bytes.empty() ? 0 : bytes.back();
    PictureOperations operations;
    operations.rotate = pick & 1 ? 90 * (1 + pick / 2 % 3) : 0;
    operations.flip = pick & 8 ? Flip::Vertical : Flip::None;
    if (pick & 16)
        operations.resize = PictureSize{1 + pick % 7, 1 + pick % 5};
    if (pick & 32)
        operations.canvas = PictureSize{9, 7};
    OneBitOptions oneBit;
    oneBit.rule = pick & 64 ? OneBitRule::Atkinson : OneBitRule::Threshold;
    MemoryBudget budget;
    budget.bytes = kBudget;
    const HeapCeiling ceiling(std::int64_t{kBudget} + (std::int64_t{1} << 20));
    try {
        GifFrameReader reader(bytes, "fuzz.gif", budget);
        const Picture& form = reader.Form();
        if (reader.Count() * ((std::uint64_t(form.width) + 7) / 8 * std::uint64_t(form.height)) >
            kBudget)
            return;
        const PictureSize tile{Divisor(form.width, 1 + pick % 4),
                               Divisor(form.height, 1 + pick % 8)};
        for (std::size_t i = 0; i < reader.Count(); ++i) {
            const Picture frame = reader.Next();
            ReadPixels(frame);
            const std::size_t tiles = static_cast<std::size_t>(frame.width / tile.width) *
                                      static_cast<std::size_t>(frame.height / tile.height);
            for (std::size_t k = 0; k < std::min(tiles, kTilesAFrame); ++k)
                ReadPixels(MakeOneBit(
                    ApplyOperations(CutTile(frame, tile, k), operations, Background::White),
                    oneBit));
        }
    } catch (const Exception&) {
    }
}

} // namespace

// The same bytes as a bitmap, an icon, a metafile, a PNG, a JPEG, a PBM/PGM/PPM file, an
// XBM file, a GIF (its first frame, then its frames cut into tiles), a font, C source and a
// run-length code: each reader must refuse them with an Exception or read them, never
// overrun, hang or exhaust memory.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    Read(bytes, ReadBmpHeader, ReadBmpFile, "fuzz.bmp");
    Read(bytes, ReadIconHeader, ReadIconFile, "fuzz.ico");
    Read(bytes, ReadMetafileHeader, ReadMetafile, "fuzz.emf");
    Read(bytes, ReadPngHeader, ReadPngFile, "fuzz.png");
    for (const FileReader read : {FileReader{ReadJpegFile}, FileReader{ReadPnmFile},
                                  FileReader{ReadXbmFile}, FileReader{FirstGifFrame}}) {
        try {
            ReadPixels(read(bytes, "fuzz"));
        } catch (const Exception&) {
        }
    }
    GifItems(bytes);
    ReadFont(bytes);
    {
        const HeapCeiling ceiling(std::int64_t{2} * kDecodeBudget);
        DecodeText(std::string_view(reinterpret_cast<const char*>(data), size));
        UnpackRle(bytes);
    }
    for (const auto& [decode, name] :
         {std::pair{Decoder{DecodeBmp}, "fuzz.bmp"}, std::pair{Decoder{DecodePng}, "fuzz.png"},
          std::pair{Decoder{DecodeJpeg}, "fuzz.jpg"}, std::pair{Decoder{DecodePnm}, "fuzz.pnm"}})
        DecodeOneBit(bytes, decode, name);
    return 0;
}
