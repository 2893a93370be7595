#include "sources/picture/PngReader.h"

#include "sources/picture/Inflater.h"
#include "sources/picture/PictureFile.h"
#include "sources/picture/SampleScale.h"

#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

namespace {

// Text, profiles and other metadata are never used; these caps keep a hostile file from
// making the decoder store or inflate them without bound.
constexpr std::size_t kMaxChunkSize = std::size_t{1} << 26;
constexpr std::size_t kMaxChunkCache = std::size_t{1} << 26;

// Deflate's best case turns one byte into 1032 (a 258-byte match in two bits), so a file
// cannot hold more pixel data than this many times its own length.
constexpr std::uint64_t kMaxInflateRatio = 1032;

constexpr const char* kEndsEarly = "the file ends before its end chunk";

// Compressed image data is read this much at a time.
constexpr std::size_t kInputSize = std::size_t{1} << 16;

// The passes of Adam7 interlacing: where each starts and how far apart its pixels are.
struct Pass {
    std::uint32_t x0, y0, dx, dy;
};
constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
constexpr Pass kWhole[] = {{0, 0, 1, 1}};

std::uint32_t Big32(const std::uint8_t* at)
{
    return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 |
           at[3];
}

bool IsLetter(std::uint8_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

struct ContextFree {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

// What a libspng error means for the user, and whether the file is broken or merely
// beyond what this program reads.
struct Problem {
    bool unsupported;
    std::string what;
};

Problem Describe(int error)
{
    switch (error) {
    case SPNG_ESIGNATURE:
        return {false, "no PNG signature"};
    case SPNG_EWIDTH:
        return {false, "invalid width"};
    case SPNG_EHEIGHT:
        return {false, "invalid height"};
    case SPNG_EBIT_DEPTH:
        return {false, "invalid bit depth for its colour type"};
    case SPNG_ECOLOR_TYPE:
        return {false, "invalid colour type"};
    case SPNG_ECOMPRESSION_METHOD:
        return {false, "unknown compression method"};
    case SPNG_EFILTER_METHOD:
        return {false, "unknown filter method"};
    case SPNG_EINTERLACE_METHOD:
        return {false, "unknown interlace method"};
    case SPNG_EIHDR_SIZE:
        return {false, "image header of the wrong length"};
    case SPNG_ENOIHDR:
        return {false, "the image header is not the first chunk"};
    case SPNG_ECHUNK_POS:
        return {false, "chunks in the wrong order, or no image data"};
    case SPNG_ECHUNK_SIZE:
        return {false, "a chunk length out of range"};
    case SPNG_ECHUNK_CRC:
        return {false, "a chunk's checksum does not match"};
    case SPNG_ECHUNK_TYPE:
        return {false, "invalid chunk type"};
    case SPNG_ECHUNK_UNKNOWN_CRITICAL:
        return {true, "an unknown critical chunk"};
    case SPNG_ECHUNK_STDLEN:
        return {false, "a chunk of the wrong length"};
    case SPNG_EDUP_PLTE:
    case SPNG_EDUP_CHRM:
    case SPNG_EDUP_GAMA:
    case SPNG_EDUP_ICCP:
    case SPNG_EDUP_SBIT:
    case SPNG_EDUP_SRGB:
    case SPNG_EDUP_BKGD:
    case SPNG_EDUP_HIST:
    case SPNG_EDUP_TRNS:
    case SPNG_EDUP_PHYS:
    case SPNG_EDUP_TIME:
    case SPNG_EDUP_OFFS:
    case SPNG_EDUP_EXIF:
    case SPNG_ESPLT_DUP_NAME:
        return {false, "a chunk that may appear once appears twice"};
    case SPNG_EPLTE_IDX:
        return {false, "invalid palette"};
    case SPNG_ENOPLTE:
        return {false, "palette image without a palette"};
    case SPNG_ETRNS_COLOR_TYPE:
        return {false, "transparency chunk in an image with an alpha channel"};
    case SPNG_ETRNS_NO_PLTE:
        return {false, "transparency chunk before the palette"};
    case SPNG_ECHRM:
    case SPNG_EGAMA:
    case SPNG_EICCP_NAME:
    case SPNG_EICCP_COMPRESSION_METHOD:
    case SPNG_ESBIT:
    case SPNG_ESRGB:
    case SPNG_ETEXT:
    case SPNG_ETEXT_KEYWORD:
    case SPNG_EZTXT:
    case SPNG_EZTXT_COMPRESSION_METHOD:
    case SPNG_EITXT:
    case SPNG_EITXT_COMPRESSION_FLAG:
    case SPNG_EITXT_COMPRESSION_METHOD:
    case SPNG_EITXT_LANG_TAG:
    case SPNG_EITXT_TRANSLATED_KEY:
    case SPNG_EBKGD_NO_PLTE:
    case SPNG_EBKGD_PLTE_IDX:
    case SPNG_EHIST_NO_PLTE:
    case SPNG_EPHYS:
    case SPNG_ESPLT_NAME:
    case SPNG_ESPLT_DEPTH:
    case SPNG_ETIME:
    case SPNG_EOFFS:
    case SPNG_EEXIF:
        return {false, std::string("invalid metadata chunk (") + spng_strerror(error) + ")"};
    case SPNG_IO_EOF:
    case SPNG_IO_ERROR:
    case SPNG_EIO:
    case SPNG_EOF:
        return {false, kEndsEarly};
    case SPNG_EMEM:
    case SPNG_ECHUNK_LIMITS:
        return {true, "metadata chunks larger than 64 MiB"};
    default:
        return {false, spng_strerror(error)};
    }
}

struct Chunk {
    std::uint64_t at = 0; // of its length field
    std::uint32_t length = 0;
    std::array<char, 4> type{};
    bool Is(const char* name) const { return std::memcmp(type.data(), name, 4) == 0; }
    std::uint64_t DataAt() const { return at + 8; }
    std::uint64_t End() const { return at + 12 + length; }
};

// libspng reads and checks the chunks before the image data (the header, the palette,
// the transparency and every metadata chunk); the image data itself is inflated and
// unfiltered here, so that its rows go to the sink as they come, and the compressed
// stream must end, with its checksum, exactly after the last row. The chunks after it
// are checked here up to the end chunk.
class PngDecoder {
public:
    // fileSize: the whole file's, when `file` holds its first bytes only (for the header).
    PngDecoder(ByteSource& file, std::uint64_t fileSize, std::string_view name)
        : file_(file), fileSize_(fileSize), name_(name), context_(spng_ctx_new(0))
    {
        if (!context_)
            throw std::bad_alloc();
        CheckSignature();
        Check(spng_set_image_limits(Context(), kMaxPictureSide, kMaxPictureSide));
        Check(spng_set_chunk_limits(Context(), kMaxChunkSize, kMaxChunkCache));
        Check(spng_set_crc_action(Context(), SPNG_CRC_ERROR, SPNG_CRC_ERROR));
        Check(spng_set_png_stream(Context(), &PngDecoder::ReadStream, this));
    }

    PictureHeader Header();
    void Decode(PictureSink& sink, const MemoryBudget& budget);

private:
    spng_ctx* Context() const { return context_.get(); }

    static int ReadStream(spng_ctx*, void* user, void* dest, std::size_t length)
    {
        auto& self = *static_cast<PngDecoder*>(user);
        try {
            const std::size_t got =
                self.file_.ReadAt(self.streamAt_, {static_cast<std::uint8_t*>(dest), length});
            self.streamAt_ += got;
            return got == length ? 0 : SPNG_IO_EOF;
        } catch (...) {
            self.readError_ = std::current_exception();
            return SPNG_IO_ERROR;
        }
    }

    void Check(int error) const
    {
        if (error == 0)
            return;
        if (readError_)
            std::rethrow_exception(readError_);
        if (error == SPNG_EUSER_WIDTH || error == SPNG_EUSER_HEIGHT)
            RefusePicture(name_, kTooLargeText);
        const Problem problem = Describe(error);
        RefusePicture(name_,
                      std::string(problem.unsupported ? "unsupported" : "damaged") +
                          " PNG file: " + problem.what,
                      problem.unsupported ? std::optional(kResaveStep) : std::nullopt);
    }
    [[noreturn]] void Damaged(const std::string& what) const
    {
        RefusePicture(name_, "damaged PNG file: " + what);
    }

    void CheckSignature() const;
    void ReadHeader();
    void ReadColours();
    Chunk ChunkAt(std::uint64_t at) const;
    std::uint32_t ChunkCrc(const Chunk& chunk) const;
    Chunk FindImageData() const;
    bool NextInput();
    void Inflate(std::uint8_t* out, std::size_t size);
    void CheckStreamEnd();
    void CheckChunksAfterImage(std::uint64_t at) const;
    void Unfilter(std::uint8_t* row, const std::uint8_t* previous, std::size_t size) const;
    void ConvertRow(const std::uint8_t* raw, std::uint32_t width, std::uint8_t* out,
                    bool packed) const;
    template <int depth>
    static void UnpackSamples(const std::uint8_t* raw, std::uint32_t width, std::uint8_t* out);
    template <bool wide>
    void ConvertSamples(const std::uint8_t* raw, std::uint32_t width, std::uint8_t* out) const;

    // A cache of the file's bytes, read by the checks too.
    mutable BufferedSource file_;
    std::uint64_t fileSize_;
    std::string_view name_;
    std::unique_ptr<spng_ctx, ContextFree> context_;
    std::uint64_t streamAt_ = 0;
    std::exception_ptr readError_;
    spng_ihdr header_{};
    int channels_ = 0;
    std::uint32_t maxSample_ = 0;
    std::size_t pixelBytes_ = 1; // how far back the row filters look
    // The 8-bit colours of a palette image's indices, or of a grey image's values up to
    // 8 bits, transparency applied.
    std::vector<std::uint32_t> colours_;
    std::uint32_t paletteEntries_ = 0;
    spng_trns trns_{};
    bool hasTrns_ = false;
    Picture form_;

    // The image data being inflated: the chunk it is in and what is left of it.
    std::unique_ptr<Inflater> inflater_;
    std::vector<std::uint8_t> input_;
    Chunk chunk_;
    std::uint64_t chunkLeft_ = 0;
    std::uint32_t chunkCrc_ = 0;
};

// A file cut inside the signature is damaged; one with other bytes is no PNG file.
void PngDecoder::CheckSignature() const
{
    std::uint8_t signature[sizeof kPngSignature];
    const std::size_t size = file_.ReadAt(0, signature);
    if (!std::equal(signature, signature + size, kPngSignature))
        RefusePicture(name_, "not a PNG file (no PNG signature)");
    if (size == 0)
        Damaged("the file is empty");
    if (size < sizeof kPngSignature)
        Damaged("the file ends inside its signature");
}

void PngDecoder::ReadHeader()
{
    // libspng refuses a picture beyond the image limits set on its context.
    Check(spng_get_ihdr(Context(), &header_));

    switch (header_.color_type) {
    case SPNG_COLOR_TYPE_GRAYSCALE:
    case SPNG_COLOR_TYPE_INDEXED:
        channels_ = 1;
        break;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
        channels_ = 2;
        break;
    case SPNG_COLOR_TYPE_TRUECOLOR:
        channels_ = 3;
        break;
    default:
        channels_ = 4;
        break;
    }
    maxSample_ = (std::uint32_t{1} << header_.bit_depth) - 1;

    const std::uint64_t width = header_.width;
    const std::uint64_t height = header_.height;
    const std::uint64_t bits = std::uint64_t(channels_) * header_.bit_depth;
    pixelBytes_ = std::max<std::size_t>(1, bits / 8);
    if (width * height * bits / 8 > kMaxInflateRatio * fileSize_)
        Damaged("the file is too short to hold " + std::to_string(width) + " x " +
                std::to_string(height) + " pixels");

    form_.width = static_cast<std::int32_t>(width);
    form_.height = static_cast<std::int32_t>(height);
    form_.fileBits = static_cast<int>(bits);
    form_.indexed = header_.color_type == SPNG_COLOR_TYPE_INDEXED;
    const bool indexed =
        header_.color_type == SPNG_COLOR_TYPE_INDEXED ||
        (header_.color_type == SPNG_COLOR_TYPE_GRAYSCALE && header_.bit_depth <= 8);
    form_.storedBits = !indexed ? 32 : header_.bit_depth == 1 ? 1 : 8;
    const std::uint64_t stride = form_.storedBits == 1   ? (width + 7) / 8
                                 : form_.storedBits == 8 ? width
                                                         : width * 4;
    form_.stride = static_cast<std::size_t>(stride);
}

void PngDecoder::ReadColours()
{
    const int trns = spng_get_trns(Context(), &trns_);
    if (trns != SPNG_ECHUNKAVAIL)
        Check(trns);
    hasTrns_ = trns == 0;

    if (header_.color_type == SPNG_COLOR_TYPE_INDEXED) {
        spng_plte plte{};
        const int error = spng_get_plte(Context(), &plte);
        if (error == SPNG_ECHUNKAVAIL)
            Damaged("palette image without a palette");
        Check(error);
        paletteEntries_ = plte.n_entries;
        colours_.assign(std::size_t{1} << header_.bit_depth, Rgba(0, 0, 0));
        for (std::uint32_t i = 0; i < plte.n_entries && i < colours_.size(); ++i) {
            const std::uint32_t alpha =
                hasTrns_ && i < trns_.n_type3_entries ? trns_.type3_alpha[i] : 255;
            colours_[i] =
                Rgba(plte.entries[i].red, plte.entries[i].green, plte.entries[i].blue, alpha);
        }
    } else if (header_.color_type == SPNG_COLOR_TYPE_GRAYSCALE && header_.bit_depth <= 8) {
        colours_.resize(std::size_t{1} << header_.bit_depth);
        for (std::uint32_t v = 0; v < colours_.size(); ++v) {
            const std::uint8_t grey = ScaleSample(v, maxSample_);
            colours_[v] = Rgba(grey, grey, grey, hasTrns_ && trns_.gray == v ? 0 : 255);
        }
    }
    if (form_.storedBits == 8)
        colours_.resize(256, Rgba(0, 0, 0));
    form_.palette = colours_;
}

// A chunk's length and type; the file must hold the chunk whole.
Chunk PngDecoder::ChunkAt(std::uint64_t at) const
{
    std::uint8_t bytes[8];
    if (file_.ReadAt(at, bytes) < sizeof bytes)
        Damaged(kEndsEarly);
    Chunk chunk;
    chunk.at = at;
    chunk.length = Big32(bytes);
    if (chunk.length > 0x7FFFFFFFu)
        Damaged("a chunk length out of range");
    if (!std::all_of(bytes + 4, bytes + 8, IsLetter))
        Damaged("invalid chunk type");
    std::copy(bytes + 4, bytes + 8, chunk.type.begin());
    if (chunk.End() > file_.Size())
        Damaged(kEndsEarly);
    return chunk;
}

// The checksum that the chunk stores.
std::uint32_t PngDecoder::ChunkCrc(const Chunk& chunk) const
{
    std::uint8_t bytes[4];
    if (file_.ReadAt(chunk.End() - 4, bytes) < sizeof bytes)
        Damaged(kEndsEarly);
    return Big32(bytes);
}

// libspng has read the chunks up to the image data, but takes a second palette or
// transparency chunk without a word.
Chunk PngDecoder::FindImageData() const
{
    int palettes = 0;
    int transparencies = 0;
    for (std::uint64_t at = sizeof kPngSignature;;) {
        const Chunk chunk = ChunkAt(at);
        if (chunk.Is("IDAT"))
            return chunk;
        palettes += chunk.Is("PLTE");
        transparencies += chunk.Is("tRNS");
        if (palettes > 1 || transparencies > 1)
            Damaged("a chunk that may appear once appears twice");
        if (chunk.Is("IEND"))
            Damaged("chunks in the wrong order, or no image data");
        at = chunk.End();
    }
}

// The next piece of compressed data into the stream's input: false when the image
// data chunks are over. Each chunk's checksum is checked as it is finished.
bool PngDecoder::NextInput()
{
    while (chunkLeft_ == 0) {
        if (chunkCrc_ != ChunkCrc(chunk_))
            Damaged("a chunk's checksum does not match");
        const Chunk next = ChunkAt(chunk_.End());
        if (!next.Is("IDAT"))
            return false;
        chunk_ = next;
        chunkLeft_ = chunk_.length;
        chunkCrc_ = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(chunk_.type.data()), 4));
    }
    const std::uint64_t offset = chunk_.End() - 4 - chunkLeft_;
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(chunkLeft_, kInputSize));
    if (file_.ReadAt(offset, std::span(input_).first(size)) < size)
        Damaged(kEndsEarly);
    chunkCrc_ =
        static_cast<std::uint32_t>(crc32(chunkCrc_, input_.data(), static_cast<uInt>(size)));
    chunkLeft_ -= size;
    inflater_->Feed(input_.data(), size);
    return true;
}

