// Compiles the converter's output into an ATmega328P program that reads every byte
// back from flash and prints it on the serial port, runs it in simavr, and compares
// what it printed with the bytes that the pictures' pixels give under each layout's rule.
#include "tests/cli/CliSupport.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/GifWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

const std::string kConvert = LCDPAGE_CONVERT;

// Reads a picture back over the UART: its name, its size and sizeof, then its bytes
// in upper-case hex, 16 to a line, then "END".
const char* const kProgram = R"(#include <avr/pgmspace.h>
#include <stdint.h>
#include "pictures.h"

static void Show(const char* name, const unsigned char* data, unsigned width, unsigned height,
                 unsigned size)
{
    printf("%s %u %u %u", name, width, height, size);
    for (unsigned i = 0; i < size; ++i)
        printf(i % 16 == 0 ? "\n%02X" : " %02X", pgm_read_byte(data + i));
    printf("\n");
}

#define SHOW(array, constant) Show(#array, array, constant##_WIDTH, constant##_HEIGHT, sizeof array)

int main(void)
{
    OpenSerialPort();
    SHOWS
    Stop();
    return 0;
}
)";

struct Picture {
    // One string per row, top first: '#' black.
    std::vector<std::string> rows;

    std::int32_t Width() const { return static_cast<std::int32_t>(rows.front().size()); }
    std::int32_t Height() const { return static_cast<std::int32_t>(rows.size()); }
    int Black(std::int32_t x, std::int32_t y) const
    {
        return rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#' ? 1 : 0;
    }
};

// How the bytes are ordered; each rule below is written out from the pixels.
enum class Layout { Pages, Chips64, Rows };

// Bit k of the byte of column x in band p is pixel (x, 8p + k).
int PageByte(const Picture& picture, std::int32_t x, std::int32_t page)
{
    int byte = 0;
    for (int k = 0; k < 8; ++k)
        byte |= picture.Black(x, page * 8 + k) << k;
    return byte;
}

std::vector<int> ExpectedBytes(const Picture& picture, Layout layout)
{
    const std::int32_t width = picture.Width();
    const std::int32_t height = picture.Height();
    std::vector<int> bytes;
    switch (layout) {
    case Layout::Pages:
        for (std::int32_t page = 0; page < height / 8; ++page)
            for (std::int32_t x = 0; x < width; ++x)
                bytes.push_back(PageByte(picture, x, page));
        break;
    case Layout::Chips64:
        for (std::int32_t chip = 0; chip * 64 < width; ++chip)
            for (std::int32_t page = 0; page < height / 8; ++page)
                for (std::int32_t x = chip * 64; x < std::min(width, chip * 64 + 64); ++x)
                    bytes.push_back(PageByte(picture, x, page));
        break;
    case Layout::Rows:
        // Bit 7 - j of byte i of a row is pixel 8i + j; the bits beyond the row stay 0.
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t i = 0; i * 8 < width; ++i) {
                int byte = 0;
                for (std::int32_t j = 0; j < 8 && i * 8 + j < width; ++j)
                    byte |= picture.Black(i * 8 + j, y) << (7 - j);
                bytes.push_back(byte);
            }
        break;
    }
    return bytes;
}

// Every byte value once in the top band and its complement below: column x of band 0
// holds x, so bit k of x is the pixel in row k.
Picture Pattern()
{
    return {DrawRows(256, 16, [](std::int32_t x, std::int32_t y) {
        const int byte = y < 8 ? x : 255 - x;
        return ((byte >> (y % 8)) & 1) != 0;
    })};
}

Picture Logo()
{
    return {{"##.", ".#.", ".#.", ".#.", ".#.", ".#.", ".#.", ".##"}};
}

// No two neighbouring columns or rows alike, so that a byte out of place shows.
Picture Scatter(std::int32_t width, std::int32_t height)
{
    return {DrawRows(width, height, [](std::int32_t x, std::int32_t y) {
        return (x * 7 + y * 13 + (x * y) % 11) % 5 < 2;
    })};
}

