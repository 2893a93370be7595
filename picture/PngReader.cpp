#include "picture/PngReader.h"

#include "picture/PictureFile.h"
#include "picture/SampleScale.h"

#include <spng.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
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
    case SPNG_EIDAT_TOO_SHORT:
        return {false, "image data ends before the last row"};
    case SPNG_EIDAT_STREAM:
    case SPNG_EZLIB:
        return {false, "corrupt compressed image data"};
    case SPNG_EFILTER:
        return {false, "invalid row filter"};
    case SPNG_EIO:
    case SPNG_EOF:
        return {false, "the file ends before its end chunk"};
    case SPNG_EMEM:
    case SPNG_ECHUNK_LIMITS:
        return {true, "metadata chunks larger than 64 MiB"};
    default:
        return {false, spng_strerror(error)};
    }
}

std::uint16_t Sample16(const std::uint8_t* at)
{
    std::uint16_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

class PngDecoder {
public:
    // `file` may be the first bytes of a file of fileSize bytes, for the header alone.
    PngDecoder(std::span<const std::uint8_t> file, std::uint64_t fileSize, std::string_view name)
        : file_(file), fileSize_(fileSize), name_(name), context_(spng_ctx_new(0))
    {
        if (!context_)
            throw std::bad_alloc();
        CheckSignature();
        Check(spng_set_image_limits(Context(), kMaxPictureSide, kMaxPictureSide));
        Check(spng_set_chunk_limits(Context(), kMaxChunkSize, kMaxChunkCache));
        Check(spng_set_crc_action(Context(), SPNG_CRC_ERROR, SPNG_CRC_ERROR));
        Check(spng_set_png_buffer(Context(), file.data(), file.size()));
    }

    PictureHeader Header();
    Picture Read();

private:
    spng_ctx* Context() const { return context_.get(); }

    void Check(int error) const
    {
        if (error == 0)
            return;
        if (error == SPNG_EUSER_WIDTH || error == SPNG_EUSER_HEIGHT)
            RefusePicture(name_, kTooLargeText);
        const Problem problem = Describe(error);
        RefusePicture(name_, std::string(problem.unsupported ? "unsupported" : "damaged") +
                                 " PNG file: " + problem.what);
    }
    [[noreturn]] void Damaged(const std::string& what) const
    {
        RefusePicture(name_, "damaged PNG file: " + what);
    }

    void CheckSignature() const;
    void ReadHeader();
    void ReadColours();
    void ConvertRow(const std::uint8_t* raw, std::uint8_t* out) const;
    void CheckEndChunk() const;

    std::span<const std::uint8_t> file_;
    std::uint64_t fileSize_;
    std::string_view name_;
    std::unique_ptr<spng_ctx, ContextFree> context_;
    spng_ihdr header_{};
    int channels_ = 0;
    std::uint32_t maxSample_ = 0;
    // The 8-bit colours of a palette image's indices, or of a grey image's values up to
    // 8 bits, transparency applied.
    std::vector<std::uint32_t> colours_;
    spng_trns trns_{};
    bool hasTrns_ = false;
    Picture picture_;
};

// A file cut inside the signature is damaged; one with other bytes is no PNG file.
void PngDecoder::CheckSignature() const
{
    const std::size_t size = std::min(file_.size(), sizeof kPngSignature);
    if (!std::equal(file_.begin(), file_.begin() + size, kPngSignature))
        RefusePicture(name_, "not a PNG file (no PNG signature)");
    if (file_.empty())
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
    if (width * height * bits / 8 > kMaxInflateRatio * fileSize_)
        Damaged("the file is too short to hold " + std::to_string(width) + " x " +
                std::to_string(height) + " pixels");

    picture_.width = static_cast<std::int32_t>(width);
    picture_.height = static_cast<std::int32_t>(height);
    picture_.fileBits = static_cast<int>(bits);
    const bool indexed =
        header_.color_type == SPNG_COLOR_TYPE_INDEXED ||
        (header_.color_type == SPNG_COLOR_TYPE_GRAYSCALE && header_.bit_depth <= 8);
    picture_.storedBits = !indexed ? 32 : header_.bit_depth == 1 ? 1 : 8;
    const std::uint64_t stride = picture_.storedBits == 1   ? (width + 7) / 8
                                 : picture_.storedBits == 8 ? width
                                                            : width * 4;
    picture_.stride = static_cast<std::size_t>(stride);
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
        // An index beyond the palette shows as black, as it would on a display that
        // never loaded that entry.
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
    if (picture_.storedBits == 8)
        colours_.resize(256, Rgba(0, 0, 0));
    picture_.palette = colours_;
}

void PngDecoder::ConvertRow(const std::uint8_t* raw, std::uint8_t* out) const
{
    const std::uint32_t width = header_.width;
    if (picture_.storedBits == 1) {
        std::memcpy(out, raw, picture_.stride);
        if (width % 8 != 0)
            out[picture_.stride - 1] &= static_cast<std::uint8_t>(0xFF00 >> (width % 8));
        return;
    }
    if (picture_.storedBits == 8) {
        const int depth = header_.bit_depth;
        const int perByte = 8 / depth;
        for (std::uint32_t x = 0; x < width; ++x) {
            const int shift = 8 - depth * (1 + static_cast<int>(x) % perByte);
            out[x] = static_cast<std::uint8_t>((raw[x / perByte] >> shift) & maxSample_);
        }
        return;
    }

    const bool wide = header_.bit_depth == 16;
    const std::size_t sampleBytes = wide ? 2 : 1;
    auto sample = [&](const std::uint8_t* at) -> std::uint32_t {
        return wide ? Sample16(at) : *at;
    };
    for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint8_t* in = raw + std::size_t{x} * channels_ * sampleBytes;
        std::uint32_t values[4];
        for (int c = 0; c < channels_; ++c)
            values[c] = sample(in + c * sampleBytes);
        std::uint8_t* pixel = out + std::size_t{x} * 4;
        switch (header_.color_type) {
        case SPNG_COLOR_TYPE_GRAYSCALE:
            pixel[0] = pixel[1] = pixel[2] = ScaleSample(values[0], maxSample_);
            pixel[3] = hasTrns_ && trns_.gray == values[0] ? 0 : 255;
            break;
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
            pixel[0] = pixel[1] = pixel[2] = ScaleSample(values[0], maxSample_);
            pixel[3] = ScaleSample(values[1], maxSample_);
            break;
        case SPNG_COLOR_TYPE_TRUECOLOR:
            for (int c = 0; c < 3; ++c)
                pixel[c] = ScaleSample(values[c], maxSample_);
            pixel[3] = hasTrns_ && trns_.red == values[0] && trns_.green == values[1] &&
                               trns_.blue == values[2]
                           ? 0
                           : 255;
            break;
        default:
            for (int c = 0; c < 4; ++c)
                pixel[c] = ScaleSample(values[c], maxSample_);
            break;
        }
    }
}

