#include "tests/cli/CliSupport.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/GifWriter.h"
#include "tests/support/PngWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string kConvert = LCDPAGE_CONVERT;
const std::string kRefused = "lcdpage-convert: {dir}/{file}: Only monochrome images can be "
                             "processed{detail}\n"
                             "--threshold N or --dither METHOD makes any picture one-bit.\n";

// Columns: top pixel only, all black, bottom pixel only.
const std::vector<std::string> kLogo = {"##.", ".#.", ".#.", ".#.", ".#.", ".#.", ".#.", ".##"};

using gif_writer::Colour;
constexpr Colour kBlack{0, 0, 0};
constexpr Colour kWhite{255, 255, 255};
constexpr Colour kGrey{128, 128, 128};
constexpr Colour kRed{255, 0, 0};

// The logo's pixels as colour indices, with `odd` in place of one white pixel when given.
std::vector<std::uint8_t> LogoIndices(std::uint8_t black, std::uint8_t white, int odd = -1)
{
    std::vector<std::uint8_t> indices;
    for (const std::string& row : kLogo)
        for (const char pixel : row)
            indices.push_back(pixel == '#' ? black : white);
    if (odd >= 0)
        indices[5] = static_cast<std::uint8_t>(odd); // (2, 1)
    return indices;
}

std::vector<Colour> GreyRamp()
{
    std::vector<Colour> ramp;
    for (int level = 0; level < 256; ++level)
        ramp.push_back({std::uint8_t(level), std::uint8_t(level), std::uint8_t(level)});
    return ramp;
}

gif_writer::Bytes LogoGif(const std::vector<Colour>& table, std::uint8_t black, std::uint8_t white,
                          int odd = -1)
{
    gif_writer::Frame frame;
    frame.width = 3;
    frame.height = 8;
    frame.pixels = LogoIndices(black, white, odd);
    return gif_writer::Encode({3, 8, table, 0, {frame}});
}

// An indexed PNG of `depth` bits a pixel.
png_writer::Bytes LogoPng(int depth, const std::vector<Colour>& table, std::uint8_t black,
                          std::uint8_t white, int odd = -1)
{
    png_writer::Bytes palette;
    for (const Colour& c : table)
        palette.insert(palette.end(), {c.red, c.green, c.blue});
    png_writer::Png png(3, 8, depth, 3, {}, {{"PLTE", palette}});
    const std::vector<std::uint8_t> indices = LogoIndices(black, white, odd);
    for (std::size_t y = 0; y < kLogo.size(); ++y) {
        png_writer::Bytes row((3 * std::size_t(depth) + 7) / 8, 0);
        for (std::size_t x = 0; x < 3; ++x) {
            const std::size_t bit = x * std::size_t(depth);
            row[bit / 8] |= static_cast<std::uint8_t>(indices[y * 3 + x] << (8 - depth - bit % 8));
        }
        png.rows.push_back(row);
    }
    return png_writer::Write(png);
}

class PaletteConvertTest : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = MakeTemporaryFolder();
        OneBitBmp{kLogo}.Write(dir_ + "/logo.bmp");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    ProgramResult Convert(const std::vector<std::string>& arguments) const
    {
        return RunProgram(kConvert, InFolder(dir_, arguments));
    }

    // The text of the one-bit BMP of the same pixels, as if it had the file's name.
    std::string LogoText(const std::vector<std::string>& options, const std::string& file) const
    {
        std::vector<std::string> arguments = options;
        arguments.push_back("{dir}/logo.bmp");
        std::string text = Convert(arguments).out;
        const std::size_t name = text.find("logo.bmp");
        EXPECT_NE(name, std::string::npos) << text;
        return text.replace(name, 8, file);
    }

    std::string dir_;
};