struct Converted {
    // The array and the prefix of its constants.
    std::string array, constant;
    Picture picture;
    std::vector<std::string> options;
    Layout layout = Layout::Pages;
};

struct Case {
    const char* name;
    std::vector<Converted> pictures;
    std::vector<std::string> compilerFlags;
};

const Case kCases[] = {
    {"progmem style", {{"image", "IMAGE", Pattern(), {"--style", "progmem"}}}, {}},
    {"classic style with the prog_uchar shim",
     {{"image", "IMAGE", Pattern(), {"--style", "classic"}}},
     {"-Dprog_uchar=const unsigned char __attribute__((__progmem__))"}},
    {"two named pictures in one program",
     {{"logo", "LOGO", Logo(), {"--style", "progmem", "--name", "logo"}},
      {"pattern", "PATTERN", Pattern(), {"--style=progmem", "--name=pattern"}}},
     {}},
    {"KS0108: three chips, the last narrower",
     {{"image",
       "IMAGE",
       Scatter(150, 24),
       {"--style", "progmem", "--display", "ks0108"},
       Layout::Chips64}},
     {}},
    {"rows of any size",
     {{"image",
       "IMAGE",
       Scatter(29, 11),
       {"--style", "progmem", "--layout", "rows"},
       Layout::Rows}},
     {}},
};

TEST(AvrToolchain, BytesReadBackFromFlashMatchThePicture)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string folder = MakeTemporaryFolder();
        std::string includes;
        std::string shows;
        std::string expected;
        for (const Converted& converted : c.pictures) {
            const std::string bmp = folder + "/" + converted.array + ".bmp";
            const std::string source = folder + "/" + converted.array + ".h";
            OneBitBmp{converted.picture.rows}.Write(bmp);
            std::vector<std::string> arguments = converted.options;
            arguments.insert(arguments.end(), {"-o", source, bmp});
            const ProgramResult conversion = RunProgram(kConvert, arguments);
            ASSERT_EQ(conversion.exitStatus, 0) << conversion.err;
            includes += "#include \"" + converted.array + ".h\"\n";
            shows += "SHOW(" + converted.array + ", " + converted.constant + ");";
            expected +=
                UartReport(converted.array, converted.picture.Width(), converted.picture.Height(),
                           ExpectedBytes(converted.picture, converted.layout));
        }
        expected += "END\n";
        WriteFile(folder + "/pictures.h", includes);
        std::string program = std::string(kAvrSerialPort) + kProgram;
        program.replace(program.find("SHOWS"), 5, shows);
        WriteFile(folder + "/main.c", program);

        std::vector<std::string> compile = {"-mmcu=atmega328p", "-Os", "-Wall", "-Wextra",
                                            "-Werror"};
        compile.insert(compile.end(), c.compilerFlags.begin(), c.compilerFlags.end());
        compile.insert(compile.end(), {"-o", folder + "/main.elf", folder + "/main.c"});
        const ProgramResult build = RunProgram("avr-gcc", compile);
        ASSERT_EQ(build.exitStatus, 0) << build.err;

        const ProgramResult run = RunInSimavr(folder + "/main.elf");
        ASSERT_EQ(run.exitStatus, 0) << "simavr did not finish: " << run.err;
        EXPECT_EQ(SimavrUartText(run.err), expected);
        std::filesystem::remove_all(folder);
    }
}

} // namespace