// libspng stops at the end chunk's type; the file must also hold that chunk whole, with
// its checksum, after a chain of whole chunks.
void PngDecoder::CheckEndChunk() const
{
    constexpr std::uint8_t kEnd[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    std::uint64_t at = 8;
    while (file_.size() - at >= 12) {
        const std::uint8_t* chunk = file_.data() + at;
        if (std::memcmp(chunk + 4, "IEND", 4) == 0) {
            if (std::memcmp(chunk, kEnd, sizeof kEnd) != 0)
                Damaged("invalid end chunk");
            return;
        }
        const std::uint64_t length =
            std::uint64_t{chunk[0]} << 24 | chunk[1] << 16 | chunk[2] << 8 | chunk[3];
        at += 12 + length;
        if (at > file_.size())
            break;
    }
    Damaged("the file ends before its end chunk");
}

PictureHeader PngDecoder::Header()
{
    ReadHeader();
    PictureHeader header;
    header.width = picture_.width;
    header.height = picture_.height;
    header.fileBits = picture_.fileBits;
    header.oneBit = picture_.storedBits == 1;
    return header;
}

Picture PngDecoder::Read()
{
    ReadHeader();
    ReadColours();
    picture_.pixels = AllocatePixels(name_, picture_.width, picture_.height,
                                     picture_.stride * static_cast<std::size_t>(picture_.height));

    Check(spng_decode_image(Context(), nullptr, 0, SPNG_FMT_PNG, SPNG_DECODE_PROGRESSIVE));
    std::size_t imageSize = 0;
    Check(spng_decoded_image_size(Context(), SPNG_FMT_PNG, &imageSize));
    const std::size_t rowSize = imageSize / header_.height;
    // Each pass of an interlaced image fills in some pixels of earlier rows, so its rows
    // are only complete at the end; a plain image is converted row by row.
    const bool interlaced = header_.interlace_method != SPNG_INTERLACE_NONE;
    std::vector<std::uint8_t> raw(interlaced ? imageSize : rowSize);

    int error = 0;
    do {
        spng_row_info row{};
        error = spng_get_row_info(Context(), &row);
        if (error != 0)
            break;
        std::uint8_t* rawRow = raw.data() + (interlaced ? std::size_t{row.row_num} * rowSize : 0);
        error = spng_decode_row(Context(), rawRow, rowSize);
        if (!interlaced && (error == 0 || error == SPNG_EOI))
            ConvertRow(rawRow, picture_.pixels.data() + std::size_t{row.row_num} * picture_.stride);
    } while (error == 0);
    if (error != SPNG_EOI)
        Check(error);
    if (interlaced)
        for (std::uint32_t y = 0; y < header_.height; ++y)
            ConvertRow(raw.data() + std::size_t{y} * rowSize,
                       picture_.pixels.data() + std::size_t{y} * picture_.stride);

    // The chunks after the image data, up to the end chunk: a file cut short there is
    // refused too.
    Check(spng_decode_chunks(Context()));
    CheckEndChunk();
    return std::move(picture_);
}

} // namespace

Picture ReadPngFile(std::span<const std::uint8_t> file, std::string_view name)
{
    return PngDecoder(file, file.size(), name).Read();
}

PictureHeader ReadPngHeader(std::span<const std::uint8_t> head, std::uint64_t fileSize,
                            std::string_view name)
{
    return PngDecoder(head, fileSize, name).Header();
}
