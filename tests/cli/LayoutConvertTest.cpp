// The converter's layouts, display presets and runs over several pictures.
#include "sources/picture/LoadPicture.h"
#include "tests/cli/CliSupport.h"
#include "tests/support/BmpWriter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Runs the converter as a program on small pictures and compares its exit status, its two output
// streams and the files it writes with exact expected text. The fixture draws the pictures once
// into a temporary folder that its tests share and read from. Arguments and expected messages name
// that folder as {dir}, which is replaced just before a run or a comparison. Many checks are
// tables of cases walked by one loop; longer expected texts come from golden files. Tests whose
// runs may write a file make a folder of their own, so that they can count what is left in it.
const std::string kConvert = LCDPAGE_CONVERT;
// Closes the message of a usage error, which exits with status 2. A refused picture exits with 1
// and never gets this line, so the expected texts add it by hand where it belongs.
const std::string kHint = "Try 'lcdpage-convert --help' for more information.\n";

// The macro has to expand to a string literal: it is joined to "/golden/" at compile time, before
// the name is appended.
std::string Golden(const std::string& name)
{
    return ReadFile(LCDPAGE_TEST_DATA "/golden/" + name);
}

// The picture files every case may name as {dir}/NAME.
class LayoutConvertTest : public testing::Test {
protected:
    // Called by GoogleTest once, before the first test of the suite. A new picture for the tables
    // belongs here; changing one that exists changes the expected bytes of the cases that name it.
    static void SetUpTestSuite()
    {
        // Must come first, since each path below is built from dir_.
        dir_ = MakeTemporaryFolder();
        // Columns: top pixel only, all black, bottom pixel only.
        const OneBitBmp logo{{"##.", ".#.", ".#.", ".#.", ".#.", ".#.", ".#.", ".##"}};
        // One picture under four names, to try how array names are derived: 'my-logo' needs its
        // hyphen replaced, 'int' is a keyword and '---' has no usable character at all.
        for (const char* name : {"logo.bmp", "my-logo.bmp", "int.bmp", "---.bmp"})
            logo.Write(dir_ + "/" + name);
        // Column x has row x of the top band black and row 15 - x of the bottom one: its
        // page bytes are 1 << x and 0x80 >> x.
        const OneBitBmp steps{
            DrawRows(5, 16, [](std::int32_t x, std::int32_t y) { return y == x || y == 15 - x; })};
        // Black pixels in both bands give the picture two pages whose bytes differ, so an exchange
        // of pages, columns or bit order changes the output.
        steps.Write(dir_ + "/steps.bmp");
        // The same pixels under a name that starts with a digit, which no C identifier may do.
        steps.Write(dir_ + "/2x.bmp");
        // Column x has row x % 8 black: its page byte is 1 << (x % 8).
        OneBitBmp{DrawRows(66, 8, [](std::int32_t x, std::int32_t y) { return y == x % 8; })}.Write(
            dir_ + "/ramp66.bmp");
        // Twelve rows are no multiple of 8: the rows layout takes this picture, while the page and
        // column layouts refuse it.
        OneBitBmp{std::vector<std::string>(12, "#.#")}.Write(dir_ + "/tall12.bmp");
        // White throughout, 32 x 8, so its tiles hold equal bytes and run-length coding makes them
        // smaller.
        OneBitBmp{std::vector<std::string>(8, std::string(32, '.'))}.Write(dir_ + "/blank.bmp");
        // The colour picture, copied from the test data instead of drawn, since OneBitBmp is used
        // here for two-colour pictures.
        std::filesystem::copy_file(LCDPAGE_TEST_DATA "/cli/rgb24.bmp", dir_ + "/rgb24.bmp");
        // A second logo.bmp in another folder gives two different paths that lead to the same
        // array name.
        std::filesystem::create_directory(dir_ + "/other");
        logo.Write(dir_ + "/other/logo.bmp");
        // Pictures at the size limits of the displays and one pixel beyond.
        struct Size {
            std::int32_t width, height;
        };
        // The heights beyond a limit grow by 8, not by 1: the page layout refuses a height that is
        // no multiple of 8, and that message would hide the one about the display's size. Widths
        // can go over by a single pixel, as 129 does for 128.
        for (const Size size :
             {Size{128, 64}, Size{129, 8}, Size{8, 72}, Size{84, 48}, Size{85, 48}, Size{84, 56},
              Size{132, 64}, Size{133, 8}, Size{200, 64}, Size{128, 128}, Size{8, 136}}) {
            // The file name carries the size, as in 129x8.bmp; DisplayPresets cuts the expected
            // message's size out of it again.
            const std::string name =
                std::to_string(size.width) + "x" + std::to_string(size.height) + ".bmp";
            // Since 7x + 3y is a multiple of 5 just when x and y leave the same remainder by 5,
            // this draws diagonals five pixels apart. Neighbouring columns therefore differ, and a
            // column shifted by an offset or a chip border shows in the bytes.
            OneBitBmp{DrawRows(size.width, size.height, [](std::int32_t x, std::int32_t y) {
                return (x * 7 + y * 3) % 5 == 0;
            })}.Write(dir_ + "/" + name);
        }
    }

