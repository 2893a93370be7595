#include "encoding/AvrSource.h"

#include "encoding/PagePacking.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace {

// Every item is stored with the separator that follows it, and padded to eight
// characters so that it is copied with one fixed-size move.
constexpr std::size_t kItemLength = 6; // "0xAB, "
constexpr std::size_t kSeparatorLength = 2;
constexpr std::size_t kItemStorage = 8;

using ItemTable = std::array<std::array<char, kItemStorage>, 256>;

constexpr ItemTable MakeItemTable()
{
    constexpr char digits[] = "0123456789ABCDEF";
    ItemTable table{};
    for (unsigned value = 0; value < 256; ++value)
        table[value] = {'0', 'x', digits[value >> 4], digits[value & 0xF], ',', ' '};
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
// from page to page, so the loop neither allocates nor formats.
void FillDataLine(std::span<const std::uint8_t> bytes, bool trailingComma, std::string& line)
{
    const std::size_t itemsLength =
        bytes.empty() ? 0 : bytes.size() * kItemLength - kSeparatorLength;
    // Room for the padding that the last item's move writes beyond the line.
    line.resize(bytes.size() * kItemLength + kItemStorage);
    char* out = line.data();
    for (const std::uint8_t value : bytes) {
        std::memcpy(out, kItems[value].data(), kItemStorage);
        out += kItemLength;
    }
    line.resize(itemsLength);
    if (trailingComma)
        line.push_back(',');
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
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(bitmap.Width()));
    std::string line;
    for (std::int32_t page = 0; page < pages; ++page) {
        PackPage(bitmap, page, bytes);
        FillDataLine(bytes, page + 1 < pages, line);
        addLine(line);
    }
    addLine("} ;");
}
