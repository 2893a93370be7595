// Grey and colour formats through the converter: the text, --decode against --preview, and
// the refusals of the options that a format cannot take.
#include "sources/picture/PngReader.h"
#include "tests/cli/CliSupport.h"
#include "tests/support/PngWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace {

const std::string kConvert = LCDPAGE_CONVERT;
const std::string kHint = "Try 'lcdpage-convert --help' for more information.\n";

// An RGBA PNG whose pixel (x, y) is colour(x, y), alpha in the highest byte.
void WriteRgbaPng(const std::string& path, std::uint32_t width, std::uint32_t height,
                  std::uint32_t (*colour)(std::uint32_t x, std::uint32_t y))
{
    png_writer::Png png(width, height, 8, 6);
    for (std::uint32_t y = 0; y < height; ++y) {
        png_writer::Bytes row;
        for (std::uint32_t x = 0; x < width; ++x)
            for (int shift = 0; shift < 32; shift += 8)
                row.push_back(static_cast<std::uint8_t>(colour(x, y) >> shift));
        png.rows.push_back(row);
    }
    const png_writer::Bytes file = png_writer::Write(png);
    WriteFile(path, std::string(file.begin(), file.end()));
}

class ColourConvertTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = MakeTemporaryFolder();
        // No two neighbouring pixels alike in any channel, and a translucent column.
        WriteRgbaPng(dir_ + "/photo.png", 13, 6, [](std::uint32_t x, std::uint32_t y) {
            return (x * 37 + y * 11) % 256 | (255 - x * 19 % 256) << 8 |
                   (y * 45 + x * 7) % 256 << 16 |
                   (x == 4   ? 60u
                    : x == 9 ? 140u
                             : 255u)
                       << 24;
        });
        WriteRgbaPng(dir_ + "/sheet.png", 16, 8, [](std::uint32_t x, std::uint32_t y) {
            return x * 16 | y * 32 << 8 | (x + y) * 8 << 16 | 0xFFu << 24;
        });
        WriteRgbaPng(dir_ + "/two.png", 2, 1, [](std::uint32_t x, std::uint32_t) {
            return x == 0 ? 0xFF000000 : 0xFFFFFFFF;
        });
        // Red, green, blue and half-transparent white.
        WriteRgbaPng(dir_ + "/four.png", 4, 1, [](std::uint32_t x, std::uint32_t) {
            constexpr std::uint32_t kColours[] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0x80FFFFFF};
            return kColours[x];
        });
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

    static ProgramResult Convert(const std::vector<std::string>& arguments)
    {
        return RunProgram(kConvert, InFolder(dir_, arguments));
    }

    static inline std::string dir_;
};

