// Each target's text compiled on the host with the library's model declarations and drawn
// by the model's drawing call into a frame buffer, which must be the --preview of the same
// run pixel for pixel, but where a mask leaves the frame buffer as it was.
#include "ColourRuns.h"
#include "tests/cli/CliSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <string>
#include <vector>

namespace {

// Runs the converter on a small generated PNG, builds its output into a host program together with
// a library model, and compares the pixels that program prints with the preview the converter
// wrote in the same run. A table gives each target its converter options, compiler flags,
// declarations and drawing statements; one parameterised test does the work, and its cases share a
// temporary folder and source picture. Where a mask hides a pixel, the fill colour is expected
// instead of the preview. A last test checks that a text made for one LVGL 8 colour depth refuses
// to build under another.
const std::string kConvert = LCDPAGE_CONVERT;
const std::string kModels = LCDPAGE_COLOUR_MODELS;

// Thirteen is no multiple of 8, so a row of mask bits ends inside its second byte. The drawing
// strings and the generated program spell out 13 and 7 and must change together with these
// constants.
constexpr int kWidth = 13;
constexpr int kHeight = 7;

// Every channel far apart from pixel to pixel; a translucent pixel or two of each kind: alpha
// 0, 60 and 200 beside the opaque ones.
std::uint32_t Colour(int x, int y)
{
    // Each channel climbs by its own step and wraps at 256: pixel (0, 0) has 5, 200, 99 and pixel
    // (1, 0) has 42, 15, 118, where 15 is 271 - 256.
    const auto v = [&](int a, int b, int c) {
        return static_cast<std::uint32_t>((a * x + b * y + c) % 256);
    };
    // In row 0 the alpha is 0 at x = 0, 60 at x = 3 and 200 at x = 5; each further row shifts the
    // pattern by three pixels. These values lie on both sides of the 128 at which a masked pixel
    // counts as shown.
    const int k = (x + 3 * y) % 7;
    const std::uint32_t alpha = k == 0 ? 0 : k == 3 ? 60 : k == 5 ? 200 : 255;
    return Rgba(v(37, 91, 5), v(71, 13, 200), v(19, 57, 99), alpha);
}

// A test case as text: the strings are pasted into a C++ program that is compiled while the test
// runs, so a mistake in them shows as a failed build of draw.cpp and not of this file.
struct Case {
    const char* name;
    std::vector<std::string> options;
    // Defines for a text compiled as C on its own, as lv_conf.h gives them; empty: the text
    // is included into the drawing program.
    std::vector<std::string> cFlags;
    // Lines before main: the model's header, the text or its declaration.
    std::string declarations;
    // Statements that leave a function at(x, y) of the frame buffer's RGB888; {swap} is the
    // setting the text's comment asks of TFT_eSPI.
    std::string draw;
    // The frame buffer before the drawing, where the mask leaves it.
    Rgb888 fill;
};

// 0x001F is pure blue in RGB565, which the masked case repeats as its fill {0, 0, 255}. PIC_WIDTH
// and PIC_HEIGHT come from the converted text, whose name is pic.
const char* const kCanvas565 = R"(GFXcanvas16 canvas(PIC_WIDTH, PIC_HEIGHT);
    canvas.fillScreen(0x001F);
    const auto at = [&](int x, int y) { return Rgb565ToRgb888(canvas.getPixel(x, y)); };
)";
// The canvas holds 16-bit values, but drawGrayscaleBitmap stores the grey byte unchanged, so the
// low byte is the grey. The fill of 7 returns as {7, 7, 7} in the masked case.
const char* const kCanvasGrey = R"(GFXcanvas16 canvas(PIC_WIDTH, PIC_HEIGHT);
    canvas.fillScreen(7);
    const auto at = [&](int x, int y) {
        const auto grey = static_cast<std::uint8_t>(canvas.getPixel(x, y));
        return Rgb888{grey, grey, grey};
    };
)";
// pic.c is compiled as C, so the C++ program needs extern "C" to link to its symbol. The test also
// searches this string for "Lvgl9" to tell the LVGL 9 cases from the others.
const char* const kLvgl9 = R"(#include "Lvgl9Draw.h"
extern "C" const lv_image_dsc_t pic;
)";
const char* const kLvgl8 = R"(#include "Lvgl8Draw.h"
extern "C" const lv_img_dsc_t pic;
)";
// Must equal the {1, 2, 3} written in the two drawing strings below, because the expected picture
// takes hidden pixels from here and the drawn one from there.
const Rgb888 kLvglFill{1, 2, 3};
const char* const kDrawLvgl9 = R"(FrameBuffer<Rgb888> frame(13, 7, {1, 2, 3});
    DrawLvgl9(frame, 0, 0, pic);
    const auto at = [&](int x, int y) { return frame.At(x, y); };
)";
const char* const kDrawLvgl8 = R"(FrameBuffer<Rgb888> frame(13, 7, {1, 2, 3});
    DrawLvgl8(frame, 0, 0, pic);
    const auto at = [&](int x, int y) { return frame.At(x, y); };
)";

