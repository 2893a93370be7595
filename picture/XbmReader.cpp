#include "picture/XbmReader.h"

#include "picture/PictureFile.h"

#include <algorithm>
#include <string>

namespace {

// Any number above this is refused anyway; reading stops growing it here.
constexpr std::uint64_t kNumberCap = 1'000'000;

bool IsSpace(std::uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDigit(std::uint8_t c)
{
    return c >= '0' && c <= '9';
}

int HexDigit(std::uint8_t c)
{
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsNameCharacter(std::uint8_t c)
{
    return IsDigit(c) || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

class XbmParser {
public:
    XbmParser(std::span<const std::uint8_t> file, std::string_view name) : file_(file), name_(name)
    {
    }

    Picture Read();

private:
    [[noreturn]] void Damaged(const std::string& what) const
    {
        RefusePicture(name_, "damaged XBM file: " + what);
    }

    bool AtEnd() const { return at_ == file_.size(); }
    void SkipSpace()
    {
        while (!AtEnd() && IsSpace(file_[at_]))
            ++at_;
    }
    // The next character, after any whitespace; damaged when the file ends first.
    std::uint8_t Peek(std::string_view part)
    {
        SkipSpace();
        if (AtEnd())
            Damaged("the file ends inside the " + std::string(part));
        return file_[at_];
    }
    bool StartsWith(std::string_view word) const
    {
        return file_.size() - at_ >= word.size() &&
               std::equal(word.begin(), word.end(), file_.begin() + std::ptrdiff_t(at_));
    }
    // word itself, or the part of it that the file ends in.
    void Expect(std::string_view word, std::string_view part);
    std::string Name(std::string_view part);
    std::uint64_t Decimal(std::string_view part);
    // A "#define PREFIX_<what> N" line; false, having read nothing, when the next define
    // is not of that constant.
    bool Define(std::string_view what, std::uint64_t& value);
    void ReadDeclaration();
    std::uint8_t Byte();
    void ReadBits();

    std::span<const std::uint8_t> file_;
    std::string_view name_;
    std::size_t at_ = 0;
    std::string prefix_;
    Picture picture_;
};

void XbmParser::Expect(std::string_view word, std::string_view part)
{
    Peek(part);
    for (const char c : word) {
        if (AtEnd())
            Damaged("the file ends inside the " + std::string(part));
        if (file_[at_] != static_cast<std::uint8_t>(c))
            Damaged("expected \"" + std::string(word) + "\" in the " + std::string(part));
        ++at_;
    }
}

std::string XbmParser::Name(std::string_view part)
{
    if (!IsNameCharacter(Peek(part)))
        Damaged("expected a name in the " + std::string(part));
    std::string name;
    while (!AtEnd() && IsNameCharacter(file_[at_]))
        name += static_cast<char>(file_[at_++]);
    if (AtEnd())
        Damaged("the file ends inside the " + std::string(part));
    return name;
}

std::uint64_t XbmParser::Decimal(std::string_view part)
{
    if (!IsDigit(Peek(part)))
        Damaged("expected a number in the " + std::string(part));
    std::uint64_t value = 0;
    while (!AtEnd() && IsDigit(file_[at_]))
        value = std::min(value * 10 + (file_[at_++] - '0'), kNumberCap);
    // A number cut at the file's end would read smaller: its line must end.
    if (AtEnd())
        Damaged("the file ends inside the " + std::string(part));
    if (!IsSpace(file_[at_]))
        Damaged("invalid character after the number in the " + std::string(part));
    return value;
}

bool XbmParser::Define(std::string_view what, std::uint64_t& value)
{
    const std::string part = "#define of the " + std::string(what);
    const std::size_t start = at_;
    SkipSpace();
    if (!prefix_.empty() && AtEnd())
        Damaged("the file ends before the bits");
    if (!StartsWith("#") && !prefix_.empty()) {
        at_ = start;
        return false;
    }
    if (prefix_.empty() && Peek(part) != '#')
        RefusePicture(name_, "not an XBM file (it does not begin with #define)");
    Expect("#define", part);
    if (AtEnd())
        Damaged("the file ends inside the " + part);
    if (!IsSpace(file_[at_]))
        Damaged("expected a space after \"#define\"");
    const std::string constant = Name(part);
    const std::string suffix = std::string("_").append(what);
    if (prefix_.empty()) {
        // The first define names the picture; the file must begin with it.
        if (!constant.ends_with(suffix) || constant.size() == suffix.size())
            Damaged("the first line must define NAME_width");
        prefix_ = constant.substr(0, constant.size() - suffix.size());
    } else if (constant != prefix_ + suffix) {
        if (what == "height")
            Damaged("expected " + prefix_ + "_height after " + prefix_ + "_width");
        at_ = start;
        return false;
    }
    value = Decimal(part);
    return true;
}

void XbmParser::ReadDeclaration()
{
    const std::string part = "declaration of the bits";
    Expect("static", part);
    std::string type = Name(part);
    if (type == "unsigned")
        type = Name(part);
    if (type == "short")
        RefusePicture(name_, "unsupported XBM file: X10 bitmaps of 16-bit words (static short)");
    if (type != "char")
        Damaged("the bits must be declared \"static char\" or \"static unsigned char\"");
    if (Name(part) != prefix_ + "_bits")
        Damaged("expected the array " + prefix_ + "_bits");
    Expect("[", part);
    Expect("]", part);
    Expect("=", part);
    Expect("{", part);
}

std::uint8_t XbmParser::Byte()
{
    const std::string part = "bits";
    std::uint64_t value = 0;
    if (Peek(part) == '0' && at_ + 1 < file_.size() && (file_[at_ + 1] | 0x20) == 'x') {
        at_ += 2;
        if (AtEnd())
            Damaged("the file ends inside the bits");
        if (HexDigit(file_[at_]) < 0)
            Damaged("expected hexadecimal digits after 0x");
        while (!AtEnd() && HexDigit(file_[at_]) >= 0)
            value = std::min(value * 16 + std::uint64_t(HexDigit(file_[at_++])), kNumberCap);
    } else if (IsDigit(file_[at_])) {
        if (file_[at_] == '0' && at_ + 1 < file_.size() && IsDigit(file_[at_ + 1]))
            Damaged("a number with a leading zero, which C reads as octal");
        while (!AtEnd() && IsDigit(file_[at_]))
            value = std::min(value * 10 + (file_[at_++] - '0'), kNumberCap);
    } else {
        Damaged("expected a number in the bits");
    }
    if (value > 255)
        Damaged("a number above 255 in the bits");
    return static_cast<std::uint8_t>(value);
}

void XbmParser::ReadBits()
{
    const std::size_t rowBytes = picture_.stride;
    const std::uint64_t count = std::uint64_t{rowBytes} * std::uint64_t(picture_.height);
    // Each number takes at least two characters with its separator.
    if (file_.size() - at_ < count * 2)
        Damaged("the file ends inside the bits: " + std::to_string(count) + " numbers needed");
    picture_.pixels = AllocatePixels(name_, picture_.width, picture_.height, count);
    const unsigned lastBits = unsigned(picture_.width) % 8;
    const std::uint8_t lastMask = lastBits == 0 ? 0xFF : std::uint8_t(0xFF00u >> lastBits);
    for (std::uint64_t i = 0; i < count; ++i) {
        if (i > 0) {
            const std::uint8_t c = Peek("bits");
            if (c == '}')
                Damaged(std::to_string(i) + " numbers where " + std::to_string(count) +
                        " are needed");
            if (c != ',')
                Damaged("expected ',' between the numbers");
            ++at_;
        }
        std::uint8_t byte = Byte();
        // XBM keeps the leftmost pixel in bit 0; a Picture in bit 7.
        std::uint8_t reversed = 0;
        for (int bit = 0; bit < 8; ++bit)
            reversed = std::uint8_t(reversed | ((byte >> bit) & 1) << (7 - bit));
        if (i % rowBytes == rowBytes - 1)
            reversed &= lastMask;
        picture_.pixels[i] = reversed;
    }
    if (Peek("bits") == ',')
        ++at_;
    if (Peek("bits") != '}')
        Damaged("more numbers than the " + std::to_string(count) + " that " +
                std::to_string(picture_.width) + " x " + std::to_string(picture_.height) +
                " pixels need");
    ++at_;
    Expect(";", "end of the bits");
    SkipSpace();
    if (!AtEnd())
        Damaged("text after the bits");
    // A file cut just after the ';' would read as whole: every writer ends its last line.
    if (file_[at_ - 1] != '\n')
        Damaged("the file ends without a line end after \"};\"");
}

Picture XbmParser::Read()
{
    if (file_.empty())
        Damaged("the file is empty");
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t hot = 0;
    Define("width", width);
    if (!Define("height", height))
        Damaged("expected " + prefix_ + "_height after " + prefix_ + "_width");
    if (width == 0)
        Damaged("width of 0");
    if (height == 0)
        Damaged("height of 0");
    if (width > std::uint64_t(kMaxPictureSide) || height > std::uint64_t(kMaxPictureSide))
        RefusePicture(name_, kTooLargeText);
    Define("x_hot", hot);
    Define("y_hot", hot);
    ReadDeclaration();

    picture_.width = static_cast<std::int32_t>(width);
    picture_.height = static_cast<std::int32_t>(height);
    picture_.storedBits = 1;
    picture_.fileBits = 1;
    picture_.stride = (width + 7) / 8;
    picture_.palette = {Rgba(255, 255, 255), Rgba(0, 0, 0)};
    ReadBits();
    return std::move(picture_);
}

} // namespace

Picture ReadXbmFile(std::span<const std::uint8_t> file, std::string_view name)
{
    return XbmParser(file, name).Read();
}
