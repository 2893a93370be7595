#include "sources/picture/PnmReader.h"

#include "sources/picture/PictureFile.h"
#include "sources/picture/SampleScale.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Any header number above this is refused anyway; reading stops growing it here.
constexpr std::uint64_t kNumberCap = 1'000'000;
constexpr std::uint32_t kMaxMaxval = 65535;

bool IsSpace(std::uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDigit(std::uint8_t c)
{
    return c >= '0' && c <= '9';
}

class PnmParser {
public:
    PnmParser(ByteSource& file, std::string_view name) : file_(file), name_(name) {}

    void ReadHeader();
    PictureHeader Header() const;
    void Decode(PictureSink& sink, const MemoryBudget& budget);

private:
    [[noreturn]] void Damaged(const std::string& what) const
    {
        RefusePicture(name_, "damaged " + std::string(kind_) + " file: " + what);
    }
    [[noreturn]] void EndsInside(std::string_view part) const
    {
        Damaged("the file ends inside the " + std::string(part));
    }

    bool AtEnd() { return file_.AtEnd(); }
    std::uint8_t Peek() const { return file_.Peek(); }
    std::uint64_t Left() const { return file_.Left(); }
    // Whitespace and comments, which run from '#' to the end of their line.
    void SkipSpace();
    // A field of the header with the whitespace or comment before it.
    std::uint64_t HeaderNumber();
    std::uint64_t Number(std::string_view part);
    void CheckPixelDataSize();
    void ReadRaw(PictureSink& sink);
    void ReadPlain(PictureSink& sink);
    std::uint32_t PlainSample();
    void Store(std::size_t index, std::uint32_t sample, std::uint8_t* row) const;

    ByteCursor file_;
    std::string_view name_;
    std::string_view kind_ = "PNM";
    char form_ = 0; // '1' to '6'
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t maxval_ = 1;
    int channels_ = 1;
    std::uint64_t rowBytes_ = 0; // of a raw file
    // Each sample's 8-bit value, worked out once.
    std::vector<std::uint8_t> scaled_;
    Picture picture_;
};

void PnmParser::SkipSpace()
{
    while (!AtEnd()) {
        if (IsSpace(Peek())) {
            file_.Advance();
        } else if (Peek() == '#') {
            while (!AtEnd() && Peek() != '\n' && Peek() != '\r')
                file_.Advance();
        } else {
            return;
        }
    }
}

std::uint64_t PnmParser::Number(std::string_view part)
{
    if (AtEnd())
        EndsInside(part);
    if (!IsDigit(Peek()))
        Damaged("invalid character in the " + std::string(part));
    std::uint64_t value = 0;
    while (!AtEnd() && IsDigit(Peek())) {
        value = std::min(value * 10 + (Peek() - '0'), kNumberCap);
        file_.Advance();
    }
    return value;
}

std::uint64_t PnmParser::HeaderNumber()
{
    if (AtEnd())
        EndsInside("header");
    if (!IsSpace(Peek()) && Peek() != '#')
        Damaged("invalid character in the header");
    SkipSpace();
    return Number("header");
}

void PnmParser::ReadHeader()
{
    // A file cut inside the signature is damaged; one with other bytes is not of these kinds.
    if (AtEnd())
        Damaged("the file is empty");
    const std::uint8_t first = Peek();
    file_.Advance();
    const bool cut = AtEnd();
    const std::uint8_t second = cut ? 0 : Peek();
    if (first != 'P' || (!cut && (second < '1' || second > '7')))
        RefusePicture(name_, "not a PBM, PGM or PPM file (no P1 to P6 signature)");
    if (cut)
        Damaged("the file ends inside its signature");
    if (second == '7')
        RefusePicture(name_, "unsupported PNM file: PAM (P7) pictures", kResaveStep);
    form_ = static_cast<char>(second);
    file_.Advance();
    kind_ = form_ == '1' || form_ == '4' ? "PBM" : form_ == '2' || form_ == '5' ? "PGM" : "PPM";
    channels_ = kind_ == "PPM" ? 3 : 1;

    const std::uint64_t width = HeaderNumber();
    const std::uint64_t height = HeaderNumber();
    if (width == 0)
        Damaged("width of 0");
    if (height == 0)
        Damaged("height of 0");
    if (kind_ != "PBM") {
        const std::uint64_t maxval = HeaderNumber();
        if (maxval == 0)
            Damaged("maxval of 0");
        if (maxval > kMaxMaxval)
            Damaged("maxval above 65535");
        maxval_ = static_cast<std::uint32_t>(maxval);
    }
    if (width > std::uint64_t(kMaxPictureSide) || height > std::uint64_t(kMaxPictureSide))
        RefusePicture(name_, kTooLargeText);
    width_ = static_cast<std::uint32_t>(width);
    height_ = static_cast<std::uint32_t>(height);

    // The header ends with one whitespace character (a comment's line end counts).
    if (AtEnd())
        EndsInside("header");
    if (Peek() == '#') {
        while (!AtEnd() && Peek() != '\n' && Peek() != '\r')
            file_.Advance();
        if (AtEnd())
            EndsInside("header");
    } else if (!IsSpace(Peek())) {
        Damaged("invalid character in the header");
    }
    file_.Advance();

    picture_.width = static_cast<std::int32_t>(width_);
    picture_.height = static_cast<std::int32_t>(height_);
    if (kind_ == "PBM") {
        picture_.storedBits = 1;
        picture_.fileBits = 1;
        picture_.stride = (width_ + 7) / 8;
        picture_.palette = {Rgba(255, 255, 255), Rgba(0, 0, 0)};
    } else if (kind_ == "PGM") {
        picture_.storedBits = 8;
        picture_.fileBits = maxval_ > 255 ? 16 : 8;
        picture_.stride = width_;
        for (std::uint32_t grey = 0; grey < 256; ++grey)
            picture_.palette.push_back(Rgba(grey, grey, grey));
    } else {
        picture_.storedBits = 32;
        picture_.fileBits = maxval_ > 255 ? 48 : 24;
        picture_.stride = std::size_t{width_} * 4;
    }
    CheckPixelDataSize();
    if (kind_ != "PBM")
        for (std::uint32_t sample = 0; sample <= maxval_; ++sample)
            scaled_.push_back(ScaleSample(sample, maxval_));
}

// Raw pixel data takes exactly its bytes; plain data at least one character a sample,
// and a number one more to end it. A file too short for them is refused before anything
// is decoded.
void PnmParser::CheckPixelDataSize()
{
    const std::uint64_t samples = std::uint64_t{width_} * height_ * channels_;
    if (form_ >= '4') {
        const std::uint64_t sampleBytes = maxval_ > 255 ? 2 : 1;
        rowBytes_ = kind_ == "PBM" ? (std::uint64_t{width_} + 7) / 8
                                   : std::uint64_t{width_} * channels_ * sampleBytes;
        if (Left() < rowBytes_ * height_)
            EndsInside("pixel data");
    } else if (Left() < (kind_ == "PBM" ? samples : samples * 2)) {
        EndsInside("pixel data");
    }
}

// A PGM sample becomes its 8-bit grey's index, a PPM sample one channel of its pixel.
void PnmParser::Store(std::size_t index, std::uint32_t sample, std::uint8_t* row) const
{
    if (sample > maxval_)
        Damaged("a sample above the maxval " + std::to_string(maxval_));
    const std::uint8_t value = scaled_[sample];
    if (channels_ == 1) {
        row[index] = value;
    } else {
        row[index / 3 * 4 + index % 3] = value;
        if (index % 3 == 2)
            row[index / 3 * 4 + 3] = 255;
    }
}

void PnmParser::ReadRaw(PictureSink& sink)
{
    const bool wide = maxval_ > 255;
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(rowBytes_));
    std::vector<std::uint8_t> row(picture_.stride);
    const std::size_t samples = std::size_t{width_} * channels_;
    for (std::uint32_t y = 0; y < height_; ++y) {
        if (!file_.Read(raw))
            EndsInside("pixel data");
        if (kind_ == "PBM") {
            std::copy(raw.begin(), raw.end(), row.begin());
            if (width_ % 8 != 0)
                row[raw.size() - 1] &= static_cast<std::uint8_t>(0xFF00 >> (width_ % 8));
        } else {
            std::uint32_t largest = 0;
            const auto sample = [&](std::size_t i) {
                const std::uint32_t value =
                    wide ? std::uint32_t{raw[2 * i]} << 8 | raw[2 * i + 1] : raw[i];
                largest = std::max(largest, value);
                return scaled_[std::min(value, maxval_)];
            };
            if (channels_ == 1) {
                for (std::size_t i = 0; i < samples; ++i)
                    row[i] = sample(i);
            } else {
                for (std::size_t x = 0; x < width_; ++x) {
                    row[4 * x] = sample(3 * x);
                    row[4 * x + 1] = sample(3 * x + 1);
                    row[4 * x + 2] = sample(3 * x + 2);
                    row[4 * x + 3] = 255;
                }
            }
            if (largest > maxval_)
                Damaged("a sample above the maxval " + std::to_string(maxval_));
        }
        sink.Row(static_cast<std::int32_t>(y), row.data());
    }
}

