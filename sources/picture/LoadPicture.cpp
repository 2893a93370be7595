#include "sources/picture/LoadPicture.h"

#include "sources/picture/BmpReader.h"
#include "sources/picture/GifReader.h"
#include "sources/picture/IconReader.h"
#include "sources/picture/JpegReader.h"
#include "sources/picture/LittleEndian.h"
#include "sources/picture/MetafileReader.h"
#include "sources/picture/PictureFile.h"
#include "sources/picture/PngReader.h"
#include "sources/picture/PnmReader.h"
#include "sources/picture/XbmReader.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace {

using HeaderReader = PictureHeader (*)(PictureFile& file);
using StreamDecoder = void (*)(PictureFile& file, PictureSink& sink, const MemoryBudget& budget);
using FileReader = Picture (*)(std::span<const std::uint8_t> file, std::string_view name,
                               const MemoryBudget& budget);

// Whether a file's first bytes (at most kHeadSize of them) are those of a kind.
using Signature = bool (*)(std::span<const std::uint8_t> head);

struct PictureKindRow {
    // The extensions, lower case, each with its dot, separated by spaces.
    std::string_view extensions;
    // Tells the kind of a picture that has no name to tell it: standard input.
    Signature signature;
    // Null for a reader that tells a picture's header only by decoding it.
    HeaderReader header;
    // Null for the kinds that are read whole, by `read`.
    StreamDecoder decode;
    FileReader read;
};

// Enough for every header that a reader of the first bytes reads, and every signature.
constexpr std::uint64_t kHeadSize = 4096;
static_assert(kHeadSize >= kBmpHeadSize && kHeadSize >= kPngHeadSize);

template <PictureHeader (*read)(std::span<const std::uint8_t>, std::uint64_t, std::string_view)>
PictureHeader FromHead(PictureFile& file)
{
    return read(file.Read(kHeadSize), file.Size(), file.Name());
}

template <PictureHeader (*read)(ByteSource&, std::string_view)>
PictureHeader FromFile(PictureFile& file)
{
    return read(file, file.Name());
}

// A reader whose picture is counted against the budget only once it is read, when its rows
// are fed to the sink.
template <Picture (*read)(std::span<const std::uint8_t>, std::string_view)>
Picture CountedOnceRead(std::span<const std::uint8_t> file, std::string_view name,
                        const MemoryBudget&)
{
    return read(file, name);
}

template <void (*decode)(ByteSource&, std::string_view, PictureSink&, const MemoryBudget&)>
void Streamed(PictureFile& file, PictureSink& sink, const MemoryBudget& budget)
{
    decode(file, file.Name(), sink, budget);
}

