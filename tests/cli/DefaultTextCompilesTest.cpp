// The converter's text with no --style, as a newcomer pastes it: each kind of output on its
// own is a translation unit that avr-gcc compiles with every warning an error, and all of
// them together build in an Arduino sketch with Debian's arduino-builder and AVR core.
#include "tests/cli/CliSupport.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/GfxFontDeclarations.h"
#include "tests/support/GifWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kConvert = LCDPAGE_CONVERT;
const std::string kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// What Adafruit GFX's header declares for a GFXfont: the gfx format is included after it.
const std::string kGfxFontHeader = std::string("#ifndef GFXFONT_DECLARED\n"
                                               "#define GFXFONT_DECLARED\n"
                                               "#include <avr/pgmspace.h>\n"
                                               "#include <stdint.h>\n") +
                                   kGfxFontDeclarations + "#endif\n";

struct Output {
    const char* kind;
    // The header's name, without ".h".
    std::string file;
    // {dir} is the test's folder.
    std::vector<std::string> arguments;
    // A statement of the sketch that reads the arrays from flash as a firmware would.
    std::string use;
    bool gfx = false;
};

// Names are given only where two outputs would declare the same one in the sketch.
const std::vector<Output> kOutputs = {
    {"a picture", "logo", {"{dir}/logo.bmp"}, "show(pgm_read_byte(image + IMAGE_WIDTH - 1));"},
    {"a GIF's frames, with a table of pointers",
     "walk",
     {"--frames", "--name", "walk", "--table", "walks", "{dir}/walk.gif"},
     "show(pgm_read_byte(&walk[WALK_FRAMES - 1][0]) + pgm_read_word(walk_delays + 1) + "
     "pgm_read_byte((const unsigned char*)pgm_read_ptr(walks) + pgm_read_word(walks_heights)));"},
    {"several pictures, with a table of pointers",
     "icons",
     {"--table", "icons", "{dir}/battery.bmp", "{dir}/bell.bmp"},
     "show(pgm_read_byte((const unsigned char*)pgm_read_ptr(icons + 1) + "
     "pgm_read_word(icons_widths + 1) - 1) + ICONS_COUNT);"},
    {"a font in cells, with a table of codes",
     "font",
     {"--font", kFont, "--size", "8", "--chars", "32,65-70", "--name", "font"},
     "show(pgm_read_byte(font + pgm_read_word(font_offsets + 1)) + "
     "pgm_read_byte(font_widths + 1) + pgm_read_word(font_codes + 1));"},
    {"a font in the gfx format",
     "digits",
     {"--font", kFont, "--size", "8", "--chars", "48-57", "--font-format", "gfx", "--name",
      "digits"},
     "show(pgm_read_word(&digits.last) + pgm_read_byte(&digitsGlyphs[1].width));",
     true},
    {"a compressed picture",
     "splash",
     {"--compress", "rle", "--name", "splash", "{dir}/splash.bmp"},
     "unpack(splash, sizeof splash, SPLASH_SIZE);"},
    {"compressed frames",
     "walk_rle",
     {"--frames", "--compress", "rle", "--name", "walk_rle", "{dir}/walk.gif"},
     "unpack(walk_rle, walk_rle_offsets, 1, WALK_RLE_SIZE / WALK_RLE_FRAMES);"},
    {"compressed frames, with a table of pointers",
     "clip",
     {"--frames", "--compress", "rle", "--name", "clip", "--table", "clips", "{dir}/walk.gif"},
     "unpack((const unsigned char*)pgm_read_ptr(clips), clip_offsets, 1, "
     "pgm_read_word(clips_widths) * pgm_read_word(clips_heights) / 8);"},
    {"a compressed font",
     "font_rle",
     {"--font", kFont, "--size", "8", "--chars", "65-70", "--compress", "rle", "--name",
      "font_rle"},
     "unpack(font_rle, font_rle_offsets, 1, "
     "pgm_read_byte(font_rle_widths + 1) * (FONT_RLE_HEIGHT / 8));"},
};