namespace {

// A sketch-like C++ program: the drawing calls as the two libraries document them, each
// drawing its picture into an SSD1306's memory (8 pages of 128 bytes, the top row of a page
// in bit 0), which the program then prints.
const char* const kDrawingProgram = R"(#include "library.h"
#include "gfx.h"
#include "u8g2.h"

static uint8_t ram[8 * 128];

static void drawPixel(int16_t x, int16_t y)
{
    if (x >= 0 && x < 128 && y >= 0 && y < 64)
        ram[(y / 8) * 128 + x] |= 1 << (y % 8);
}

// Adafruit GFX: rows of (w + 7) / 8 bytes, the most significant bit leftmost.
static void drawBitmap(int16_t x, int16_t y, const uint8_t bitmap[], int16_t w, int16_t h)
{
    const int16_t byteWidth = (w + 7) / 8;
    for (int16_t j = 0; j < h; ++j)
        for (int16_t i = 0; i < w; ++i)
            if (pgm_read_byte(&bitmap[j * byteWidth + i / 8]) & (0x80 >> (i & 7)))
                drawPixel(x + i, y + j);
}

// u8g2: XBM rows, the least significant bit leftmost.
static void drawXBMP(int16_t x, int16_t y, int16_t w, int16_t h, const uint8_t* bitmap)
{
    const int16_t byteWidth = (w + 7) / 8;
    for (int16_t j = 0; j < h; ++j)
        for (int16_t i = 0; i < w; ++i)
            if (pgm_read_byte(bitmap + j * byteWidth + i / 8) & (1 << (i & 7)))
                drawPixel(x + i, y + j);
}

int main(void)
{
    OpenSerialPort();
    DRAW
    printf("ram 128 64 %u", (unsigned)sizeof ram);
    for (unsigned i = 0; i < sizeof ram; ++i)
        printf(i % 16 == 0 ? "\n%02X" : " %02X", ram[i]);
    printf("\n");
    Stop();
    return 0;
}
)";

// What the libraries' headers bring on the AVR: PROGMEM, and u8g2's U8X8_PROGMEM.
const char* const kLibraryHeader = R"(#include <avr/pgmspace.h>
#include <stdint.h>
#define U8X8_PROGMEM PROGMEM
)";

TEST(AvrToolchain, DrawingCallsOfTheTargetsDrawThePicture)
{
    struct Drawing {
        const char* name;
        const char* target;
        std::int32_t x, y;
        const char* call;
    };
    // Placed so that the two overlap nowhere and neither starts on a page or byte boundary.
    const Drawing drawings[] = {
        {"gfx", "adafruit-gfx", 3, 5, "drawBitmap(3, 5, gfx, GFX_WIDTH, GFX_HEIGHT);"},
        {"u8g2", "u8g2", 70, 30, "drawXBMP(70, 30, U8G2_WIDTH, U8G2_HEIGHT, u8g2);"},
    };
    const Picture picture = Scatter(29, 11);
    const std::string folder = MakeTemporaryFolder();
    const std::string bmp = folder + "/picture.bmp";
    OneBitBmp{picture.rows}.Write(bmp);
    std::string calls;
    std::vector<int> ram(8 * 128, 0);
    for (const Drawing& drawing : drawings) {
        const ProgramResult conversion =
            RunProgram(kConvert, {"--for", drawing.target, "--name", drawing.name, "-o",
                                  folder + "/" + drawing.name + ".h", bmp});
        ASSERT_EQ(conversion.exitStatus, 0) << conversion.err;
        calls += drawing.call;
        for (std::int32_t y = 0; y < picture.Height(); ++y)
            for (std::int32_t x = 0; x < picture.Width(); ++x)
                if (picture.Black(x, y) != 0) {
                    const std::int32_t column = drawing.x + x;
                    const std::int32_t row = drawing.y + y;
                    ram[static_cast<std::size_t>((row / 8) * 128 + column)] |= 1 << (row % 8);
                }
    }
    WriteFile(folder + "/library.h", kLibraryHeader);
    std::string program = std::string(kAvrSerialPort) + kDrawingProgram;
    program.replace(program.find("DRAW"), 4, calls);
    WriteFile(folder + "/main.cpp", program);

    const ProgramResult build =
        RunProgram("avr-g++", {"-mmcu=atmega328p", "-Os", "-Wall", "-Wextra", "-Werror", "-o",
                               folder + "/main.elf", folder + "/main.cpp"});
    ASSERT_EQ(build.exitStatus, 0) << build.err;
    const ProgramResult run = RunInSimavr(folder + "/main.elf");
    ASSERT_EQ(run.exitStatus, 0) << "simavr did not finish: " << run.err;
    EXPECT_EQ(SimavrUartText(run.err), UartReport("ram", 128, 64, ram) + "END\n");
    std::filesystem::remove_all(folder);
}

