/*
 * Reads a C source file into memory, lets DecodeSource turn its array into a picture, and on
 * request packs that picture as a preview file. DecodeSourceFile runs DecodeSourcePicture first
 * and then adds its own checks on the result. What fails while reading or decoding leaves through
 * Refuse, which puts the quoted file name in front and keeps the suggested next step.
 */
#include "driver/Decode.h"

#include "base/Exception.h"
#include "base/PictureSink.h"
#include "base/Quote.h"
#include "sources/Sources.h"

#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace {

[[noreturn]] void Refuse(const std::string& file, std::string_view what,
                         const std::optional<NextStep>& step)
{
    throw Exception(Quote(file) + ": " + std::string(what), step);
}

} // namespace

DecodedPicture DecodeSourcePicture(const std::string& file, const DecodeOptions& options)
{
    Picture picture;
    std::string stated;
    {
        // Declared outside the try so that the file object outlives the decoding of its bytes; the
        // enclosing block ends before the result is built.
        std::optional<PictureFile> source;
        std::span<const std::uint8_t> bytes;
        try {
            source.emplace(file);
            CheckMemory(source->Size(), options.memory, file, "reading the text");
            bytes = source->Read(source->Size());
        } catch (const Exception& error) {
            // These messages name the file as it was given.
            std::string_view what = error.Message();
            // For a.c, "a.c: " is five characters, 3 + 2, and is cut off here because Refuse adds
            // the name again in quotes.
            if (what.starts_with(file + ": "))
                what.remove_prefix(file.size() + 2);
            Refuse(file, what, error.Step());
        }
        try {
            picture = DecodeSource({reinterpret_cast<const char*>(bytes.data()), bytes.size()},
                                   options, &stated);
        } catch (const Exception& error) {
            Refuse(file, error.Message(), error.Step());
        }
    }
    DecodedPicture decoded{std::move(picture), {}};
    if (!stated.empty())
        decoded.notes.push_back({file, stated});
    return decoded;
}

DecodedFile DecodeSourceFile(const std::string& file, const DecodeOptions& options,
                             PreviewFormat format)
{
    DecodedPicture decoded = DecodeSourcePicture(file, options);
    // Whether the picture is one-bit is known only after decoding, so this cannot be refused
    // earlier.
    if (format == PreviewFormat::Pbm && !decoded.picture.IsOneBit())
        Refuse(file, "its array is not one-bit: write it to a .png picture", std::nullopt);
    // The text is let go first. The picture, the rows a file is written from and the file.
    if (const std::string what =
            MemoryRefusal(3 * std::uint64_t{decoded.picture.pixels.size()} + 1024, options.memory,
                          "writing the picture");
        !what.empty())
        Refuse(file, what, kMemoryStep);
    // The estimate above asks 4024 bytes for 1000 elements of pixels; its 64-bit factor keeps the
    // product from wrapping where size_t is narrower.
    return {PreviewFile(decoded.picture, format), std::move(decoded.notes)};
}
