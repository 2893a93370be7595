/*
 * Turns pictures of levels into the lines of a C array and hands each line to a callback as soon
 * as it is made. GenerateLevelSource fixes the order of the text, and a LevelText writes the parts
 * that depend on the options, format and packing. Plain rows are packed one at a time; compressed
 * data comes ready made from CompressLevels, which has to be given the same pictures, format and
 * packing beforehand. The first picture gives the size constants, the array dimensions and whether
 * there is a mask, so the pictures of a table must agree in these.
 */
#include "output/LevelSource.h"

#include "base/Rle.h"

#include <algorithm>
#include <cassert>
#include <string>

namespace {

// Run-length code has no pixel rows to break at, so its lines are cut at a fixed length: 40 bytes
// of code give lines of 16, 16 and 8.
constexpr std::size_t kCodeBytesPerLine = 16;

// A data line of 16-bit values, two bytes each, the high one first: "0xF800, 0x07E0".
std::string ValueLine(std::span<const std::uint8_t> bytes, bool trailingComma)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string line;
    // Eight characters a value with its separator ("0xF800, ") and one for the trailing comma, so
    // two values reserve 17 and use at most 15.
    line.reserve(bytes.size() / 2 * 8 + 1);
    // Testing i + 1 keeps the second byte of a pair inside the span; an odd last byte would be
    // left out.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        if (i > 0)
            line += ", ";
        line += "0x";
        for (const std::uint8_t byte : {bytes[i], bytes[i + 1]}) {
            line += kDigits[byte >> 4];
            line += kDigits[byte & 0xF];
        }
    }
    if (trailingComma)
        line += ',';
    return line;
}

// Keeps references, not copies, so the callback, options, format and packing must outlive the
// object. The element type is settled once, in the constructor, so that the declaration, the item
// size and the data lines agree on it.
class LevelText {
public:
    LevelText(const AddLineFunction& addLine, const SourceOptions& options,
              const PixelFormat& format, const PixelPacking& packing)
        : addLine_(addLine), options_(options), format_(format), packing_(packing),
          values_(ElementOf(format, packing) == ElementType::Uint16)
    {
    }

    void Header(const LevelPicture& first, std::string_view fileName)
    {
        const std::string constant = ConstantName(options_.name);
        addLine_("// LCD data for image " + FileNamePart(fileName));
        addLine_("// " + PixelOptionsText(format_, packing_));
        if (!options_.note.empty())
            addLine_("// " + std::string(options_.note));
        if (const std::string_view include = StyleOf(options_.style).fontInclude;
            options_.includeLine && !include.empty())
            addLine_(std::string(include));
        addLine_("#define " + constant + "_HEIGHT " + std::to_string(first.height));
        addLine_("#define " + constant + "_WIDTH " + std::to_string(first.width));
    }

    ArrayType Elements() const { return values_ ? ArrayType::Uint16 : ArrayType::Uint8; }

    // The inner dimension of a table, counted in array elements: rows of 20 bytes and a height of
    // 4 give 80 for uint8_t but 40 for uint16_t.
    std::size_t ItemElements(const LevelPicture& picture) const
    {
        const auto bytes = static_cast<std::size_t>(RowBytes(format_, picture.width)) *
                           static_cast<std::size_t>(picture.height);
        return values_ ? bytes / 2 : bytes;
    }

    // A data line a pixel row, the last followed by a ',' when more follows.
    void Rows(const LevelPicture& picture, bool more) const
    {
        const auto rowBytes = static_cast<std::size_t>(RowBytes(format_, picture.width));
        // Levels lie without gaps between rows, one per channel: with 10 pixels of 3 channels, row
        // 2 starts at level 60.
        const std::size_t rowLevels = static_cast<std::size_t>(picture.width) * picture.Channels();
        // One buffer serves all the rows, so any byte PackLevelRow did not write would still hold
        // the row before.
        std::vector<std::uint8_t> row(rowBytes);
        for (std::int32_t y = 0; y < picture.height; ++y) {
            PackLevelRow(format_, packing_,
                         picture.levels.data() + static_cast<std::size_t>(y) * rowLevels,
                         picture.width, row.data());
            const bool comma = y + 1 < picture.height || more;
            addLine_(values_ ? ValueLine(row, comma) : DataLine(row, comma));
        }
    }

    void MaskRows(const LevelPicture& picture, bool more) const
    {
        // The whole mask is packed at once, each row filled up to whole bytes: at a width of 10 a
        // row takes 2 bytes and row 3 starts at byte 6.
        const std::vector<std::uint8_t> bytes = PackMask(picture);
        const std::size_t rowBytes = (static_cast<std::size_t>(picture.width) + 7) / 8;
        for (std::int32_t y = 0; y < picture.height; ++y)
            addLine_(
                DataLine(std::span(bytes).subspan(static_cast<std::size_t>(y) * rowBytes, rowBytes),
                         y + 1 < picture.height || more));
    }

