// The converter's tables of items (a GIF's frames, a sheet's tiles) and the operations that
// fit a picture to the display, against texts the tests work out from the pixels.
#include "sources/picture/LoadPicture.h"
#include "tests/cli/CliSupport.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/GifWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using gif_writer::Colour;
using gif_writer::Frame;
using gif_writer::Gif;

// Path of the converter under test, supplied as a macro at build time. The tests run it as a
// separate process and judge it by its exit status, its output streams and the files it writes, so
// no converter function is called from here.
const std::string kConvert = LCDPAGE_CONVERT;
// Closes the expected error of every case with exit status 2, a mistake in the command line. The
// cases with status 1, where the options are well formed but the picture can't be converted with
// them, do without it.
const std::string kHint = "Try 'lcdpage-convert --help' for more information.\n";

// Pixel rows, top first: '#' black.
using Rows = std::vector<std::string>;

// Expects a byte from 0 to 255: "0x", two digits and the terminating zero fill the five characters
// exactly, and snprintf would cut a longer number short. The digits are upper case, as the
// comparison is by text.
std::string Hex(int byte)
{
    char text[5];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

// The page layout's data lines of the rows: bit k of column x's byte in band p is row
// 8p + k; a line a band, each preceded by `before` zero bytes and followed by `after`.
std::string PageLines(const Rows& rows, int before = 0, int after = 0)
{
    // The height must be a multiple of 8, since the loop over k reads eight rows for every band,
    // and all rows must be as wide as the first. For kLogo the result is "0x01, 0xFF, 0x80" and a
    // line end.
    std::string text;
    for (std::size_t page = 0; page * 8 < rows.size(); ++page) {
        if (page > 0)
            text += ",\n";
        // The zero bytes go into the same vector as the columns, so the separator logic below
        // treats them alike. Tile 1 with one before and one after gives 0x00, 0x00, 0x01, 0x00.
        std::vector<int> bytes(static_cast<std::size_t>(before), 0);
        for (std::size_t x = 0; x < rows[0].size(); ++x) {
            // Row 0 of the band lands in bit 0: a column black only in its top pixel is 0x01, one
            // black only at the bottom is 0x80.
            int byte = 0;
            for (std::size_t k = 0; k < 8; ++k)
                byte |= (rows[page * 8 + k][x] == '#') << k;
            bytes.push_back(byte);
        }
        bytes.insert(bytes.end(), static_cast<std::size_t>(after), 0);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            text += (i == 0 ? "" : ", ") + Hex(bytes[i]);
    }
    return text + "\n";
}

// The rows layout's data lines: a row in bytes, the leftmost pixel in bit 7.
std::string RowLines(const Rows& rows)
{
    // Takes any height, unlike PageLines, as each row is coded by itself and starts on a new line
    // of text.
    std::string text;
    for (std::size_t y = 0; y < rows.size(); ++y) {
        if (y > 0)
            text += ",\n";
        for (std::size_t i = 0; i * 8 < rows[y].size(); ++i) {
            // A width that is no multiple of 8 leaves the low bits of the last byte zero: "#..#"
            // sets bits 7 and 4 and gives 0x90. The second condition of the loop below keeps it
            // from reading past the row's end.
            int byte = 0;
            for (std::size_t j = 0; j < 8 && i * 8 + j < rows[y].size(); ++j)
                byte |= (rows[y][i * 8 + j] == '#') << (7 - j);
            text += (i == 0 ? "" : ", ") + Hex(byte);
        }
    }
    return text + "\n";
}

// The lines that open the expected text: file name without its folder, then height before width.
// Cases whose style needs no avr/pgmspace.h write these lines out themselves.
std::string Header(const std::string& file, const std::string& name, std::size_t width,
                   std::size_t height, bool include = true)
{
    const std::string constant = UpperCase(name);
    return "// LCD data for image " + file + "\n" + (include ? "#include <avr/pgmspace.h>\n" : "") +
           "#define " + constant + "_HEIGHT " + std::to_string(height) + "\n#define " + constant +
           "_WIDTH " + std::to_string(width) + "\n";
}

// Expected text of a single picture in pages or rows: the caller codes the lines, and the array
// has neither a _FRAMES constant nor inner braces.
std::string Picture1(const std::string& file, const Rows& rows, const std::string& lines)
{
    return Header(file, "image", rows[0].size(), rows.size()) +
           "static const unsigned char image[] PROGMEM = {\n" + lines + "} ;\n";
}

// A table's text: each item's lines between "{" and "}," ("}" for the last).
std::string Table(const std::string& file, std::size_t width, std::size_t height, std::size_t bytes,
                  const std::vector<std::string>& items, const std::string& delays = "",
                  const std::string& name = "image")
{
    // The constants are the array's name in upper case, so "image" gives IMAGE_FRAMES, which then
    // also serves as the array's first dimension.
    const std::string constant = UpperCase(name);
    // The bytes of an item are passed in, not worked out, because they depend on the layout: a 4 x
    // 8 frame takes 4 bytes in pages but 8 in rows.
    std::string text = Header(file, name, width, height) + "#define " + constant + "_FRAMES " +
                       std::to_string(items.size()) + "\nstatic const unsigned char " + name + "[" +
                       constant + "_FRAMES][" + std::to_string(bytes) + "] PROGMEM = {\n";
    // Each item must already end in a line end, as PageLines and RowLines leave it, so that its
    // closing brace starts a new line.
    for (std::size_t i = 0; i < items.size(); ++i)
        text += "{\n" + items[i] + (i + 1 < items.size() ? "},\n" : "}\n");
    text += "} ;\n";
    // An empty string stands for a table without delays, such as a sheet's tiles. Frames that all
    // have a delay of zero still get the array, so their case passes "0, 0".
    if (!delays.empty())
        text += "static const uint16_t " + name + "_delays[] PROGMEM = {\n" + delays + "\n} ;\n";
    return text;
}

// The sheet: 4 x 16 pixels, four 2 x 8 tiles, each with its number of black pixels in
// its top row: tile 0 (top left) none, 1 one, 2 (bottom left) two, 3 three.
const Rows kSheet = {"...#", "....", "....", "....", "....", "....", "....", "....",
                     "####", "#...", "....", "....", "....", "....", "....", "...."};
// What kSheet must be cut into. In pages the tiles are 0x00 0x00, then 0x00 0x01, then 0x03 0x01,
// then 0x01 0x01: all different, so a wrong order of cutting changes the text.
const Rows kTiles[] = {
    {"..", "..", "..", "..", "..", "..", "..", ".."},
    {".#", "..", "..", "..", "..", "..", "..", ".."},
    {"##", "#.", "..", "..", "..", "..", "..", ".."},
    {"##", "..", "..", "..", "..", "..", "..", ".."},
};

// The logo, 3 x 8: columns top pixel only, all black, bottom pixel only.
const Rows kLogo = {"##.", ".#.", ".#.", ".#.", ".#.", ".#.", ".#.", ".##"};

// White comes first in the GIFs' palettes and black second. Filled relies on that order when it
// writes 0 for a white pixel and 1 for a black one.
constexpr Colour kWhite{255, 255, 255};
constexpr Colour kBlack{0, 0, 0};

// Makes a GIF frame of the rows' size at the given place on the screen. `transparent` is a palette
// index, so 0 lets what lies below show through the '.' pixels; a negative value leaves the frame
// without a transparent colour.
Frame Filled(int left, int top, const Rows& rows, int transparent = -1)
{
    Frame frame;
    frame.left = left;
    frame.top = top;
    frame.width = static_cast<int>(rows[0].size());
    frame.height = static_cast<int>(rows.size());
    for (const std::string& row : rows)
        for (const char c : row)
            frame.pixels.push_back(c == '#' ? 1 : 0);
    if (transparent >= 0)
        frame.transparent = transparent;
    return frame;
}

// Three frames on a 4 x 8 screen of white: the first draws column 0, the second columns 1
// and 2 and is restored to the background, the third column 3's top half, its white
// transparent.
Gif Animation()
{
    Frame first = Filled(0, 0, Rows(8, "#..."));
    // GIF delays count hundredths of a second, so the 10, 20 and 30 given here become the 100, 200
    // and 300 milliseconds of the expected delays.
    first.delay = 10;
    Frame second = Filled(1, 0, Rows(8, "##"));
    second.delay = 20;
    // Without this the second frame's two black columns would still be there under the third,
    // which covers column 1 not at all and column 2 only with transparent pixels: its top rows
    // would read "####" instead of "#..#".
    second.disposal = DISPOSE_BACKGROUND;
    // Placed at column 2, so its own second column is column 3 of the screen. Column 0, drawn by
    // the first frame, has to survive from there, which shows that frames are composed and not
    // taken alone.
    Frame last = Filled(2, 0, {".#", ".#", ".#", ".#", "..", "..", "..", ".."}, 0);
    last.delay = 30;
    return {4, 8, {kWhite, kBlack}, 0, {first, second, last}};
}

// The frames as the test composes them by hand.
const Rows kFrames[] = {
    Rows(8, "#..."),
    Rows(8, "###."),
    {"#..#", "#..#", "#..#", "#..#", "#...", "#...", "#...", "#..."},
};

// Holds the input pictures in one temporary folder that the whole suite shares. They are written
// once, before the first test, and no test changes them; a test that needs another picture adds a
// file under a name of its own.
class FramesConvertTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Must come first: the writes below, WriteGif included, build their paths from dir_.
        dir_ = MakeTemporaryFolder();
        OneBitBmp{kSheet}.Write(dir_ + "/sheet.bmp");
        OneBitBmp{kLogo}.Write(dir_ + "/logo.bmp");
        // Columns black, black, black, white: averaged in pairs, 0 and 127.5.
        OneBitBmp{Rows(8, "###.")}.Write(dir_ + "/bars.bmp");
        WriteGif("anim.gif", Animation());
        Gif slow{2, 8, {kWhite, kBlack}, 0, {Filled(0, 0, Rows(8, "#."))}};
        // 6554 hundredths are 65540 ms, just over the 65535 that a uint16_t holds; 6553 would give
        // 65530 and still fit.
        slow.frames[0].delay = 6554;
        WriteGif("slow.gif", slow);
        // Four rows are not a whole band of 8, so the page layout needs --pad. The four added
        // white rows leave the upper half of each byte zero, hence 0x0F for a black column. No
        // delay is set, and the case expects 0 for both frames.
        Gif small{3,
                  4,
                  {kWhite, kBlack},
                  0,
                  {Filled(0, 0, Rows(4, "#.#")), Filled(0, 0, Rows(4, ".#."))}};
        WriteGif("small.gif", small);
        // Its array would be called a_delays, the name the delays of a.gif would take. No a.gif is
        // written, so the case that names both expects the clash to be reported from the names,
        // ahead of any complaint about a file that isn't there.
        OneBitBmp{Rows(8, "#.")}.Write(dir_ + "/a_delays.bmp");
        // 128 x 64 pixels cut into 1 x 1 tiles make the 8192 items of the memory limit's case.
        OneBitBmp{Rows(64, std::string(128, '.'))}.Write(dir_ + "/wide.bmp");
    }

    // Runs after the suite's last test and removes the folder with all it holds, including
    // pictures that single tests have added.
    static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

    // Encodes the GIF in memory and writes it into the shared folder under the given name. The
    // bytes pass through a string, which may hold zero bytes because its length comes from the
    // iterators.
    static void WriteGif(const std::string& name, const Gif& gif)
    {
        const gif_writer::Bytes bytes = gif_writer::Encode(gif);
        WriteFile(dir_ + "/" + name, std::string(bytes.begin(), bytes.end()));
    }

    // Runs the converter with "{dir}" in the arguments replaced by the shared folder. Expected
    // texts go through the same InFolder, so a path in a message matches the path that was passed.
    static ProgramResult Convert(const std::vector<std::string>& arguments)
    {
        return RunProgram(kConvert, InFolder(dir_, arguments));
    }

    // Static because SetUpTestSuite is, and because each test gets a fixture object of its own.
    // Cases() doesn't use it but keeps the "{dir}" placeholder, so the table doesn't depend on
    // where the folder is.
    static inline std::string dir_;
};

