#include "encoding/AvrSource.h"

#include "encoding/PagePacking.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cctype>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::size_t kItemLength = 4; // "0xAB"
constexpr std::string_view kSeparator = ", ";

using ItemTable = std::array<std::array<char, kItemLength>, 256>;

constexpr ItemTable MakeItemTable()
{
    constexpr char digits[] = "0123456789ABCDEF";
    ItemTable table{};
    for (unsigned value = 0; value < 256; ++value)
        table[value] = {'0', 'x', digits[value >> 4], digits[value & 0xF]};
    return table;
}

constexpr ItemTable kItems = MakeItemTable();

std::string UpperCase(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

std::string ArrayLine(const SourceOptions& options)
{
    switch (options.style) {
    case SourceStyle::Classic:
        return "static prog_uchar " + options.name + "[] = {";
    case SourceStyle::Progmem:
        return "static const unsigned char " + options.name + "[] PROGMEM = {";
    case SourceStyle::Const:
        return "static const unsigned char " + options.name + "[] = {";
    }
    return {};
}

// Writes the items of one page into a line sized for them; the line is reused
// from page to page, so the hot loop neither allocates nor formats.
void FillDataLine(const PictureBitmap& bitmap, std::int32_t page, bool trailingComma,
                  std::string& line)
{
    const std::size_t width = static_cast<std::size_t>(bitmap.Width());
    const std::size_t itemsLength =
        width == 0 ? 0 : width * (kItemLength + kSeparator.size()) - kSeparator.size();
    line.resize(itemsLength + (trailingComma ? 1 : 0));
    char* out = line.data();
    for (std::size_t x = 0; x < width; ++x) {
        if (x != 0) {
            std::memcpy(out, kSeparator.data(), kSeparator.size());
            out += kSeparator.size();
        }
        const std::uint8_t value = PackPageByte(bitmap, page, static_cast<std::int32_t>(x));
        std::memcpy(out, kItems[value].data(), kItemLength);
        out += kItemLength;
    }
    if (trailingComma)
        *out++ = ',';
    assert(out == line.data() + line.size());
}

} // namespace

std::string FileNamePart(std::string_view fileName)
{
    const std::size_t cut = fileName.find_last_of("/\\:");
    std::string part(cut == std::string_view::npos ? fileName : fileName.substr(cut + 1));
    std::replace_if(
        part.begin(), part.end(),
        [](char c) {
            const auto code = static_cast<unsigned char>(c);
            return code < 0x20 || code == 0x7F;
        },
        '?');
    return part;
}

bool IsArrayName(std::string_view name)
{
    static constexpr std::string_view keywords[] = {"alignas",
                                                    "alignof",
                                                    "auto",
                                                    "bool",
                                                    "break",
                                                    "case",
                                                    "char",
                                                    "const",
                                                    "constexpr",
                                                    "continue",
                                                    "default",
                                                    "do",
                                                    "double",
                                                    "else",
                                                    "enum",
                                                    "extern",
                                                    "false",
                                                    "float",
                                                    "for",
                                                    "goto",
                                                    "if",
                                                    "inline",
                                                    "int",
                                                    "long",
                                                    "nullptr",
                                                    "register",
                                                    "restrict",
                                                    "return",
                                                    "short",
                                                    "signed",
                                                    "sizeof",
                                                    "static",
                                                    "static_assert",
                                                    "struct",
                                                    "switch",
                                                    "thread_local",
                                                    "true",
                                                    "typedef",
                                                    "typeof",
                                                    "typeof_unqual",
                                                    "union",
                                                    "unsigned",
                                                    "void",
                                                    "volatile",
                                                    "while",
                                                    "_Alignas",
                                                    "_Alignof",
                                                    "_Atomic",
                                                    "_BitInt",
                                                    "_Bool",
                                                    "_Complex",
                                                    "_Decimal128",
                                                    "_Decimal32",
                                                    "_Decimal64",
                                                    "_Generic",
                                                    "_Imaginary",
                                                    "_Noreturn",
                                                    "_Static_assert",
                                                    "_Thread_local"};
    const auto isStart = [](char c) {
        return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    const auto isRest = [&](char c) { return isStart(c) || (c >= '0' && c <= '9'); };
    if (name.empty() || !isStart(name.front()) || !std::all_of(name.begin(), name.end(), isRest))
        return false;
    return std::find(std::begin(keywords), std::end(keywords), name) == std::end(keywords);
}

void GenerateSource(const PictureBitmap& bitmap, std::string_view fileName,
                    const AddLineFunction& addLine, const SourceOptions& options)
{
    assert(IsArrayName(options.name));
    CheckPicture(bitmap);

    const std::string constant = UpperCase(options.name);
    addLine("// LCD data for image " + FileNamePart(fileName));
    if (options.style != SourceStyle::Const)
        addLine("#include <avr/pgmspace.h>");
    addLine("#define " + constant + "_HEIGHT " + std::to_string(bitmap.Height()));
    addLine("#define " + constant + "_WIDTH " + std::to_string(bitmap.Width()));
    addLine(ArrayLine(options));

    const std::int32_t pages = bitmap.Height() / 8;
    std::string line;
    for (std::int32_t page = 0; page < pages; ++page) {
        FillDataLine(bitmap, page, page + 1 < pages, line);
        addLine(line);
    }
    addLine("} ;");
}