    // Called once after the last test of the suite, so no test may remove the folder or count on a
    // file that another test left in it.
    static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

    // For expected text: messages repeat the path as it was given, so {dir} must become the same
    // folder there as in the arguments.
    static std::string Expand(std::string text) { return InFolder(dir_, std::move(text)); }

    // Replaces {dir} in each argument before the run. An argument without it, such as a path in a
    // test's own folder, can be passed in the same list.
    static ProgramResult Convert(const std::vector<std::string>& arguments)
    {
        return RunProgram(kConvert, InFolder(dir_, arguments));
    }

    // Static because the suite's set-up runs before any fixture object exists; inline so that it
    // can be defined within the class.
    static inline std::string dir_;
};

// A run that succeeds writes text on standard output and nothing on standard error;
// one that fails writes nothing on standard output and its messages on standard error.
struct Case {
    // Shown by SCOPED_TRACE when a check of the case fails.
    const char* name;
    std::vector<std::string> arguments;
    // 0 for success, 1 for a picture that was refused, 2 for arguments that were.
    int exitStatus;
    // The whole expected text of one stream, not a part of it, with {dir} still to be replaced.
    std::string text;
};

// Builds the text for one picture in the default style, where a picture converted alone is called
// image. Height comes before width, in the order of the two constants. The data must end in a
// newline, because the closing brace follows it directly.
std::string Source(const std::string& fileName, const std::string& height, const std::string& width,
                   const std::string& data)
{
    return "// LCD data for image " + fileName +
           "\n#include <avr/pgmspace.h>\n#define IMAGE_HEIGHT " + height +
           "\n#define IMAGE_WIDTH " + width + "\nstatic const unsigned char image[] PROGMEM = {\n" +
           data + "} ;\n";
}

