// Draws the converter's own text through pages.h on the host and compares every pixel of
// the buffer with the model of the page layout: pictures in each layout and mode at every
// edge, run-length codes unpacked while drawing, frames, and text of both font formats.
#include "base/Rle.h"
#include "tests/cli/CliSupport.h"
#include "tests/runtime/PageModel.h"
#include "tests/support/BdfWriter.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/GifWriter.h"

#include <lcdpage/pages.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using page_model::Blank;
using page_model::kAscent;
using page_model::kDescent;
using page_model::kGlyphs;
using page_model::Mode;
using page_model::ModelText;
using page_model::Screen;

const std::string kConvert = LCDPAGE_CONVERT;

// Not a whole number of pages, so that the last page is clipped inside a byte.
constexpr int kWidth = 37;
constexpr int kHeight = 21;
constexpr int kPages = 3;

struct Canvas {
    explicit Canvas(std::uint8_t pages = kPages) : bytes(static_cast<std::size_t>(kWidth * pages))
    {
        // A background of both colours, so that every mode shows what it keeps.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 37 + 0x5A);
        lcdpage_init(&canvas, bytes.data(), kWidth, kHeight, pages);
        background = bytes;
    }

    Screen Read() const
    {
        Screen screen = Blank(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (lcdpage_get(&canvas, static_cast<std::int16_t>(x),
                                static_cast<std::int16_t>(y)))
                    screen[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '#';
        return screen;
    }

    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> background;
    lcdpage_canvas canvas{};
};

// The screen as the model has it, and the bits of the last page below the display's rows
// as they were.
void ExpectScreen(const Canvas& canvas, const Screen& expected)
{
    const Screen drawn = canvas.Read();
    for (std::size_t y = 0; y < expected.size(); ++y)
        EXPECT_EQ(drawn[y], expected[y]) << "row " << y;
    constexpr auto kBelow = static_cast<std::uint8_t>(0xFFu << (kHeight % 8));
    if (canvas.bytes.size() == static_cast<std::size_t>(kWidth * kPages))
        for (std::size_t x = 0; x < kWidth; ++x) {
            const std::size_t i = (kPages - 1) * kWidth + x;
            EXPECT_EQ(canvas.bytes[i] & kBelow, canvas.background[i] & kBelow) << "column " << x;
        }
}

struct ModeCase {
    const char* name;
    std::uint8_t value;
    Mode mode;
};

const std::vector<ModeCase> kModes = {{"set", LCDPAGE_SET, Mode::Set},
                                      {"transparent", LCDPAGE_TRANSPARENT, Mode::Transparent},
                                      {"clear", LCDPAGE_CLEAR, Mode::Clear},
                                      {"invert", LCDPAGE_INVERT, Mode::Invert}};

struct Layout {
    const char* name;
    std::uint8_t value;
    std::vector<std::string> options;
};

const std::vector<Layout> kLayouts = {
    {"pages", LCDPAGE_PAGES, {"--layout", "pages", "--pad"}},
    {"columns", LCDPAGE_COLUMNS, {"--layout", "columns", "--pad"}},
    {"rows", LCDPAGE_ROWS, {"--layout", "rows"}},
    {"xbm", LCDPAGE_XBM, {"--layout", "xbm"}},
};

struct Place {
    const char* name;
    int x;
    int y;
};

// The picture is 21 x 11 on the 37 x 21 screen.
const std::vector<Place> kPlaces = {
    {"top left corner", 0, 0},
    {"odd y", 5, 3},
    {"y inside a page, across two", 9, 13},
    {"cut by the left and top edges", -4, -5},
    {"cut by the right and bottom edges", 30, 15},
    {"only the last row and column", -20, -10},
    {"only the top left pixel", 36, 20},
    {"wholly left", -21, 0},
    {"wholly right", 37, 4},
    {"wholly above", 3, -11},
    {"wholly below", 3, 21},
    {"far outside", -30000, 30000},
};

const Screen kPicture = DrawRows(21, 11, [](std::int32_t x, std::int32_t y) {
    return y < 2 || x == 0 || x == 20 - y || (y > 6 && x > 14);
});

// The converter's bytes of a picture, and its height as the text gives it.
struct Converted {
    std::vector<std::uint8_t> bytes;
    int width = 0;
    int height = 0;
    std::string text;
};

class Pages : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = MakeTemporaryFolder();
        OneBitBmp{kPicture}.Write(dir_ + "/pic.bmp");
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

    static std::string Convert(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.end(), {"-o", dir_ + "/out.h"});
        const ProgramResult conversion = RunProgram(kConvert, arguments);
        EXPECT_EQ(conversion.exitStatus, 0) << conversion.err;
        return ReadFile(dir_ + "/out.h");
    }