// Inflates until `size` bytes are out.
void PngDecoder::Inflate(std::uint8_t* out, std::size_t size)
{
    for (;;) {
        std::size_t done = 0;
        const Inflater::Step step = inflater_->Run(out, size, done);
        out += done;
        size -= done;
        if (step == Inflater::Step::Corrupt)
            Damaged("corrupt compressed image data");
        if (size == 0)
            return;
        if (step == Inflater::Step::End || (step == Inflater::Step::NeedInput && !NextInput()))
            Damaged("image data ends before the last row");
    }
}

// After the last row the compressed stream ends, its checksum matching, and no more
// compressed data follows.
void PngDecoder::CheckStreamEnd()
{
    for (;;) {
        std::uint8_t extra = 0;
        std::size_t done = 0;
        const Inflater::Step step = inflater_->Run(&extra, 1, done);
        if (done > 0)
            Damaged("more image data than the picture's rows");
        if (step == Inflater::Step::End)
            break;
        if (step == Inflater::Step::Corrupt)
            Damaged("corrupt compressed image data");
        if (!NextInput())
            Damaged("the compressed image data does not end");
    }
    if (inflater_->InputLeft() > 0 || chunkLeft_ > 0)
        Damaged("data after the end of the compressed image data");
    while (NextInput())
        if (inflater_->InputLeft() > 0)
            Damaged("data after the end of the compressed image data");
}