// These flags go both to the C compilation of pic.c and to the C++ compilation of draw.cpp, so the
// image and the model that draws it agree on the colour depth. A list that is not empty also marks
// the text as one to compile as C.
const std::vector<std::string> kDepth16 = {"-DLV_COLOR_DEPTH=16", "-DLV_COLOR_16_SWAP=0"};
const std::vector<std::string> kDepth16Swapped = {"-DLV_COLOR_DEPTH=16", "-DLV_COLOR_16_SWAP=1"};
const std::vector<std::string> kDepth32 = {"-DLV_COLOR_DEPTH=32"};

// The model's header comes first because pic.h is pasted in after it and builds on what it
// declares.
const std::string kAdafruit = "#include \"adafruit/Adafruit_GFX.h\"\n#include \"pic.h\"\n";

// The strings and flag lists used here must be defined above it, since objects at namespace scope
// in one file are initialised in the order of their definitions. A fill matters only together with
// --mask, so cases without a mask may leave it empty. Names must differ, as they become both the
// test's name and its folder.
const Case kCases[] = {
    {"Adafruit GFX drawRGBBitmap",
     {"--for", "adafruit-gfx", "--pixels", "rgb565"},
     {},
     kAdafruit,
     std::string(kCanvas565) + "    canvas.drawRGBBitmap(0, 0, pic, PIC_WIDTH, PIC_HEIGHT);\n",
     {}},
    {"Adafruit GFX drawRGBBitmap with a mask",
     {"--for", "adafruit-gfx", "--pixels", "rgb565", "--mask", "--dither", "floyd-steinberg"},
     {},
     kAdafruit,
     std::string(kCanvas565) +
         "    canvas.drawRGBBitmap(0, 0, pic, pic_mask, PIC_WIDTH, PIC_HEIGHT);\n",
     {0, 0, 255}},
    {"Adafruit GFX drawGrayscaleBitmap",
     {"--for", "adafruit-gfx", "--pixels", "gray8"},
     {},
     kAdafruit,
     std::string(kCanvasGrey) +
         "    canvas.drawGrayscaleBitmap(0, 0, pic, PIC_WIDTH, PIC_HEIGHT);\n",
     {}},
    {"Adafruit GFX drawGrayscaleBitmap with a mask",
     {"--for", "adafruit-gfx", "--pixels", "gray8", "--mask"},
     {},
     kAdafruit,
     std::string(kCanvasGrey) +
         "    canvas.drawGrayscaleBitmap(0, 0, pic, pic_mask, PIC_WIDTH, PIC_HEIGHT);\n",
     {7, 7, 7}},
    // The comment's setting is the one the model takes: a wrong one swaps every colour.
    {"TFT_eSPI pushImage to an ST7789",
     {"--for", "tft-espi", "--display", "st7789", "--background", "#204060"},
     {},
     "#include \"tft_espi/TFT_eSPI.h\"\n#include \"pic.h\"\n",
     R"(auto display = St7789();
    TFT_eSPI tft(display);
    tft.init();
    tft.setSwapBytes({swap});
    tft.pushImage(0, 0, PIC_WIDTH, PIC_HEIGHT, pic);
    const auto at = [&](int x, int y) { return display.At(x, y); };
)",
     {}},
    {"LVGL 9 RGB565", {"--for", "lvgl"}, {}, kLvgl9, kDrawLvgl9, kLvglFill},
    {"LVGL 9 RGB565A8", {"--for", "lvgl", "--mask"}, {}, kLvgl9, kDrawLvgl9, kLvglFill},
    {"LVGL 9 RGB888", {"--for", "lvgl", "--pixels", "rgb888"}, {}, kLvgl9, kDrawLvgl9, kLvglFill},
    {"LVGL 9 ARGB8888",
     {"--for", "lvgl", "--pixels", "rgb888", "--mask", "--dither", "ordered"},
     {},
     kLvgl9,
     kDrawLvgl9,
     kLvglFill},
    {"LVGL 9 L8", {"--for", "lvgl", "--pixels", "gray8"}, {}, kLvgl9, kDrawLvgl9, kLvglFill},
    {"LVGL 9 AL88",
     {"--for", "lvgl", "--pixels", "gray8", "--mask"},
     {},
     kLvgl9,
     kDrawLvgl9,
     kLvglFill},
    {"LVGL 8 true colour at 16 bits", {"--for", "lvgl8"}, kDepth16, kLvgl8, kDrawLvgl8, kLvglFill},
    {"LVGL 8 true colour and alpha at 16 bits",
     {"--for", "lvgl8", "--mask"},
     kDepth16,
     kLvgl8,
     kDrawLvgl8,
     kLvglFill},
    {"LVGL 8 with LV_COLOR_16_SWAP",
     {"--for", "lvgl8", "--byte-order", "big", "--mask"},
     kDepth16Swapped,
     kLvgl8,
     kDrawLvgl8,
     kLvglFill},
    {"LVGL 8 true colour at 32 bits",
     {"--for", "lvgl8", "--pixels", "rgb888"},
     kDepth32,
     kLvgl8,
     kDrawLvgl8,
     kLvglFill},
    {"LVGL 8 true colour and alpha at 32 bits",
     {"--for", "lvgl8", "--pixels", "rgb888", "--mask"},
     kDepth32,
     kLvgl8,
     kDrawLvgl8,
     kLvglFill},
    {"LVGL 8 grey palette",
     {"--for", "lvgl8", "--pixels", "gray8"},
     kDepth16,
     kLvgl8,
     kDrawLvgl8,
     kLvglFill},
    {"LVGL 8 grey palette with a transparent entry",
     {"--for", "lvgl8", "--pixels", "gray8", "--mask"},
     kDepth16,
     kLvgl8,
     kDrawLvgl8,
     kLvglFill},
};