// The text of a picture of each element type, with its mask and as a table.
TEST_F(ColourConvertTest, TheTextDeclaresTheFormatsElements)
{
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string text;
    } cases[] = {
        {"rgb565 values and a mask",
         {"--pixels", "rgb565", "--mask", "{dir}/four.png"},
         "// LCD data for image four.png\n"
         "// --pixels rgb565\n"
         "#include <avr/pgmspace.h>\n"
         "#define IMAGE_HEIGHT 1\n"
         "#define IMAGE_WIDTH 4\n"
         "static const uint16_t image[] PROGMEM = {\n"
         "0xF800, 0x07E0, 0x001F, 0xFFFF\n"
         "} ;\n"
         "static const uint8_t image_mask[] PROGMEM = {\n"
         "0xF0\n"
         "} ;\n"},
        {"rgb565 bytes, little-endian and BGR, laid over a colour",
         {"--pixels", "rgb565", "--byte-order", "little", "--channel-order", "bgr", "--background",
          "#000080", "--style", "const", "{dir}/four.png"},
         "// LCD data for image four.png\n"
         "// --pixels rgb565 --byte-order little --channel-order bgr\n"
         "#include <stdint.h>\n"
         "#define IMAGE_HEIGHT 1\n"
         "#define IMAGE_WIDTH 4\n"
         "static const uint8_t image[] = {\n"
         // Red, green, blue as BBBBBGGGGGGRRRRR, low byte first; (255 * 128 + 0 * 127 +
         // 127) / 255 = 128 of red and green over #000080, (255 * 128 + 128 * 127 + 127)
         // / 255 = 192 of blue.
         "0x1F, 0x00, 0xE0, 0x07, 0x00, 0xF8, 0x10, 0xBC\n"
         "} ;\n"},
        {"gray4 tiles in the low nibble first",
         {"--pixels", "gray4", "--pixel-order", "lsb", "--tile", "2x1", "--name", "dots",
          "{dir}/four.png"},
         "// LCD data for image four.png\n"
         "// --pixels gray4 --pixel-order lsb\n"
         "#include <avr/pgmspace.h>\n"
         "#define DOTS_HEIGHT 1\n"
         "#define DOTS_WIDTH 2\n"
         "#define DOTS_FRAMES 2\n"
         "static const uint8_t dots[DOTS_FRAMES][1] PROGMEM = {\n"
         "{\n"
         // The luma of red, 76, is level (76 * 15 + 127) / 255 = 4, of green (150) 9.
         "0x94\n"
         "},\n"
         "{\n"
         // Blue's 29 is level 2; white over white 255, level 15.
         "0xF2\n"
         "}\n"
         "} ;\n"},
        {"a table of pointers to uint16_t values",
         {"--pixels", "rgb565", "--table", "all", "{dir}/two.png", "{dir}/four.png"},
         "// LCD data for image two.png\n"
         "// --pixels rgb565\n"
         "#include <avr/pgmspace.h>\n"
         "#define TWO_HEIGHT 1\n"
         "#define TWO_WIDTH 2\n"
         "static const uint16_t two[] PROGMEM = {\n"
         "0x0000, 0xFFFF\n"
         "} ;\n"
         "\n"
         "// LCD data for image four.png\n"
         "// --pixels rgb565\n"
         "#define FOUR_HEIGHT 1\n"
         "#define FOUR_WIDTH 4\n"
         "static const uint16_t four[] PROGMEM = {\n"
         "0xF800, 0x07E0, 0x001F, 0xFFFF\n"
         "} ;\n"
         "\n"
         "#define ALL_COUNT 2\n"
         "static const uint16_t *const all[ALL_COUNT] PROGMEM = {\n"
         "two, four\n"
         "} ;\n"
         "static const uint16_t all_widths[ALL_COUNT] PROGMEM = {\n"
         "TWO_WIDTH, FOUR_WIDTH\n"
         "} ;\n"
         "static const uint16_t all_heights[ALL_COUNT] PROGMEM = {\n"
         "TWO_HEIGHT, FOUR_HEIGHT\n"
         "} ;\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramResult result = Convert(c.arguments);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.out, c.text);
    }
}

