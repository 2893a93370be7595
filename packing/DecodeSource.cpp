/*
 * Turns the text of a C array back into a picture: it picks one array of the parsed text, settles
 * its size and the layout of its bits, checks the byte count against both, and draws the frames
 * side by side on one sheet. DecodeSource, at the end, drives the steps and hands pixel formats
 * that no layout describes to DecodeLevels, which has size and count checks of its own. What the
 * options give comes before what the text states. Where neither settles the layout, the lengths of
 * the data lines and the art in comments are tried against the known layouts. Budget and sheet
 * size are checked before the text is parsed or a sheet is drawn, and refusals are thrown as
 * Exception.
 */
#include "packing/DecodeSource.h"

#include "base/Exception.h"
#include "base/Quote.h"
#include "base/Rle.h"
#include "pixels/Pixels.h"
#include "sources/Sources.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace {

// As the picture readers: no larger picture, nor a larger sheet of frames, is made.
constexpr std::int64_t kLargestSide = 16384;
// Frames fill the sheet left to right, then downwards: 10 frames make a sheet 8 across and 2 down.
// CheckSheet, Draw and the memory estimate in DecodeSource must all derive the sheet from this
// number in the same way.
constexpr std::int64_t kFramesPerLine = 8;

using Geometry = ItemGeometry;

// The bytes of one item, that is one frame; callers multiply by the number of frames.
std::int64_t Bytes(const Geometry& geometry)
{
    return LayoutOf(geometry.layout).bytes(geometry);
}

std::string Name(const Geometry& geometry)
{
    return LayoutName(geometry);
}