// Today's one-bit pictures are GIFs of two-entry tables and PNGs of one bit a pixel;
// the others are taken by the colours their pixels use.
TEST_F(PaletteConvertTest, BlackAndWhitePalettePicturesConvertAsTheyAre)
{
    const struct {
        const char* file;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"two.gif", LogoGif({kBlack, kWhite}, 0, 1)},
        {"two-reversed.gif", LogoGif({kWhite, kBlack}, 1, 0)},
        // As Pillow writes a black-and-white GIF: black twice more, unused.
        {"four.gif", LogoGif({kBlack, kWhite, kBlack, kBlack}, 0, 1)},
        {"four-reversed.gif", LogoGif({kWhite, kRed, kGrey, kBlack}, 3, 0)},
        {"ramp.gif", LogoGif(GreyRamp(), 0, 255)},
        {"two-reversed.png", LogoPng(1, {kWhite, kBlack}, 1, 0)},
        {"four.png", LogoPng(2, {kGrey, kBlack, kRed, kWhite}, 1, 3)},
        {"four-reversed.png", LogoPng(2, {kWhite, kBlack, kBlack, kBlack}, 3, 0)},
        {"ramp.png", LogoPng(8, GreyRamp(), 0, 255)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        OneBitBmp::WriteBytes(dir_ + "/" + c.file, c.bytes);
        for (const std::vector<std::string>& options :
             {std::vector<std::string>{}, {"--invert", "--layout", "rows"}}) {
            std::vector<std::string> arguments = options;
            arguments.push_back("{dir}/" + std::string(c.file));
            const ProgramResult result = Convert(arguments);
            EXPECT_EQ(result.exitStatus, 0);
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.out, LogoText(options, c.file));
        }
    }
}

// A table and its reader may hold any colours; only a pixel of one other than black
// and white makes the picture not one-bit, and the refusal names the first.
TEST_F(PaletteConvertTest, APixelOfAnotherColourIsRefusedByItsPlaceAndColour)
{
    const struct {
        const char* file;
        std::vector<std::uint8_t> bytes;
        std::vector<std::string> options;
        std::string detail;
    } cases[] = {
        {"grey.gif",
         LogoGif({kBlack, kWhite, kGrey, kBlack}, 0, 1, 2),
         {},
         ": pixel (2, 1) is #808080, neither black nor white"},
        {"nearly-white.png",
         LogoPng(8, GreyRamp(), 0, 255, 254),
         {},
         ": pixel (2, 1) is #FEFEFE, neither black nor white"},
        {"cropped.gif",
         LogoGif({kBlack, kWhite, kRed, kBlack}, 0, 1, 2),
         {"--crop", "1,0,2,8"},
         ": pixel (1, 1) is #FF0000, neither black nor white"},
        // A picture of pixels, not of a table, is refused by its kind as before.
        {"rgb.png",
         png_writer::Write(
             png_writer::Png(1, 8, 8, 2, std::vector<png_writer::Bytes>(8, {0, 0, 0}))),
         {},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        OneBitBmp::WriteBytes(dir_ + "/" + c.file, c.bytes);
        std::vector<std::string> arguments = c.options;
        arguments.push_back("{dir}/" + std::string(c.file));
        const ProgramResult result = Convert(arguments);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, "");
        std::string expected = InFolder(dir_, kRefused);
        expected.replace(expected.find("{file}"), 6, c.file);
        expected.replace(expected.find("{detail}"), 8, c.detail);
        EXPECT_EQ(result.err, expected);

        arguments.insert(arguments.begin(), {"--threshold", "128"});
        EXPECT_EQ(Convert(arguments).exitStatus, 0);
    }
}