std::uint32_t PnmParser::PlainSample()
{
    SkipSpace();
    const std::uint64_t sample = Number("pixel data");
    // A plain file cut inside its last number would read a smaller one: the number must
    // be followed by whitespace (or a comment), as every writer ends the file with a line end.
    if (AtEnd())
        EndsInside("pixel data");
    if (!IsSpace(Peek()) && Peek() != '#')
        Damaged("invalid character in the pixel data");
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(sample, kMaxMaxval + 1));
}

void PnmParser::ReadPlain(PictureSink& sink)
{
    std::vector<std::uint8_t> row(picture_.stride);
    const std::size_t samples = std::size_t{width_} * channels_;
    for (std::uint32_t y = 0; y < height_; ++y) {
        if (kind_ != "PBM") {
            for (std::size_t i = 0; i < samples; ++i)
                Store(i, PlainSample(), row.data());
        } else {
            std::fill(row.begin(), row.end(), 0);
            for (std::uint32_t x = 0; x < width_; ++x) {
                SkipSpace();
                if (AtEnd())
                    EndsInside("pixel data");
                const std::uint8_t c = Peek();
                file_.Advance();
                if (c != '0' && c != '1')
                    Damaged("invalid character in the pixel data");
                if (c == '1')
                    row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
        sink.Row(static_cast<std::int32_t>(y), row.data());
    }
}

PictureHeader PnmParser::Header() const
{
    PictureHeader header;
    header.width = picture_.width;
    header.height = picture_.height;
    header.fileBits = picture_.fileBits;
    header.oneBit = picture_.storedBits == 1;
    return header;
}

void PnmParser::Decode(PictureSink& sink, const MemoryBudget& budget)
{
    ReadHeader();
    StartSink(sink, picture_, true, 0, budget, name_);
    if (form_ >= '4')
        ReadRaw(sink);
    else
        ReadPlain(sink);
    sink.Finish();
}

} // namespace

void DecodePnm(ByteSource& file, std::string_view name, PictureSink& sink,
               const MemoryBudget& budget)
{
    PnmParser(file, name).Decode(sink, budget);
}

PictureHeader ReadPnmHeader(ByteSource& file, std::string_view name)
{
    PnmParser parser(file, name);
    parser.ReadHeader();
    return parser.Header();
}

Picture ReadPnmFile(std::span<const std::uint8_t> file, std::string_view name)
{
    return DecodeInMemory(file, name, DecodePnm);
}
