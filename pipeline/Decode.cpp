#include "pipeline/Decode.h"

#include "base/Exception.h"
#include "picture/PictureFile.h"

#include <string_view>

std::vector<std::uint8_t> DecodeSourceFile(const std::string& file, const DecodeOptions& options,
                                           PreviewFormat format)
{
    Picture picture;
    {
        PictureFile source(file);
        CheckMemory(source.Size(), options.memory, file, "reading the text");
        const std::span<const std::uint8_t> bytes = source.Read(source.Size());
        try {
            picture =
                DecodeSource({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, options);
        } catch (const Exception& error) {
            RefusePicture(file, error.Message());
        }
    }
    // The text is let go first. The picture, the rows a file is written from and the file.
    CheckMemory(3 * std::uint64_t{picture.pixels.size()} + 1024, options.memory, file,
                "writing the picture");
    return PreviewFile(picture, format);
}
