/*
 * Turns packed picture bytes into the lines of a C array definition, handing each finished line to
 * a callback. The packing code supplies the bytes of each line and, beforehand, the number of
 * lines; counting that number down shows which line is the last and so gets no comma. Whole
 * pictures, tables of pictures and pictures arriving in bands share the same header, array line
 * and byte formatting, which keeps their text alike. A picture is checked before its first line
 * goes out, so a refused one leaves no partial text behind.
 */
#include "output/AvrSource.h"

#include "base/Exception.h"
#include "output/Identifier.h"
#include "packing/Packing.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

namespace {

// Every item is stored with the separator that follows it, and padded to eight
// characters so that it is copied with one fixed-size move.
constexpr std::size_t kItemLength = 6; // "0xAB, "
// The ", " that the last item of a line drops. When more lines follow, a bare ',' is put back, so
// no line ends in a space.
constexpr std::size_t kSeparatorLength = 2;
constexpr std::size_t kItemStorage = 8;

using ItemTable = std::array<std::array<char, kItemStorage>, 256>;

// Fills six characters of each entry; the other two stay zero and never reach the output, because
// the next item or the final cut removes them.
constexpr ItemTable MakeItemTable()
{
    constexpr char digits[] = "0123456789ABCDEF";
    ItemTable table{};
    // High digit first: 0xAB gives digits[10], 'A', then digits[11], 'B'.
    for (unsigned value = 0; value < 256; ++value)
        table[value] = {'0', 'x', digits[value >> 4], digits[value & 0xF], ',', ' '};
    return table;
}

constexpr ItemTable kItems = MakeItemTable();

// Writes the items of one data line into line, sized for them.
void FillDataLine(std::span<const std::uint8_t> bytes, bool trailingComma, std::string& line)
{
    // Three bytes make 3 * 6 - 2 = 16 characters. An empty span is handled apart because 0 - 2
    // would wrap round in an unsigned type.
    const std::size_t itemsLength =
        bytes.empty() ? 0 : bytes.size() * kItemLength - kSeparatorLength;
    // Room for the padding that the last item's move writes beyond the line.
    line.resize(bytes.size() * kItemLength + kItemStorage);
    // Taken after the resize, which may move the buffer.
    char* out = line.data();
    for (const std::uint8_t value : bytes) {
        // Copies eight characters but advances by six, so each item overwrites the padding of the
        // one before. This works only from front to back.
        std::memcpy(out, kItems[value].data(), kItemStorage);
        out += kItemLength;
    }
    // Cuts off the last separator and the padding together.
    line.resize(itemsLength);
    if (trailingComma)
        line.push_back(',');
}

// Hands each data line to addLine, all but the last followed by a bare ','; the line
// text is reused from one to the next, so the loop neither allocates nor formats.
class DataLines {
public:
    // count must be exactly the number of Add calls to come, or the commas end up wrong. addLine
    // is kept by reference and must outlive this object.
    DataLines(std::size_t count, const AddLineFunction& addLine) : left_(count), addLine_(addLine)
    {
    }

    // Counts down before formatting, so the last call sees zero: with a count of 3, left_ becomes
    // 2, 1 and 0, and only the first two lines get a comma.
    void Add(std::span<const std::uint8_t> bytes)
    {
        assert(left_ > 0);
        --left_;
        FillDataLine(bytes, left_ > 0, line_);
        addLine_(line_);
    }

private:
    std::size_t left_;
    const AddLineFunction& addLine_;
    std::string line_;
};

// For values that are not negative; a negative one would turn into a huge size.
std::size_t Size(std::int32_t value)
{
    return static_cast<std::size_t>(value);
}

} // namespace

void WriteArt(const PictureBitmap& bitmap, const AddLineFunction& addLine)
{
    const std::size_t width = Size(bitmap.Width());
    // One row, rounded up to whole bytes: a width of 10 takes 17 / 8 = 2 bytes. The buffer is
    // reused for each row.
    std::vector<std::uint8_t> bytes((width + 7) / 8);
    std::string line;
    for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
        PackRow(bitmap, y, bytes);
        line.assign("// ");
        // The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1, shifted right by
        // 7 - 2 = 5.
        for (std::size_t x = 0; x < width; ++x)
            line.push_back((bytes[x / 8] >> (7 - x % 8)) & 1 ? '#' : '.');
        addLine(line);
    }
}

