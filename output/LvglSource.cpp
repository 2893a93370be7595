/*
 * Builds the bytes of LVGL images and writes them as C text, a byte array followed by the
 * descriptor that points to it. LvglImageBytes lays the bytes out, while GenerateLvglSource works
 * out the same layout again from palette, stride and alpha plane to declare the array and cut its
 * lines, so a change to one has to be matched in the other. Both ask LvglImageOf which of the
 * target row's two images applies. In a table the first picture decides the dimensions, so the
 * items must agree in size and in having a mask.
 */
#include "output/LvglSource.h"

#include "base/Exception.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <string>

namespace {

// One entry for each 8-bit grey level. Being one past the last level, the number also stands for
// "no transparent entry" in LvglImageBytes.
constexpr std::size_t kPaletteEntries = 256;
constexpr std::size_t kPaletteEntriesPerLine = 16;

// The grey level that LVGL 8's palette keeps for the transparent pixels: the lowest that no
// opaque pixel has.
std::size_t TransparentIndex(const LevelPicture& picture)
{
    std::array<bool, kPaletteEntries> used{};
    // One index serves levels and mask alike, which holds only for pictures of one level a pixel.
    // Levels under the clear part of the mask do not count as used.
    for (std::size_t i = 0; i < picture.levels.size(); ++i)
        if (picture.mask[i] != 0)
            used[picture.levels[i]] = true;
    // When the opaque pixels use 0, 1 and 3, this finds 2.
    const auto* free = std::find(used.begin(), used.end(), false);
    if (free == used.end())
        throw Exception("--mask with --for lvgl8 --pixels gray8: LVGL 8 draws grey through a "
                        "palette of 256 entries, one of them kept for the transparent pixels, "
                        "but the picture's opaque pixels take all 256 grey levels");
    return static_cast<std::size_t>(free - used.begin());
}

std::string Size(std::uint64_t value)
{
    return std::to_string(value);
}

} // namespace

// The result refers into row, so row has to outlive it.
const LvglImage& LvglImageOf(const LevelPicture& picture, const TargetFormat& row)
{
    return picture.mask.empty() ? row.image : row.maskImage;
}

// Where RowBytes gives 20 for 10 pixels, the stride is 30 with alpha after each pixel. A plane of
// alpha after the pixels is not part of it, and GenerateLvglSource adds that separately.
std::uint64_t LvglStride(const PixelFormat& format, const LvglImage& image, std::int32_t width)
{
    return RowBytes(format, width) +
           (image.alpha == AlphaBytes::AfterEachPixel ? static_cast<std::uint64_t>(width) : 0);
}