// --decode of the text, its format read from it, writes the very file --preview wrote.
TEST_F(ColourConvertTest, DecodingTheTextGivesThePreviewOfTheSameRun)
{
    const struct {
        const char* name;
        std::vector<std::string> convert;
    } cases[] = {
        {"gray2", {"--pixels", "gray2", "{dir}/photo.png"}},
        {"gray2, lsb first", {"--pixels", "gray2", "--pixel-order", "lsb", "{dir}/photo.png"}},
        {"gray4", {"--pixels", "gray4", "{dir}/photo.png"}},
        {"gray4, lsb first", {"--pixels", "gray4", "--pixel-order", "lsb", "{dir}/photo.png"}},
        {"gray8", {"--pixels", "gray8", "{dir}/photo.png"}},
        {"rgb332", {"--pixels", "rgb332", "{dir}/photo.png"}},
        {"rgb332, BGR", {"--pixels", "rgb332", "--channel-order", "bgr", "{dir}/photo.png"}},
        {"rgb565 values", {"--pixels", "rgb565", "{dir}/photo.png"}},
        {"rgb565 values, BGR", {"--pixels", "rgb565", "--channel-order", "bgr", "{dir}/photo.png"}},
        {"rgb565, big-endian", {"--pixels", "rgb565", "--byte-order", "big", "{dir}/photo.png"}},
        {"rgb565, little-endian",
         {"--pixels", "rgb565", "--byte-order", "little", "{dir}/photo.png"}},
        {"rgb888", {"--pixels", "rgb888", "{dir}/photo.png"}},
        {"rgb888, BGR", {"--pixels", "rgb888", "--channel-order", "bgr", "{dir}/photo.png"}},
        {"Floyd-Steinberg",
         {"--pixels", "rgb565", "--dither", "floyd-steinberg", "{dir}/photo.png"}},
        {"Atkinson", {"--pixels", "gray4", "--dither", "atkinson", "{dir}/photo.png"}},
        {"ordered", {"--pixels", "rgb332", "--dither", "ordered", "{dir}/photo.png"}},
        {"inverted", {"--pixels", "gray2", "--invert", "{dir}/photo.png"}},
        {"over a colour, with a mask",
         {"--pixels", "rgb565", "--background", "#336699", "--mask", "{dir}/photo.png"}},
        {"classic style", {"--pixels", "rgb565", "--style", "classic", "{dir}/photo.png"}},
        {"const style", {"--pixels", "gray8", "--style", "const", "{dir}/photo.png"}},
        {"resized onto a canvas",
         {"--pixels", "rgb888", "--resize", "9x5", "--canvas", "12x8", "{dir}/photo.png"}},
        {"compressed", {"--pixels", "gray2", "--compress", "rle", "{dir}/sheet.png"}},
        {"compressed values", {"--pixels", "rgb565", "--compress", "rle", "{dir}/sheet.png"}},
        {"tiles", {"--pixels", "rgb565", "--tile", "4x4", "{dir}/sheet.png"}},
        {"more than eight tiles, lsb first",
         {"--pixels", "gray2", "--pixel-order", "lsb", "--tile", "2x2", "{dir}/sheet.png"}},
        {"tiles compressed, with masks",
         {"--pixels", "rgb888", "--tile", "8x4", "--compress", "rle", "--mask", "{dir}/sheet.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = dir_ + "/text.h";
        const std::string preview = dir_ + "/preview.png";
        const std::string decoded = dir_ + "/decoded.png";
        std::vector<std::string> convert = c.convert;
        convert.insert(convert.end(), {"-o", text, "--preview", preview});
        const ProgramResult conversion = Convert(convert);
        ASSERT_EQ(conversion.exitStatus, 0) << conversion.err;
        const ProgramResult decoding = RunProgram(kConvert, {"--decode", text, "-o", decoded});
        ASSERT_EQ(decoding.exitStatus, 0) << decoding.err << ReadFile(text);
        EXPECT_EQ(decoding.err, "");
        EXPECT_EQ(ReadFile(decoded), ReadFile(preview));
    }
}

// Another tool's array, its format given by --pixels and the orders, its size by the text.
TEST_F(ColourConvertTest, AForeignArrayReadsByTheFormatGiven)
{
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> options;
    } cases[] = {
        {"uint16_t values",
         "#define ICON_WIDTH 2\n#define ICON_HEIGHT 2\n"
         "const uint16_t icon[] = {0xF800, 0x07E0, 0x001F, 0xFFFF};\n",
         {"--pixels", "rgb565"}},
        {"bytes, little-endian",
         "// 2x2\nconst unsigned char icon[] = {0x00, 0xF8, 0xE0, 0x07,\n"
         "                                    0x1F, 0x00, 0xFF, 0xFF};\n",
         {"--pixels", "rgb565", "--byte-order", "little"}},
        {"BGR bytes",
         "const unsigned char icon[] = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};\n",
         {"--pixels", "rgb888", "--channel-order", "bgr", "--width", "2", "--height", "2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir_ + "/icon.h", c.text);
        std::vector<std::string> arguments = {"--decode", dir_ + "/icon.h", "-o",
                                              dir_ + "/icon.png"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ProgramResult decoding = RunProgram(kConvert, arguments);
        ASSERT_EQ(decoding.exitStatus, 0) << decoding.err;
        const std::string file = ReadFile(dir_ + "/icon.png");
        const Picture picture = ReadPngFile(
            std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()), "icon");
        ASSERT_EQ(picture.width, 2);
        ASSERT_EQ(picture.height, 2);
        EXPECT_EQ(PixelRgba(picture, 0, 0), Rgba(255, 0, 0));
        EXPECT_EQ(PixelRgba(picture, 1, 0), Rgba(0, 255, 0));
        EXPECT_EQ(PixelRgba(picture, 0, 1), Rgba(0, 0, 255));
        EXPECT_EQ(PixelRgba(picture, 1, 1), Rgba(255, 255, 255));
    }
}

// Every refusal names the option and the format; a usage error exits with 2, an array that
// does not fit with 1.
TEST_F(ColourConvertTest, RefusesWhatTheFormatCannotTake)
{
    WriteFile(dir_ + "/bytes.h", "#define B_WIDTH 2\n#define B_HEIGHT 1\n"
                                 "const unsigned char b[] = {1, 2, 3, 4};\n");
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string message;
    } cases[] = {
        {"a layout",
         {"--pixels", "gray4", "--layout", "rows", "{dir}/photo.png"},
         2,
         "--layout applies to --pixels mono only, not to gray4"},
        {"a threshold",
         {"--threshold", "100", "--pixels", "rgb565", "{dir}/photo.png"},
         2,
         "--threshold applies to --pixels mono only, not to rgb565"},
        {"padding",
         {"--pixels", "gray8", "--pad", "{dir}/photo.png"},
         2,
         "--pad applies to --pixels mono only, not to gray8"},
        {"u8g2",
         {"--for", "u8g2", "--pixels", "rgb565", "{dir}/photo.png"},
         2,
         "--for u8g2 takes --pixels mono only, not rgb565"},
        {"a font",
         {"--font", "{dir}/none.ttf", "--pixels", "gray4"},
         2,
         "--font takes --pixels mono only, not gray4: fonts stay one-bit"},
        {"a pixel order",
         {"--pixels", "rgb565", "--pixel-order", "lsb", "{dir}/photo.png"},
         2,
         "--pixel-order applies to gray2 and gray4, not to rgb565"},
        {"a byte order",
         {"--pixels", "gray8", "--byte-order", "big", "{dir}/photo.png"},
         2,
         "--byte-order applies to rgb565, not to gray8"},
        {"a channel order",
         {"--pixels", "gray2", "--channel-order", "bgr", "{dir}/photo.png"},
         2,
         "--channel-order applies to rgb332, rgb565 and rgb888, not to gray2"},
        {"a mask of one bit",
         {"--mask", "{dir}/photo.png"},
         2,
         "--mask applies to gray2, gray4, gray8, rgb332, rgb565 and rgb888, not to mono"},
        {"a colour under one bit",
         {"--background", "#102030", "--dither", "ordered", "{dir}/photo.png"},
         2,
         "--background #RRGGBB applies to gray2, gray4, gray8, rgb332, rgb565 and rgb888, not "
         "to mono, which takes white or black"},
        {"a colour of five digits",
         {"--pixels", "rgb565", "--background", "#12345", "{dir}/photo.png"},
         2,
         "invalid background '#12345' (white, black or #RRGGBB, six hexadecimal digits)"},
        {"an unknown format",
         {"--pixels", "rgb444", "{dir}/photo.png"},
         2,
         "unknown pixel format 'rgb444' (mono, gray2, gray4, gray8, rgb332, rgb565 or rgb888)"},
        {"a one-bit preview",
         {"--pixels", "gray4", "--preview", "{dir}/p.pbm", "{dir}/photo.png"},
         2,
         "--preview '{dir}/p.pbm' is a one-bit file: --pixels gray4 needs a .png file"},
        {"a compressed table of values",
         {"--pixels", "rgb565", "--table", "all", "--compress", "rle", "{dir}/photo.png"},
         2,
         "--table beside --compress points at bytes, not at the uint16_t values of --pixels "
         "rgb565: give --byte-order big or little"},
        {"bytes taken as values",
         {"--decode", "{dir}/bytes.h", "-o", "{dir}/b.png", "--pixels", "rgb565"},
         1,
         "{dir}/bytes.h: b is an array of bytes: give --byte-order big or little for its rgb565 "
         "pixels"},
        {"too few bytes",
         {"--decode", "{dir}/bytes.h", "-o", "{dir}/b.png", "--pixels", "rgb888"},
         1,
         "{dir}/bytes.h: b has 4 bytes, but a picture of 2 x 1 rgb888 pixels needs 6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramResult result = Convert(c.arguments);
        EXPECT_EQ(result.exitStatus, c.status);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "lcdpage-convert: " + InFolder(dir_, c.message) + "\n" +
                                  (c.status == 2 ? kHint : ""));
    }
}

} // namespace