namespace {

// The length of the UTF-8 character that starts text (RFC 3629: no overlong form, no
// surrogate, nothing beyond U+10FFFF); 0 when its bytes are not one.
std::size_t Utf8Length(std::string_view text)
{
    // Goes through unsigned char because plain char may be signed, and bytes from 0x80 up would
    // then compare as negative.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Reads the first byte unchecked, so text must not be empty.
    const unsigned lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    // These bounds apply to the second byte alone, the only one whose range depends on the lead
    // byte; later bytes always run from 0x80 to 0xBF.
    unsigned low = 0x80;
    unsigned high = 0xBF;
    // Leads 0xC0 and 0xC1 could only begin overlong forms, so they fall through to the final
    // return of 0, as do stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After 0xE0, a second byte below 0xA0 would be an overlong form; after 0xED, one above
        // 0x9F would be a surrogate.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // After 0xF0, a second byte below 0x90 would be an overlong form; after 0xF4, one above
        // 0x8F would lie beyond U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The size is tested first, so a character cut short by the end of the text is refused before
    // its missing bytes are read.
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

// Whether the character that starts text, of the given length, could end a line: a
// control character, or U+0085, U+2028 or U+2029, which end a line where Unicode line
// breaking applies, or U+FDD0 or U+FDD1, which a text view may take for the edges of a
// frame and show as a line break.
bool IsLineBreak(std::string_view character)
{
    static constexpr std::string_view breaks[] = {"\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9",
                                                  "\xEF\xB7\x90", "\xEF\xB7\x91"};
    const auto code = static_cast<unsigned char>(character.front());
    if (code < 0x20 || code == 0x7F)
        return true;
    // Compares the whole character, since these span two or three bytes and their first byte also
    // starts harmless characters.
    return std::find(std::begin(breaks), std::end(breaks), character) != std::end(breaks);
}

} // namespace

std::string ConstantName(std::string_view name)
{
    std::string result(name);
    // The cast matters: toupper is undefined for negative values other than EOF.
    for (char& c : result)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

std::string ArrayLine(SourceStyle style, std::string_view name, ArrayType type,
                      std::string_view dimensions)
{
    // Both tables are indexed by ArrayType, so their order must follow the enum. This one stops
    // before the pointer types, which must therefore never be looked up in it.
    static constexpr std::string_view classicTypes[] = {"prog_uchar", "prog_uchar", "prog_uint16_t",
                                                        "prog_uint32_t"};
    static constexpr std::string_view types[] = {
        "unsigned char",        "uint8_t",        "uint16_t", "uint32_t",
        "unsigned char *const", "uint16_t *const"};
    // A pointer rather than a reference, so that the pointer types can switch to another style's
    // row. Storage, type and qualifier then all come from that same row.
    const Style* row = &StyleOf(style);
    // avr-libc never had a prog_ type of a pointer.
    if ((type == ArrayType::BytePointer || type == ArrayType::Uint16Pointer) && row->programTypes)
        row = &StyleOf(SourceStyle::Progmem);
    const auto index = static_cast<std::size_t>(type);
    return std::string(row->storage) +
           std::string(row->programTypes ? classicTypes[index] : types[index]) + " " +
           std::string(name) + std::string(dimensions) + std::string(row->qualifier) + " = {";
}

std::string DataLine(std::span<const std::uint8_t> bytes, bool trailingComma)
{
    std::string line;
    FillDataLine(bytes, trailingComma, line);
    return line;
}

std::string FileNamePart(std::string_view fileName)
{
    // Without a '/' the whole name is kept; a name that ends in '/' gives an empty part.
    const std::size_t cut = fileName.find_last_of('/');
    const std::string_view name =
        cut == std::string_view::npos ? fileName : fileName.substr(cut + 1);
    std::string part;
    part.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = Utf8Length(name.substr(i));
        // Skips a single byte, so that decoding picks up again at the next valid character. In
        // Latin-1, the bytes 0xE9 '.' 'p' give "?.p": 0xE9 asks for a continuation byte, and '.'
        // is not one.
        if (length == 0) {
            part += '?';
            ++i;
            continue;
        }
        const std::string_view character = name.substr(i, length);
        if (IsLineBreak(character))
            part += '?';
        else
            part += character;
        i += length;
    }
    return part;
}

void CheckSource(const PictureBitmap& bitmap, const SourceOptions& options)
{
    // Layouts made of bands get the full picture check, the others just the monochrome one.
    if (LayoutOf(options.layout).bands)
        CheckPicture(bitmap);
    else
        CheckMonochrome(bitmap);
    // A RAM width of 0 means no limit. The sum is made in 64 bits so that it cannot overflow. With
    // RAM width 128, offset 100 and a picture 40 wide, 140 > 128 throws and the message reports 28
    // columns; an offset beyond the RAM width reports 0.
    if (options.ramWidth > 0 &&
        std::int64_t{options.offset} + bitmap.Width() > std::int64_t{options.ramWidth})
        throw Exception("picture is " + std::to_string(bitmap.Width()) +
                        " pixels wide, more than the " +
                        std::to_string(std::max(options.ramWidth - options.offset, 0)) +
                        " columns that RAM width " + std::to_string(options.ramWidth) +
                        " leaves after offset " + std::to_string(options.offset));
}

namespace {

void WriteHeader(const PictureBitmap& bitmap, std::string_view fileName,
                 const SourceOptions& options, const AddLineFunction& addLine)
{
    // The name given to an empty file name is accepted too, besides those that pass IsArrayName.
    assert(IsArrayName(options.name) || options.name == ArrayNameForFile(""));
    assert(options.chipWidth == 0 || options.ramWidth == 0);
    const std::string constant = ConstantName(options.name);
    const std::int32_t width = options.ramWidth > 0 ? options.ramWidth : bitmap.Width();
    addLine("// LCD data for image " + FileNamePart(fileName));
    // The include line needs both the option and a style that has one.
    if (const std::string_view include = StyleOf(options.style).pictureInclude;
        options.includeLine && !include.empty())
        addLine(std::string(include));
    addLine("#define " + constant + "_HEIGHT " + std::to_string(bitmap.Height()));
    addLine("#define " + constant + "_WIDTH " + std::to_string(width));
}

void WriteData(const PictureBitmap& bitmap, const SourceOptions& options,
               const AddLineFunction& addLine)
{
    // The line count comes from the geometry while PackItem produces the lines, so the two must
    // agree for the last line to go without its comma.
    const ItemGeometry item = GeometryOf(options, bitmap.Width(), bitmap.Height());
    DataLines lines(static_cast<std::size_t>(LayoutOf(options.layout).lines(item)), addLine);
    PackItem(bitmap, options, [&lines](std::span<const std::uint8_t> line) { lines.Add(line); });
}

// The bytes WriteData writes for the picture.
std::size_t ItemBytes(const PictureBitmap& bitmap, const SourceOptions& options)
{
    return static_cast<std::size_t>(
        LayoutOf(options.layout).bytes(GeometryOf(options, bitmap.Width(), bitmap.Height())));
}

} // namespace

// Adds up the codes afresh at each call, and Compressed() calls it, so the result is worth keeping
// where it is used in a loop.
std::size_t ArrayCode::CodeSize() const
{
    std::size_t total = 0;
    for (const std::vector<std::uint8_t>& code : codes)
        total += code.size();
    return total;
}

namespace {

// A full line is 16 * 6 - 2 = 94 characters, or 95 with its comma.
constexpr std::size_t kCodeBytesPerLine = 16;

void WriteCodeSize(const ArrayCode& code, const std::string& constant,
                   const AddLineFunction& addLine)
{
    // Both constants are written whether or not the code is used, so firmware can test _COMPRESSED
    // in either case.
    addLine("#define " + constant + "_SIZE " + std::to_string(code.size));
    addLine("#define " + constant + "_COMPRESSED " + (code.Compressed() ? "1" : "0"));
}

// A code's data lines, the last one ending in ',' when more follow.
void WriteCode(std::span<const std::uint8_t> code, bool more, const AddLineFunction& addLine)
{
    // 40 bytes give lines of 16, 16 and 8. The first two end in a comma because 16 and 32 are
    // below 40; the third does so only with more. Empty code writes no line.
    for (std::size_t at = 0; at < code.size(); at += kCodeBytesPerLine) {
        const std::size_t length = std::min(kCodeBytesPerLine, code.size() - at);
        addLine(DataLine(code.subspan(at, length), at + length < code.size() || more));
    }
}

} // namespace

void GenerateSource(const PictureBitmap& bitmap, std::string_view fileName,
                    const AddLineFunction& addLine, const SourceOptions& options,
                    const ArrayCode* code)
{
    // Must stay ahead of the first addLine, since a refused picture may not produce any text.
    CheckSource(bitmap, options);
    WriteHeader(bitmap, fileName, options, addLine);
    if (code != nullptr)
        WriteCodeSize(*code, ConstantName(options.name), addLine);
    if (options.art)
        WriteArt(bitmap, addLine);
    addLine(ArrayLine(options.style, options.name));
    // A single picture is a single item, so only the first code is read and codes must not be
    // empty. Code that came out larger than the bytes is passed over, and the plain data is
    // written.
    if (code != nullptr && code->Compressed())
        WriteCode(code->codes.front(), false, addLine);
    else
        WriteData(bitmap, options, addLine);
    addLine("} ;");
}

bool StreamsSource(const SourceOptions& options)
{
    // Art rules streaming out because its rows for the whole picture come before the array line,
    // ahead of any data.
    return !options.art && LayoutOf(options.layout).streams(options);
}

SourceBands::SourceBands(const PictureBitmap& form, std::string_view fileName,
                         AddLineFunction addLine, const SourceOptions& options)
    : addLine_(std::move(addLine)), options_(options), width_(form.Width())
{
    // addLine has been moved from by now, so the body uses the member addLine_.
    assert(StreamsSource(options));
    CheckSource(form, options);
    WriteHeader(form, fileName, options, addLine_);
    addLine_(ArrayLine(options.style, options.name));
    // Counted over the full height of the form, not of one band, so that the commas carry on from
    // band to band.
    linesLeft_ = static_cast<std::size_t>(
        LayoutOf(options.layout).lines(GeometryOf(options, form.Width(), form.Height())));
    // Working space for one data line, sized once and passed to PackBand for each band.
    bytes_.assign(BandLineBytes(options, width_), 0);
}

void SourceBands::Band(const PictureBitmap& band)
{
    assert(band.Width() == width_);
    // linesLeft_ lives on between calls: the last line of a band still gets its comma unless it is
    // also the last of the picture.
    PackBand(band, options_, bytes_, [this](std::span<const std::uint8_t> bytes) {
        assert(linesLeft_ > 0);
        --linesLeft_;
        FillDataLine(bytes, linesLeft_ > 0, line_);
        addLine_(line_);
    });
}

void SourceBands::Finish()
{
    // A count above zero means bands are still due; closing now would leave the array short.
    assert(linesLeft_ == 0);
    addLine_("} ;");
}

void GenerateTableSource(std::span<const PictureBitmap* const> items,
                         std::span<const std::uint16_t> delays, std::string_view fileName,
                         const AddLineFunction& addLine, const SourceOptions& options,
                         const ArrayCode* code)
{
    assert(!items.empty());
    assert(code == nullptr || code->codes.size() == items.size());
    const PictureBitmap& first = *items.front();
    // All items are checked before any line is written. They must share one size because the
    // header constants and the inner array dimension are taken from the first alone.
    for (const PictureBitmap* item : items) {
        assert(item->Width() == first.Width() && item->Height() == first.Height());
        CheckSource(*item, options);
    }
    const std::string constant = ConstantName(options.name);
    const std::string frames = constant + "_FRAMES";
    WriteHeader(first, fileName, options, addLine);
    addLine("#define " + frames + " " + std::to_string(items.size()));
    if (code != nullptr)
        WriteCodeSize(*code, constant, addLine);
    // Decided once for the whole table, so the items are either all coded or all plain.
    const bool compressed = code != nullptr && code->Compressed();
    addLine(ArrayLine(
        options.style, options.name, ArrayType::Bytes,
        compressed ? "[]" : "[" + frames + "][" + std::to_string(ItemBytes(first, options)) + "]"));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const bool more = i + 1 < items.size();
        if (options.art)
            WriteArt(*items[i], addLine);
        // Codes run on as one flat list without braces, so the comma between two items has to come
        // from the last line of the earlier code.
        if (compressed) {
            WriteCode(code->codes[i], more, addLine);
            continue;
        }
        addLine("{");
        WriteData(*items[i], options, addLine);
        addLine(more ? "}," : "}");
    }
    addLine("} ;");
    // The items' codes differ in size: a table where each one starts and, last, where the
    // last one ends, so that firmware knows each one's length.
    if (compressed)
        WriteCodeOffsets(*code, options, addLine);
    WriteDelays(delays, options, addLine);
}