std::vector<std::uint8_t> LvglImageBytes(const LevelPicture& picture, const PixelFormat& format,
                                         const TargetFormat& row)
{
    const LvglImage& image = LvglImageOf(picture, row);
    const PixelPacking packing = TargetPacking(row, std::nullopt);
    const auto width = static_cast<std::size_t>(picture.width);
    const auto height = static_cast<std::size_t>(picture.height);
    const bool mask = !picture.mask.empty();
    // Testing for the mask first keeps an empty one from being indexed.
    const auto alphaAt = [&](std::size_t i) -> std::uint8_t {
        return !mask || picture.mask[i] != 0 ? 255 : 0;
    };
    std::vector<std::uint8_t> bytes;
    // No grey level equals 256, so without a mask every palette entry comes out opaque.
    std::size_t transparent = kPaletteEntries;
    if (image.greyPalette) {
        if (mask)
            transparent = TransparentIndex(picture);
        for (std::size_t grey = 0; grey < kPaletteEntries; ++grey) {
            const auto value = static_cast<std::uint8_t>(grey);
            // The three colour bytes are equal, so their order does not matter. With 2 as the
            // transparent index, entry 2 is 2, 2, 2, 0 and entry 3 is 3, 3, 3, 255.
            bytes.insert(bytes.end(),
                         {value, value, value, std::uint8_t(grey == transparent ? 0 : 255)});
        }
    }
    const auto rowBytes = static_cast<std::size_t>(RowBytes(format, picture.width));
    // Rests on pixels of whole bytes and rows without padding: 20 bytes for 10 pixels make 2 each.
    // The lower bound of 1 avoids a division by zero at a width of 0.
    const std::size_t pixelBytes = rowBytes / std::max<std::size_t>(width, 1);
    const std::size_t rowLevels = width * format.channels;
    std::vector<std::uint8_t> packed(rowBytes);
    for (std::size_t y = 0; y < height; ++y) {
        PackLevelRow(format, packing, picture.levels.data() + y * rowLevels, picture.width,
                     packed.data());
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t i = y * width + x;
            // A masked-out pixel may have the same level as an opaque one, so its own level is
            // replaced by the index kept for transparency; the palette then carries its alpha.
            if (image.greyPalette && mask && picture.mask[i] == 0) {
                bytes.push_back(static_cast<std::uint8_t>(transparent));
                continue;
            }
            const auto pixel = packed.begin() + static_cast<std::ptrdiff_t>(x * pixelBytes);
            bytes.insert(bytes.end(), pixel, pixel + static_cast<std::ptrdiff_t>(pixelBytes));
            if (image.alpha == AlphaBytes::AfterEachPixel)
                bytes.push_back(alphaAt(i));
        }
    }
    // One byte a pixel in row order: in a picture 10 wide, the alpha of column 3 in row 2 is byte
    // 23 of the plane.
    if (image.alpha == AlphaBytes::AfterThePixels)
        for (std::size_t i = 0; i < width * height; ++i)
            bytes.push_back(alphaAt(i));
    return bytes;
}

namespace {

// The descriptor's members, one line each, for LVGL 9 or 8.
void DescriptorLines(const LevelPicture& picture, const PixelFormat& format,
                     const TargetFormat& row, const std::string& constant, const std::string& map,
                     const std::string& indent, const AddLineFunction& addLine)
{
    const LvglImage& image = LvglImageOf(picture, row);
    const auto member = [&](const std::string& text) { addLine(indent + text + ","); };
    if (row.text == TargetText::Lvgl9) {
        member(".header.magic = LV_IMAGE_HEADER_MAGIC");
        member(".header.cf = " + std::string(image.colourFormat));
        // Width and height refer to the constants defined earlier in the text, so the picture's
        // own width enters only through the stride.
        member(".header.w = " + constant + "_WIDTH");
        member(".header.h = " + constant + "_HEIGHT");
        member(".header.stride = " + Size(LvglStride(format, image, picture.width)));
    } else {
        member(".header.cf = " + std::string(image.colourFormat));
        member(".header.always_zero = 0");
        member(".header.reserved = 0");
        member(".header.w = " + constant + "_WIDTH");
        member(".header.h = " + constant + "_HEIGHT");
    }
    // For a table, map is one element such as NAME_map[2], so sizeof gives the bytes of that item
    // and not of the whole array.
    member(".data_size = sizeof(" + map + ")");
    member(".data = " + map);
}

} // namespace