// Replaces every occurrence. The search resumes where the replacement was put, so to must not
// contain from, and from must not be empty; both uses here, " " to "_" and "{swap}" to a truth
// value, keep to that.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
        text.replace(at, from.size(), to);
    return text;
}

bool HasOption(const std::vector<std::string>& options, const std::string& option)
{
    return std::find(options.begin(), options.end(), option) != options.end();
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case;
// it makes reports show the name and not the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

// The source picture is written once before the first case and read by all of them. Each case puts
// its own files in a subfolder, so cases do not overwrite each other's output.
class ColourTargetsTest : public testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite()
    {
        dir_ = MakeTemporaryFolder();
        WriteRgbaPng(dir_ + "/pic.png", kWidth, kHeight, Colour);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

    // Static because the suite's set-up and tear-down are static functions; inline allows it to be
    // defined inside the class.
    static inline std::string dir_;
};

TEST_P(ColourTargetsTest, TheTextDrawsThePreview)
{
    const Case& c = GetParam();
    const std::string folder = dir_ + "/" + Replaced(c.name, " ", "_");
    std::filesystem::create_directory(folder);
    // LVGL 8 cases are recognised by their flags. LVGL 9 cases have none and are recognised by the
    // header name in their declarations.
    const bool asC = !c.cFlags.empty() || c.declarations.find("Lvgl9") != std::string::npos;
    const std::string text = folder + (asC ? "/pic.c" : "/pic.h");
    std::vector<std::string> arguments = c.options;
    // One run writes both the text and the preview, so options such as dithering and background
    // act on both alike.
    arguments.insert(arguments.end(), {"--name", "pic", "--preview", folder + "/preview.png", "-o",
                                       text, dir_ + "/pic.png"});
    const ProgramResult conversion = RunProgram(kConvert, arguments);
    ASSERT_EQ(conversion.exitStatus, 0) << conversion.err;

    // Warnings are errors here, so a text included as a header must compile cleanly under -Wall
    // and -Wextra as well. The folder is on the include path for the sake of #include "pic.h".
    std::vector<std::string> build = {"-std=c++20", "-Wall", "-Wextra", "-Werror",
                                      "-I",         kModels, "-I",      folder};
    build.insert(build.end(), c.cFlags.begin(), c.cFlags.end());
    if (asC) {
        // Strict C99 with -pedantic: the text must not lean on C++ or on compiler extensions. Only
        // the headers of the LVGL version under test are on the path.
        std::vector<std::string> compile = {
            "-std=c99",
            "-pedantic",
            "-Wall",
            "-Wextra",
            "-Werror",
            "-I",
            kModels + (c.declarations.find("Lvgl9") != std::string::npos ? "/lvgl9" : "/lvgl8"),
            "-c",
            text,
            "-o",
            folder + "/pic.o"};
        compile.insert(compile.end(), c.cFlags.begin(), c.cFlags.end());
        const ProgramResult compiled = RunProgram("cc", compile);
        ASSERT_EQ(compiled.exitStatus, 0) << compiled.err;
        // The object file joins the later c++ command, which compiles draw.cpp and links the two
        // in one step.
        build.push_back(folder + "/pic.o");
    }
    // The setting is read from the converted text itself. If the text gave the wrong advice, the
    // model would swap the bytes of every pixel and the comparison would fail. Only the TFT_eSPI
    // statements contain {swap}; the others pass through unchanged.
    const bool swap = ReadFile(text).find("setSwapBytes(true)") != std::string::npos;
    // The program prints one line "r g b" for each pixel, rows top first, 13 * 7 = 91 lines in
    // all. The drawing statements stand inside main, so the function at they define is in scope
    // for the loop.
    WriteFile(folder + "/draw.cpp", "#include \"FrameBuffer.h\"\n#include <cstdio>\n" +
                                        c.declarations + "int main()\n{\n    " +
                                        Replaced(c.draw, "{swap}", swap ? "true" : "false") +
                                        "    for (int y = 0; y < 7; ++y)\n"
                                        "        for (int x = 0; x < 13; ++x) {\n"
                                        "            const Rgb888 p = at(x, y);\n"
                                        "            std::printf(\"%d %d %d\\n\", p.r, p.g, p.b);\n"
                                        "        }\n}\n");
    build.insert(build.end(), {folder + "/draw.cpp", "-o", folder + "/draw"});
    const ProgramResult built = RunProgram("c++", build);
    ASSERT_EQ(built.exitStatus, 0) << built.err;
    const ProgramResult drawn = RunProgram(folder + "/draw", {});
    ASSERT_EQ(drawn.exitStatus, 0) << drawn.err;

    const std::vector<Rgb888> preview = PictureRgb(folder + "/preview.png");
    // Stops here when the preview has another size, since the loop below indexes it by y * kWidth
    // + x.
    ASSERT_EQ(preview.size(), std::size_t{kWidth * kHeight});
    const bool mask = HasOption(c.options, "--mask");
    std::string expected;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Alpha is the top byte of the colour. With a mask, alpha 0 and 60 are hidden and 200
            // and 255 shown; without one, each pixel must match the preview, the translucent ones
            // included.
            const bool shown = !mask || Colour(x, y) >> 24 >= 128;
            const Rgb888 p = shown ? preview[static_cast<std::size_t>(y * kWidth + x)] : c.fill;
            // Has to follow the printf format of the generated program exactly, as the two texts
            // are compared as whole strings.
            expected +=
                std::to_string(p.r) + " " + std::to_string(p.g) + " " + std::to_string(p.b) + "\n";
        }
    EXPECT_EQ(drawn.out, expected);
}

