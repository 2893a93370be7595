#include "sources/picture/XbmReader.h"

#include "sources/picture/PictureFile.h"

#include <algorithm>
#include <string>
#include <vector>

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
    XbmParser(ByteSource& file, std::string_view name) : file_(file), name_(name) {}

    void ReadHeader();
    PictureHeader Header() const;
    void Decode(PictureSink& sink, const MemoryBudget& budget);

private:
    [[noreturn]] void Damaged(const std::string& what) const
    {
        RefusePicture(name_, "damaged XBM file: " + what);
    }

    bool AtEnd() { return file_.AtEnd(); }
    // Only when !AtEnd().
    std::uint8_t Current() const { return file_.Peek(); }
    void Advance()
    {
        last_ = file_.Peek();
        file_.Advance();
    }
    void SkipSpace()
    {
        while (!AtEnd() && IsSpace(Current()))
            Advance();
    }
    // The next character, after any whitespace; damaged when the file ends first.
    std::uint8_t Peek(std::string_view part)
    {
        SkipSpace();
        if (AtEnd())
            Damaged("the file ends inside the " + std::string(part));
        return Current();
    }
    // word itself, or the part of it that the file ends in.
    void Expect(std::string_view word, std::string_view part);
    std::string Name(std::string_view part);
    std::uint64_t Decimal(std::string_view part);
    // "#define NAME N": the name and the number.
    std::string Define(std::string_view part, std::uint64_t& value);
    void ReadDeclaration();
    std::uint8_t Byte();
    void ReadBits(PictureSink& sink);

    ByteCursor file_;
    std::string_view name_;
    // The character before Current().
    std::uint8_t last_ = 0;
    std::string prefix_;
    Picture picture_;
};

void XbmParser::Expect(std::string_view word, std::string_view part)
{
    Peek(part);
    for (const char c : word) {
        if (AtEnd())
            Damaged("the file ends inside the " + std::string(part));
        if (Current() != static_cast<std::uint8_t>(c))
            Damaged("expected \"" + std::string(word) + "\" in the " + std::string(part));
        Advance();
    }
}

std::string XbmParser::Name(std::string_view part)
{
    if (!IsNameCharacter(Peek(part)))
        Damaged("expected a name in the " + std::string(part));
    std::string name;
    while (!AtEnd() && IsNameCharacter(Current())) {
        name += static_cast<char>(Current());
        Advance();
    }
    if (AtEnd())
        Damaged("the file ends inside the " + std::string(part));
    return name;
}

std::uint64_t XbmParser::Decimal(std::string_view part)
{
    if (!IsDigit(Peek(part)))
        Damaged("expected a number in the " + std::string(part));
    std::uint64_t value = 0;
    while (!AtEnd() && IsDigit(Current())) {
        value = std::min(value * 10 + (Current() - '0'), kNumberCap);
        Advance();
    }
    // A number cut at the file's end would read smaller: its line must end.
    if (AtEnd())
        Damaged("the file ends inside the " + std::string(part));
    if (!IsSpace(Current()))
        Damaged("invalid character after the number in the " + std::string(part));
    return value;
}

std::string XbmParser::Define(std::string_view part, std::uint64_t& value)
{
    Expect("#define", part);
    if (AtEnd())
        Damaged("the file ends inside the " + std::string(part));
    if (!IsSpace(Current()))
        Damaged("expected a space after \"#define\"");
    std::string constant = Name(part);
    value = Decimal(part);
    return constant;
}

void XbmParser::ReadDeclaration()
{
    const std::string part = "declaration of the bits";
    Expect("static", part);
    std::string type = Name(part);
    if (type == "unsigned")
        type = Name(part);
    if (type == "short")
        RefusePicture(name_, "unsupported XBM file: X10 bitmaps of 16-bit words (static short)",
                      kResaveStep);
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
    std::uint64_t value = 0;
    const std::uint8_t first = Peek("bits");
    if (!IsDigit(first))
        Damaged("expected a number in the bits");
    Advance();
    if (first == '0' && !AtEnd() && (Current() | 0x20) == 'x') {
        Advance();
        if (AtEnd())
            Damaged("the file ends inside the bits");
        if (HexDigit(Current()) < 0)
            Damaged("expected hexadecimal digits after 0x");
        while (!AtEnd() && HexDigit(Current()) >= 0) {
            value = std::min(value * 16 + std::uint64_t(HexDigit(Current())), kNumberCap);
            Advance();
        }
    } else {
        if (first == '0' && !AtEnd() && IsDigit(Current()))
            Damaged("a number with a leading zero, which C reads as octal");
        value = std::uint64_t(first - '0');
        while (!AtEnd() && IsDigit(Current())) {
            value = std::min(value * 10 + (Current() - '0'), kNumberCap);
            Advance();
        }
    }
    if (value > 255)
        Damaged("a number above 255 in the bits");
    return static_cast<std::uint8_t>(value);
}