// Unpacks each compressed picture with the installed decoder's two ways, into RAM and a
// byte at a time, and counts the bytes that differ from the same picture's uncompressed
// array and the ways that found the code corrupt: "NAME SIZE COMPRESSED SMALLER
// WRONG-IN-RAM WRONG-STREAMED CORRUPT".
const char* const kUnpackProgram = R"(#include <avr/pgmspace.h>
#include <stdint.h>
#include "rle.h"
#include "pictures.h"

static uint8_t unpacked[1024];

static void Check(const char* name, const uint8_t* packed, unsigned packedSize,
                  const uint8_t* plain, unsigned size, int compressed)
{
    unsigned wrong = 0;
    unsigned wrongStreamed = 0;
    unsigned corrupt = 0;
    lcdpage_rle_reader reader;
    corrupt += lcdpage_rle_unpack(packed, packedSize, unpacked, size) != LCDPAGE_RLE_OK;
    lcdpage_rle_begin(&reader, packed, packedSize);
    for (unsigned i = 0; i < size; ++i) {
        const uint8_t byte = pgm_read_byte(plain + i);
        wrong += unpacked[i] != byte;
        wrongStreamed += lcdpage_rle_next(&reader) != byte;
    }
    corrupt += lcdpage_rle_end(&reader) != LCDPAGE_RLE_OK;
    printf("%s %u %d %d %u %u %u\n", name, size, compressed, packedSize < size, wrong,
           wrongStreamed, corrupt);
}

#define CHECK(name, constant) \
    Check(#name, name##_rle, sizeof name##_rle, name, sizeof name, constant##_RLE_COMPRESSED)

int main(void)
{
    OpenSerialPort();
    CHECKS
    Stop();
    return 0;
}
)";