    static Converted Picture(const Layout& layout)
    {
        std::vector<std::string> arguments = layout.options;
        arguments.insert(arguments.end(), {"--name", "pic", dir_ + "/pic.bmp"});
        Converted converted;
        converted.text = Convert(arguments);
        converted.bytes = page_model::As<std::uint8_t>(page_model::Numbers(converted.text, "pic"));
        converted.width = static_cast<int>(page_model::Define(converted.text, "PIC_WIDTH"));
        converted.height = static_cast<int>(page_model::Define(converted.text, "PIC_HEIGHT"));
        return converted;
    }

    static inline std::string dir_;
};

// The page layouts' padding rows are white pixels of the picture as the text's height has it.
Screen Padded(const Screen& picture, int height)
{
    Screen padded = picture;
    padded.resize(static_cast<std::size_t>(height), std::string(picture[0].size(), '.'));
    return padded;
}

TEST_F(Pages, APictureInEachLayoutAndModeIsClippedAtEveryEdge)
{
    for (const Layout& layout : kLayouts) {
        const Converted picture = Picture(layout);
        const std::vector<std::uint8_t> code = RleEncode(picture.bytes);
        const Screen pixels = Padded(kPicture, picture.height);
        for (const bool rle : {false, true})
            for (const Place& place : kPlaces)
                for (const ModeCase& mode : kModes) {
                    SCOPED_TRACE(std::string(layout.name) + (rle ? ", run-length coded, " : ", ") +
                                 place.name + ", " + mode.name);
                    Canvas canvas;
                    Screen expected = canvas.Read();
                    page_model::Draw(expected, pixels, place.x, place.y, mode.mode);
                    const auto x = static_cast<std::int16_t>(place.x);
                    const auto y = static_cast<std::int16_t>(place.y);
                    if (rle)
                        EXPECT_EQ(lcdpage_blit_rle(&canvas.canvas, x, y, code.data(),
                                                   static_cast<std::uint32_t>(code.size()),
                                                   static_cast<std::int16_t>(picture.width),
                                                   static_cast<std::int16_t>(picture.height),
                                                   layout.value, mode.value),
                                  LCDPAGE_OK);
                    else
                        lcdpage_blit(&canvas.canvas, x, y, picture.bytes.data(),
                                     static_cast<std::int16_t>(picture.width),
                                     static_cast<std::int16_t>(picture.height), layout.value,
                                     mode.value);
                    ExpectScreen(canvas, expected);
                }
    }
}

// Drawn with its own height instead of the padded one, a picture of the page layouts
// leaves the screen below it as it was, even in mode set.
TEST_F(Pages, APaddedPictureDrawnAtItsOwnHeightLeavesTheRowsBelow)
{
    for (const Layout& layout : {kLayouts[0], kLayouts[1]}) {
        SCOPED_TRACE(layout.name);
        const Converted picture = Picture(layout);
        Canvas canvas;
        Screen expected = canvas.Read();
        page_model::Draw(expected, kPicture, 6, 7, Mode::Set);
        lcdpage_blit(&canvas.canvas, 6, 7, picture.bytes.data(), 21, 11, layout.value, LCDPAGE_SET);
        ExpectScreen(canvas, expected);
    }
}

// Each code sits in a buffer of exactly its length, so that a byte read past it stops the
// sanitizer build.
TEST_F(Pages, ACodeNotExactlyThePicturesIsCorruptAndNothingPastItIsRead)
{
    const Converted picture = Picture(kLayouts[0]);
    const std::vector<std::uint8_t> code = RleEncode(picture.bytes);
    std::vector<std::vector<std::uint8_t>> corrupt;
    for (std::size_t length = 0; length < code.size(); ++length)
        corrupt.emplace_back(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(length));
    corrupt.push_back(code);
    corrupt.back().push_back(0x00);
    corrupt.push_back(code);
    corrupt.back().insert(corrupt.back().end(), {0x00, 0x55});
    // A literal of 128 bytes claimed by the last control byte.
    corrupt.push_back(code);
    corrupt.back().push_back(0x7F);
    for (const std::vector<std::uint8_t>& bad : corrupt) {
        SCOPED_TRACE(std::to_string(bad.size()) + " bytes of code");
        const auto copy = std::make_unique<std::uint8_t[]>(bad.size() + (bad.empty() ? 1 : 0));
        std::copy(bad.begin(), bad.end(), copy.get());
        Canvas canvas;
        EXPECT_EQ(lcdpage_blit_rle(
                      &canvas.canvas, 3, 5, copy.get(), static_cast<std::uint32_t>(bad.size()), 21,
                      static_cast<std::int16_t>(picture.height), LCDPAGE_PAGES, LCDPAGE_SET),
                  LCDPAGE_CORRUPT);
    }
}