void XbmParser::ReadBits(PictureSink& sink)
{
    const std::size_t rowBytes = picture_.stride;
    const std::uint64_t count = std::uint64_t{rowBytes} * std::uint64_t(picture_.height);
    const unsigned lastBits = unsigned(picture_.width) % 8;
    const std::uint8_t lastMask = lastBits == 0 ? 0xFF : std::uint8_t(0xFF00u >> lastBits);
    std::vector<std::uint8_t> row(rowBytes);
    for (std::uint64_t i = 0; i < count; ++i) {
        if (i > 0) {
            const std::uint8_t c = Peek("bits");
            if (c == '}')
                Damaged(std::to_string(i) + " numbers where " + std::to_string(count) +
                        " are needed");
            if (c != ',')
                Damaged("expected ',' between the numbers");
            Advance();
        }
        const std::uint8_t byte = Byte();
        // XBM keeps the leftmost pixel in bit 0; a Picture in bit 7.
        std::uint8_t reversed = 0;
        for (int bit = 0; bit < 8; ++bit)
            reversed = std::uint8_t(reversed | ((byte >> bit) & 1) << (7 - bit));
        const std::size_t column = std::size_t(i % rowBytes);
        row[column] = column == rowBytes - 1 ? std::uint8_t(reversed & lastMask) : reversed;
        if (column == rowBytes - 1)
            sink.Row(static_cast<std::int32_t>(i / rowBytes), row.data());
    }
    if (Peek("bits") == ',')
        Advance();
    if (Peek("bits") != '}')
        Damaged("more numbers than the " + std::to_string(count) + " that " +
                std::to_string(picture_.width) + " x " + std::to_string(picture_.height) +
                " pixels need");
    Advance();
    Expect(";", "end of the bits");
    SkipSpace();
    if (!AtEnd())
        Damaged("text after the bits");
    // A file cut just after the ';' would read as whole: every writer ends its last line.
    if (last_ != '\n')
        Damaged("the file ends without a line end after \"};\"");
}

void XbmParser::ReadHeader()
{
    if (AtEnd())
        Damaged("the file is empty");
    if (Current() != '#')
        RefusePicture(name_, "not an XBM file (it does not begin with #define)");
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    const std::string widthName = Define("#define of the width", width);
    if (!widthName.ends_with("_width") || widthName.size() == 6)
        Damaged("the first line must define NAME_width");
    prefix_ = widthName.substr(0, widthName.size() - 6);
    if (Peek("#define of the height") != '#' ||
        Define("#define of the height", height) != prefix_ + "_height")
        Damaged("expected " + prefix_ + "_height after " + prefix_ + "_width");
    if (width == 0)
        Damaged("width of 0");
    if (height == 0)
        Damaged("height of 0");
    if (width > std::uint64_t(kMaxPictureSide) || height > std::uint64_t(kMaxPictureSide))
        RefusePicture(name_, kTooLargeText);
    // The hot spot, which a picture has no use for.
    for (const char* hot : {"_x_hot", "_y_hot"}) {
        if (Peek("declaration of the bits") != '#')
            break;
        std::uint64_t value = 0;
        if (Define("#define of the hot spot", value) != prefix_ + hot)
            Damaged("expected " + prefix_ + hot + " or the bits after " + prefix_ + "_height");
    }
    ReadDeclaration();

    picture_.width = static_cast<std::int32_t>(width);
    picture_.height = static_cast<std::int32_t>(height);
    picture_.storedBits = 1;
    picture_.fileBits = 1;
    picture_.stride = (width + 7) / 8;
    picture_.palette = {Rgba(255, 255, 255), Rgba(0, 0, 0)};
    // Each number takes at least two characters with its separator.
    const std::uint64_t count = std::uint64_t{picture_.stride} * height;
    if (file_.Left() < count * 2)
        Damaged("the file ends inside the bits: " + std::to_string(count) + " numbers needed");
}

PictureHeader XbmParser::Header() const
{
    PictureHeader header;
    header.width = picture_.width;
    header.height = picture_.height;
    header.fileBits = 1;
    header.oneBit = true;
    return header;
}

void XbmParser::Decode(PictureSink& sink, const MemoryBudget& budget)
{
    ReadHeader();
    StartSink(sink, picture_, true, picture_.stride, budget, name_);
    ReadBits(sink);
    sink.Finish();
}

} // namespace

void DecodeXbm(ByteSource& file, std::string_view name, PictureSink& sink,
               const MemoryBudget& budget)
{
    XbmParser(file, name).Decode(sink, budget);
}

PictureHeader ReadXbmHeader(ByteSource& file, std::string_view name)
{
    XbmParser parser(file, name);
    parser.ReadHeader();
    return parser.Header();
}

Picture ReadXbmFile(std::span<const std::uint8_t> file, std::string_view name)
{
    return DecodeInMemory(file, name, DecodeXbm);
}