TEST(AvrToolchain, CompressedPicturesUnpackToTheUncompressedBytes)
{
    struct Compressed {
        const char* name;
        Picture picture;
        std::vector<std::string> options;
    };
    // Line art of long runs; every byte value once beside 256 white bytes, for literals
    // and runs longer than one control byte holds; the rows of XBM.
    const Compressed pictures[] = {
        {"splash",
         {DrawRows(128, 64,
                   [](std::int32_t x, std::int32_t y) {
                       return y < 2 || y > 61 || x < 2 || x > 125 ||
                              (y > 20 && y < 30 && x % 16 < 11);
                   })},
         {}},
        {"pattern",
         {DrawRows(256, 16,
                   [](std::int32_t x, std::int32_t y) { return y < 8 && ((x >> y) & 1) != 0; })},
         {}},
        {"sprite",
         {DrawRows(29, 20,
                   [](std::int32_t x, std::int32_t y) { return x > 3 && y > 2 && y < 17; })},
         {"--for", "u8g2"}},
    };
    const std::string folder = MakeTemporaryFolder();
    std::string includes;
    std::string checks;
    std::string expected;
    for (const Compressed& compressed : pictures) {
        const std::string bmp = folder + "/" + compressed.name + ".bmp";
        OneBitBmp{compressed.picture.rows}.Write(bmp);
        for (const bool rle : {false, true}) {
            const std::string name = std::string(compressed.name) + (rle ? "_rle" : "");
            std::vector<std::string> arguments = compressed.options;
            if (rle)
                arguments.insert(arguments.end(), {"--compress", "rle"});
            if (arguments.empty() || arguments.front() != "--for")
                arguments.insert(arguments.end(), {"--style", "progmem"});
            arguments.insert(arguments.end(),
                             {"--name", name, "-o", folder + "/" + name + ".h", bmp});
            const ProgramResult conversion = RunProgram(kConvert, arguments);
            ASSERT_EQ(conversion.exitStatus, 0) << conversion.err;
            includes += "#include \"" + name + ".h\"\n";
        }
        const std::string constant = UpperCase(compressed.name);
        checks += "CHECK(" + std::string(compressed.name) + ", " + constant + ");";
        const std::size_t size =
            compressed.options.empty()
                ? std::size_t(compressed.picture.Width() * compressed.picture.Height() / 8)
                : std::size_t((compressed.picture.Width() + 7) / 8 * compressed.picture.Height());
        expected += std::string(compressed.name) + " " + std::to_string(size) + " 1 1 0 0 0\n";
    }
    expected += "END\n";
    ASSERT_EQ(RunProgram(kConvert, {"--emit-decoder", folder + "/rle.h"}).exitStatus, 0);
    WriteFile(folder + "/library.h", kLibraryHeader);
    WriteFile(folder + "/pictures.h", "#include \"library.h\"\n" + includes);
    std::string program = std::string(kAvrSerialPort) + kUnpackProgram;
    program.replace(program.find("CHECKS"), 6, checks);
    WriteFile(folder + "/main.c", program);

    const ProgramResult build =
        RunProgram("avr-gcc", {"-mmcu=atmega328p", "-Os", "-std=c99", "-Wall", "-Wextra", "-Werror",
                               "-pedantic", "-o", folder + "/main.elf", folder + "/main.c"});
    ASSERT_EQ(build.exitStatus, 0) << build.err;
    const ProgramResult run = RunInSimavr(folder + "/main.elf");
    ASSERT_EQ(run.exitStatus, 0) << "simavr did not finish: " << run.err;
    EXPECT_EQ(SimavrUartText(run.err), expected);
    std::filesystem::remove_all(folder);
}

// Unpacks each frame of a compressed table by its offsets, into RAM and a byte at a time,
// compares it with the same frame of the uncompressed table, counts the unpackings that
// found a code corrupt, and checks that the table's last offset is the end of the array:
// "NAME FRAMES FRAME-SIZE COMPRESSED SMALLER WRONG-IN-RAM WRONG-STREAMED CORRUPT ENDS".
const char* const kFramesProgram = R"(#include <avr/pgmspace.h>
#include <stdint.h>
#include "rle.h"
#include "tables.h"

static uint8_t unpacked[256];

static void Check(const char* name, const uint8_t* packed, unsigned packedSize,
                  const uint16_t* offsets, const uint8_t* plain, unsigned plainSize,
                  unsigned frames, unsigned frameSize, int compressed)
{
    unsigned wrong = 0;
    unsigned wrongStreamed = 0;
    unsigned corrupt = 0;
    lcdpage_rle_reader reader;
    for (unsigned k = 0; k < frames; ++k) {
        const uint16_t start = pgm_read_word(offsets + k);
        const uint16_t length = pgm_read_word(offsets + k + 1) - start;
        corrupt += lcdpage_rle_unpack(packed + start, length, unpacked, frameSize) != LCDPAGE_RLE_OK;
        lcdpage_rle_begin(&reader, packed + start, length);
        for (unsigned i = 0; i < frameSize; ++i) {
            const uint8_t byte = pgm_read_byte(plain + k * frameSize + i);
            wrong += unpacked[i] != byte;
            wrongStreamed += lcdpage_rle_next(&reader) != byte;
        }
        corrupt += lcdpage_rle_end(&reader) != LCDPAGE_RLE_OK;
    }
    printf("%s %u %u %d %d %u %u %u %d\n", name, frames, frameSize, compressed,
           packedSize < plainSize, wrong, wrongStreamed, corrupt,
           pgm_read_word(offsets + frames) == packedSize);
}