// A display drawn a page at a time, each page's drawing clipped to the one page the buffer
// holds, gets the bytes of the whole frame buffer.
TEST_F(Pages, APageAtATimeGivesTheFrameBuffersPages)
{
    const Converted picture = Picture(kLayouts[2]);
    Canvas whole;
    lcdpage_clear(&whole.canvas);
    lcdpage_blit(&whole.canvas, 4, 9, picture.bytes.data(), 21, 11, LCDPAGE_ROWS, LCDPAGE_SET);
    lcdpage_pixel(&whole.canvas, 30, 20, LCDPAGE_SET);
    for (std::uint8_t page = 0; page < kPages; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        Canvas one(1);
        lcdpage_select(&one.canvas, page);
        lcdpage_clear(&one.canvas);
        lcdpage_blit(&one.canvas, 4, 9, picture.bytes.data(), 21, 11, LCDPAGE_ROWS, LCDPAGE_SET);
        lcdpage_pixel(&one.canvas, 30, 20, LCDPAGE_SET);
        EXPECT_EQ(one.bytes, std::vector<std::uint8_t>(whole.bytes.begin() + page * kWidth,
                                                       whole.bytes.begin() + (page + 1) * kWidth));
    }
}

TEST_F(Pages, AFramesTableDrawsEachFrameByIndex)
{
    gif_writer::Gif gif{16, 9, {{255, 255, 255}, {0, 0, 0}}, 0, {}};
    std::vector<Screen> frames;
    for (int k = 0; k < 3; ++k) {
        gif_writer::Frame frame;
        frame.width = 16;
        frame.height = 9;
        frames.push_back(DrawRows(16, 9, [k](std::int32_t x, std::int32_t y) {
            return y == 2 * k || x == 5 * k || (x > 11 && y > 5);
        }));
        for (const std::string& row : frames.back())
            for (const char pixel : row)
                frame.pixels.push_back(pixel == '#' ? 1 : 0);
        frame.delay = 10;
        gif.frames.push_back(frame);
    }
    const gif_writer::Bytes bytes = gif_writer::Encode(gif);
    WriteFile(dir_ + "/walk.gif", std::string(bytes.begin(), bytes.end()));

    for (const bool rle : {false, true}) {
        SCOPED_TRACE(rle ? "run-length coded" : "plain");
        std::vector<std::string> arguments = {"--frames", "--pad", "--name", "walk",
                                              dir_ + "/walk.gif"};
        if (rle)
            arguments.insert(arguments.begin(), {"--compress", "rle"});
        const std::string text = Convert(arguments);
        const std::vector<std::uint8_t> data =
            page_model::As<std::uint8_t>(page_model::Numbers(text, "walk"));
        std::vector<std::uint16_t> offsets;
        lcdpage_frames table{
            data.data(), nullptr,      0, 3, static_cast<std::uint32_t>(data.size() / 3), 16,
            16,          LCDPAGE_PAGES};
        if (rle) {
            ASSERT_EQ(page_model::Define(text, "WALK_COMPRESSED"), 1);
            offsets = page_model::As<std::uint16_t>(page_model::Numbers(text, "walk_offsets"));
            table.offsets = offsets.data();
            table.offset_size = 2;
            table.frame_size = 0;
        }
        for (std::uint16_t k = 0; k < 3; ++k) {
            SCOPED_TRACE("frame " + std::to_string(k));
            Canvas canvas;
            Screen expected = canvas.Read();
            page_model::Draw(expected, Padded(frames[k], 16), 7, 3, Mode::Set);
            EXPECT_EQ(lcdpage_frame(&canvas.canvas, 7, 3, &table, k, LCDPAGE_SET), LCDPAGE_OK);
            ExpectScreen(canvas, expected);
        }
        Canvas canvas;
        const std::vector<std::uint8_t> before = canvas.bytes;
        EXPECT_EQ(lcdpage_frame(&canvas.canvas, 7, 3, &table, 3, LCDPAGE_SET), LCDPAGE_NO_FRAME);
        EXPECT_EQ(canvas.bytes, before);
    }
}

