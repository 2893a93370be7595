#include "picture/PnmReader.h"

#include "picture/PictureFile.h"
#include "picture/SampleScale.h"

#include <algorithm>
#include <cstring>
#include <string>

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
    PnmParser(std::span<const std::uint8_t> file, std::string_view name) : file_(file), name_(name)
    {
    }

    Picture Read();

private:
    [[noreturn]] void Damaged(const std::string& what) const
    {
        RefusePicture(name_, "damaged " + std::string(kind_) + " file: " + what);
    }
    [[noreturn]] void EndsInside(std::string_view part) const
    {
        Damaged("the file ends inside the " + std::string(part));
    }

    bool AtEnd() const { return at_ == file_.size(); }
    std::size_t Left() const { return file_.size() - at_; }
    // Whitespace and comments, which run from '#' to the end of their line.
    void SkipSpace();
    // A field of the header with the whitespace or comment before it.
    std::uint64_t HeaderNumber();
    std::uint64_t Number(std::string_view part);
    void ReadHeader();
    void ReadRaw();
    void ReadPlain();
    std::uint32_t PlainSample();
    void Store(std::size_t index, std::uint32_t sample);

    std::span<const std::uint8_t> file_;
    std::string_view name_;
    std::string_view kind_ = "PNM";
    std::size_t at_ = 0;
    char form_ = 0; // '1' to '6'
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t maxval_ = 1;
    int channels_ = 1;
    Picture picture_;
};

void PnmParser::SkipSpace()
{
    while (!AtEnd()) {
        if (IsSpace(file_[at_])) {
            ++at_;
        } else if (file_[at_] == '#') {
            while (!AtEnd() && file_[at_] != '\n' && file_[at_] != '\r')
                ++at_;
        } else {
            return;
        }
    }
}

std::uint64_t PnmParser::Number(std::string_view part)
{
    if (AtEnd())
        EndsInside(part);
    if (!IsDigit(file_[at_]))
        Damaged("invalid character in the " + std::string(part));
    std::uint64_t value = 0;
    while (!AtEnd() && IsDigit(file_[at_])) {
        value = std::min(value * 10 + (file_[at_] - '0'), kNumberCap);
        ++at_;
    }
    return value;
}

std::uint64_t PnmParser::HeaderNumber()
{
    if (AtEnd())
        EndsInside("header");
    if (!IsSpace(file_[at_]) && file_[at_] != '#')
        Damaged("invalid character in the header");
    SkipSpace();
    return Number("header");
}

void PnmParser::ReadHeader()
{
    // A file cut inside the signature is damaged; one with other bytes is not of these kinds.
    if (file_.empty())
        Damaged("the file is empty");
    if (file_[0] != 'P' || (file_.size() > 1 && (file_[1] < '1' || file_[1] > '7')))
        RefusePicture(name_, "not a PBM, PGM or PPM file (no P1 to P6 signature)");
    if (file_.size() < 2)
        Damaged("the file ends inside its signature");
    if (file_[1] == '7')
        RefusePicture(name_, "unsupported PNM file: PAM (P7) pictures");
    form_ = static_cast<char>(file_[1]);
    at_ = 2;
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
    if (file_[at_] == '#') {
        while (!AtEnd() && file_[at_] != '\n' && file_[at_] != '\r')
            ++at_;
        if (AtEnd())
            EndsInside("header");
    } else if (!IsSpace(file_[at_])) {
        Damaged("invalid character in the header");
    }
    ++at_;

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
}

// A PGM sample becomes its 8-bit grey's index, a PPM sample one channel of its pixel.
void PnmParser::Store(std::size_t index, std::uint32_t sample)
{
    if (sample > maxval_)
        Damaged("a sample above the maxval " + std::to_string(maxval_));
    const std::uint8_t value = ScaleSample(sample, maxval_);
    if (channels_ == 1) {
        picture_.pixels[index] = value;
    } else {
        picture_.pixels[index / 3 * 4 + index % 3] = value;
        if (index % 3 == 2)
            picture_.pixels[index / 3 * 4 + 3] = 255;
    }
}

void PnmParser::ReadRaw()
{
    const std::uint64_t sampleBytes = maxval_ > 255 ? 2 : 1;
    const std::uint64_t rowBytes = kind_ == "PBM" ? (std::uint64_t{width_} + 7) / 8
                                                  : std::uint64_t{width_} * channels_ * sampleBytes;
    if (Left() < rowBytes * height_)
        EndsInside("pixel data");
    picture_.pixels =
        AllocatePixels(name_, picture_.width, picture_.height, picture_.stride * height_);
    const std::uint8_t* raw = file_.data() + at_;
    if (kind_ == "PBM") {
        for (std::uint32_t y = 0; y < height_; ++y) {
            std::uint8_t* row = picture_.pixels.data() + y * picture_.stride;
            std::memcpy(row, raw + y * rowBytes, rowBytes);
            if (width_ % 8 != 0)
                row[rowBytes - 1] &= static_cast<std::uint8_t>(0xFF00 >> (width_ % 8));
        }
        return;
    }
    const std::size_t samples = std::size_t{width_} * height_ * channels_;
    for (std::size_t i = 0; i < samples; ++i) {
        const std::uint8_t* at = raw + i * sampleBytes;
        Store(i, sampleBytes == 2 ? std::uint32_t{at[0]} << 8 | at[1] : at[0]);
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
    if (!IsSpace(file_[at_]) && file_[at_] != '#')
        Damaged("invalid character in the pixel data");
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(sample, kMaxMaxval + 1));
}

void PnmParser::ReadPlain()
{
    const std::uint64_t samples = std::uint64_t{width_} * height_ * channels_;
    // Each sample takes at least one character, and a number one more to end it.
    if (Left() < (kind_ == "PBM" ? samples : samples * 2))
        EndsInside("pixel data");
    picture_.pixels =
        AllocatePixels(name_, picture_.width, picture_.height, picture_.stride * height_);
    if (kind_ != "PBM") {
        for (std::size_t i = 0; i < samples; ++i)
            Store(i, PlainSample());
        return;
    }
    for (std::uint32_t y = 0; y < height_; ++y) {
        std::uint8_t* row = picture_.pixels.data() + y * picture_.stride;
        for (std::uint32_t x = 0; x < width_; ++x) {
            SkipSpace();
            if (AtEnd())
                EndsInside("pixel data");
            const std::uint8_t c = file_[at_++];
            if (c != '0' && c != '1')
                Damaged("invalid character in the pixel data");
            if (c == '1')
                row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    }
}

Picture PnmParser::Read()
{
    ReadHeader();
    if (form_ >= '4')
        ReadRaw();
    else
        ReadPlain();
    return std::move(picture_);
}

} // namespace

Picture ReadPnmFile(std::span<const std::uint8_t> file, std::string_view name)
{
    return PnmParser(file, name).Read();
}