bool StartsWith(std::span<const std::uint8_t> head, std::string_view bytes)
{
    return head.size() >= bytes.size() &&
           std::equal(bytes.begin(), bytes.end(), head.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

bool IsBmp(std::span<const std::uint8_t> head)
{
    return StartsWith(head, "BM");
}

// An icon's directory: reserved 0, type 1.
bool IsIcon(std::span<const std::uint8_t> head)
{
    return StartsWith(head, std::string_view("\0\0\1\0", 4));
}

// An EMF's header record (type 1, " EMF" at 40), a placeable WMF's key, or a WMF header
// (type 1 or 2, 9 words).
bool IsMetafile(std::span<const std::uint8_t> head)
{
    if (head.size() >= 44 && LittleEndian32(head, 0) == 1 && StartsWith(head.subspan(40), " EMF"))
        return true;
    if (head.size() >= 4 && LittleEndian32(head, 0) == 0x9AC6CDD7)
        return true;
    return head.size() >= 4 && (LittleEndian16(head, 0) == 1 || LittleEndian16(head, 0) == 2) &&
           LittleEndian16(head, 2) == 9;
}

bool IsPng(std::span<const std::uint8_t> head)
{
    return StartsWith(head, "\x89PNG\r\n\x1a\n");
}

bool IsJpeg(std::span<const std::uint8_t> head)
{
    return StartsWith(head, "\xff\xd8\xff");
}

bool IsPnm(std::span<const std::uint8_t> head)
{
    return head.size() >= 2 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6';
}

bool IsXbm(std::span<const std::uint8_t> head)
{
    return StartsWith(head, "#define");
}

bool IsGif(std::span<const std::uint8_t> head)
{
    return StartsWith(head, "GIF8");
}

const PictureKindRow kKinds[] = {
    {".bmp", IsBmp, FromHead<ReadBmpHeader>, Streamed<DecodeBmp>, nullptr},
    {".ico", IsIcon, FromHead<ReadIconHeader>, nullptr, CountedOnceRead<ReadIconFile>},
    {".emf .wmf", IsMetafile, FromHead<ReadMetafileHeader>, nullptr, CountedOnceRead<ReadMetafile>},
    {".png", IsPng, FromHead<ReadPngHeader>, Streamed<DecodePng>, nullptr},
    // A JPEG's frame header may follow any amount of other data, and a PNM header any
    // amount of comments: their readers read on until they find them.
    {".jpg .jpeg", IsJpeg, FromFile<ReadJpegHeader>, Streamed<DecodeJpeg>, nullptr},
    {".pbm .pgm .ppm .pnm", IsPnm, FromFile<ReadPnmHeader>, Streamed<DecodePnm>, nullptr},
    {".xbm", IsXbm, FromFile<ReadXbmHeader>, Streamed<DecodeXbm>, nullptr},
    // Whether a GIF is one bit per pixel is told by its first frame's colour table, which
    // may follow any number of extension blocks; the screen it is drawn on is counted
    // against the budget from there, before any pixel is decoded.
    {".gif", IsGif, nullptr, nullptr, ReadGifFile},
};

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

const PictureKindRow& KindByContent(std::span<const std::uint8_t> head, const std::string& name)
{
    if (head.empty())
        RefusePicture(name, "standard input is empty");
    for (const PictureKindRow& row : kKinds)
        if (row.signature(head))
            return row;
    RefusePicture(name, "standard input begins as no kind of picture it reads (" +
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
    header.indexed = picture.indexed;
    return header;
}

} // namespace

struct PictureLoader::State {
    const PictureKindRow* kind;
    std::string name;
    MemoryBudget budget;
    // Closed once decoded: the caller may need the room its bytes take.
    std::optional<PictureFile> file;
    std::optional<Picture> decoded;
};

PictureLoader::PictureLoader(const std::string& fileName, MemoryBudget budget)
{
    const bool standardInput = fileName == kStandardInputName;
    state_.reset(new State{standardInput ? nullptr : &KindOf(fileName), fileName, std::move(budget),
                           std::nullopt, std::nullopt});
    PictureFile& file = state_->file.emplace(fileName);
    if (standardInput)
        state_->kind = &KindByContent(file.Read(kHeadSize), fileName);
    if (state_->kind->header) {
        header_ = state_->kind->header(file);
        return;
    }
    state_->decoded = ReadWhole();
    header_ = HeaderOf(*state_->decoded);
}

PictureLoader::~PictureLoader() = default;

Picture PictureLoader::ReadWhole()
{
    PictureFile& file = *state_->file;
    Picture picture = state_->kind->read(file.Read(file.Size()), file.Name(), state_->budget);
    state_->file.reset();
    return picture;
}

Picture PictureLoader::Decode()
{
    if (state_->decoded)
        return std::move(*state_->decoded);
    assert(state_->file);
    if (!state_->kind->decode) {
        try {
            return ReadWhole();
        } catch (const std::bad_alloc&) {
            RefusePicture(state_->name, "not enough memory to load the picture");
        }
    }
    PictureCollector collector;
    Decode(collector);
    return collector.Take();
}

void PictureLoader::Decode(PictureSink& sink)
{
    if (state_->decoded) {
        FeedPicture(std::move(*state_->decoded), sink, state_->budget, state_->name);
        return;
    }
    assert(state_->file);
    const std::string& name = state_->name;
    try {
        if (state_->kind->decode)
            state_->kind->decode(*state_->file, sink, state_->budget);
        else
            FeedPicture(ReadWhole(), sink, state_->budget, name);
    } catch (const std::bad_alloc&) {
        if (header_.width > 0)
            RefusePicture(name, "not enough memory for a " + std::to_string(header_.width) + " x " +
                                    std::to_string(header_.height) + " picture");
        RefusePicture(name, "not enough memory to load the picture");
    }
    state_->file.reset();
}

Picture LoadPicture(const std::string& fileName)
{
    return PictureLoader(fileName).Decode();
}