// An interlaced PNG's pixels come pass by pass, the last pass's rows whole; ImageMagick
// writes one with an eight-bit palette.
TEST_F(PaletteConvertTest, InterlacedPngsFollowTheSameRule)
{
    const std::vector<std::string> indexed = {"-interlace",       "PNG",     "-define",
                                              "png:color-type=3", "-define", "png:bit-depth=8"};
    std::vector<std::string> arguments = {dir_ + "/logo.bmp"};
    arguments.insert(arguments.end(), indexed.begin(), indexed.end());
    arguments.push_back(dir_ + "/interlaced.png");
    ASSERT_EQ(RunProgram("convert", arguments).exitStatus, 0);
    // A grey pixel in row 1, of the last pass.
    arguments.insert(arguments.begin() + 1, {"-fill", "#808080", "-draw", "point 2,1"});
    arguments.back() = dir_ + "/interlaced-grey.png";
    ASSERT_EQ(RunProgram("convert", arguments).exitStatus, 0);

    const ProgramResult result = Convert({"{dir}/interlaced.png"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, LogoText({}, "interlaced.png"));

    const ProgramResult refused = Convert({"{dir}/interlaced-grey.png"});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              InFolder(dir_, "lcdpage-convert: {dir}/interlaced-grey.png: Only monochrome images "
                             "can be processed: pixel (2, 1) is #808080, neither black nor white\n"
                             "--threshold N or --dither METHOD makes any picture one-bit.\n"));
}

// The frames of a GIF and the tiles of a sheet, each made one-bit on its own, follow
// the same rule.
TEST_F(PaletteConvertTest, FramesAndTilesOfBlackAndWhiteConvertAsTheyAre)
{
    const auto animation = [](const std::vector<Colour>& table, std::uint8_t black,
                              std::uint8_t white) {
        gif_writer::Gif gif{3, 8, table, 0, {}};
        for (int k = 0; k < 2; ++k) {
            gif_writer::Frame frame;
            frame.width = 3;
            frame.height = 8;
            frame.pixels = LogoIndices(k == 0 ? black : white, k == 0 ? white : black);
            frame.delay = 10;
            gif.frames.push_back(frame);
        }
        return gif_writer::Encode(gif);
    };
    OneBitBmp::WriteBytes(dir_ + "/two.gif", animation({kBlack, kWhite}, 0, 1));
    OneBitBmp::WriteBytes(dir_ + "/four.gif", animation({kGrey, kWhite, kRed, kBlack}, 3, 1));
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--frames"}, {"--tile", "1x8"}}) {
        SCOPED_TRACE(options.front());
        std::vector<std::string> arguments = options;
        arguments.push_back("{dir}/two.gif");
        const ProgramResult twin = Convert(arguments);
        ASSERT_EQ(twin.exitStatus, 0) << twin.err;
        arguments.back() = "{dir}/four.gif";
        const ProgramResult result = Convert(arguments);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.err, "");
        std::string expected = twin.out;
        expected.replace(expected.find("two.gif"), 7, "four.gif");
        EXPECT_EQ(result.out, expected);
    }
}

// Pillow's own black-and-white GIFs: from a one-bit picture, and from a grey one of
// black and white only.
TEST_F(PaletteConvertTest, PillowsBlackAndWhiteGifsConvertAsTheyAre)
{
    const std::string script = "import sys\n"
                               "from PIL import Image\n"
                               "rows = sys.argv[1].split(',')\n"
                               "im = Image.new('1', (len(rows[0]), len(rows)), 1)\n"
                               "for y, row in enumerate(rows):\n"
                               "    for x, c in enumerate(row):\n"
                               "        if c == '#':\n"
                               "            im.putpixel((x, y), 0)\n"
                               "im.save(sys.argv[2] + '/pillow-1.gif')\n"
                               "im.convert('L').save(sys.argv[2] + '/pillow-l.gif')\n";
    std::string rows;
    for (const std::string& row : kLogo)
        rows += (rows.empty() ? "" : ",") + row;
    const ProgramResult made = RunProgram("/usr/bin/python3", {"-c", script, rows, dir_});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    for (const char* file : {"pillow-1.gif", "pillow-l.gif"}) {
        SCOPED_TRACE(file);
        const ProgramResult result = Convert({"{dir}/" + std::string(file)});
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, LogoText({}, file));
    }
}

} // namespace