// The chunks after the image data, up to the end chunk: a file cut short there, or a
// damaged chunk, is refused too.
void PngDecoder::CheckChunksAfterImage(std::uint64_t at) const
{
    constexpr std::uint32_t kEndCrc = 0xAE426082;
    std::vector<std::uint8_t> data;
    for (;;) {
        const Chunk chunk = ChunkAt(at);
        if (chunk.Is("IEND")) {
            if (chunk.length != 0 || ChunkCrc(chunk) != kEndCrc)
                Damaged("invalid end chunk");
            return;
        }
        if (chunk.Is("IDAT") || chunk.Is("IHDR") || chunk.Is("PLTE") || chunk.Is("tRNS"))
            Damaged("chunks in the wrong order, or no image data");
        if (chunk.type[0] >= 'A' && chunk.type[0] <= 'Z')
            RefusePicture(name_, "unsupported PNG file: an unknown critical chunk", kResaveStep);
        auto crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.type.data()), 4);
        data.resize(static_cast<std::size_t>(std::min<std::uint64_t>(chunk.length, kInputSize)));
        for (std::uint64_t done = 0; done < chunk.length;) {
            const auto size =
                static_cast<std::size_t>(std::min<std::uint64_t>(chunk.length - done, data.size()));
            if (file_.ReadAt(chunk.DataAt() + done, std::span(data).first(size)) < size)
                Damaged(kEndsEarly);
            crc = crc32(crc, data.data(), static_cast<uInt>(size));
            done += size;
        }
        if (static_cast<std::uint32_t>(crc) != ChunkCrc(chunk))
            Damaged("a chunk's checksum does not match");
        at = chunk.End();
    }
}