void WriteCodeOffsets(const ArrayCode& code, const SourceOptions& options,
                      const AddLineFunction& addLine)
{
    addLine(ArrayLine(options.style, options.name + "_offsets", ArrayType::Uint16,
                      "[" + ConstantName(options.name) + "_FRAMES + 1]"));
    // Starts at 0 and adds the running end of each code: sizes 10, 7 and 12 give "0, 10, 17, 29".
    // Item i then runs from entry i up to entry i + 1, which is why there is one entry more than
    // there are frames.
    std::string line = "0";
    std::size_t offset = 0;
    for (const std::vector<std::uint8_t>& item : code.codes) {
        offset += item.size();
        line += ", " + std::to_string(offset);
    }
    addLine(line);
    addLine("} ;");
}

void WriteDelays(std::span<const std::uint16_t> delays, const SourceOptions& options,
                 const AddLineFunction& addLine)
{
    // Leaves the array out altogether, as C has no array of unknown size with an empty
    // initialiser.
    if (delays.empty())
        return;
    addLine(ArrayLine(options.style, options.name + "_delays", ArrayType::Uint16));
    std::string line;
    for (std::size_t i = 0; i < delays.size(); ++i) {
        if (i > 0)
            line += ", ";
        line += std::to_string(delays[i]);
    }
    addLine(line);
    addLine("} ;");
}