std::string UpperCase(std::string_view text)
{
    std::string result(text);
    // The cast to unsigned char is needed because toupper is undefined for a negative char, which
    // a byte above 127 can be.
    for (char& c : result)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

// The constants that may give an array's size: NAME_WIDTH and NAME_HEIGHT, as the
// converter and many tools write them, or for NAME_bits XBM's NAME_width and NAME_height.
struct SizeNames {
    std::string width;
    std::string height;
    bool xbm = false;
};

// The order is a priority: SizeInText stops at the first pair of which the text has either
// constant. For logo_bits the pairs are LOGO_BITS_WIDTH with LOGO_BITS_HEIGHT, then logo_width
// with logo_height.
std::vector<SizeNames> SizeNamesOf(const std::string& array)
{
    std::vector<SizeNames> names = {{UpperCase(array) + "_WIDTH", UpperCase(array) + "_HEIGHT"}};
    constexpr std::string_view kXbmSuffix = "_bits";
    // The length must exceed the suffix, so an array named just "_bits" gets no pair with an empty
    // prefix.
    if (array.size() > kXbmSuffix.size() && array.ends_with(kXbmSuffix)) {
        const std::string prefix = array.substr(0, array.size() - kXbmSuffix.size());
        names.push_back({prefix + "_width", prefix + "_height", true});
    }
    return names;
}

// Returns a reference into text, which must therefore outlive the result.
const SourceArray& FindArray(const SourceText& text, const std::string& name)
{
    if (text.arrays.empty())
        throw Exception("no array of numbers in the text");
    // A refusal recorded for an array is thrown only when that array is the one chosen, so an
    // unusable table elsewhere in the text does not stop the others from being read.
    const auto usable = [](const SourceArray& array) -> const SourceArray& {
        if (!array.refusal.empty())
            throw Exception(array.refusal);
        return array;
    };
    // The first picture's: an array with its own size constants, before tables of others.
    if (name.empty()) {
        // The height constant alone marks a picture; if its width is missing, GivenGeometry or
        // DecodeLevels asks for it later.
        for (const SourceArray& array : text.arrays)
            for (const SizeNames& names : SizeNamesOf(array.name))
                if (text.constants.contains(names.height))
                    return usable(array);
        return usable(text.arrays.front());
    }
    for (const SourceArray& array : text.arrays)
        if (array.name == name)
            return usable(array);
    std::string names;
    // Joins the names as a sentence does: "a", "a and b", "a, b and c".
    for (std::size_t i = 0; i < text.arrays.size(); ++i)
        names += (i == 0 ? "" : i + 1 == text.arrays.size() ? " and " : ", ") + text.arrays[i].name;
    throw Exception("no array named " + Quote(name) + " in the text, which has " + names);
}

// The option is only wording for the refusal, put after "give".
std::int64_t Constant(const SourceText& text, const std::string& name, std::string_view option)
{
    const auto found = text.constants.find(name);
    if (found == text.constants.end())
        throw Exception("the text has no " + name + ": give " + std::string(option));
    return found->second;
}

// What the text states of one item's size, and where it says so.
struct StatedSize {
    // Absent means that the text says nothing of this side. A stated 0 is a value, which
    // GivenGeometry refuses as a picture without pixels.
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
    // For standard error and refusals ("x_width and x_height", "the comment on line 3");
    // empty for NAME_WIDTH and NAME_HEIGHT, the converter's own, which need no word.
    std::string from;
    // What a refusal names for a side that is missing.
    std::string widthName;
    std::string heightName;
    // The layout the source means: XBM's names the xbm layout, the first two numbers
    // the pages layout of the bitmaps of KS0108 libraries.
    std::optional<SourceLayout> layout;
    // Bytes before the picture's: the first two numbers.
    std::size_t skip = 0;
};

// The size constants first, then a size comment.
StatedSize SizeInText(const SourceText& text, const SourceArray& array)
{
    // One pair settles the matter, even when the text has just one of its two constants: sides are
    // not mixed from two pairs, and the size comment is then not looked at.
    for (const SizeNames& names : SizeNamesOf(array.name)) {
        const auto width = text.constants.find(names.width);
        const auto height = text.constants.find(names.height);
        if (width == text.constants.end() && height == text.constants.end())
            continue;
        StatedSize size;
        if (width != text.constants.end())
            size.width = width->second;
        if (height != text.constants.end())
            size.height = height->second;
        size.widthName = names.width;
        size.heightName = names.height;
        if (names.xbm) {
            size.from = names.width + " and " + names.height;
            size.layout = SourceLayout::Xbm;
        }
        return size;
    }
    StatedSize size;
    // widthName and heightName stay empty here, so that a refusal speaks of the array and not of a
    // constant.
    if (array.sizeComment) {
        size.width = array.sizeComment->width;
        size.height = array.sizeComment->height;
        size.from = "the comment on line " + std::to_string(array.sizeComment->line);
    }
    return size;
}

// The picture's size given by the options, else by the text, and the layout the
// options give, if they give one.
Geometry GivenGeometry(const std::string& array, const StatedSize& stated,
                       const DecodeOptions& options)
{
    Geometry geometry;
    geometry.chipWidth = options.chipWidth;
    geometry.ramWidth = options.ramWidth;
    // An offset has a meaning only within a RAM width, so without one it is dropped.
    geometry.offset = options.ramWidth > 0 ? options.offset : 0;
    // The option wins, then the layout the source means. Pages is provisional: DecodeSource may
    // replace it with what RecognisedGeometry finds.
    geometry.layout = options.layout.value_or(stated.layout.value_or(SourceLayout::Pages));
    if (options.height > 0)
        geometry.height = options.height;
    else if (stated.height)
        geometry.height = *stated.height;
    // A RAM width settles the width before the text does: RAM width 132 and offset 2 give 130
    // pixels.
    if (options.width > 0)
        geometry.width = options.width;
    else if (options.ramWidth > 0)
        geometry.width = options.ramWidth - geometry.offset;
    else if (stated.width)
        geometry.width = *stated.width;
    const bool noWidth = options.width <= 0 && options.ramWidth <= 0 && !stated.width;
    const bool noHeight = options.height <= 0 && !stated.height;
    if (noWidth && noHeight)
        throw Exception("the text does not give the size of " + array + ": give --width" +
                        (options.layout ? " and --height" : ", --height and --layout"));
    // Just one side is missing from here on, and the refusal names its constant if the text led to
    // expect one.
    if (noWidth || noHeight) {
        const std::string& missing = noWidth ? stated.widthName : stated.heightName;
        const std::string side = noWidth ? "width" : "height";
        throw Exception((missing.empty() ? "the text does not give the " + side + " of " + array
                                         : "the text has no " + missing) +
                        ": give --" + side);
    }
    // Catches zero or negative constants in the text, and an offset that leaves nothing of the RAM
    // width.
    if (geometry.width <= 0 || geometry.height <= 0)
        throw Exception("a picture of " + std::to_string(geometry.width) + " x " +
                        std::to_string(geometry.height) + " pixels has no pixels");
    // Besides limiting the picture, this keeps the later products of width, height and frames far
    // from overflowing 64 bits.
    if (geometry.width > kLargestSide || geometry.height > kLargestSide)
        throw Exception("picture is larger than 16384 x 16384 pixels");
    if (geometry.ramWidth > 0 && geometry.offset + geometry.width > geometry.ramWidth)
        throw Exception("a picture " + std::to_string(geometry.width) +
                        " pixels wide does not fit RAM width " + std::to_string(geometry.ramWidth) +
                        " after offset " + std::to_string(geometry.offset));
    return geometry;
}

// The width and height as an array's first two numbers, taken only when the bytes after
// them are exactly what that size needs in the layout given, the pages layout otherwise.
std::optional<StatedSize> FirstTwoNumbers(const SourceArray& array, const DecodeOptions& options)
{
    // Fewer than three numbers cannot be two sizes and a byte of picture. A zero side is no size,
    // and with a RAM width the picture's width comes from the options instead.
    if (array.bytes.size() < 3 || array.bytes[0] == 0 || array.bytes[1] == 0 ||
        options.ramWidth > 0)
        return std::nullopt;
    Geometry geometry;
    geometry.layout = options.layout.value_or(SourceLayout::Pages);
    geometry.chipWidth = options.chipWidth;
    geometry.width = array.bytes[0];
    geometry.height = array.bytes[1];
    // The exact match keeps ordinary data from being read as a size: if 16 x 16 pixels take 32
    // bytes in the layout, only an array of 34 bytes that begins 16, 16 passes.
    if (std::uint64_t(Bytes(geometry)) + 2 != array.bytes.size())
        return std::nullopt;
    StatedSize size;
    size.width = geometry.width;
    size.height = geometry.height;
    size.from = "its first two numbers";
    // GivenGeometry prefers the option's layout to this one, so this counts only when the options
    // name none.
    size.layout = SourceLayout::Pages;
    size.skip = 2;
    return size;
}

// Refuses a stage that would hold more than the budget.
void CheckStage(std::uint64_t needed, const MemoryBudget& budget, std::string_view stage)
{
    // An empty refusal means that the stage fits the budget.
    if (const std::string refusal = MemoryRefusal(needed, budget, stage); !refusal.empty())
        throw Exception(refusal, kMemoryStep);
}

// A one-bit picture's bytes.
std::uint64_t PictureBytes(std::int64_t width, std::int64_t height)
{
    // Rows are rounded up to whole bytes, as Draw's stride is: a row of 10 pixels takes 17 / 8 = 2
    // bytes.
    return std::uint64_t(width + 7) / 8 * std::uint64_t(height);
}

void CheckSheet(const Geometry& geometry, std::int64_t frames)
{
    // Fewer than 8 frames make a narrower sheet, and a part-filled last line counts in full: 20
    // frames of 128 x 64 give 8 across and (20 + 7) / 8 = 3 down, so 1024 x 192 pixels.
    const std::int64_t across = std::min(frames, kFramesPerLine);
    const std::int64_t down = (frames + kFramesPerLine - 1) / kFramesPerLine;
    if (geometry.width * across > kLargestSide || geometry.height * down > kLargestSide)
        throw Exception("the " + std::to_string(frames) +
                        " frames side by side are larger "
                        "than 16384 x 16384 pixels");
}

// A chip width or a RAM width counts as much as a named layout: DecodeSource then keeps the
// geometry as given and does not try to recognise one from the data lines.
bool LayoutGiven(const DecodeOptions& options)
{
    return options.layout || options.chipWidth > 0 || options.ramWidth > 0;
}

// The bytes must hold at least frames times Bytes(geometry): subspan does not check its bounds, so
// callers compare the counts or cut the bytes to size first.
Picture Draw(const Geometry& geometry, std::span<const std::uint8_t> bytes, std::int64_t frames)
{
    CheckSheet(geometry, frames);
    const std::int64_t across = std::min(frames, kFramesPerLine);
    const std::int64_t down = (frames + kFramesPerLine - 1) / kFramesPerLine;
    Picture picture;
    picture.width = static_cast<std::int32_t>(geometry.width * across);
    picture.height = static_cast<std::int32_t>(geometry.height * down);
    picture.storedBits = 1;
    picture.fileBits = 1;
    picture.stride = (std::size_t(picture.width) + 7) / 8;
    // The index is the bit itself, so a 0 bit shows white and a 1 bit black.
    picture.palette = {Rgba(255, 255, 255), Rgba(0, 0, 0)};
    // One byte more, so that 8 pixels put at the end of a row may spill into it.
    picture.pixels.assign(picture.stride * std::size_t(picture.height) + 1, 0);
    const std::size_t itemBytes = std::size_t(Bytes(geometry));
    for (std::int64_t frame = 0; frame < frames; ++frame) {
        // Frame 10, counted from 0, lies in the second line of frames: its top is one frame height
        // down and its left edge, passed last to UnpackItem, is 2 frame widths in. That edge need
        // not fall on a byte: for frames 10 pixels wide, frame 1 begins at pixel 10, inside the
        // second byte.
        const std::int64_t top = frame / kFramesPerLine * geometry.height;
        UnpackItem(
            geometry, bytes.subspan(std::size_t(frame) * itemBytes, itemBytes),
            [&](std::int64_t y) {
                return picture.pixels.data() + std::size_t(top + y) * picture.stride;
            },
            frame % kFramesPerLine * geometry.width);
    }
    // The spare byte goes once all the frames are in, leaving exactly stride times height bytes.
    picture.pixels.pop_back();
    return picture;
}

// The art must have the picture's exact size. A '#' is a black pixel, and any other character
// stands for white.
bool MatchesArt(const Geometry& geometry, std::span<const std::uint8_t> bytes,
                const std::vector<std::string>& art)
{
    if (std::int64_t(art.size()) != geometry.height)
        return false;
    for (std::int64_t y = 0; y < geometry.height; ++y) {
        const std::string& row = art[std::size_t(y)];
        if (std::int64_t(row.size()) != geometry.width)
            return false;
        for (std::int64_t x = 0; x < geometry.width; ++x)
            if ((row[std::size_t(x)] == '#') != IsBlack(geometry, bytes, x, y))
                return false;
    }
    return true;
}

// The layouts whose text has the first item's data lines; of several, those that the
// art draws, and of those still several, one when they all give the same picture. None
// when no layout's text has such lines.
std::optional<Geometry> RecognisedGeometry(const Geometry& size, const SourceArray& array,
                                           std::span<const std::uint8_t> bytes)
{
    // Each candidate differs from size only in its layout and chip width. The same layout can be
    // in the list twice, once with a chip width and once without.
    std::vector<Geometry> fits;
    const std::vector<std::size_t>& lines = array.items.front().lineLengths;
    for (const Layout& layout : Layouts()) {
        Geometry candidate = size;
        candidate.layout = layout.id;
        if (layout.fitsLines(candidate, lines))
            fits.push_back(candidate);
        // Pages may also be written chip by chip, so a first line shorter than the picture is
        // tried as the chip width: with a width of 128 and 64 bytes on the first line, a chip
        // width of 64 is tried too.
        if (layout.id == SourceLayout::Pages && !lines.empty() &&
            std::int64_t(lines.front()) < size.width) {
            candidate.chipWidth = std::int64_t(lines.front());
            if (layout.fitsLines(candidate, lines))
                fits.push_back(candidate);
        }
    }
    // Not a refusal: DecodeSource then keeps the geometry it had, and its count check decides.
    if (fits.empty())
        return std::nullopt;
    // The byte count has not yet been compared with the size, so the length is capped here;
    // first() past the end would be undefined.
    const auto item = bytes.first(std::min(bytes.size(), std::size_t(Bytes(fits.front()))));
    // Art recorded for the array as a whole comes before that of its first item.
    const std::vector<std::string>& art = array.art.empty() ? array.items.front().art : array.art;
    if (fits.size() > 1 && !art.empty()) {
        std::vector<Geometry> drawn;
        for (const Geometry& candidate : fits)
            if (std::size_t(Bytes(candidate)) == item.size() && MatchesArt(candidate, item, art))
                drawn.push_back(candidate);
        // Art that matches no candidate is ignored, and the drawn pictures alone are then
        // compared.
        if (!drawn.empty())
            fits = drawn;
    }
    // Filled only when a second candidate is reached, so a single fit costs no drawing. This
    // picture and the candidate's are the two that DecodeSource allows for in its memory check.
    std::optional<Picture> first;
    for (const Geometry& candidate : fits) {
        const bool sameBytes = std::size_t(Bytes(candidate)) == item.size();
        // The loop runs by reference so that the addresses tell the first candidate, which needs
        // no comparison with itself, from the rest.
        if (sameBytes && &candidate != &fits.front() && !first)
            first = Draw(fits.front(), item, 1);
        if (!sameBytes ||
            (&candidate != &fits.front() && Draw(candidate, item, 1).pixels != first->pixels)) {
            std::string names;
            for (std::size_t i = 0; i < fits.size(); ++i)
                names += (i == 0                 ? ""
                          : i + 1 == fits.size() ? " and the "
                                                 : ", the ") +
                         Name(fits[i]);
            throw Exception("the data lines of " + array.name + " fit the " + names +
                            " alike: give --layout");
        }
    }
    // The candidates left all draw the first item alike, so the first stands for them.
    return fits.front();
}

// The format that the converter's line "// --pixels ..." states, if the text has one.
std::optional<StatedPixels> FormatLine(std::string_view source)
{
    constexpr std::string_view kLine = "// --pixels ";
    for (std::size_t at = source.find(kLine); at != std::string_view::npos;
         at = source.find(kLine, at + 1)) {
        // Counts only at the start of a line; the same words further along a line are passed over
        // and the search goes on.
        if (at > 0 && source[at - 1] != '\n')
            continue;
        // Skips the 3 characters "// ", leaving the text from "--pixels" on for
        // ReadPixelOptionsText.
        std::string_view line = source.substr(at + 3);
        line = line.substr(0, line.find('\n'));
        // In a text with CR LF line ends the CR is still on the line after the cut at the LF.
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        return ReadPixelOptionsText(line);
    }
    return std::nullopt;
}

// The frames of an array of a format other than mono, side by side.
LevelPicture DecodeLevels(const SourceText& text, const SourceArray& array,
                          const DecodeOptions& options, const StatedPixels& pixels,
                          std::uint64_t reading, std::string* stated)
{
    // The format must be set; the caller has already read its byLayout.
    const PixelFormat& format = *pixels.format;
    const std::string constant = UpperCase(array.name);
    const auto compressed = text.constants.find(constant + "_COMPRESSED");
    // A _COMPRESSED constant of 0 means plain data, just as a missing one does.
    const bool packed = compressed != text.constants.end() && compressed->second != 0;
    const StatedSize size = SizeInText(text, array);
    // Each side is settled by itself, the option first, so one may come from the options and the
    // other from the text. Here 0 stands for missing, and a stated 0 or negative size is refused
    // in the same way.
    const std::int64_t width = options.width > 0 ? options.width : size.width.value_or(0);
    const std::int64_t height = options.height > 0 ? options.height : size.height.value_or(0);
    if (width <= 0 || height <= 0)
        throw Exception("the text does not give the " +
                        std::string(width <= 0 && height <= 0 ? "size"
                                    : width <= 0              ? "width"
                                                              : "height") +
                        " of " + array.name + ": give " +
                        (width <= 0 && height <= 0 ? "--width and --height"
                         : width <= 0              ? "--width"
                                                   : "--height"));
    if (width > kLargestSide || height > kLargestSide)
        throw Exception("picture is larger than 16384 x 16384 pixels");
    const std::string name(format.name);
    // A compressed array holds code and not pixels, so its element type says nothing of the format
    // and is not compared.
    if (!packed) {
        const bool values = ElementOf(format, pixels.packing) == ElementType::Uint16;
        if (values && array.elementBytes != 2)
            throw Exception(array.name + " is an array of bytes: give --byte-order big or " +
                            "little for its " + name + " pixels");
        if (!values && array.elementBytes == 2)
            throw Exception(array.name + " is an array of uint16_t values, not the bytes of " +
                            name + (format.byteOrderApplies ? " with --byte-order" : ""));
    }
    std::int64_t frames = array.twoDimensional ? std::int64_t(array.items.size()) : 1;
    // The constant overrides the number of rows in the array; the count check below decides
    // whether the bytes agree with it.
    if (const auto given = text.constants.find(constant + "_FRAMES");
        given != text.constants.end()) {
        frames = given->second;
        if (frames <= 0 || frames > kLargestSide)
            throw Exception(constant + "_FRAMES is " + std::to_string(frames));
    }
    // Made only for CheckSheet, which reads the width and height; the layout plays no part for
    // these formats.
    Geometry geometry;
    geometry.width = width;
    geometry.height = height;
    CheckSheet(geometry, frames);
    // Rows end on whole bytes, so the size of an item is the row's bytes times the height, not the
    // pixels' bits rounded up once.
    const std::int64_t itemBytes = std::int64_t(RowBytes(format, std::int32_t(width))) * height;
    const std::int64_t needed = itemBytes * frames;
    const std::uint64_t pixelCount = std::uint64_t(width * height * frames);
    // The bytes unpacked, the frames' levels, the sheet's and its preview.
    CheckStage(reading + (packed || array.elementBytes == 2 ? std::uint64_t(needed) : 0) +
                   pixelCount * (3 * 3 + 4),
               options.memory, "drawing the picture");
    // For compressed data the text's own _SIZE is compared, so a mismatch is found before
    // unpacking. Otherwise elements become bytes: 100 values of uint16_t count as 200.
    const std::int64_t count = packed ? Constant(text, constant + "_SIZE", "its size")
                                      : std::int64_t(array.bytes.size()) * array.elementBytes;
    // Empty as soon as an option has settled a side, since the size is then not the text's alone;
    // the note in stated is left out for the same reason.
    const std::string sizeFrom = size.from.empty() || options.width > 0 || options.height > 0
                                     ? ""
                                     : ", the size by " + size.from;
    if (count != needed)
        throw Exception(
            array.name + (packed ? " unpacks to " : " has ") + std::to_string(count) +
            " bytes, but " +
            (frames > 1 ? std::to_string(frames) + " frames" : std::string("a picture")) + " of " +
            std::to_string(width) + " x " + std::to_string(height) + " " + name + " pixels " +
            (frames > 1 ? "need " : "needs ") + std::to_string(needed) + sizeFrom);
    std::optional<std::vector<std::uint8_t>> unpacked;
    if (packed) {
        unpacked = RleDecode(array.bytes, std::size_t(needed));
        if (!unpacked)
            throw Exception(array.name + " is not the run-length code of the " +
                            std::to_string(needed) + " bytes that " + constant + "_SIZE gives");
    }
    // An array of uint16_t values is their bytes, the high one first, as PackLevelRow
    // gives them.
    if (!packed && array.elementBytes == 2) {
        unpacked.emplace();
        // The value 0x1234 becomes the bytes 0x12, 0x34.
        for (const std::uint16_t value : array.values) {
            unpacked->push_back(static_cast<std::uint8_t>(value >> 8));
            unpacked->push_back(static_cast<std::uint8_t>(value));
        }
    }
    // A view only: it points into unpacked or into the array, and both last until the frames are
    // unpacked.
    const std::span<const std::uint8_t> bytes =
        unpacked ? std::span(*unpacked) : std::span(array.bytes);
    std::vector<LevelPicture> pictures;
    for (std::int64_t frame = 0; frame < frames; ++frame)
        pictures.push_back(
            UnpackLevels(bytes.subspan(std::size_t(frame * itemBytes), std::size_t(itemBytes)),
                         std::int32_t(width), std::int32_t(height), format, pixels.packing));
    if (stated && !sizeFrom.empty())
        *stated = array.name + " is " + std::to_string(width) + " x " + std::to_string(height) +
                  " pixels by " + size.from;
    return LevelSheet(pictures);
}

} // namespace

