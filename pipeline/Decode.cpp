#include "pipeline/Decode.h"

#include "base/Exception.h"
#include "picture/PictureFile.h"

#include <string_view>

std::vector<std::uint8_t> DecodeSourceFile(const std::string& file, const DecodeOptions& options,
                                           PreviewFormat format)
{
    PictureFile source(file);
    const std::span<const std::uint8_t> bytes = source.Read(source.Size());
    Picture picture;
    try {
        picture =
            DecodeSource({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, options);
    } catch (const Exception& error) {
        RefusePicture(file, error.Message());
    }
    return PreviewFile(picture, format);
}