struct FontFormat {
    const char* name;
    std::vector<std::string> options;
    std::uint8_t layout;
    bool rle = false;
    bool gfx = false;
};

const std::vector<FontFormat> kFontFormats = {
    {"cells, pages", {"--layout", "pages"}, LCDPAGE_PAGES},
    {"cells, columns", {"--layout", "columns"}, LCDPAGE_COLUMNS},
    {"cells, rows", {"--layout", "rows"}, LCDPAGE_ROWS},
    {"cells, xbm", {"--layout", "xbm"}, LCDPAGE_XBM},
    {"cells, pages, run-length coded",
     {"--layout", "pages", "--compress", "rle"},
     LCDPAGE_PAGES,
     true},
    {"cells, columns, run-length coded",
     {"--layout", "columns", "--compress", "rle"},
     LCDPAGE_COLUMNS,
     true},
    {"gfx", {"--font-format", "gfx"}, 0, false, true},
};

struct Line {
    const char* name;
    const char* utf8;
    std::u32string text;
    int x;
    int y;
    Mode mode;
    std::uint8_t value;
};

const std::vector<Line> kLines = {
    {"odd y", "ABj", U"ABj", 2, 3, Mode::Set, LCDPAGE_SET},
    {"UTF-8, cut by the left edge",
     "j\xC3\xA9"
     "A",
     U"j\u00E9A", -3, 8, Mode::Transparent, LCDPAGE_TRANSPARENT},
    {"cut by the right and bottom edges", "BAAA", U"BAAA", 20, 14, Mode::Invert, LCDPAGE_INVERT},
    {"a character the font lacks, then a line feed", "AzB\nj", U"AzB\nj", 1, 1, Mode::Set,
     LCDPAGE_SET},
};

TEST_F(Pages, TextInEachFontFormatIsPlacedByTheFontsMetrics)
{
    WriteFile(dir_ + "/test.bdf", BdfFont(9, kAscent, kDescent, kGlyphs));
    for (const FontFormat& format : kFontFormats) {
        SCOPED_TRACE(format.name);
        std::vector<std::string> arguments = {"--font",         dir_ + "/test.bdf", "--chars",
                                              "65,66,106,0xE9", "--name",           "f"};
        arguments.insert(arguments.end(), format.options.begin(), format.options.end());
        const std::string text = Convert(arguments);

        // What the text's arrays hold, where the firmware's are in flash.
        std::vector<std::uint8_t> cells;
        std::vector<std::uint8_t> widths;
        std::vector<std::uint16_t> offsets;
        std::vector<std::uint16_t> codes;
        std::vector<std::uint8_t> bitmaps;
        std::vector<GFXglyph> glyphs;
        GFXfont gfx{};
        lcdpage_font font{};
        int cellHeight = 0;
        if (format.gfx) {
            bitmaps = page_model::As<std::uint8_t>(page_model::Numbers(text, "fBitmaps"));
            const std::vector<long> fields = page_model::Numbers(text, "fGlyphs");
            for (std::size_t i = 0; i + 5 < fields.size(); i += 6)
                glyphs.push_back({static_cast<std::uint16_t>(fields[i]),
                                  static_cast<std::uint8_t>(fields[i + 1]),
                                  static_cast<std::uint8_t>(fields[i + 2]),
                                  static_cast<std::uint8_t>(fields[i + 3]),
                                  static_cast<std::int8_t>(fields[i + 4]),
                                  static_cast<std::int8_t>(fields[i + 5])});
            const std::size_t tail = text.find("fGlyphs,", text.find("GFXfont f "));
            ASSERT_NE(tail, std::string::npos);
            char* at = const_cast<char*>(text.c_str() + tail + 8);
            const long first = std::strtol(at, &at, 0);
            const long last = std::strtol(at + 1, &at, 0);
            const long yAdvance = std::strtol(at + 1, &at, 0);
            gfx = {bitmaps.data(), glyphs.data(), static_cast<std::uint16_t>(first),
                   static_cast<std::uint16_t>(last), static_cast<std::uint8_t>(yAdvance)};
            ASSERT_EQ(yAdvance, kAscent + kDescent);
            font = LCDPAGE_GFX(&gfx);
        } else {
            cells = page_model::As<std::uint8_t>(page_model::Numbers(text, "f"));
            widths = page_model::As<std::uint8_t>(page_model::Numbers(text, "f_widths"));
            offsets = page_model::As<std::uint16_t>(page_model::Numbers(text, "f_offsets"));
            codes = page_model::As<std::uint16_t>(page_model::Numbers(text, "f_codes"));
            cellHeight = static_cast<int>(page_model::Define(text, "F_HEIGHT"));
            font = {cells.data(),
                    widths.data(),
                    offsets.data(),
                    codes.data(),
                    nullptr,
                    static_cast<std::uint32_t>(page_model::Define(text, "F_FIRST")),
                    static_cast<std::uint16_t>(widths.size()),
                    2,
                    2,
                    static_cast<std::uint8_t>(cellHeight),
                    format.layout,
                    0};
            if (format.rle) {
                ASSERT_EQ(page_model::Define(text, "F_COMPRESSED"), 1);
                font.rle = 1;
            }
        }
        for (const Line& line : kLines) {
            SCOPED_TRACE(line.name);
            Canvas canvas;
            const Screen expected = ModelText(canvas.Read(), line.text, line.x, line.y, format.gfx,
                                              cellHeight, line.mode);
            lcdpage_text(&canvas.canvas, &font, static_cast<std::int16_t>(line.x),
                         static_cast<std::int16_t>(line.y), line.utf8, line.value);
            ExpectScreen(canvas, expected);
        }
        // A whole line's advance, from the glyphs' own.
        EXPECT_EQ(lcdpage_text_width(&font, "ABzj\xC3\xA9"), 6 + 5 + 3 + 5);
    }
}