void GeneratePointerTable(std::span<const PointedArray> arrays, std::string_view name,
                          SourceStyle style, const AddLineFunction& addLine, ArrayType pointer)
{
    assert(IsArrayName(name));
    const std::string count = ConstantName(name) + "_COUNT";
    const std::string dimensions = "[" + count + "]";
    addLine("#define " + count + " " + std::to_string(arrays.size()));
    addLine(ArrayLine(style, name, pointer, dimensions));
    std::string pointers;
    for (const PointedArray& array : arrays) {
        if (!pointers.empty())
            pointers += ", ";
        // A plain array's name already converts to a pointer to its first element. The name of a
        // table of items would convert to a pointer to a whole item, so [0] picks the first item,
        // which converts as needed.
        pointers += array.name;
        if (array.items)
            pointers += "[0]";
    }
    addLine(pointers);
    addLine("} ;");
    // Both size arrays follow the order of the pointers, so one index serves all three.
    for (const auto& [suffix, constant] :
         {std::pair{"_widths", "_WIDTH"}, {"_heights", "_HEIGHT"}}) {
        addLine(ArrayLine(style, std::string(name) + suffix, ArrayType::Uint16, dimensions));
        std::string sizes;
        for (const PointedArray& array : arrays) {
            if (!sizes.empty())
                sizes += ", ";
            // Refers to the constants by name instead of writing numbers: arrays logo and icon
            // give "LOGO_WIDTH, ICON_WIDTH". The text of those arrays must therefore come earlier
            // and define them.
            sizes += ConstantName(array.name);
            sizes += constant;
        }
        addLine(sizes);
        addLine("} ;");
    }
}