// One run of the converter and all it is expected to say. `text` is the whole of standard output
// when exitStatus is 0, and the whole of standard error otherwise.
struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int exitStatus;
    std::string text;
};

// Builds the expected texts from kFrames and kTiles with the helpers above, so the pixels are
// stated once and each layout or style only codes them differently. Short results are written out
// as bytes.
std::vector<Case> Cases()
{
    const std::string delays = "100, 200, 300";
    std::vector<std::string> frames;
    for (const Rows& frame : kFrames)
        frames.push_back(PageLines(frame));
    std::vector<std::string> tiles;
    for (const Rows& tile : kTiles)
        tiles.push_back(PageLines(tile));
    // Each frame cut into its two halves, frame after frame.
    std::vector<std::string> frameTiles;
    // Three frames of two halves give six items, so IMAGE_FRAMES is 6, while the delays stay
    // three: one for each frame of the GIF, not for each tile. The first frame gives 0xFF, 0x00
    // and then 0x00, 0x00.
    for (const Rows& frame : kFrames)
        for (std::size_t x = 0; x < 4; x += 2) {
            Rows half;
            for (const std::string& row : frame)
                half.push_back(row.substr(x, 2));
            frameTiles.push_back(PageLines(half));
        }
    // Four pixels fill only the upper half of a byte. The third frame is four lines of 0x90 and
    // four of 0x80, eight bytes in all.
    std::vector<std::string> rowsFrames;
    for (const Rows& frame : kFrames)
        rowsFrames.push_back(RowLines(frame));
    // One zero byte on either side of a 2-byte tile: offset 1 puts the tile at the second byte,
    // and a RAM width of 4 leaves one byte after it.
    std::vector<std::string> ramTiles;
    for (const Rows& tile : kTiles)
        ramTiles.push_back(PageLines(tile, 1, 1));
    // The art stands as comment lines before each item's opening brace, a place that Table has no
    // means to fill, so this text repeats Table's braces and commas itself.
    std::string art;
    for (std::size_t i = 0; i < 4; ++i) {
        for (const std::string& row : kTiles[i])
            art += "// " + row + "\n";
        art += "{\n" + tiles[i] + (i < 3 ? "},\n" : "}\n");
    }

    // The first entry must remain the plain --frames run on anim.gif, because
    // FramesOfStandardInput takes its expected table from Cases().front(). The order of the others
    // is free.
    return {
        {"frames composed by their disposal and transparency",
         {"--frames", "{dir}/anim.gif"},
         0,
         Table("anim.gif", 4, 8, 4, frames, delays)},
        {"tiles left to right, then top to bottom",
         {"--tile", "2x8", "{dir}/sheet.bmp"},
         0,
         Table("sheet.bmp", 2, 8, 2, tiles)},
        {"each frame cut into tiles, frame after frame",
         {"--frames", "--tile=2x8", "{dir}/anim.gif"},
         0,
         Table("anim.gif", 2, 8, 2, frameTiles, delays)},
        {"tiles with art before each",
         {"--tile", "2x8", "--art", "--name", "icons", "{dir}/sheet.bmp"},
         0,
         Header("sheet.bmp", "icons", 2, 8) +
             "#define ICONS_FRAMES 4\nstatic const unsigned char icons[ICONS_FRAMES][2] PROGMEM = "
             "{\n" +
             art + "} ;\n"},
        {"tiles in a RAM width of 4 at offset 1",
         {"--tile", "2x8", "--ram-width", "4", "--offset", "1", "{dir}/sheet.bmp"},
         0,
         [&] {
             // The header must give the width of the whole stored line, 1 + 2 + 1 = 4 bytes, not
             // the tile's 2. The 8 replaced characters are "_WIDTH 2".
             std::string text = Table("sheet.bmp", 2, 8, 4, ramTiles);
             return text.replace(text.find("_WIDTH 2"), 8, "_WIDTH 4");
         }()},
        {"frames in the classic style, the delays as prog_uint16_t",
         {"--frames", "--style", "classic", "{dir}/anim.gif"},
         0,
         Header("anim.gif", "image", 4, 8) +
             "#define IMAGE_FRAMES 3\nstatic prog_uchar image[IMAGE_FRAMES][4] = {\n{\n" +
             frames[0] + "},\n{\n" + frames[1] + "},\n{\n" + frames[2] +
             "}\n} ;\nstatic prog_uint16_t image_delays[] = {\n" + delays + "\n} ;\n"},
        {"frames in rows, declared const",
         {"--frames", "--layout", "rows", "--style", "const", "{dir}/anim.gif"},
         0,
         "// LCD data for image anim.gif\n#define IMAGE_HEIGHT 8\n#define IMAGE_WIDTH 4\n"
         "#define IMAGE_FRAMES 3\nstatic const unsigned char image[IMAGE_FRAMES][8] = {\n{\n" +
             rowsFrames[0] + "},\n{\n" + rowsFrames[1] + "},\n{\n" + rowsFrames[2] +
             "}\n} ;\nstatic const uint16_t image_delays[] = {\n" + delays + "\n} ;\n"},
        {"frames for Adafruit GFX's drawBitmap",
         {"--frames", "--for", "adafruit-gfx", "{dir}/anim.gif"},
         0,
         "// LCD data for image anim.gif\n#define IMAGE_HEIGHT 8\n#define IMAGE_WIDTH 4\n"
         "#define IMAGE_FRAMES 3\nstatic const unsigned char image[IMAGE_FRAMES][8] PROGMEM = "
         "{\n{\n" +
             rowsFrames[0] + "},\n{\n" + rowsFrames[1] + "},\n{\n" + rowsFrames[2] +
             "}\n} ;\nstatic const uint16_t image_delays[] PROGMEM = {\n" + delays + "\n} ;\n"},
        {"frames inverted",
         {"--frames", "--invert", "{dir}/anim.gif"},
         0,
         [&] {
             // Inversion applies to the composed frame, so pixels no frame has drawn turn black
             // too: the first becomes 0x00, 0xFF, 0xFF, 0xFF and the third ends in 0xF0. The
             // delays are the same as without --invert.
             std::vector<std::string> inverted;
             for (const Rows& frame : kFrames) {
                 Rows flipped = frame;
                 for (std::string& row : flipped)
                     for (char& c : row)
                         c = c == '#' ? '.' : '#';
                 inverted.push_back(PageLines(flipped));
             }
             return Table("anim.gif", 4, 8, 4, inverted, delays);
         }()},
        {"a GIF's first frame as a picture",
         {"{dir}/anim.gif"},
         0,
         Picture1("anim.gif", kFrames[0], PageLines(kFrames[0]))},

        {"crop",
         {"--crop", "1,0,2,8", "{dir}/logo.bmp"},
         0,
         Header("logo.bmp", "image", 2, 8) +
             "static const unsigned char image[] PROGMEM = {\n0xFF, 0x80\n} ;\n"},
        {"rotate 90 in rows",
         {"--rotate", "90", "--layout", "rows", "{dir}/logo.bmp"},
         0,
         Header("logo.bmp", "image", 8, 3) + "static const unsigned char image[] PROGMEM = {\n" +
             RowLines({".......#", "########", "#......."}) + "} ;\n"},
        {"rotate 270, then flip vertical: the same as a transposition",
         {"--rotate", "270", "--flip", "vertical", "--layout", "rows", "{dir}/logo.bmp"},
         0,
         Header("logo.bmp", "image", 8, 3) + "static const unsigned char image[] PROGMEM = {\n" +
             RowLines({"#.......", "########", ".......#"}) + "} ;\n"},
        {"flip horizontal",
         {"--flip", "horizontal", "{dir}/logo.bmp"},
         0,
         Header("logo.bmp", "image", 3, 8) +
             "static const unsigned char image[] PROGMEM = {\n0x80, 0xFF, 0x01\n} ;\n"},
        // Left margin (6 - 3) / 2 = 1, rounded down.
        {"canvas",
         {"--canvas", "6x8", "{dir}/logo.bmp"},
         0,
         Header("logo.bmp", "image", 6, 8) + "static const unsigned char image[] PROGMEM = "
                                             "{\n0x00, 0x01, 0xFF, 0x80, 0x00, 0x00\n} ;\n"},
        {"resize: grey made one-bit by threshold 128",
         {"--resize", "2x8", "{dir}/bars.bmp"},
         0,
         Header("bars.bmp", "image", 2, 8) +
             "static const unsigned char image[] PROGMEM = {\n0xFF, 0x00\n} ;\n"},
        {"resize with a threshold of 129",
         {"--resize", "2x8", "--threshold", "129", "{dir}/bars.bmp"},
         0,
         Header("bars.bmp", "image", 2, 8) +
             "static const unsigned char image[] PROGMEM = {\n0xFF, 0xFF\n} ;\n"},
        // Within 6 x 8 the height sets the size: 3 x 8 again, each pixel its own average.
        {"fit",
         {"--fit", "6x8", "{dir}/logo.bmp"},
         0,
         Header("logo.bmp", "image", 3, 8) +
             "static const unsigned char image[] PROGMEM = {\n0x01, 0xFF, 0x80\n} ;\n"},
        {"fit to the display, then its canvas",
         {"--fit", "display", "--canvas", "display", "--display", "pcd8544", "--layout", "rows",
          "{dir}/sheet.bmp"},
         0,
         [] {
             // 4 x 16 fits 84 x 48 as 12 x 48: each source pixel 3 x 3, left margin 36.
             Rows rows;
             for (const std::string& row : kSheet) {
                 std::string wide(36, '.');
                 for (const char c : row)
                     wide += std::string(3, c);
                 // 36 + 12 + 36 makes the panel's 84 columns. A line is 11 bytes, the last of them
                 // half used.
                 wide += std::string(36, '.');
                 for (int i = 0; i < 3; ++i)
                     rows.push_back(wide);
             }
             return Header("sheet.bmp", "image", 84, 48) +
                    "static const unsigned char image[] PROGMEM = {\n" + RowLines(rows) + "} ;\n";
         }()},
        // Any width by 64: the height decides, 4 x 16 becomes 16 x 64.
        {"fit to a display of any width",
         {"--fit", "display", "--display", "ks0108", "--layout", "rows", "{dir}/sheet.bmp"},
         0,
         [] {
             // A scale of 64 / 16 = 4 applies to both directions, and without --canvas no margin
             // is added. The top row "...#" becomes 12 white and 4 black pixels: 0x00, 0x0F.
             Rows rows;
             for (const std::string& row : kSheet) {
                 std::string wide;
                 for (const char c : row)
                     wide += std::string(4, c);
                 for (int i = 0; i < 4; ++i)
                     rows.push_back(wide);
             }
             return Header("sheet.bmp", "image", 16, 64) +
                    "static const unsigned char image[] PROGMEM = {\n" + RowLines(rows) + "} ;\n";
         }()},
        {"padded frames",
         {"--frames", "--pad", "{dir}/small.gif"},
         0,
         Table("small.gif", 3, 8, 3, {"0x0F, 0x00, 0x0F\n", "0x00, 0x0F, 0x00\n"}, "0, 0")},

        {"tiles that do not divide the sheet",
         {"--tile", "3x8", "{dir}/sheet.bmp"},
         1,
         "lcdpage-convert: {dir}/sheet.bmp: a picture of 4 x 16 pixels does not divide into "
         "tiles of 3 x 8 pixels\n"
         "--crop X,Y,W,H or --canvas WxH makes the picture a whole number of tiles.\n"},
        {"tiles higher than the sheet",
         {"--tile", "2x32", "{dir}/sheet.bmp"},
         1,
         "lcdpage-convert: {dir}/sheet.bmp: a picture of 4 x 16 pixels does not divide into "
         "tiles of 2 x 32 pixels\n"
         "--crop X,Y,W,H or --canvas WxH makes the picture a whole number of tiles.\n"},
        {"crop beyond the right edge",
         {"--crop", "2,0,2,8", "{dir}/logo.bmp"},
         1,
         "lcdpage-convert: {dir}/logo.bmp: the crop area of 2 x 8 pixels at (2, 0) is outside "
         "the picture of 3 x 8 pixels\n"},
        {"crop below the bottom",
         {"--crop", "0,1,3,8", "{dir}/logo.bmp"},
         1,
         "lcdpage-convert: {dir}/logo.bmp: the crop area of 3 x 8 pixels at (0, 1) is outside "
         "the picture of 3 x 8 pixels\n"},
        // 8192 tiles of a bit each, and what a table keeps of an item besides its pixels.
        {"a table beyond the memory limit",
         {"--tile", "1x1", "--max-memory", "1", "{dir}/wide.bmp"},
         1,
         "lcdpage-convert: {dir}/wide.bmp: the table of 8192 tiles needs 2 MB of memory, more "
         "than the limit of 1 MB\n--max-memory MB raises the limit.\n"},
        {"frames of a picture that is no GIF",
         {"--frames", "{dir}/logo.bmp"},
         1,
         "lcdpage-convert: {dir}/logo.bmp: only a GIF file has frames\n"},
        {"a frame longer than milliseconds hold",
         {"--frames", "{dir}/slow.gif"},
         1,
         "lcdpage-convert: {dir}/slow.gif: frame 1 shows for 65.54 s, longer than the 65.535 s "
         "that a uint16_t of milliseconds holds\n"},
        {"each item checked against the display",
         {"--frames", "--display", "ssd1306", "--canvas", "129x8", "{dir}/anim.gif"},
         1,
         "lcdpage-convert: {dir}/anim.gif: picture of 129 x 8 pixels is larger than the "
         "ssd1306's 128 x 64 pixels\n"
         "--fit display or --crop X,Y,W,H makes the picture fit the panel.\n"},
        {"a picture rotated to 3 rows in pages",
         {"--rotate", "90", "{dir}/logo.bmp"},
         1,
         "lcdpage-convert: {dir}/logo.bmp: Image height must be a multiple of 8\n"
         "--pad adds white rows at the bottom up to a multiple of 8.\n"},

        {"fit to the display without one",
         {"--fit", "display", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: --fit display needs --display\n" + kHint},
        {"canvas of a display of any width",
         {"--canvas", "display", "--display", "ks0108", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: --canvas display needs a panel of one width; ks0108 takes any width\n" +
             kHint},
        {"resize and fit",
         {"--resize", "2x8", "--fit", "2x8", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: --fit cannot be combined with --resize\n" + kHint},
        {"rotation of 45",
         {"--rotate", "45", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: invalid rotation '45' (90, 180 or 270)\n" + kHint},
        {"flip of neither way",
         {"--flip", "diagonal", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: unknown flip 'diagonal' (horizontal or vertical)\n" + kHint},
        {"tile of no width",
         {"--tile", "0x8", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: invalid tile size '0x8' (WxH, each from 1 to 16384)\n" + kHint},
        {"size without its height",
         {"--resize", "8", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: invalid size '8' (WxH, each from 1 to 16384)\n" + kHint},
        {"crop of three numbers",
         {"--crop", "1,2,3", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: invalid crop area '1,2,3' (X,Y,W,H: from column X and row Y, from 0, W "
         "x H pixels, from 1; each at most 16384)\n" +
             kHint},
        {"an operation twice",
         {"--rotate", "90", "--rotate=180", "{dir}/logo.bmp"},
         2,
         "lcdpage-convert: option --rotate given twice\n" + kHint},
        {"a table whose delays another array's name takes",
         {"--tile", "2x8", "{dir}/a.gif", "{dir}/a_delays.bmp"},
         2,
         "lcdpage-convert: {dir}/a.gif and {dir}/a_delays.bmp would both declare a_delays (rename "
         "one of the files)\n" +
             kHint},
    };
}

TEST_F(FramesConvertTest, Cases)
{
    for (const Case& c : Cases()) {
        // Adds the case's name to any failure below. The checks are EXPECTs, so one failing case
        // doesn't keep the rest from running.
        SCOPED_TRACE(c.name);
        const ProgramResult result = Convert(c.arguments);
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        // Compares the complete stream, so a stray line fails as well as a wrong one. On success
        // standard error is not looked at: the padded frames write a notice there, which
        // PaddingIsToldOnceForATable checks.
        EXPECT_EQ(c.exitStatus == 0 ? result.out : result.err, InFolder(dir_, c.text));
        // A failed conversion must leave standard output empty, so that a redirected header never
        // holds part of a table.
        if (c.exitStatus != 0) {
            EXPECT_EQ(result.out, "");
        }
    }
}

// Standard input is taken for its frames when it is a GIF, whatever its name.
TEST_F(FramesConvertTest, FramesOfStandardInput)
{
    // The redirection needs a shell, so this goes round Convert and passes full paths. The
    // converter arrives as $0 and the picture as $1, quoted so that spaces in a path do no harm,
    // and exec makes the exit status the converter's own.
    const ProgramResult gif =
        RunProgram("sh", {"-c", "exec \"$0\" --frames - < \"$1\"", kConvert, dir_ + "/anim.gif"});
    EXPECT_EQ(gif.exitStatus, 0) << gif.err;
    const std::string table = Cases().front().text;
    // The first line names the picture's file, which standard input doesn't have, so both texts
    // are compared from their first line end on.
    EXPECT_EQ(gif.out.substr(gif.out.find('\n')), table.substr(table.find('\n')));
    const ProgramResult bmp =
        RunProgram("sh", {"-c", "exec \"$0\" --frames - < \"$1\"", kConvert, dir_ + "/logo.bmp"});
    // The same status and message as for a named file, with "-" in the place of the path: the
    // content decides, since there is no file extension to go by.
    EXPECT_EQ(bmp.exitStatus, 1);
    EXPECT_EQ(bmp.err, "lcdpage-convert: -: only a GIF file has frames\n");
}

// Compressed, a table's items are one array and a table of where each starts, declared as
// the bytes are; two blank tiles code to two bytes each.
TEST_F(FramesConvertTest, TheOffsetsOfACompressedTableAreDeclaredInTheStyle)
{
    // 16 x 8 white pixels, cut below into two tiles of 8 x 8, each of them eight equal bytes
    // before compression.
    OneBitBmp{Rows(8, std::string(16, '.'))}.Write(dir_ + "/blank.bmp");
    // The options that choose a style, and the declaration each must lead to. Only the type and
    // the place of the PROGMEM word differ; the name and the dimension stay.
    const struct {
        std::vector<std::string> options;
        std::string declaration;
    } cases[] = {
        {{}, "static const uint16_t image_offsets[IMAGE_FRAMES + 1] PROGMEM = {"},
        {{"--style", "classic"}, "static prog_uint16_t image_offsets[IMAGE_FRAMES + 1] = {"},
        {{"--style", "const"}, "static const uint16_t image_offsets[IMAGE_FRAMES + 1] = {"},
        {{"--for", "u8g2"},
         "static const uint16_t image_offsets[IMAGE_FRAMES + 1] U8X8_PROGMEM = {"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.declaration);
        // The options common to all runs; those of the case follow, then the picture, whose
        // "{dir}" Convert fills in.
        std::vector<std::string> arguments = {"--tile", "8x8", "--compress", "rle"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back("{dir}/blank.bmp");
        const ProgramResult result = Convert(arguments);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        // The offsets must be the last thing printed, and the leading line end ties the
        // declaration to the start of a line. For two items there are three numbers: item i runs
        // from offset i up to offset i + 1, and the final 4 is the end of the data.
        EXPECT_TRUE(result.out.ends_with("\n" + c.declaration + "\n0, 2, 4\n} ;\n")) << result.out;
    }
}

TEST_F(FramesConvertTest, PaddingIsToldOnceForATable)
{
    // The same run as the "padded frames" case, seen here from standard error. Both frames are
    // padded, yet the whole stream must be a single line.
    const ProgramResult result = Convert({"--frames", "--pad", "{dir}/small.gif"});
    EXPECT_EQ(result.err,
              InFolder(dir_, "lcdpage-convert: {dir}/small.gif: padded from 4 to 8 rows\n"));
}

// Ten tiles of the logo's size: eight on the first line, two on the next, the rest of
// the preview white.
TEST_F(FramesConvertTest, ThePreviewDrawsTheItemsSideBySide)
{
    // Each tile has one black pixel, in row tile % 8 and column tile % 3. That place differs for
    // all ten: tiles 0 and 8 share row 0 but use columns 0 and 2. A tile drawn in the wrong
    // position is therefore noticed.
    Rows sheet(8, std::string(30, '.'));
    for (std::size_t tile = 0; tile < 10; ++tile)
        sheet[tile % 8][tile * 3 + tile % 3] = '#';
    const std::string folder = MakeTemporaryFolder();
    OneBitBmp{sheet}.Write(folder + "/row.bmp");
    const std::string preview = folder + "/p.pbm";
    // Called without Convert, as the paths are already complete and lie in this test's own folder.
    const ProgramResult result =
        RunProgram(kConvert, {"--tile", "3x8", "--preview", preview, folder + "/row.bmp"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // The preview is read back with the project's own loader and compared by pixel, so the way the
    // PBM file is laid out doesn't matter.
    const Picture read = LoadPicture(preview);
    // Eight tiles of 3 columns make 24, and two lines of 8 rows make 16. These are ASSERTs because
    // the loops below take their bounds from the picture read.
    ASSERT_EQ(read.width, 24);
    ASSERT_EQ(read.height, 16);
    for (std::int32_t y = 0; y < read.height; ++y)
        for (std::int32_t x = 0; x < read.width; ++x) {
            // y / 8 is the line of tiles, with eight tiles to a line, and x / 3 the place within
            // it: pixel (3, 9) belongs to tile 9, at its column 0 and row 1, which is black. For
            // tiles 10 to 15 the test tile < 10 settles the answer as white before the sheet is
            // indexed past its 30 columns.
            const std::size_t tile = static_cast<std::size_t>(y / 8 * 8 + x / 3);
            const bool black = tile < 10 && sheet[static_cast<std::size_t>(y % 8)]
                                                 [tile * 3 + static_cast<std::size_t>(x % 3)] ==
                                                '#';
            // The mask keeps the low 24 bits, so the top byte of the pixel has no say in whether
            // it counts as black.
            EXPECT_EQ((PixelRgba(read, x, y) & 0xFFFFFF) == 0, black) << x << ", " << y;
        }
    std::filesystem::remove_all(folder);
}

} // namespace