struct Sent {
    std::uint8_t page;
    std::uint8_t column;
    std::vector<std::uint8_t> bytes;
    bool operator==(const Sent&) const = default;
};

void Record(void* context, std::uint8_t page, std::uint8_t column, const std::uint8_t* bytes,
            std::uint16_t n)
{
    static_cast<std::vector<Sent>*>(context)->push_back({page, column, {bytes, bytes + n}});
}

struct FlushCase {
    const char* name;
    int x, y, width, height;
    // Pages, and the buffer's columns from and to.
    std::vector<int> pages;
    int from, to;
};

TEST_F(Pages, AFlushSendsThePagesAndColumnsOfItsRectangle)
{
    const std::vector<FlushCase> cases = {
        {"the whole buffer", 0, 0, kWidth, kHeight, {0, 1, 2}, 0, kWidth},
        {"rows 9 to 16 of four columns", 5, 9, 4, 8, {1, 2}, 5, 9},
        {"cut by the edges", -3, -3, 6, 100, {0, 1, 2}, 0, 3},
        {"one pixel", 36, 20, 1, 1, {2}, 36, 37},
        {"outside", 37, 0, 5, 5, {}, 0, 0},
        {"empty", 4, 4, 0, 7, {}, 0, 0},
    };
    Canvas canvas;
    for (const std::uint8_t offset : {LCDPAGE_SSD1306_COLUMN, LCDPAGE_SH1106_COLUMN})
        for (const FlushCase& flush : cases) {
            SCOPED_TRACE(std::string(flush.name) + ", offset " + std::to_string(offset));
            std::vector<Sent> expected;
            for (const int page : flush.pages)
                expected.push_back({static_cast<std::uint8_t>(page),
                                    static_cast<std::uint8_t>(offset + flush.from),
                                    {canvas.bytes.begin() + page * kWidth + flush.from,
                                     canvas.bytes.begin() + page * kWidth + flush.to}});
            std::vector<Sent> sent;
            lcdpage_flush_rect(&canvas.canvas, static_cast<std::int16_t>(flush.x),
                               static_cast<std::int16_t>(flush.y),
                               static_cast<std::int16_t>(flush.width),
                               static_cast<std::int16_t>(flush.height), offset, Record, &sent);
            EXPECT_EQ(sent, expected);
        }

    // A buffer of one page sends that page under its own number.
    Canvas one(1);
    lcdpage_select(&one.canvas, 2);
    std::vector<Sent> sent;
    lcdpage_flush(&one.canvas, LCDPAGE_SH1106_COLUMN, Record, &sent);
    EXPECT_EQ(sent, (std::vector<Sent>{{2, 2, one.bytes}}));
}

} // namespace