// Undoes a row's filter: row[0] is the filter type, previous the row above (zeros for
// a pass's first row), both without the type byte counted in size.
namespace {

int Paeth(int a, int b, int c)
{
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// One byte a pixel: the left neighbour stays in a register instead of being read back
// from the byte just written.
void UnfilterAverageBytes(std::uint8_t* x, const std::uint8_t* previous, std::size_t size)
{
    if (size == 0)
        return;
    unsigned left = x[0];
    for (std::size_t i = 1; i < size; ++i) {
        left = (x[i] + ((left + previous[i]) >> 1)) & 0xFF;
        x[i] = static_cast<std::uint8_t>(left);
    }
}

} // namespace

void PngDecoder::Unfilter(std::uint8_t* row, const std::uint8_t* previous, std::size_t size) const
{
    const std::uint8_t type = row[0];
    std::uint8_t* x = row + 1;
    const std::size_t n = pixelBytes_;
    switch (type) {
    case 0:
        break;
    case 1:
        for (std::size_t i = n; i < size; ++i)
            x[i] = static_cast<std::uint8_t>(x[i] + x[i - n]);
        break;
    case 2:
        for (std::size_t i = 0; i < size; ++i)
            x[i] = static_cast<std::uint8_t>(x[i] + previous[i]);
        break;
    case 3:
        // The first pixel has no left neighbour; the others need no test for one.
        for (std::size_t i = 0; i < std::min(n, size); ++i)
            x[i] = static_cast<std::uint8_t>(x[i] + (previous[i] >> 1));
        if (n == 1)
            UnfilterAverageBytes(x, previous, size);
        else
            for (std::size_t i = n; i < size; ++i)
                x[i] = static_cast<std::uint8_t>(x[i] + ((x[i - n] + previous[i]) >> 1));
        break;
    case 4:
        for (std::size_t i = 0; i < std::min(n, size); ++i)
            x[i] = static_cast<std::uint8_t>(x[i] + previous[i]);
        for (std::size_t i = n; i < size; ++i)
            x[i] = static_cast<std::uint8_t>(x[i] + Paeth(x[i - n], previous[i], previous[i - n]));
        break;
    default:
        Damaged("invalid row filter");
    }
}

// One row of `width` pixels from the file's samples to the stored form; packed: bits
// of a one-bit picture stay packed, else each pixel gets a byte (or four for RGBA).
void PngDecoder::ConvertRow(const std::uint8_t* raw, std::uint32_t width, std::uint8_t* out,
                            bool packed) const
{
    const bool indexed = header_.color_type == SPNG_COLOR_TYPE_INDEXED;
    const int depth = header_.bit_depth;
    if (form_.storedBits == 1 && packed) {
        const std::size_t bytes = (std::size_t{width} + 7) / 8;
        std::memcpy(out, raw, bytes);
        if (width % 8 != 0)
            out[bytes - 1] &= static_cast<std::uint8_t>(0xFF00 >> (width % 8));
        if (indexed && paletteEntries_ < 2 &&
            std::any_of(out, out + bytes, [](std::uint8_t byte) { return byte != 0; }))
            Damaged("a pixel's palette index is beyond the palette");
        return;
    }
    if (form_.storedBits <= 8) {
        switch (depth) {
        case 1:
            UnpackSamples<1>(raw, width, out);
            break;
        case 2:
            UnpackSamples<2>(raw, width, out);
            break;
        case 4:
            UnpackSamples<4>(raw, width, out);
            break;
        default:
            std::memcpy(out, raw, width);
            break;
        }
        if (indexed && std::any_of(out, out + width,
                                   [this](std::uint8_t index) { return index >= paletteEntries_; }))
            Damaged("a pixel's palette index is beyond the palette");
        return;
    }

    if (depth == 16)
        ConvertSamples<true>(raw, width, out);
    else
        ConvertSamples<false>(raw, width, out);
}

// Samples of fewer than 8 bits, a byte each.
template <int depth>
void PngDecoder::UnpackSamples(const std::uint8_t* raw, std::uint32_t width, std::uint8_t* out)
{
    constexpr int perByte = 8 / depth;
    constexpr unsigned mask = (1u << depth) - 1;
    for (std::uint32_t x = 0; x < width; ++x) {
        const int shift = 8 - depth * (1 + static_cast<int>(x % perByte));
        out[x] = static_cast<std::uint8_t>((raw[x / perByte] >> shift) & mask);
    }
}

// Samples of 8 or 16 bits (the only depths without a palette form) to RGBA.
template <bool wide>
void PngDecoder::ConvertSamples(const std::uint8_t* raw, std::uint32_t width,
                                std::uint8_t* out) const
{
    constexpr std::size_t sampleBytes = wide ? 2 : 1;
    const auto sample = [raw](std::size_t index) -> std::uint32_t {
        if constexpr (wide)
            return std::uint32_t{raw[2 * index]} << 8 | raw[2 * index + 1];
        else
            return raw[index];
    };
    const auto scale = [](std::uint32_t value) -> std::uint8_t {
        if constexpr (wide)
            return ScaleSample(value, 65535);
        else
            return static_cast<std::uint8_t>(value);
    };
    const std::size_t channels = static_cast<std::size_t>(channels_);
    static_assert(sampleBytes == 1 || sampleBytes == 2);
    switch (header_.color_type) {
    case SPNG_COLOR_TYPE_GRAYSCALE:
        for (std::size_t x = 0; x < width; ++x, out += 4) {
            const std::uint32_t grey = sample(x);
            out[0] = out[1] = out[2] = scale(grey);
            out[3] = hasTrns_ && trns_.gray == grey ? 0 : 255;
        }
        break;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
        for (std::size_t x = 0; x < width; ++x, out += 4) {
            out[0] = out[1] = out[2] = scale(sample(2 * x));
            out[3] = scale(sample(2 * x + 1));
        }
        break;
    case SPNG_COLOR_TYPE_TRUECOLOR:
        for (std::size_t x = 0; x < width; ++x, out += 4) {
            const std::uint32_t red = sample(3 * x);
            const std::uint32_t green = sample(3 * x + 1);
            const std::uint32_t blue = sample(3 * x + 2);
            out[0] = scale(red);
            out[1] = scale(green);
            out[2] = scale(blue);
            out[3] = hasTrns_ && trns_.red == red && trns_.green == green && trns_.blue == blue
                         ? 0
                         : 255;
        }
        break;
    default:
        for (std::size_t x = 0; x < width * channels; ++x)
            out[x] = scale(sample(x));
        break;
    }
}

PictureHeader PngDecoder::Header()
{
    ReadHeader();
    PictureHeader header;
    header.width = form_.width;
    header.height = form_.height;
    header.fileBits = form_.fileBits;
    header.oneBit = form_.storedBits == 1;
    header.indexed = form_.indexed;
    return header;
}

void PngDecoder::Decode(PictureSink& sink, const MemoryBudget& budget)
{
    ReadHeader();
    ReadColours();
    const bool interlaced = header_.interlace_method != SPNG_INTERLACE_NONE;
    // The reader holds a few rows and zlib's window: nothing that grows with the height.
    StartSink(sink, form_, !interlaced, 0, budget, name_);
    const std::uint64_t rawRowBytes =
        (std::uint64_t{header_.width} * channels_ * header_.bit_depth + 7) / 8;
    const std::uint64_t convertedRowBytes = std::uint64_t{header_.width} * 4;

    chunk_ = FindImageData();
    chunkLeft_ = chunk_.length;
    chunkCrc_ =
        static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(chunk_.type.data()), 4));
    input_.resize(kInputSize);
    inflater_ = Inflater::Make();

    std::vector<std::uint8_t> row(static_cast<std::size_t>(rawRowBytes) + 1);
    std::vector<std::uint8_t> previous(static_cast<std::size_t>(rawRowBytes));
    std::vector<std::uint8_t> converted(static_cast<std::size_t>(convertedRowBytes));
    for (const Pass& pass : interlaced ? std::span<const Pass>(kAdam7) : kWhole) {
        if (header_.width <= pass.x0 || header_.height <= pass.y0)
            continue;
        const std::uint32_t width = (header_.width - pass.x0 + pass.dx - 1) / pass.dx;
        const std::size_t bytes = static_cast<std::size_t>(
            (std::uint64_t{width} * channels_ * header_.bit_depth + 7) / 8);
        std::fill(previous.begin(), previous.end(), 0);
        for (std::uint32_t y = pass.y0; y < header_.height; y += pass.dy) {
            Inflate(row.data(), bytes + 1);
            Unfilter(row.data(), previous.data(), bytes);
            ConvertRow(row.data() + 1, width, converted.data(), !interlaced);
            if (interlaced)
                sink.Pixels(static_cast<std::int32_t>(y), static_cast<std::int32_t>(pass.x0),
                            static_cast<std::int32_t>(pass.dx), static_cast<std::int32_t>(width),
                            converted.data());
            else
                sink.Row(static_cast<std::int32_t>(y), converted.data());
            std::copy(row.begin() + 1, row.begin() + 1 + static_cast<std::ptrdiff_t>(bytes),
                      previous.begin());
        }
    }
    CheckStreamEnd();
    CheckChunksAfterImage(chunk_.End());
    sink.Finish();
}

} // namespace

void DecodePng(ByteSource& file, std::string_view name, PictureSink& sink,
               const MemoryBudget& budget)
{
    PngDecoder(file, file.Size(), name).Decode(sink, budget);
}

Picture ReadPngFile(std::span<const std::uint8_t> file, std::string_view name)
{
    return DecodeInMemory(file, name, DecodePng);
}

PictureHeader ReadPngHeader(std::span<const std::uint8_t> head, std::uint64_t fileSize,
                            std::string_view name)
{
    MemorySource source(head);
    return PngDecoder(source, fileSize, name).Header();
}