class DefaultTextCompiles : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = MakeTemporaryFolder();
        OneBitBmp{{"##.", ".#.", ".#.", ".#.", ".#.", ".#.", ".#.", ".##"}}.Write(dir_ +
                                                                                  "/logo.bmp");
        OneBitBmp{DrawRows(12, 8, [](std::int32_t x, std::int32_t y) {
            return x == 0 || x == 10 || y == 0 || y == 7 || (x == 11 && y > 2 && y < 5);
        })}.Write(dir_ + "/battery.bmp");
        OneBitBmp{DrawRows(8, 8, [](std::int32_t x, std::int32_t y) {
            return y > 1 && y < 7 && x > 0 && x < 7 && (y == 6 || x == 1 || x == 6 || y == 2);
        })}.Write(dir_ + "/bell.bmp");
        OneBitBmp{DrawRows(64, 16, [](std::int32_t x, std::int32_t y) {
            return y < 2 || y > 13 || (x > 20 && x < 40);
        })}.Write(dir_ + "/splash.bmp");
        // Two frames of a bar moving down, with their delays.
        gif_writer::Gif walk{16, 8, {{255, 255, 255}, {0, 0, 0}}, 0, {}};
        for (int frame = 0; frame < 2; ++frame) {
            gif_writer::Frame drawn;
            drawn.width = 16;
            drawn.height = 8;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 16; ++x)
                    drawn.pixels.push_back(y == frame * 3 ? 1 : 0);
            drawn.delay = 10 * (frame + 1);
            walk.frames.push_back(drawn);
        }
        const gif_writer::Bytes gif = gif_writer::Encode(walk);
        WriteFile(dir_ + "/walk.gif", std::string(gif.begin(), gif.end()));
        WriteFile(dir_ + "/gfxfont.h", kGfxFontHeader);
    }

    static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

    // Writes the output into folder as FILE.h.
    static void Convert(const Output& output, const std::string& folder,
                        std::vector<std::string> extra = {})
    {
        std::vector<std::string> arguments = InFolder(dir_, output.arguments);
        arguments.insert(arguments.begin(), extra.begin(), extra.end());
        arguments.insert(arguments.end(), {"-o", folder + "/" + output.file + ".h"});
        const ProgramResult conversion = RunProgram(kConvert, arguments);
        ASSERT_EQ(conversion.exitStatus, 0) << conversion.err;
    }

    // The output alone as one translation unit of C; the gfx format after the library's
    // header, as the library includes it.
    static ProgramResult CompileAlone(const Output& output, const std::string& folder)
    {
        const std::string unit = folder + "/" + output.file + ".c";
        std::filesystem::copy_file(folder + "/" + output.file + ".h", unit);
        std::vector<std::string> arguments = {"-mmcu=atmega328p", "-Os", "-Wall", "-Werror"};
        if (output.gfx)
            arguments.insert(arguments.end(), {"-include", dir_ + "/gfxfont.h"});
        arguments.insert(arguments.end(), {"-c", unit, "-o", folder + "/" + output.file + ".o"});
        return RunProgram("avr-gcc", arguments);
    }

    static inline std::string dir_;
};

TEST_F(DefaultTextCompiles, EachOutputIsATranslationUnitOfAvrGcc)
{
    const std::string folder = MakeTemporaryFolder();
    for (const Output& output : kOutputs) {
        SCOPED_TRACE(output.kind);
        Convert(output, folder);
        const ProgramResult build = CompileAlone(output, folder);
        EXPECT_EQ(build.exitStatus, 0) << build.err;
    }
    std::filesystem::remove_all(folder);
}

// The window's text, still there with --style classic, is what today's avr-gcc refuses.
TEST_F(DefaultTextCompiles, TheClassicTextNeedsAShim)
{
    const std::string folder = MakeTemporaryFolder();
    const Output& picture = kOutputs.front();
    Convert(picture, folder, {"--style", "classic"});
    const ProgramResult build = CompileAlone(picture, folder);
    EXPECT_NE(build.exitStatus, 0);
    EXPECT_NE(build.err.find("prog_uchar"), std::string::npos) << build.err;
    std::filesystem::remove_all(folder);
}

const char* const kSketchStart = R"(#include "gfxfont.h"
#include "rle.h"
HEADERS

static uint8_t unpacked[256];
static unsigned long total;

static void show(unsigned value)
{
    total += value;
}

static void unpack(const unsigned char* code, unsigned codeSize, unsigned size)
{
    show(lcdpage_rle_unpack(code, codeSize, unpacked, size) + unpacked[size - 1]);
}

// Code k of several, by the table of where each starts and the last ends.
static void unpack(const unsigned char* codes, const uint16_t* offsets, unsigned k, unsigned size)
{
    const uint16_t start = pgm_read_word(offsets + k);
    unpack(codes + start, pgm_read_word(offsets + k + 1) - start, size);
}

void setup()
{
    Serial.begin(9600);
USES
    Serial.println(total);
}

void loop() {}
)";

TEST_F(DefaultTextCompiles, AllOutputsBuildInAnArduinoSketch)
{
    const std::string folder = MakeTemporaryFolder();
    const std::string sketch = folder + "/firstcopy";
    std::filesystem::create_directory(sketch);
    std::string headers;
    std::string uses;
    for (const Output& output : kOutputs) {
        Convert(output, sketch);
        headers += "#include \"" + output.file + ".h\"\n";
        uses += "    " + output.use + "\n";
    }
    ASSERT_EQ(RunProgram(kConvert, {"--emit-decoder", sketch + "/rle.h"}).exitStatus, 0);
    std::filesystem::copy_file(dir_ + "/gfxfont.h", sketch + "/gfxfont.h");
    std::string text = kSketchStart;
    text.replace(text.find("HEADERS\n"), 8, headers);
    text.replace(text.find("USES\n"), 5, uses);
    WriteFile(sketch + "/firstcopy.ino", text);

    // Debian's core needs DECIMAL_DIG from its compiler, which gcc-avr 5.4 lacks; its own
    // files warn under -Wall, so only the warnings in the sketch's files count.
    std::filesystem::create_directory(folder + "/build");
    const ProgramResult build =
        RunProgram("arduino-builder",
                   {"-hardware", "/usr/share/arduino/hardware", "-hardware",
                    "/usr/share/arduino-builder", "-tools", "/usr/bin", "-fqbn", "arduino:avr:uno",
                    "-build-path", folder + "/build", "-warnings", "all",
                    "-prefs=compiler.cpp.extra_flags=-DDECIMAL_DIG=17", sketch + "/firstcopy.ino"});
    ASSERT_EQ(build.exitStatus, 0) << build.out << build.err;
    EXPECT_TRUE(std::filesystem::exists(folder + "/build/firstcopy.ino.hex"));
    std::istringstream lines(build.out + build.err);
    for (std::string line; std::getline(lines, line);)
        EXPECT_FALSE(line.find("warning:") != std::string::npos &&
                     line.find(folder) != std::string::npos)
            << line;
    std::filesystem::remove_all(folder);
}

} // namespace