#define CHECK(name, constant)                                                                \
    Check(#name, name##_rle, sizeof name##_rle, name##_rle_offsets, &name[0][0], sizeof name, \
          constant##_RLE_FRAMES, constant##_RLE_SIZE / constant##_RLE_FRAMES,                \
          constant##_RLE_COMPRESSED)

int main(void)
{
    OpenSerialPort();
    CHECKS
    Stop();
    return 0;
}
)";

TEST(AvrToolchain, CompressedFramesUnpackEachToItsFrame)
{
    // 64 x 32 frames, each drawn over the one before: a border, a bar of every byte value
    // (literals), a blank frame (one long run each), and a frame with its last bytes
    // black. The tiles of a sheet, in the XBM order of u8g2.
    const auto frame = [](std::int32_t left, std::int32_t top, std::int32_t width,
                          std::int32_t height,
                          const std::function<bool(std::int32_t, std::int32_t)>& black) {
        gif_writer::Frame drawn;
        drawn.left = left;
        drawn.top = top;
        drawn.width = width;
        drawn.height = height;
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x)
                drawn.pixels.push_back(black(x, y) ? 1 : 0);
        drawn.disposal = DISPOSE_DO_NOT;
        return drawn;
    };
    const gif_writer::Gif animation{
        64,
        32,
        {{255, 255, 255}, {0, 0, 0}},
        0,
        {frame(0, 0, 64, 32,
               [](std::int32_t x, std::int32_t y) { return x == 0 || x == 63 || y < 2 || y > 29; }),
         frame(0, 8, 64, 8, [](std::int32_t x, std::int32_t y) { return ((x * 7) >> y) & 1; }),
         frame(0, 0, 64, 32, [](std::int32_t, std::int32_t) { return false; }),
         frame(48, 24, 16, 8, [](std::int32_t, std::int32_t) { return true; })}};
    const std::string folder = MakeTemporaryFolder();
    const gif_writer::Bytes gif = gif_writer::Encode(animation);
    WriteFile(folder + "/walk.gif", std::string(gif.begin(), gif.end()));
    OneBitBmp{DrawRows(48, 16, [](std::int32_t x, std::int32_t y) {
        return x < 16 ? y == x : x < 32 ? (x + y) % 3 == 0 : y > 11;
    })}.Write(folder + "/sheet.bmp");
    const struct {
        const char* name;
        std::vector<std::string> options;
        const char* expected;
    } tables[] = {
        {"walk",
         {"--frames", "--style", "progmem", folder + "/walk.gif"},
         "walk 4 256 1 1 0 0 0 1"},
        {"tiles",
         {"--tile", "16x16", "--for", "u8g2", folder + "/sheet.bmp"},
         "tiles 3 32 1 1 0 0 0 1"},
    };
    std::string includes = "#include \"library.h\"\n";
    std::string checks;
    std::string expected;
    for (const auto& table : tables) {
        for (const bool rle : {false, true}) {
            const std::string name = std::string(table.name) + (rle ? "_rle" : "");
            std::vector<std::string> arguments = {"--name", name, "-o", folder + "/" + name + ".h"};
            if (rle)
                arguments.insert(arguments.end(), {"--compress", "rle"});
            arguments.insert(arguments.end(), table.options.begin(), table.options.end());
            const ProgramResult conversion = RunProgram(kConvert, arguments);
            ASSERT_EQ(conversion.exitStatus, 0) << conversion.err;
            includes += "#include \"" + name + ".h\"\n";
        }
        const std::string constant = UpperCase(table.name);
        checks += "CHECK(" + std::string(table.name) + ", " + constant + ");";
        expected += std::string(table.expected) + "\n";
    }
    ASSERT_EQ(RunProgram(kConvert, {"--emit-decoder", folder + "/rle.h"}).exitStatus, 0);
    WriteFile(folder + "/library.h", kLibraryHeader);
    WriteFile(folder + "/tables.h", includes);
    std::string program = std::string(kAvrSerialPort) + kFramesProgram;
    program.replace(program.find("CHECKS"), 6, checks);
    WriteFile(folder + "/main.c", program);

    const ProgramResult build =
        RunProgram("avr-gcc", {"-mmcu=atmega328p", "-Os", "-std=c99", "-Wall", "-Wextra", "-Werror",
                               "-pedantic", "-o", folder + "/main.elf", folder + "/main.c"});
    ASSERT_EQ(build.exitStatus, 0) << build.err;
    const ProgramResult run = RunInSimavr(folder + "/main.elf");
    ASSERT_EQ(run.exitStatus, 0) << "simavr did not finish: " << run.err;
    EXPECT_EQ(SimavrUartText(run.err), expected + "END\n");
    std::filesystem::remove_all(folder);
}

