#include "picture/LoadPicture.h"

#include "picture/BmpReader.h"
#include "picture/IconReader.h"
#include "picture/JpegReader.h"
#include "picture/MetafileReader.h"
#include "picture/PictureFile.h"
#include "picture/PngReader.h"
#include "picture/PnmReader.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace {

using HeaderReader = PictureHeader (*)(std::span<const std::uint8_t> head, std::uint64_t fileSize,
                                       std::string_view name);
using FileReader = Picture (*)(std::span<const std::uint8_t> file, std::string_view name);

struct PictureKindRow {
    // The extensions, lower case, each with its dot, separated by spaces.
    std::string_view extensions;
    // Null for a reader that tells a picture's header only by decoding it.
    HeaderReader header;
    FileReader read;
};

const PictureKindRow kKinds[] = {
    {".bmp", ReadBmpHeader, ReadBmpFile},
    {".ico", ReadIconHeader, ReadIconFile},
    {".emf .wmf", ReadMetafileHeader, ReadMetafile},
    {".png", ReadPngHeader, ReadPngFile},
    // A JPEG's frame header may follow any amount of other data, and a PNM header any
    // amount of comments: these are read whole to tell their size.
    {".jpg .jpeg", nullptr, ReadJpegFile},
    {".pbm .pgm .ppm .pnm", nullptr, ReadPnmFile},
};

// Enough for every header that a HeaderReader reads.
constexpr std::uint64_t kHeadSize = 4096;
static_assert(kHeadSize >= kBmpHeadSize && kHeadSize >= kPngHeadSize);

// The extension after the last dot of the file name part, in lower case.
std::string Extension(const std::string& fileName)
{
    const std::size_t slash = fileName.find_last_of('/');
    const std::size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    std::string extension = fileName.substr(dot);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

std::vector<std::string_view> ExtensionsOf(const PictureKindRow& row)
{
    std::vector<std::string_view> extensions;
    for (std::size_t at = 0; at < row.extensions.size();) {
        const std::size_t end = std::min(row.extensions.find(' ', at), row.extensions.size());
        extensions.push_back(row.extensions.substr(at, end - at));
        at = end + 1;
    }
    return extensions;
}

// ".bmp, .ico, .emf, .wmf, ... or .pnm"
std::string KnownExtensions()
{
    std::vector<std::string_view> all;
    for (const PictureKindRow& row : kKinds)
        for (const std::string_view extension : ExtensionsOf(row))
            all.push_back(extension);
    std::string text;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (i > 0)
            text.append(i + 1 == all.size() ? " or " : ", ");
        text.append(all[i]);
    }
    return text;
}

const PictureKindRow& KindOf(const std::string& fileName)
{
    const std::string extension = Extension(fileName);
    if (extension.empty())
        RefusePicture(fileName,
                      "no file extension to tell the kind of picture (" + KnownExtensions() + ")");
    for (const PictureKindRow& row : kKinds)
        for (const std::string_view known : ExtensionsOf(row))
            if (known == extension)
                return row;
    RefusePicture(fileName, "unknown picture file extension \"" + extension + "\" (it reads " +
                                KnownExtensions() + ")");
}

PictureHeader HeaderOf(const Picture& picture)
{
    PictureHeader header;
    header.kind = picture.kind;
    header.width = picture.width;
    header.height = picture.height;
    header.fileBits = picture.fileBits;
    header.oneBit = picture.IsOneBit();
    return header;
}

} // namespace

struct PictureLoader::State {
    const PictureKindRow& kind;
    // Closed once decoded: the caller may need the room its bytes take.
    std::optional<PictureFile> file;
    std::optional<Picture> decoded;
};

PictureLoader::PictureLoader(const std::string& fileName)
{
    const PictureKindRow& kind = KindOf(fileName);
    state_.reset(new State{kind, std::nullopt, std::nullopt});
    PictureFile& file = state_->file.emplace(fileName);
    if (kind.header) {
        const std::span<const std::uint8_t> head = file.Read(kHeadSize);
        header_ = kind.header(head, file.Size(), fileName);
        return;
    }
    state_->decoded = Decode();
    header_ = HeaderOf(*state_->decoded);
}

PictureLoader::~PictureLoader() = default;

Picture PictureLoader::Decode()
{
    if (state_->decoded)
        return std::move(*state_->decoded);
    assert(state_->file);
    PictureFile& file = *state_->file;
    try {
        Picture picture = state_->kind.read(file.Read(file.Size()), file.Name());
        state_->file.reset();
        return picture;
    } catch (const std::bad_alloc&) {
        if (header_.width > 0)
            RefusePicture(file.Name(), "not enough memory for a " + std::to_string(header_.width) +
                                           " x " + std::to_string(header_.height) + " picture");
        RefusePicture(file.Name(), "not enough memory to load the picture");
    }
}

Picture LoadPicture(const std::string& fileName)
{
    return PictureLoader(fileName).Decode();
}