Picture DecodeSource(std::string_view source, const DecodeOptions& options, std::string* stated)
{
    // The text itself is the caller's.
    const std::uint64_t reading = source.size() + SourceTextBytes(source);
    // The text and what is parsed from it stay in memory to the end, so the later stages add their
    // needs to this same figure.
    CheckStage(reading, options.memory, "reading the text");
    const SourceText text = ReadSourceText(source);
    const SourceArray& array = FindArray(text, options.name);
    // The caller's format comes first, then the line in the text; displayPixels is a fallback for
    // when neither is there.
    std::optional<StatedPixels> pixels = options.pixels ? options.pixels : FormatLine(source);
    if (!pixels)
        pixels = options.displayPixels;
    // Formats described by a layout go on below; the others are finished here.
    if (pixels && !pixels->format->byLayout)
        return LevelPreview(DecodeLevels(text, array, options, *pixels, reading, stated));
    // Asked only now, because an array that cannot be read as bytes may still have been good for
    // DecodeLevels, which takes uint16_t values.
    if (!array.byteRefusal.empty())
        throw Exception(array.byteRefusal);
    const std::string constant = UpperCase(array.name);
    const auto compressed = text.constants.find(constant + "_COMPRESSED");
    const bool packed = compressed != text.constants.end() && compressed->second != 0;
    StatedSize size = SizeInText(text, array);
    const bool sizeGiven = options.width > 0 || options.height > 0 || options.ramWidth > 0;
    // The last resort, when neither the options nor the text give any size. Compressed arrays are
    // left out because their first bytes belong to the code.
    if (!size.width && !size.height && !sizeGiven && !packed && !array.twoDimensional)
        if (const std::optional<StatedSize> firstTwo = FirstTwoNumbers(array, options))
            size = *firstTwo;
    const Geometry given = GivenGeometry(array.name, size, options);
    // What the text stated is told: on standard error, and in a refusal of its bytes.
    const bool fromText = !size.from.empty() && !sizeGiven;
    const std::string pictureSize =
        std::to_string(given.width) + " x " + std::to_string(given.height) + " pixels";

    std::int64_t frames = std::int64_t(array.items.size());
    const auto framesConstant = text.constants.find(constant + "_FRAMES");
    if (framesConstant != text.constants.end()) {
        // A plain one-dimensional array has no frame boundaries to check the constant against, so
        // it is refused. Compressed data may have it, as its frames show only after unpacking.
        if (!array.twoDimensional && !packed)
            throw Exception(array.name + " has " + constant +
                            "_FRAMES but is not an array of frames");
        frames = framesConstant->second;
        if (frames <= 0 || frames > kLargestSide)
            throw Exception(constant + "_FRAMES is " + std::to_string(frames));
    }
    if (!packed && array.twoDimensional) {
        // Draw cuts the bytes at equal steps, and the later check sees only their sum: frames of
        // 500 and 524 bytes would pass for two of 512 and be drawn shifted.
        for (const SourceArray::Item& item : array.items)
            if (item.count != array.items.front().count)
                throw Exception("the frames of " + array.name + " are not all of " +
                                std::to_string(array.items.front().count) + " bytes");
        if (std::int64_t(array.items.size()) != frames)
            throw Exception(array.name + " has " + std::to_string(array.items.size()) +
                            " frames, but " + constant + "_FRAMES is " + std::to_string(frames));
    }

    // Before anything is drawn or unpacked: the picture, and where the layout is recognised
    // two pictures of the first item, beside the code's bytes unpacked.
    CheckSheet(given, frames);
    const std::int64_t across = std::min(frames, kFramesPerLine);
    const std::int64_t down = (frames + kFramesPerLine - 1) / kFramesPerLine;
    CheckStage(reading + PictureBytes(given.width * across, given.height * down) +
                   2 * PictureBytes(given.width, given.height) +
                   (packed ? std::uint64_t(Bytes(given) * frames) : 0),
               options.memory, "drawing the picture");
    // Leaves out the two size numbers where FirstTwoNumbers found them; otherwise skip is 0.
    const std::span<const std::uint8_t> bytes = std::span(array.bytes).subspan(size.skip);
    Geometry geometry = given;
    std::string layoutFrom;
    // The lines of compressed data hold code, so their lengths tell nothing of the layout;
    // GivenGeometry's choice stands.
    if (!LayoutGiven(options) && !packed) {
        if (size.layout) {
            layoutFrom = ", the " + Name(geometry) +
                         (size.skip > 0 ? " for the rest" : " that XBM's names mean");
        } else if (fromText) {
            // Another tool's size comment says nothing of the bits' order, and its data
            // lines are of any length: a chip width, rows and pages alike may fit them.
            throw Exception(array.name + " is " + pictureSize + " by " + size.from +
                            ", but the text does not say in which layout: give --layout "
                            "pages, columns, rows or xbm");
        } else if (const std::optional<Geometry> recognised =
                       RecognisedGeometry(given, array, bytes)) {
            geometry = *recognised;
        }
    }
    // Taken from geometry and not from given, since the recognised layout or chip width may need
    // another number of bytes.
    const std::int64_t needed = Bytes(geometry) * frames;
    // The code's size is checked before it is unpacked, so that it never unpacks beyond
    // the picture.
    const std::int64_t count =
        packed ? Constant(text, constant + "_SIZE", "its size") : std::int64_t(bytes.size());
    if (count != needed)
        throw Exception(
            array.name + (packed ? " unpacks to " : " has ") + std::to_string(count) +
            " bytes, but " +
            (frames > 1 ? std::to_string(frames) + " frames" : std::string("a picture")) + " of " +
            std::to_string(geometry.width) + " x " + std::to_string(geometry.height) +
            " pixels in the " + Name(geometry) + (frames > 1 ? " need " : " needs ") +
            std::to_string(needed) + (fromText ? ", the size by " + size.from : ""));
    if (stated && fromText)
        *stated = array.name + " is " + pictureSize + " by " + size.from + layoutFrom;
    if (!packed)
        return Draw(geometry, bytes, frames);
    const std::optional<std::vector<std::uint8_t>> unpacked =
        RleDecode(array.bytes, std::size_t(needed));
    if (!unpacked)
        throw Exception(array.name + " is not the run-length code of the " +
                        std::to_string(needed) + " bytes that " + constant + "_SIZE gives");
    // Frames are cut from the unpacked bytes one after another, as from a plain array.
    return Draw(geometry, *unpacked, frames);
}
