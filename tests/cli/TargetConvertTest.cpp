// The converter's targets, its displays under every layout, and the names it gives.
#include "tests/cli/CliSupport.h"
#include "tests/support/BmpWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string kConvert = LCDPAGE_CONVERT;
const std::string kHint = "Try 'lcdpage-convert --help' for more information.\n";

class TargetConvertTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = MakeTemporaryFolder();
        // Columns: top pixel only, all black, bottom pixel only.
        const OneBitBmp logo{{"##.", ".#.", ".#.", ".#.", ".#.", ".#.", ".#.", ".##"}};
        for (const char* name : {"logo.bmp", "Logo.bmp", "icon.bmp", "ICON_WIDTH.bmp", "-.bmp",
                                 "main.bmp", "PROGMEM.bmp", "logo:2x.bmp", "a\\b.bmp"})
            logo.Write(dir_ + "/" + name);
        // Nine columns, two rows: a row spills one pixel into a second byte.
        OneBitBmp{{"#.......#", ".#.....#."}}.Write(dir_ + "/wide.bmp");
        OneBitBmp{DrawRows(129, 8, [](std::int32_t x, std::int32_t) { return x % 3 == 0; })}.Write(
            dir_ + "/129x8.bmp");
        OneBitBmp{DrawRows(8, 72, [](std::int32_t, std::int32_t y) { return y % 3 == 0; })}.Write(
            dir_ + "/8x72.bmp");
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

    static ProgramResult Convert(const std::vector<std::string>& arguments)
    {
        return RunProgram(kConvert, InFolder(dir_, arguments));
    }
    static std::string Expand(const std::string& text) { return InFolder(dir_, text); }

    static inline std::string dir_;
};

struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int exitStatus;
    // Standard output on success, standard error otherwise.
    std::string text;
};