    // The items of a compressed table share one flat array, so the last line of an item needs its
    // comma whenever another item follows. Empty code writes no line.
    void Code(std::span<const std::uint8_t> code, bool more) const
    {
        for (std::size_t at = 0; at < code.size(); at += kCodeBytesPerLine) {
            const std::size_t length = std::min(kCodeBytesPerLine, code.size() - at);
            addLine_(DataLine(code.subspan(at, length), at + length < code.size() || more));
        }
    }

    // The size is the count of bytes before coding. Both constants are written whenever code was
    // asked for, even if Compressed() is false and the array holds plain rows, so that a program
    // can tell the two cases apart.
    void CodeSize(const ArrayCode& code) const
    {
        const std::string constant = ConstantName(options_.name);
        addLine_("#define " + constant + "_SIZE " + std::to_string(code.size));
        addLine_("#define " + constant + "_COMPRESSED " + (code.Compressed() ? "1" : "0"));
    }

private:
    const AddLineFunction& addLine_;
    const SourceOptions& options_;
    const PixelFormat& format_;
    const PixelPacking& packing_;
    bool values_;
};

} // namespace

void GenerateLevelSource(std::span<const LevelPicture> pictures, bool table,
                         std::span<const std::uint16_t> delays, std::string_view fileName,
                         const AddLineFunction& addLine, const SourceOptions& options,
                         const PixelFormat& format, const PixelPacking& packing,
                         const ArrayCode* code)
{
    assert(!pictures.empty() && (table || pictures.size() == 1));
    // The codes are looked up by picture index below, so there must be one for each.
    assert(code == nullptr || code->codes.size() == pictures.size());
    LevelText text(addLine, options, format, packing);
    const LevelPicture& first = pictures.front();
    const std::string frames = ConstantName(options.name) + "_FRAMES";
    text.Header(first, fileName);
    if (table)
        addLine("#define " + frames + " " + std::to_string(pictures.size()));
    if (code != nullptr)
        text.CodeSize(*code);
    const bool compressed = code != nullptr && code->Compressed();
    // Codes differ in length from item to item, so a compressed table cannot have a fixed inner
    // dimension and stays "[]". A plain table with 40 elements an item gets "[NAME_FRAMES][40]".
    const auto dimensions = [&](std::size_t elements) {
        return table && !compressed ? "[" + frames + "][" + std::to_string(elements) + "]"
                                    : std::string("[]");
    };
    // Run-length code is a string of bytes, so the array is uint8_t even where the plain values
    // would be uint16_t.
    addLine(ArrayLine(options.style, options.name, compressed ? ArrayType::Uint8 : text.Elements(),
                      dimensions(text.ItemElements(first))));
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const bool more = i + 1 < pictures.size();
        if (compressed) {
            text.Code(code->codes[i], more);
            continue;
        }
        if (table)
            addLine("{");
        // No comma after an item's last row: in a table the one between items follows the closing
        // brace instead.
        text.Rows(pictures[i], false);
        if (table)
            addLine(more ? "}," : "}");
    }
    addLine("} ;");
    // Without these offsets nothing in the text would tell where in the flat array an item's code
    // begins.
    if (compressed && table)
        WriteCodeOffsets(*code, options, addLine);
    if (!first.mask.empty()) {
        const std::size_t maskBytes = (static_cast<std::size_t>(first.width) + 7) / 8 *
                                      static_cast<std::size_t>(first.height);
        addLine(ArrayLine(options.style, options.name + "_mask", ArrayType::Uint8,
                          table ? "[" + frames + "][" + std::to_string(maskBytes) + "]" : "[]"));
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            const bool more = i + 1 < pictures.size();
            if (table)
                addLine("{");
            text.MaskRows(pictures[i], false);
            if (table)
                addLine(more ? "}," : "}");
        }
        addLine("} ;");
    }
    WriteDelays(delays, options, addLine);
}

// Each picture is coded on its own, so no run crosses from one into the next and an item can be
// decoded alone. The codes keep the order of the pictures, and the size adds up the plain bytes of
// them all.
ArrayCode CompressLevels(std::span<const LevelPicture> pictures, const PixelFormat& format,
                         const PixelPacking& packing)
{
    ArrayCode code;
    for (const LevelPicture& picture : pictures) {
        const std::vector<std::uint8_t> bytes = PackLevels(picture, format, packing);
        code.size += bytes.size();
        code.codes.push_back(RleEncode(bytes));
    }
    return code;
}
