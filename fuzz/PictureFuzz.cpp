#include "base/Exception.h"
#include "decode/DecodeSource.h"
#include "encoding/OneBit.h"
#include "font/Font.h"
#include "font/FontSource.h"
#include "picture/BmpReader.h"
#include "picture/GifReader.h"
#include "picture/IconReader.h"
#include "picture/JpegReader.h"
#include "picture/MetafileReader.h"
#include "picture/PngReader.h"
#include "picture/PnmReader.h"
#include "picture/XbmReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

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

// As a font at a small size, every glyph of ASCII written in both formats, then the
// same glyphs antialiased.
void ReadFont(std::span<const std::uint8_t> bytes)
{
    static const CharacterSet ascii = ParseCharacterSet("32-126");
    FontOptions options;
    options.size = 12;
    options.skipMissing = true;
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

} // namespace

// The same bytes as a bitmap, an icon, a metafile, a PNG, a JPEG, a PBM/PGM/PPM file, an
// XBM file, a GIF (its first frame, then all its frames), a font and C source: each
// reader must refuse them with an Exception or read them, never overrun, hang or exhaust
// memory.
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
    try {
        for (const Picture& frame : ReadGifFrames(bytes, "fuzz.gif").frames)
            ReadPixels(frame);
    } catch (const Exception&) {
    }
    ReadFont(bytes);
    // As C source: the converter's own text, its layout recognised, and any array read
    // by a given size and layout.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    DecodeOptions given;
    given.width = 13;
    given.height = 11;
    given.layout = SourceLayout::Rows;
    for (const DecodeOptions& options : {DecodeOptions{}, given}) {
        try {
            ReadPixels(DecodeSource(text, options));
        } catch (const Exception&) {
        }
    }
    for (const auto& [decode, name] :
         {std::pair{Decoder{DecodeBmp}, "fuzz.bmp"}, std::pair{Decoder{DecodePng}, "fuzz.png"},
          std::pair{Decoder{DecodeJpeg}, "fuzz.jpg"}, std::pair{Decoder{DecodePnm}, "fuzz.pnm"}})
        DecodeOneBit(bytes, decode, name);
    return 0;
}