// Grouped by exit status: 0, then 1, then 2. With RAM width 8 and offset 2, the 5 columns of
// steps.bmp get 2 zero bytes before and 8 - 2 - 5 = 1 after, and the declared width becomes 8. RAM
// width 6 leaves 6 - 2 = 4 columns, so the same picture is refused.
std::vector<Case> Cases()
{
    const std::string steps = "lcdpage-convert: {dir}/steps.bmp: ";
    // Chip width 2 splits the 5 columns of steps.bmp into chips of 2, 2 and 1, and each chip's two
    // pages come before the next chip: 0x01, 0x02 and 0x80, 0x40 first, 0x10 and 0x08 last. In the
    // rows layout the leftmost pixel is the highest bit and the row is filled up with zeros, so
    // "#.#" is 101 00000, or 0xA0.
    return {
        {"pages named, the window's text",
         {"--layout=pages", "--style", "classic", "{dir}/logo.bmp"},
         0,
         Golden("logo-3x8.c")},
        {"columns",
         {"--layout", "columns", "{dir}/steps.bmp"},
         0,
         Source("steps.bmp", "16", "5",
                "0x01, 0x80,\n0x02, 0x40,\n0x04, 0x20,\n0x08, 0x10,\n0x10, 0x08\n")},
        {"rows of any height",
         {"--layout", "rows", "{dir}/tall12.bmp"},
         0,
         Source("tall12.bmp", "12", "3",
                "0xA0,\n0xA0,\n0xA0,\n0xA0,\n0xA0,\n0xA0,\n0xA0,\n0xA0,\n0xA0,\n0xA0,\n0xA0,\n"
                "0xA0\n")},
        {"xbm with art",
         {"--layout=xbm", "--art", "--style=progmem", "{dir}/steps.bmp"},
         0,
         Golden("steps-xbm-art.c")},
        {"chips, the last narrower",
         {"--chip-width", "2", "{dir}/steps.bmp"},
         0,
         Source("steps.bmp", "16", "5",
                "0x01, 0x02,\n0x80, 0x40,\n0x04, 0x08,\n0x20, 0x10,\n0x10,\n0x08\n")},
        {"RAM width and offset",
         {"--ram-width=8", "--offset=2", "{dir}/steps.bmp"},
         0,
         Source("steps.bmp", "16", "8",
                "0x00, 0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00,\n"
                "0x00, 0x00, 0x80, 0x40, 0x20, 0x10, 0x08, 0x00\n")},
        {"RAM width filled exactly",
         {"--ram-width", "5", "--offset", "2", "{dir}/logo.bmp"},
         0,
         Source("logo.bmp", "8", "5", "0x00, 0x00, 0x01, 0xFF, 0x80\n")},
        {"sh1106",
         {"--display", "sh1106", "--style", "classic", "{dir}/logo.bmp"},
         0,
         Golden("logo-sh1106.c")},
        {"ks0108",
         {"--display=ks0108", "--style", "classic", "{dir}/ramp66.bmp"},
         0,
         Golden("ramp66-ks0108.c")},

        {"RAM too narrow after the offset",
         {"--ram-width", "6", "--offset", "2", "{dir}/steps.bmp"},
         1,
         steps + "picture is 5 pixels wide, more than the 4 columns that RAM width 6 leaves "
                 "after offset 2\n"},
        {"columns of height 12",
         {"--layout", "columns", "{dir}/tall12.bmp"},
         1,
         "lcdpage-convert: {dir}/tall12.bmp: Image height must be a multiple of 8\n"
         "--pad adds white rows at the bottom up to a multiple of 8.\n"},
        {"rows of a colour picture",
         {"--layout", "rows", "{dir}/rgb24.bmp"},
         1,
         "lcdpage-convert: {dir}/rgb24.bmp: Only monochrome images can be processed\n"
         "--threshold N or --dither METHOD makes any picture one-bit.\n"},

        {"display with chip width",
         {"--chip-width", "64", "--display", "ks0108", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: --display cannot be combined with --chip-width\n" + kHint},
        {"display with RAM width",
         {"--display", "sh1106", "--ram-width", "132", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: --display cannot be combined with --ram-width\n" + kHint},
        {"display with offset",
         {"--display", "sh1106", "--offset", "2", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: --display cannot be combined with --offset\n" + kHint},
        {"offset without RAM width",
         {"--offset", "2", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: --offset needs --ram-width\n" + kHint},
        {"chip width with RAM width",
         {"--chip-width", "64", "--ram-width", "132", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: --chip-width cannot be combined with --ram-width\n" + kHint},
        {"chip width in rows",
         {"--layout", "rows", "--chip-width", "64", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: --chip-width applies to the page layout only\n" + kHint},
        {"RAM width in columns",
         {"--ram-width", "132", "--layout", "columns", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: --ram-width applies to the page layout only\n" + kHint},
        {"unknown layout",
         {"--layout", "Pages", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: unknown layout 'Pages' (pages, columns, rows or xbm)\n" + kHint},
        {"unknown display",
         {"--display", "ssd1305", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: unknown display 'ssd1305' (ssd1306, sh1106, ks0108, pcd8544, st7565, "
         "ssd1309, sh1107, uc1701, ssd1322, ssd1327, ssd1351, st7735, st7789, st7789-240 or "
         "ili9341)\n" +
             kHint},
        {"chip width 0",
         {"--chip-width", "0", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: invalid chip width '0' (a whole number from 1 to 65536)\n" + kHint},
        {"RAM width beyond the largest",
         {"--ram-width", "65537", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: invalid RAM width '65537' (a whole number from 1 to 65536)\n" + kHint},
        {"offset negative",
         {"--ram-width", "8", "--offset=-1", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: invalid offset '-1' (a whole number from 0 to 65536)\n" + kHint},
        {"chip width not a number",
         {"--chip-width", "6x", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: invalid chip width '6x' (a whole number from 1 to 65536)\n" + kHint},
    };
}

// Checks both streams of each run, so a warning on success or stray text on failure fails the case
// too.
TEST_F(LayoutConvertTest, Cases)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const ProgramResult result = Convert(c.arguments);
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        // The expected status, not the actual one, picks the stream. A run that fails against
        // expectation is thus still compared with the text it should have printed.
        EXPECT_EQ(c.exitStatus == 0 ? result.out : result.err, Expand(c.text));
        EXPECT_EQ(c.exitStatus == 0 ? result.err : result.out, "");
    }
}

// Each preset gives what its options give, and refuses a picture one pixel too large.
TEST_F(LayoutConvertTest, DisplayPresets)
{
    // Ties a display name to the options it stands for, with pictures on both sides of its limit.
    struct Preset {
        const char* display;
        // Empty where the preset changes nothing in the bytes and adds just the size check.
        std::vector<std::string> options;
        std::vector<const char*> fitting;
        std::vector<const char*> tooLarge;
        // The limit as the error message words it, compared letter by letter.
        const char* size;
    };
    // The pictures in tooLarge exceed one dimension each, so width and height are checked apart.
    // ks0108 has no width limit and hence no picture that is too wide: 200 columns become chips of
    // 64, 64, 64 and 8. For sh1106, a picture of 128 columns after offset 2 leaves 132 - 2 - 128 =
    // 2 columns of zeros on the right.
    const Preset presets[] = {
        {"ssd1306", {}, {"128x64.bmp"}, {"129x8.bmp", "8x72.bmp"}, "128 x 64"},
        {"sh1106",
         {"--ram-width", "132", "--offset", "2"},
         {"128x64.bmp"},
         {"129x8.bmp", "8x72.bmp"},
         "128 x 64"},
        {"ks0108",
         {"--chip-width", "64"},
         {"200x64.bmp", "132x64.bmp"},
         {"8x72.bmp"},
         "any width x 64"},
        {"pcd8544", {}, {"84x48.bmp"}, {"85x48.bmp", "84x56.bmp"}, "84 x 48"},
        {"st7565",
         {"--ram-width", "132"},
         {"132x64.bmp", "84x48.bmp"},
         {"133x8.bmp", "8x72.bmp"},
         "132 x 64"},
        {"ssd1309", {}, {"128x64.bmp"}, {"129x8.bmp", "8x72.bmp"}, "128 x 64"},
        {"sh1107", {}, {"128x128.bmp", "128x64.bmp"}, {"129x8.bmp", "8x136.bmp"}, "128 x 128"},
        {"uc1701",
         {"--ram-width", "132"},
         {"132x64.bmp", "128x64.bmp"},
         {"133x8.bmp", "8x72.bmp"},
         "132 x 64"},
    };
    for (const Preset& preset : presets) {
        SCOPED_TRACE(preset.display);
        for (const char* picture : preset.fitting) {
            SCOPED_TRACE(picture);
            // Converts the picture twice, by preset and by options, and compares the texts. No
            // golden file is needed, but a mistake common to both ways would not show here; Cases
            // pins the bytes of sh1106 and ks0108.
            const ProgramResult withPreset =
                Convert({"--display", preset.display, "{dir}/" + std::string(picture)});
            std::vector<std::string> arguments = preset.options;
            arguments.push_back("{dir}/" + std::string(picture));
            const ProgramResult withOptions = Convert(arguments);
            // Both statuses are checked because two failed runs would each print nothing and so
            // compare equal.
            EXPECT_EQ(withPreset.exitStatus, 0) << withPreset.err;
            EXPECT_EQ(withOptions.exitStatus, 0) << withOptions.err;
            EXPECT_EQ(withPreset.out, withOptions.out);
        }
        for (const char* picture : preset.tooLarge) {
            SCOPED_TRACE(picture);
            const ProgramResult result =
                Convert({"--display", preset.display, "{dir}/" + std::string(picture)});
            EXPECT_EQ(result.exitStatus, 1);
            EXPECT_EQ(result.out, "");
            // Drops the four characters of ".bmp" and spaces out the first 'x': "129x8.bmp"
            // becomes "129x8", then "129 x 8".
            std::string size(picture, std::strlen(picture) - 4);
            size.replace(size.find('x'), 1, " x ");
            EXPECT_EQ(result.err, Expand("lcdpage-convert: {dir}/" + std::string(picture) +
                                         ": picture of " + size + " pixels is larger than the " +
                                         preset.display + "'s " + preset.size + " pixels\n" +
                                         "--fit display or --crop X,Y,W,H makes the picture fit "
                                         "the panel.\n"));
        }
    }
}

// Pins the text of several pictures in the classic style, then derives the const style's from it,
// so one golden file serves both.
TEST_F(LayoutConvertTest, SeveralPictures)
{
    // Given together, pictures are named after their files, here my_logo, image_2x and image_int.
    // The prefix is added where the bare name would be no valid identifier.
    const std::vector<std::string> pictures = {"{dir}/my-logo.bmp", "{dir}/2x.bmp",
                                               "{dir}/int.bmp"};
    const std::string several = Golden("several.c");
    std::vector<std::string> classic = {"--style", "classic"};
    classic.insert(classic.end(), pictures.begin(), pictures.end());
    EXPECT_EQ(Convert(classic).out, several);

    std::vector<std::string> arguments = {"--style", "const", "--crlf"};
    arguments.insert(arguments.end(), pictures.begin(), pictures.end());
    const ProgramResult constStyle = Convert(arguments);
    std::string expected;
    // Takes the golden text line by line without the newline. The text has to end in one:
    // otherwise find returns npos, end + 1 wraps to 0 and the loop starts over without end.
    for (std::size_t at = 0, end; at < several.size(); at = end + 1) {
        end = several.find('\n', at);
        std::string line = several.substr(at, end - at);
        // PROGMEM and its header belong to AVR; plain const arrays need neither.
        if (line == "#include <avr/pgmspace.h>")
            continue;
        // 18 is the length of "static prog_uchar " with its final space, so the array's name and
        // the rest of the line stay as they are.
        if (line.starts_with("static prog_uchar "))
            line.replace(0, 18, "static const unsigned char ");
        // The golden file has bare newlines, so --crlf is checked by putting a carriage return
        // before each of them.
        expected += line + "\r\n";
    }
    EXPECT_EQ(constStyle.exitStatus, 0);
    EXPECT_EQ(constStyle.out, expected) << "const style: no include line in any block";

    // The name '---' leaves nothing to build an identifier from, so the array falls back to image.
    // The expected part also shows that an empty line parts the blocks and that the second block
    // does not repeat the include line.
    const ProgramResult nameless = Convert({"{dir}/logo.bmp", "{dir}/---.bmp"});
    EXPECT_EQ(nameless.exitStatus, 0) << nameless.err;
    EXPECT_THAT(nameless.out,
                testing::HasSubstr("\n\n// LCD data for image ---.bmp\n"
                                   "#define IMAGE_HEIGHT 8\n"
                                   "#define IMAGE_WIDTH 3\n"
                                   "static const unsigned char image[] PROGMEM = {\n"));
}

// The table of pointers follows the arrays as they are without it, declared as they are.
TEST_F(LayoutConvertTest, TableOfPointersFollowsThePictures)
{
    const std::vector<std::string> pictures = {"{dir}/my-logo.bmp", "{dir}/2x.bmp",
                                               "{dir}/int.bmp"};
    // Closes the widths table as well, so a case can append the declaration of the next table
    // directly. The entries are the pictures' own constants, not numbers.
    const std::string sizes = "MY_LOGO_WIDTH, IMAGE_2X_WIDTH, IMAGE_INT_WIDTH\n} ;\n";
    const std::string heights = "MY_LOGO_HEIGHT, IMAGE_2X_HEIGHT, IMAGE_INT_HEIGHT\n} ;\n";
    // Each case lists just the text that --table adds. Cut into tiles, an array has two dimensions
    // and its entry is image[0], a pointer to bytes; image alone would be a pointer to a whole
    // tile. Compressed tiles form one flat array, so image serves again, unless compression would
    // not pay and the table of tiles is kept.
    const struct {
        const char* name;
        std::vector<std::string> options;
        std::vector<std::string> pictures;
        std::string table;
    } cases[] = {
        {"progmem, read with pgm_read_ptr",
         {},
         pictures,
         "#define ICONS_COUNT 3\n"
         "static const unsigned char *const icons[ICONS_COUNT] PROGMEM = {\n"
         "my_logo, image_2x, image_int\n} ;\n"
         "static const uint16_t icons_widths[ICONS_COUNT] PROGMEM = {\n" +
             sizes + "static const uint16_t icons_heights[ICONS_COUNT] PROGMEM = {\n" + heights},
        {"classic: pointers as progmem, sizes in prog_uint16_t",
         {"--style", "classic"},
         pictures,
         "#define ICONS_COUNT 3\n"
         "static const unsigned char *const icons[ICONS_COUNT] PROGMEM = {\n"
         "my_logo, image_2x, image_int\n} ;\n"
         "static prog_uint16_t icons_widths[ICONS_COUNT] = {\n" +
             sizes + "static prog_uint16_t icons_heights[ICONS_COUNT] = {\n" + heights},
        {"const",
         {"--style", "const"},
         pictures,
         "#define ICONS_COUNT 3\n"
         "static const unsigned char *const icons[ICONS_COUNT] = {\n"
         "my_logo, image_2x, image_int\n} ;\n"
         "static const uint16_t icons_widths[ICONS_COUNT] = {\n" +
             sizes + "static const uint16_t icons_heights[ICONS_COUNT] = {\n" + heights},
        {"u8g2's qualifier",
         {"--for", "u8g2"},
         {"{dir}/logo.bmp"},
         "#define ICONS_COUNT 1\n"
         "static const unsigned char *const icons[ICONS_COUNT] U8X8_PROGMEM = {\nimage\n} ;\n"
         "static const uint16_t icons_widths[ICONS_COUNT] U8X8_PROGMEM = {\nIMAGE_WIDTH\n} ;\n"
         "static const uint16_t icons_heights[ICONS_COUNT] U8X8_PROGMEM = {\nIMAGE_HEIGHT\n} "
         ";\n"},
        {"tiles: the first of each table",
         {"--tile", "1x8"},
         {"{dir}/logo.bmp"},
         "#define ICONS_COUNT 1\n"
         "static const unsigned char *const icons[ICONS_COUNT] PROGMEM = {\nimage[0]\n} ;\n"
         "static const uint16_t icons_widths[ICONS_COUNT] PROGMEM = {\nIMAGE_WIDTH\n} ;\n"
         "static const uint16_t icons_heights[ICONS_COUNT] PROGMEM = {\nIMAGE_HEIGHT\n} ;\n"},
        {"compressed tiles: the codes, one after the other",
         {"--tile", "16x8", "--compress", "rle"},
         {"{dir}/blank.bmp"},
         "#define ICONS_COUNT 1\n"
         "static const unsigned char *const icons[ICONS_COUNT] PROGMEM = {\nimage\n} ;\n"
         "static const uint16_t icons_widths[ICONS_COUNT] PROGMEM = {\nIMAGE_WIDTH\n} ;\n"
         "static const uint16_t icons_heights[ICONS_COUNT] PROGMEM = {\nIMAGE_HEIGHT\n} ;\n"},
        {"tiles that compression would make larger: kept as a table",
         {"--tile", "1x8", "--compress", "rle"},
         {"{dir}/ramp66.bmp"},
         "#define ICONS_COUNT 1\n"
         "static const unsigned char *const icons[ICONS_COUNT] PROGMEM = {\nimage[0]\n} ;\n"
         "static const uint16_t icons_widths[ICONS_COUNT] PROGMEM = {\nIMAGE_WIDTH\n} ;\n"
         "static const uint16_t icons_heights[ICONS_COUNT] PROGMEM = {\nIMAGE_HEIGHT\n} ;\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The options and pictures shared by both runs; the second run differs from the first in
        // --table icons alone.
        std::vector<std::string> without = c.options;
        without.insert(without.end(), c.pictures.begin(), c.pictures.end());
        std::vector<std::string> with = {"--table", "icons"};
        with.insert(with.end(), without.begin(), without.end());
        const ProgramResult plain = Convert(without);
        const ProgramResult table = Convert(with);
        // Stops the test here, since comparing the text of a failed run would add nothing but
        // noise.
        ASSERT_EQ(table.exitStatus, 0) << table.err;
        // The arrays come first and unchanged, then one empty line, then the table.
        EXPECT_EQ(table.out, plain.out + "\n" + c.table);
        // Whatever the options print on standard error must not depend on the table.
        EXPECT_EQ(table.err, plain.err);
    }
}

// These are decided from the arguments alone: 'my logo.png', none.ttf and none.h are never
// created, yet the message is about the usage and not about a file that cannot be opened.
TEST_F(LayoutConvertTest, SeveralPicturesUsageErrors)
{
    // Clashes are found on the derived names: 'my-logo' and 'my logo' both give my_logo. The path
    // with a space is quoted in the message. Advice to rename is left out where one file is given
    // twice, as renaming could not help. A table also claims its count constant, so --table image
    // collides with a picture named IMAGE_COUNT.
    const Case cases[] = {
        {"a name for several",
         {"--name", "logo", "{dir}/logo.bmp", "{dir}/steps.bmp"},
         2,
         "lcdpage-convert: --name takes one picture; several are named after their files\n" +
             kHint},
        {"two of one name",
         {"{dir}/logo.bmp", "{dir}/steps.bmp", "{dir}/other/logo.bmp"},
         2,
         "lcdpage-convert: {dir}/logo.bmp and {dir}/other/logo.bmp would both be named "
         "logo (rename one of the files)\n" +
             kHint},
        {"names that differ only in punctuation",
         {"{dir}/my-logo.bmp", "my logo.png"},
         2,
         "lcdpage-convert: {dir}/my-logo.bmp and 'my logo.png' would both be named my_logo "
         "(rename one of the files)\n" +
             kHint},
        {"the same picture twice",
         {"{dir}/logo.bmp", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: {dir}/logo.bmp and {dir}/logo.bmp would both be named logo\n" + kHint},
        {"a table named as a picture",
         {"--table", "logo", "{dir}/logo.bmp", "{dir}/steps.bmp"},
         2,
         "lcdpage-convert: --table logo and {dir}/logo.bmp would both declare logo (--table NAME "
         "of another name keeps them apart)\n" +
             kHint},
        {"a table whose sizes are named as a picture's constant",
         {"--table", "image", "--name", "IMAGE_COUNT", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: --table image and {dir}/logo.bmp would both declare IMAGE_COUNT "
         "(--table NAME of another name keeps them apart)\n" +
             kHint},
        {"a table of an invalid name",
         {"--table", "2x", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: invalid name '2x': it must be ASCII letters and digits with single "
         "'_' between them, start with a letter and be no C or C++ keyword\n" +
             kHint},
        {"a table of a font",
         {"--table", "glyphs", "--font", "{dir}/none.ttf"},
         2,
         "lcdpage-convert: --table does not apply to --font\n" + kHint},
        {"a table of a decoded array",
         {"--table", "icons", "--decode", "{dir}/none.h", "-o", "{dir}/none.pbm"},
         2,
         "lcdpage-convert: --decode cannot be combined with --table\n" + kHint},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramResult result = Convert(c.arguments);
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        EXPECT_EQ(result.err, Expand(c.text));
        EXPECT_EQ(result.out, "");
    }
}

// Every refusal is reported, and neither standard output nor an existing output file
// gets any of the text.
TEST_F(LayoutConvertTest, RefusalOfOneOfSeveralWritesNothing)
{
    // A folder apart from the shared one, so that the count of its entries below tells of this
    // test alone.
    const std::string folder = MakeTemporaryFolder();
    const std::string target = folder + "/icons.h";
    WriteFile(target, "keep me\n");
    // Good and bad pictures alternate: the run has to go on after the first refusal to report the
    // missing file and the wrong height, and may not write the good ones it met before.
    const std::vector<std::string> pictures = {"{dir}/logo.bmp", "{dir}/rgb24.bmp",
                                               "{dir}/steps.bmp", "{dir}/none.bmp",
                                               "{dir}/tall12.bmp"};
    for (const bool toFile : {false, true}) {
        SCOPED_TRACE(toFile ? "-o" : "standard output");
        std::vector<std::string> arguments = pictures;
        if (toFile)
            arguments.insert(arguments.begin(), {"-o", target});
        const ProgramResult result = Convert(arguments);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, "");
        // Splits at newlines; text after the last newline would be dropped. The end is found in
        // the loop's condition, so empty text gives no lines.
        const std::vector<std::string> lines = [&] {
            std::vector<std::string> split;
            for (std::size_t at = 0, end; (end = result.err.find('\n', at)) != std::string::npos;
                 at = end + 1)
                split.push_back(result.err.substr(at, end - at));
            return split;
        }();
        // Three refusals and two hints. Ends the test on any other count, because the lines are
        // indexed up to 4 below.
        ASSERT_EQ(lines.size(), 5u) << result.err;
        EXPECT_EQ(lines[0],
                  Expand("lcdpage-convert: {dir}/rgb24.bmp: Only monochrome images can be "
                         "processed"));
        // Only the start is compared, which leaves the wording of the reason for the missing file
        // open.
        EXPECT_THAT(lines[1], testing::StartsWith(Expand("lcdpage-convert: {dir}/none.bmp: ")));
        EXPECT_EQ(lines[2], Expand("lcdpage-convert: {dir}/tall12.bmp: Image height must be a "
                                   "multiple of 8"));
        EXPECT_EQ(lines[3], "--threshold N or --dither METHOD makes any picture one-bit.")
            << "the hint once, after every refusal";
        EXPECT_EQ(lines[4], "--pad adds white rows at the bottom up to a multiple of 8.");
    }
    // Checked after both runs, the one with -o among them: the old content must survive a refusal.
    EXPECT_EQ(ReadFile(target), "keep me\n");
    // icons.h is the one entry allowed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1)
        << "a temporary file was left behind";

    // The counterpart: with pictures that are all accepted, the same existing file is replaced,
    // which shows that it was the refusal that protected it above.
    const ProgramResult accepted = Convert(
        {"-o", target, "--style", "classic", "{dir}/my-logo.bmp", "{dir}/2x.bmp", "{dir}/int.bmp"});
    EXPECT_EQ(accepted.exitStatus, 0) << accepted.err;
    EXPECT_EQ(ReadFile(target), Golden("several.c"));
    std::filesystem::remove_all(folder);
}

// The preview holds the picture's pixels, 1 bits black, whatever its file's palette.
TEST_F(LayoutConvertTest, PreviewHoldsTheOneBitPicture)
{
    const std::string folder = MakeTemporaryFolder();
    // Palette entry 0 black: the pixels drawn '#' are white.
    OneBitBmp{{"#.#.#.#.#", "#########", ".........", ".#######."}, 0x000000, 0xFFFFFF}.Write(
        folder + "/inverse.bmp");
    // The drawing with '#' and '.' exchanged, as the palette makes the drawn pixels white.
    const std::vector<std::string> black = {".#.#.#.#.", ".........", "#########", "#.......#"};

    // Keeps the text of the previous round; empty means that there was none yet. The second round
    // thus proves that the printed text does not depend on the preview's format.
    std::string text;
    // The capital letters check that the extension's case does not matter.
    for (const std::string name : {"p.PBM", "p.png"}) {
        SCOPED_TRACE(name);
        const std::string preview = folder + "/" + name;
        const ProgramResult result =
            Convert({"--layout", "rows", "--preview", preview, folder + "/inverse.bmp"});
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(text.empty() ? result.out : text, result.out);
        text = result.out;
        // Reads the preview back with the project's own loader, so one check of pixels serves both
        // formats.
        const Picture read = LoadPicture(preview);
        // These three end the test on failure, because the loops below index black with the size
        // that was read.
        ASSERT_TRUE(read.IsOneBit());
        ASSERT_EQ(read.width, 9);
        ASSERT_EQ(read.height, 4);
        // The mask drops the highest byte of the colour, so black means that the other three are
        // zero.
        for (std::int32_t y = 0; y < read.height; ++y)
            for (std::int32_t x = 0; x < read.width; ++x)
                EXPECT_EQ((PixelRgba(read, x, y) & 0xFFFFFF) == 0,
                          black[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#')
                    << x << ", " << y;
    }
    // The header takes 7 bytes and the pixels 4 rows of 2, hence 15; the length is given because
    // the zero bytes would otherwise end the string. Nine pixels need a second byte with the last
    // one in its top bit: ".#.#.#.#." is 0x55, 0x00 and "#.......#" is 0x80, 0x80.
    EXPECT_EQ(ReadFile(folder + "/p.PBM"),
              std::string("P4\n9 4\n\x55\x00\x00\x00\xFF\x80\x80\x80", 15));
    std::filesystem::remove_all(folder);
}

// Checks the order of the two outputs: a new preview may not take the old one's place if the text
// could not be written.
TEST_F(LayoutConvertTest, TextThatCannotBeWrittenLeavesThePreviewAlone)
{
    const std::string folder = MakeTemporaryFolder();
    const std::string preview = folder + "/p.pbm";
    WriteFile(preview, "keep me\n");
    // Calls RunProgram directly to send standard output to /dev/full, a Linux device on which
    // writes fail for lack of space. Convert would have replaced {dir}, so here Expand does it.
    const ProgramResult result =
        RunProgram(kConvert, {"--preview", preview, Expand("{dir}/logo.bmp")}, "/dev/full");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err,
              "lcdpage-convert: standard output: write failed: No space left on device\n");
    EXPECT_EQ(ReadFile(preview), "keep me\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1)
        << "a temporary file was left behind";
    std::filesystem::remove_all(folder);
}

// Refused previews must leave the existing preview, the picture and the folder as they were.
TEST_F(LayoutConvertTest, PreviewRefusals)
{
    const std::string folder = MakeTemporaryFolder();
    const std::string preview = folder + "/p.pbm";
    WriteFile(preview, "keep me\n");
    // The picture to be overwritten is a copy, so that a failure here cannot spoil the shared one
    // for other tests.
    std::filesystem::copy_file(dir_ + "/logo.bmp", folder + "/logo.bmp");
    // The link's target is relative to its own folder. Its name ends in .pbm and so passes the
    // check of the extension, yet it leads to the picture itself.
    std::filesystem::create_symlink("logo.bmp", folder + "/logo.pbm");
    // Paths are compared by the file they reach and not by spelling: "/./p.pbm" counts as p.pbm,
    // and the link logo.pbm as logo.bmp. The refused picture is the one case with status 1, since
    // its arguments are in order.
    const Case cases[] = {
        {"unknown extension",
         {"--preview", folder + "/p.gif", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: preview file '" + folder + "/p.gif' must end in .pbm or .png\n" + kHint},
        {"no extension",
         {"--preview", folder + "/pbm", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: preview file '" + folder + "/pbm' must end in .pbm or .png\n" + kHint},
        {"several pictures",
         {"--preview", preview, "{dir}/logo.bmp", "{dir}/steps.bmp"},
         2,
         "lcdpage-convert: --preview takes one picture\n" + kHint},
        {"the output's file",
         {"--preview", preview, "-o", preview, "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: -o " + preview + " and --preview " + preview + " name the same file\n" +
             kHint},
        {"the output's file by another path",
         {"--preview", preview, "-o", folder + "/./p.pbm", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: -o " + folder + "/./p.pbm and --preview " + preview +
             " name the same file\n" + kHint},
        {"refused picture",
         {"--preview", preview, "{dir}/tall12.bmp"},
         1,
         "lcdpage-convert: {dir}/tall12.bmp: Image height must be a multiple of 8\n"
         "--pad adds white rows at the bottom up to a multiple of 8.\n"},
        {"over the picture",
         {"--preview", folder + "/logo.pbm", folder + "/logo.bmp"},
         2,
         "lcdpage-convert: --preview " + folder + "/logo.pbm would replace the picture " + folder +
             "/logo.bmp\n" + kHint},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramResult result = Convert(c.arguments);
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        EXPECT_EQ(result.err, Expand(c.text));
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(ReadFile(preview), "keep me\n");
    // The shared original serves as the reference for the copy.
    EXPECT_EQ(ReadFile(folder + "/logo.bmp"), ReadFile(dir_ + "/logo.bmp"));
    // p.pbm, logo.bmp and the link logo.pbm, which counts as an entry of its own.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 3)
        << "a temporary file was left behind";
    std::filesystem::remove_all(folder);
}

} // namespace