// Unpacks every glyph of a compressed font by its own offsets and compares it with the
// cell of the same font uncompressed: "GLYPHS COMPRESSED SMALLER WRONG CORRUPT".
const char* const kFontProgram = R"(#include <avr/pgmspace.h>
#include <stdint.h>
#include "rle.h"
#include "font.h"
#include "font_rle.h"

static uint8_t unpacked[256];

int main(void)
{
    const unsigned glyphs = FONT_LAST - FONT_FIRST + 1;
    unsigned wrong = 0;
    unsigned corrupt = 0;
    OpenSerialPort();
    for (unsigned glyph = 0; glyph < glyphs; ++glyph) {
        const unsigned size = pgm_read_byte(font_rle_widths + glyph) * (FONT_RLE_HEIGHT / 8);
        const uint8_t* cell = font + pgm_read_word(font_offsets + glyph);
        const uint16_t start = pgm_read_word(font_rle_offsets + glyph);
        const uint16_t length = pgm_read_word(font_rle_offsets + glyph + 1) - start;
        corrupt += lcdpage_rle_unpack(font_rle + start, length, unpacked, size) != LCDPAGE_RLE_OK;
        for (unsigned i = 0; i < size; ++i)
            wrong += unpacked[i] != pgm_read_byte(cell + i);
    }
    printf("%u %d %d %u %u\n", glyphs, FONT_RLE_COMPRESSED, sizeof font_rle < sizeof font, wrong,
           corrupt);
    Stop();
    return 0;
}
)";

TEST(AvrToolchain, CompressedFontUnpacksGlyphByGlyphToItsCells)
{
    const std::string font = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
    const std::string folder = MakeTemporaryFolder();
    for (const bool rle : {false, true}) {
        const std::string name = rle ? "font_rle" : "font";
        std::vector<std::string> arguments = {
            "--font",  font,     "--size", "16", "--style",
            "progmem", "--name", name,     "-o", folder + "/" + name + ".h"};
        if (rle)
            arguments.insert(arguments.end(),
                             {"--compress", "rle", "--emit-decoder", folder + "/rle.h"});
        const ProgramResult conversion = RunProgram(kConvert, arguments);
        ASSERT_EQ(conversion.exitStatus, 0) << conversion.err;
    }
    WriteFile(folder + "/main.c", std::string(kAvrSerialPort) + kFontProgram);
    const ProgramResult build =
        RunProgram("avr-gcc", {"-mmcu=atmega328p", "-Os", "-std=c99", "-Wall", "-Wextra", "-Werror",
                               "-pedantic", "-o", folder + "/main.elf", folder + "/main.c"});
    ASSERT_EQ(build.exitStatus, 0) << build.err;
    const ProgramResult run = RunInSimavr(folder + "/main.elf");
    ASSERT_EQ(run.exitStatus, 0) << "simavr did not finish: " << run.err;
    EXPECT_EQ(SimavrUartText(run.err), "95 1 1 0 0\nEND\n");
    std::filesystem::remove_all(folder);
}

} // namespace