INSTANTIATE_TEST_SUITE_P(Targets, ColourTargetsTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, so "LVGL 9 RGB565" becomes LVGL_9_RGB565. The cast keeps a
                             // negative char away from isalnum, for which it would be undefined.
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// The bytes of one lv_conf.h do not build under another.
TEST(ColourTargets, AnLvgl8TextStopsABuildOfAnotherColourDepth)
{
    const std::string dir = MakeTemporaryFolder();
    WriteRgbaPng(dir + "/pic.png", kWidth, kHeight, Colour);
    const std::string text = dir + "/depth.c";
    // Without --pixels or --byte-order the lvgl8 target makes 16-bit colours, low byte first,
    // which is the setting the expected message names.
    const ProgramResult conversion =
        RunProgram(kConvert, {"--for", "lvgl8", "--name", "pic", "-o", text, dir + "/pic.png"});
    ASSERT_EQ(conversion.exitStatus, 0) << conversion.err;
    // Compiles only, with -c, so the failure has to come from the text under a depth of 32 and not
    // from a missing main.
    const ProgramResult compiled =
        RunProgram("cc", {"-std=c99", "-I", kModels + "/lvgl8", "-DLV_COLOR_DEPTH=32", "-c", text,
                          "-o", dir + "/depth.o"});
    EXPECT_NE(compiled.exitStatus, 0);
    // A failed exit status alone could have some other cause, such as a header not found; the
    // message shows that the text's own check stopped the build.
    EXPECT_NE(compiled.err.find("pic needs LV_COLOR_DEPTH == 16 && LV_COLOR_16_SWAP == 0 in "
                                "lv_conf.h"),
              std::string::npos)
        << compiled.err;
    std::filesystem::remove_all(dir);
}

} // namespace