void GenerateLvglSource(std::span<const LevelPicture> pictures, bool table,
                        std::span<const std::uint16_t> delays, std::string_view fileName,
                        const AddLineFunction& addLine, const SourceOptions& options,
                        const PixelFormat& format, const TargetFormat& row)
{
    assert(!pictures.empty() && (table || pictures.size() == 1));
    // Only two versions are told apart from here on: whatever is not Lvgl9 is written as LVGL 8.
    assert(row.text != TargetText::Array);
    const LevelPicture& first = pictures.front();
    const LvglImage& image = LvglImageOf(first, row);
    const std::string constant = ConstantName(options.name);
    const std::string frames = constant + "_FRAMES";
    const std::string map = options.name + "_map";
    const bool lvgl9 = row.text == TargetText::Lvgl9;
    const std::string call(row.drawingCall);
    std::string drawn = call;
    // The row's drawing call must contain "NAME", since replace throws std::out_of_range when find
    // has no match. For an array called logo it becomes logo, or logo[0] for a table.
    drawn.replace(drawn.find("NAME"), 4, options.name + (table ? "[0]" : ""));
    addLine("// LCD data for image " + FileNamePart(fileName));
    addLine(std::string(lvgl9 ? "// LVGL 9 image, " : "// LVGL 8 image, ") +
            std::string(image.colourFormat) + ": " + drawn);
    if (options.includeLine)
        addLine(std::string(StyleOf(SourceStyle::Lvgl).pictureInclude));
    addLine("#define " + constant + "_HEIGHT " + Size(static_cast<std::uint64_t>(first.height)));
    addLine("#define " + constant + "_WIDTH " + Size(static_cast<std::uint64_t>(first.width)));
    if (table)
        addLine("#define " + frames + " " + Size(pictures.size()));
    // Makes the compiler stop when lv_conf.h does not meet the condition the image's layout
    // depends on.
    if (!image.needs.empty()) {
        addLine("#if !(" + std::string(image.needs) + ")");
        addLine("#error \"" + options.name + " needs " + std::string(image.needs) +
                " in lv_conf.h\"");
        addLine("#endif");
    }
    const std::size_t palette = image.greyPalette ? kPaletteEntries * 4 : 0;
    const auto stride = static_cast<std::size_t>(LvglStride(format, image, first.width));
    const auto height = static_cast<std::size_t>(first.height);
    // Bytes of alpha a row in the separate plane, 0 when there is none. With a stride of 20, a
    // width of 10, a height of 4 and no palette, an item is (20 + 10) * 4 = 120 bytes.
    const std::size_t plane =
        image.alpha == AlphaBytes::AfterThePixels ? static_cast<std::size_t>(first.width) : 0;
    addLine(ArrayLine(SourceStyle::Lvgl, map, ArrayType::Uint8,
                      table ? "[" + frames + "][" + Size(palette + (stride + plane) * height) + "]"
                            : "[]"));
    // An item's bytes at a time, so that no more than one is held beside the levels.
    for (std::size_t k = 0; k < pictures.size(); ++k) {
        const std::vector<std::uint8_t> bytes = LvglImageBytes(pictures[k], format, row);
        if (table)
            addLine("{");
        // The length of each data line in the order of the bytes: 16 lines of 64 for a palette,
        // then a stride for each row, then a plane row for each row. They have to add up to
        // bytes.size(), or subspan would run past the end or bytes would be left out.
        std::vector<std::size_t> lengths(palette / (kPaletteEntriesPerLine * 4),
                                         kPaletteEntriesPerLine * 4);
        lengths.insert(lengths.end(), height, stride);
        if (plane > 0)
            lengths.insert(lengths.end(), height, plane);
        std::size_t start = 0;
        for (const std::size_t length : lengths) {
            // Moved on before use, start is already the end of the current line, which is what the
            // comma test needs.
            start += length;
            addLine(
                DataLine(std::span(bytes).subspan(start - length, length), start < bytes.size()));
        }
        if (table)
            addLine(k + 1 < pictures.size() ? "}," : "}");
    }
    addLine("} ;");
    const std::string type = lvgl9 ? "lv_image_dsc_t" : "lv_img_dsc_t";
    if (!table) {
        addLine("const " + type + " " + options.name + " = {");
        DescriptorLines(first, format, row, constant, map, "    ", addLine);
        addLine("} ;");
    } else {
        addLine("const " + type + " " + options.name + "[" + frames + "] = {");
        for (std::size_t k = 0; k < pictures.size(); ++k) {
            addLine("    {");
            DescriptorLines(pictures[k], format, row, constant, map + "[" + Size(k) + "]",
                            "        ", addLine);
            addLine(k + 1 < pictures.size() ? "    }," : "    }");
        }
        addLine("} ;");
    }
    // The delays come last, so anything added after this return would be lost for pictures without
    // them.
    if (delays.empty())
        return;
    // NAME_FRAMES is defined only for a table, so delays may be given only with one, and no more
    // of them than there are pictures.
    addLine("const uint16_t " + options.name + "_delays[" + frames + "] = {");
    std::string line;
    for (std::size_t i = 0; i < delays.size(); ++i)
        line += (i == 0 ? "" : ", ") + std::to_string(delays[i]);
    addLine(line);
    addLine("} ;");
}