TEST_F(TargetConvertTest, Cases)
{
    const std::string wideRows = "0x80, 0x80,\n0x41, 0x00\n";
    const Case cases[] = {
        // Adafruit GFX's drawBitmap: rows, bit 7 the leftmost pixel; PROGMEM from the
        // library's header, so no include line.
        {"adafruit-gfx",
         {"--for", "adafruit-gfx", "{dir}/wide.bmp"},
         0,
         "// LCD data for image wide.bmp\n#define IMAGE_HEIGHT 2\n#define IMAGE_WIDTH 9\n"
         "static const unsigned char image[] PROGMEM = {\n" +
             wideRows + "} ;\n"},
        // u8g2's drawXBMP: XBM order, bit 0 the leftmost pixel, u8g2's own qualifier.
        {"u8g2",
         {"--for=u8g2", "--name", "logo", "{dir}/wide.bmp"},
         0,
         "// LCD data for image wide.bmp\n#define LOGO_HEIGHT 2\n#define LOGO_WIDTH 9\n"
         "static const unsigned char logo[] U8X8_PROGMEM = {\n0x01, 0x01,\n0x82, 0x00\n} ;\n"},
        {"target on a display it fits",
         {"--for", "adafruit-gfx", "--display", "sh1106", "{dir}/wide.bmp"},
         0,
         "// LCD data for image wide.bmp\n#define IMAGE_HEIGHT 2\n#define IMAGE_WIDTH 9\n"
         "static const unsigned char image[] PROGMEM = {\n" +
             wideRows + "} ;\n"},
        // A controller's RAM geometry is the page layout's: rows stay the picture's own.
        {"display with the rows layout",
         {"--display", "sh1106", "--layout", "rows", "{dir}/wide.bmp"},
         0,
         "// LCD data for image wide.bmp\n#include <avr/pgmspace.h>\n#define IMAGE_HEIGHT 2\n"
         "#define IMAGE_WIDTH 9\nstatic const unsigned char image[] PROGMEM = {\n" +
             wideRows + "} ;\n"},
        {"display with the page layout named",
         {"--display", "sh1106", "--layout", "pages", "{dir}/logo.bmp"},
         0,
         "// LCD data for image logo.bmp\n#include <avr/pgmspace.h>\n#define IMAGE_HEIGHT 8\n"
         "#define IMAGE_WIDTH 132\nstatic const unsigned char image[] PROGMEM = {\n"
         "0x00, 0x00, 0x01, 0xFF, 0x80" +
             [] {
                 std::string zeros;
                 for (int i = 0; i < 127; ++i)
                     zeros += ", 0x00";
                 return zeros;
             }() +
             "\n} ;\n"},
        {"target with a layout",
         {"--for", "u8g2", "--layout", "rows", "{dir}/wide.bmp"},
         2,
         "lcdpage-convert: --for cannot be combined with --layout\n" + kHint},
        {"target with a style",
         {"--style", "progmem", "--for", "adafruit-gfx", "{dir}/wide.bmp"},
         2,
         "lcdpage-convert: --for cannot be combined with --style\n" + kHint},
        // What a colour target's library cannot take, refused before the picture is read.
        {"a mask for pushImage",
         {"--for", "tft-espi", "--mask", "{dir}/wide.bmp"},
         2,
         "lcdpage-convert: --mask cannot be combined with --for tft-espi --pixels rgb565: "
         "pushImage draws no mask\n" +
             kHint},
        {"an LVGL image compressed",
         {"--for", "lvgl", "--compress", "rle", "{dir}/wide.bmp"},
         2,
         "lcdpage-convert: --compress cannot be combined with --for lvgl --pixels rgb565: LVGL "
         "draws the image's bytes as they are\n" +
             kHint},
        {"an LVGL font",
         {"--for", "lvgl8", "--font", "{dir}/font.bdf"},
         2,
         "lcdpage-convert: --for lvgl8 cannot be combined with --font: the library's fonts are "
         "of its own kind\n" +
             kHint},
        {"unknown target",
         {"--for", "u8glib", "{dir}/wide.bmp"},
         2,
         "lcdpage-convert: unknown target 'u8glib' (adafruit-gfx, u8g2, tft-espi, lvgl or "
         "lvgl8)\n" +
             kHint},

        // Names.
        {"an empty name is image",
         {"--name-from-file", "--style", "const", "{dir}/-.bmp"},
         0,
         "// LCD data for image -.bmp\n#define IMAGE_HEIGHT 8\n#define IMAGE_WIDTH 3\n"
         "static const unsigned char image[] = {\n0x01, 0xFF, 0x80\n} ;\n"},
        {"main is prefixed",
         {"--name-from-file", "--style", "const", "{dir}/main.bmp"},
         0,
         "// LCD data for image main.bmp\n#define IMAGE_MAIN_HEIGHT 8\n"
         "#define IMAGE_MAIN_WIDTH 3\nstatic const unsigned char image_main[] = {\n"
         "0x01, 0xFF, 0x80\n} ;\n"},
        {"a header's name is prefixed",
         {"--name-from-file", "--style", "const", "{dir}/PROGMEM.bmp"},
         0,
         "// LCD data for image PROGMEM.bmp\n#define IMAGE_PROGMEM_HEIGHT 8\n"
         "#define IMAGE_PROGMEM_WIDTH 3\nstatic const unsigned char image_PROGMEM[] = {\n"
         "0x01, 0xFF, 0x80\n} ;\n"},
        {"a colon is part of the name",
         {"--name-from-file", "--style", "const", "{dir}/logo:2x.bmp"},
         0,
         "// LCD data for image logo:2x.bmp\n#define LOGO_2X_HEIGHT 8\n#define LOGO_2X_WIDTH 3\n"
         "static const unsigned char logo_2x[] = {\n0x01, 0xFF, 0x80\n} ;\n"},
        {"a backslash is part of the name",
         {"--name-from-file", "--style", "const", "{dir}/a\\b.bmp"},
         0,
         "// LCD data for image a\\b.bmp\n#define A_B_HEIGHT 8\n#define A_B_WIDTH 3\n"
         "static const unsigned char a_b[] = {\n0x01, 0xFF, 0x80\n} ;\n"},
        {"--name of a header's name",
         {"--name", "uint8_t", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: invalid name 'uint8_t': the headers the text includes, or the "
         "program, define it already\n" +
             kHint},
        {"--name main",
         {"--name=main", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: invalid name 'main': the headers the text includes, or the program, "
         "define it already\n" +
             kHint},
        {"--name with --name-from-file",
         {"--name", "logo", "--name-from-file", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: --name cannot be combined with --name-from-file\n" + kHint},
        {"constants that differ only in case",
         {"{dir}/logo.bmp", "{dir}/Logo.bmp"},
         2,
         "lcdpage-convert: {dir}/logo.bmp and {dir}/Logo.bmp would both declare LOGO_HEIGHT "
         "(rename one of the files)\n" +
             kHint},
        {"an array named as another's constant",
         {"{dir}/icon.bmp", "{dir}/ICON_WIDTH.bmp"},
         2,
         "lcdpage-convert: {dir}/icon.bmp and {dir}/ICON_WIDTH.bmp would both declare "
         "ICON_WIDTH (rename one of the files)\n" +
             kHint},

        // Messages that say what to do.
        {"an unknown kind lists the kinds",
         {"{dir}/logo.tga"},
         1,
         "lcdpage-convert: {dir}/logo.tga: unknown picture file extension \".tga\" (it reads "
         ".bmp, .ico, .emf, .wmf, .png, .jpg, .jpeg, .pbm, .pgm, .ppm, .pnm, .xbm or .gif)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramResult result = Convert(c.arguments);
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        EXPECT_EQ(c.exitStatus == 0 ? result.out : result.err, Expand(c.text));
        EXPECT_EQ(c.exitStatus == 0 ? result.err : result.out, "");
    }
}

// The help names every kind of picture that loads, and fits an 80-column terminal.
TEST_F(TargetConvertTest, HelpNamesEveryKindThatLoads)
{
    const std::string help = Convert({"--help"}).out;
    for (std::size_t at = 0, end; (end = help.find('\n', at)) != std::string::npos; at = end + 1)
        EXPECT_LE(end - at, 80u) << help.substr(at, end - at);
    // The refusal of an unknown kind lists the kinds that load.
    const std::string refusal = Convert({"{dir}/logo.tga"}).err;
    const std::size_t list = refusal.find("(it reads ");
    ASSERT_NE(list, std::string::npos) << refusal;
    for (std::size_t at = refusal.find('.', list); at != std::string::npos;
         at = refusal.find('.', at + 1)) {
        const std::size_t end = refusal.find_first_of(", )", at);
        const std::string extension = refusal.substr(at, end - at);
        const bool named = help.find(extension + ",") != std::string::npos ||
                           help.find(extension + " ") != std::string::npos;
        EXPECT_TRUE(named) << extension << " is not in the help";
    }
}

// The panel's size holds under every layout and target.
TEST_F(TargetConvertTest, DisplayRefusesALargerPictureUnderEveryLayout)
{
    const std::vector<std::vector<std::string>> shapes = {
        {},
        {"--layout", "pages"},
        {"--layout", "columns"},
        {"--layout", "rows"},
        {"--layout", "xbm"},
        {"--for", "adafruit-gfx"},
        {"--for", "u8g2"},
    };
    const struct {
        const char* picture;
        const char* size;
    } pictures[] = {{"129x8.bmp", "129 x 8"}, {"8x72.bmp", "8 x 72"}};
    for (const auto& shape : shapes) {
        for (const auto& picture : pictures) {
            SCOPED_TRACE((shape.empty() ? std::string("default") : shape[1]) + " " +
                         picture.picture);
            std::vector<std::string> arguments = shape;
            arguments.insert(arguments.end(),
                             {"--display", "ssd1306", "{dir}/" + std::string(picture.picture)});
            const ProgramResult result = Convert(arguments);
            EXPECT_EQ(result.exitStatus, 1);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, Expand("lcdpage-convert: {dir}/" + std::string(picture.picture) +
                                         ": picture of " + picture.size +
                                         " pixels is larger than the ssd1306's 128 x 64 pixels\n"
                                         "--fit display or --crop X,Y,W,H makes the picture "
                                         "fit the panel.\n"));
        }
    }
}

} // namespace
