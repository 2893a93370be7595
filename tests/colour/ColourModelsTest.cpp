// Each model against a tiny input whose picture is worked out by hand here, so that a
// model that misreads its library's documentation or its controller's datasheet shows
// before a converter test relies on it.

#include "Controllers.h"
#include "Lvgl8Draw.h"
#include "Lvgl9Draw.h"
#include "adafruit/Adafruit_GFX.h"
#include "tft_espi/TFT_eSPI.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using ::testing::HasSubstr;

// Feeds small hand-made images and command sequences to models of drawing libraries and display
// controllers, and compares the pixels that come out with values written into the tests. The
// library tests draw into a canvas or an RGB frame buffer and read it back; the controller tests
// set up a pixel format or remap, a column and row window, then send data and query single pixels.
// Other tests hand the models wrong input and expect a std::runtime_error. The loops over case
// tables build a new canvas, display or frame buffer in each pass, so one case cannot colour the
// next.
constexpr Rgb888 kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255},
    kBlack{0, 0, 0};

// Flattens the canvas row by row, so pixel (x, y) stands at y * width + x: on the 10-pixel-wide
// canvas of the cases, index 11 is pixel (1, 1).
std::vector<std::uint16_t> Canvas(const GFXcanvas16& canvas)
{
    std::vector<std::uint16_t> pixels;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            pixels.push_back(canvas.getPixel(x, y));
    return pixels;
}

// The whole canvas is compared, not just the drawn area, so a pixel written outside the image
// fails the case as well.
struct GfxCase {
    const char* name;
    std::function<void(GFXcanvas16&)> draw;
    std::vector<std::uint16_t> canvas; // 10 x 2, filled with 7 before the call
};

TEST(AdafruitGfxModel, DrawsEachCallAsItsDocumentationSays)
{
    // The arrays are static so that the captureless lambdas below can name them.
    static const std::uint8_t grey[] = {0x00, 0x80, 0xFF};
    // Drawn from x = -1, the first value would fall at x = -1 and is dropped; the second lands on
    // x = 0.
    static const std::uint16_t rgb[] = {0xF800, 0x001F};
    // 9 x 2 pixels, two mask bytes a row: row 0 keeps pixels 0 and 8, row 1 pixel 1.
    static const std::uint8_t grey9x2[18] = {10, 11, 12, 13, 14, 15, 16, 17, 18,
                                             20, 21, 22, 23, 24, 25, 26, 27, 28};
    // The top bit is the leftmost pixel and each row starts on a new byte. Row 1 begins at the
    // third byte, 0x40, which lets through its pixel 1, the value 21, at canvas index 10 + 1 = 11.
    static const std::uint8_t mask9x2[] = {0x80, 0x80, 0x40, 0x00};
    static const std::uint16_t rgb2x2[] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    // One mask byte a row: 0x40 keeps the right pixel of row 0 (0x07E0) and 0x80 the left pixel of
    // row 1 (0x001F). Drawn from x = 8 they land on index 9 and index 10 + 8 = 18.
    static const std::uint8_t mask2x2[] = {0x40, 0x80};
    const std::vector<GfxCase> cases = {
        {"grey bytes kept as they are, from (1, 1)",
         [](GFXcanvas16& c) { c.drawGrayscaleBitmap(1, 1, grey, 3, 1); },
         {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 0x00, 0x80, 0xFF, 7, 7, 7, 7, 7, 7}},
        {"grey with a mask of two bytes a row",
         [](GFXcanvas16& c) { c.drawGrayscaleBitmap(0, 0, grey9x2, mask9x2, 9, 2); },
         {10, 7, 7, 7, 7, 7, 7, 7, 18, 7, 7, 21, 7, 7, 7, 7, 7, 7, 7, 7}},
        {"RGB565 values kept, the pixel left of the canvas dropped",
         [](GFXcanvas16& c) { c.drawRGBBitmap(-1, 0, rgb, 2, 1); },
         {0x001F, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}},
        {"RGB565 with a mask",
         [](GFXcanvas16& c) { c.drawRGBBitmap(8, 0, rgb2x2, mask2x2, 2, 2); },
         {7, 7, 7, 7, 7, 7, 7, 7, 7, 0x07E0, 7, 7, 7, 7, 7, 7, 7, 7, 0x001F, 7}},
    };
    for (const auto& c : cases) {
        GFXcanvas16 canvas(10, 2);
        // None of the drawn values is 7, so a 7 in the result marks a pixel the call left alone.
        canvas.fillScreen(7);
        c.draw(canvas);
        EXPECT_EQ(Canvas(canvas), c.canvas) << c.name;
    }
}

struct PushCase {
    const char* name;
    // Kept as bytes, not as 16-bit values, because the cases are about byte order: on a
    // little-endian host {0x00, 0xF8} is the value 0xF800.
    std::vector<std::uint8_t> arrayBytes; // the array as it lies in memory
    bool swapBytes;
    std::uint16_t shown[2];
};

TEST(TftEspiModel, PushImageSendsTheByteOrderItsSwapSettingGives)
{
    // The panel takes the first byte it receives as the high one. The value 0xF800 lies in memory
    // as 00 F8, so sent unswapped it shows as 0x00F8, and sent swapped as 0xF800. An array already
    // stored as F8 00 needs no swap.
    const std::vector<PushCase> cases = {
        {"RGB565 values with setSwapBytes(true)", {0x00, 0xF8, 0xE0, 0x07}, true, {0xF800, 0x07E0}},
        {"RGB565 values without swapping, low byte first",
         {0x00, 0xF8, 0xE0, 0x07},
         false,
         {0x00F8, 0xE007}},
        {"bytes high byte first without swapping",
         {0xF8, 0x00, 0x07, 0xE0},
         false,
         {0xF800, 0x07E0}},
    };
    for (const auto& c : cases) {
        auto display = St7789();
        TFT_eSPI tft(display);
        tft.init();
        tft.setSwapBytes(c.swapBytes);
        std::uint16_t image[2];
        // Copying the bytes keeps their order in memory, which a list of 16-bit numbers would
        // leave to the host.
        std::memcpy(image, c.arrayBytes.data(), sizeof image);
        tft.pushImage(3, 5, 2, 1, image);
        EXPECT_EQ(display.Rgb565At(3, 5), c.shown[0]) << c.name;
        EXPECT_EQ(display.Rgb565At(4, 5), c.shown[1]) << c.name;
    }
}

struct MipiCase {
    const char* name;
    std::function<MipiDbiController()> make;
    int width, height;
    // Parameter of command 0x3A that selects 16 bits a pixel; the ST7735 case gives it as 0x05,
    // the others as 0x55.
    std::uint8_t pixelFormat;
};

TEST(MipiDbiModels, EachPanelsLastPixelsTakeRgb565HighByteFirst)
{
    const std::vector<MipiCase> cases = {
        {"ST7735", St7735, 128, 160, 0x05},
        {"ST7789", St7789, 240, 320, 0x55},
        {"ST7789 240 x 240", St7789_240, 240, 240, 0x55},
        {"ILI9341", Ili9341, 240, 320, 0x55},
    };
    for (const auto& c : cases) {
        auto display = c.make();
        EXPECT_EQ(display.Width(), c.width) << c.name;
        EXPECT_EQ(display.Height(), c.height) << c.name;
        // The window is the last two pixels of the last row, so a model with a wrong width or
        // height rejects it or puts the pixels elsewhere.
        const int x = c.width - 2, y = c.height - 1;
        display.Command(0x3A, {c.pixelFormat});
        // Start and end are two bytes each, high byte first. The widest panel here has 240
        // columns, so the high bytes can stay 0.
        display.Command(0x2A,
                        {0, static_cast<std::uint8_t>(x), 0, static_cast<std::uint8_t>(x + 1)});
        // Rows need the high byte too: on a 320-row panel y is 319, sent as 1 and 63.
        display.Command(0x2B, {static_cast<std::uint8_t>(y >> 8), static_cast<std::uint8_t>(y),
                               static_cast<std::uint8_t>(y >> 8), static_cast<std::uint8_t>(y)});
        display.Command(0x2C);
        display.Data(std::vector<std::uint8_t>{0xF8, 0x00, 0x07, 0xE0});
        EXPECT_EQ(display.At(x, y), kRed) << c.name;
        EXPECT_EQ(display.At(x + 1, y), kGreen) << c.name;
    }
}

// Four pixels fill the 2 x 2 window as 1 2 over 3 4. The second 0x2C moves the write position back
// to the window's first pixel, so 5 replaces the 1 at (10, 20) and the other three stay.
TEST(MipiDbiModels, AWindowIsFilledRowByRowAndEachMemoryWriteStartsItAgain)
{
    auto display = Ili9341();
    display.Command(0x3A, {0x55});
    display.Command(0x2A, {0, 10, 0, 11});
    display.Command(0x2B, {0, 20, 0, 21});
    display.Command(0x2C);
    display.Data(std::vector<std::uint8_t>{0, 1, 0, 2, 0, 3, 0, 4});
    display.Command(0x2C);
    display.Data(std::vector<std::uint8_t>{0, 5});
    EXPECT_EQ(display.Rgb565At(10, 20), 5);
    EXPECT_EQ(display.Rgb565At(11, 20), 2);
    EXPECT_EQ(display.Rgb565At(10, 21), 3);
    EXPECT_EQ(display.Rgb565At(11, 21), 4);
}

TEST(MipiDbiModels, TheBgrBitShowsTheRedFieldInBlue)
{
    auto display = St7789();
    display.Command(0x3A, {0x55});
    // Bit 0x08 of this parameter swaps the red and blue fields: 0xF800, which is red without it,
    // comes out blue.
    display.Command(0x36, {0x08});
    display.Command(0x2A, {0, 0, 0, 0});
    display.Command(0x2B, {0, 0, 0, 0});
    display.Command(0x2C);
    display.Data(std::vector<std::uint8_t>{0xF8, 0x00});
    EXPECT_EQ(display.At(0, 0), kBlue);
}

// Each case makes one mistake, and the text of the exception is checked as well as its type, so
// that a failure for another reason does not pass.
TEST(MipiDbiModels, StopAtWhatAFirmwareGotWrong)
{
    const std::vector<std::pair<std::function<void()>, const char*>> cases = {
        {[] {
             // The memory write comes without a 0x3A before it, so no 16-bit pixel format has been
             // chosen.
             auto d = St7789();
             d.Command(0x2C);
         },
         "only 16 bits a pixel"},
        {[] {
             // The ST7735 model is 128 columns wide, so 127 is the last column address it takes.
             auto d = St7735();
             d.Command(0x2A, {0, 0, 0, 128});
         },
         "column address 0..128 is outside 0..127"},
        {[] {
             // Row 240 is the first one past this 240-row variant, though the 320-row ST7789 has
             // it.
             auto d = St7789_240();
             d.Rgb565At(0, 240);
         },
         "outside the panel"},
        {[] {
             // Reading a pixel that no data has reached is an error too, so a test cannot mistake
             // untouched memory for black.
             auto d = Ili9341();
             d.Rgb565At(0, 0);
         },
         "was never written"},
        {[] {
             auto d = Ili9341();
             d.Command(0x11);
         },
         "command 0x11 is not modelled"},
    };
    for (const auto& [act, message] : cases) {
        try {
            act();
            // Reached only when act() returned without throwing. ADD_FAILURE does not leave the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << "no failure for " << message;
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), HasSubstr(message));
        }
    }
}

struct GreyCase {
    const char* name;
    std::uint8_t remap;
    int levels[4]; // the four pixels of one column address from the left
};

// One column address covers four pixels of 4 bits, that is two bytes. With 0x14 the nibbles of 12
// 34 appear from left to right as 1 2 3 4; with 0x00 the order is fully reversed, 4 3 2 1.
TEST(Ssd1322Model, TheNibbleRemapDecidesWhichNibbleIsTheLeftPixel)
{
    const std::vector<GreyCase> cases = {
        {"nibble re-map on (A0h 0x14)", 0x14, {1, 2, 3, 4}},
        {"reset value (A0h 0x00)", 0x00, {4, 3, 2, 1}},
    };
    for (const auto& c : cases) {
        Ssd1322 display;
        display.Command(0xA0, {c.remap, 0x11});
        // Column address 0x1C holds the panel's pixels 0 to 3, hence the LevelAt calls for x 0 to
        // 3.
        display.Command(0x15, {0x1C, 0x1C});
        display.Command(0x75, {0, 0});
        display.Command(0x5C);
        display.Data(std::vector<std::uint8_t>{0x12, 0x34});
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(display.LevelAt(x, 0), c.levels[x]) << c.name << ", pixel " << x;
    }
}

// Bit 0 of the remap, set in 0x15, makes the address step down the rows before it moves to the
// next column. The eight bytes go to column 0x1B row 0 (11 11), 0x1B row 1 (22 22), 0x1C row 0 (F0
// 00) and 0x1C row 1 (0F 00). Stepping along the columns first would put 22 22 at the panel's left
// edge.
TEST(Ssd1322Model, ColumnAddress0x1CIsThePanelsLeftEdgeAndVerticalIncrementWalksRows)
{
    Ssd1322 display;
    display.Command(0xA0, {0x15, 0x11});
    display.Command(0x15, {0x1B, 0x1C});
    display.Command(0x75, {0, 1});
    display.Command(0x5C);
    // Column 0x1B (rows 0 and 1) lies left of the 256-pixel panel; column 0x1C comes next.
    display.Data(std::vector<std::uint8_t>{0x11, 0x11, 0x22, 0x22, 0xF0, 0x00, 0x0F, 0x00});
    // Level 15 of the 4-bit scale reads back as the full 8-bit grey, 255.
    EXPECT_EQ(display.GreyAt(0, 0), 255);
    EXPECT_EQ(display.LevelAt(1, 0), 0);
    EXPECT_EQ(display.LevelAt(1, 1), 15);
    EXPECT_EQ(display.LevelAt(0, 1), 0);
}

// Here a column address covers two pixels, one byte. Without the remap the low nibble is the left
// pixel, so 12 34 shows as 2 1 4 3: the pair turns round inside each byte, while the bytes keep
// their order.
TEST(Ssd1327Model, TheNibbleRemapDecidesWhichNibbleIsTheLeftPixel)
{
    const std::vector<GreyCase> cases = {
        {"reset value (A0h 0x00)", 0x00, {2, 1, 4, 3}},
        {"nibble re-map on (A0h 0x02)", 0x02, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        Ssd1327 display;
        display.Command(0xA0, {c.remap});
        // Columns 62 and 63 are pixels 124 to 127, and with row 127 the window is the bottom right
        // corner of the panel. Data follows directly, with no memory write command as on the
        // SSD1322.
        display.Command(0x15, {62, 63});
        display.Command(0x75, {127, 127});
        display.Data(std::vector<std::uint8_t>{0x12, 0x34});
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(display.LevelAt(124 + x, 127), c.levels[x]) << c.name << ", pixel " << x;
    }
}

TEST(Ssd1327Model, TakesCommandParametersWithTheDataLineLow)
{
    Ssd1327 display;
    // The first argument of Send is the level of the data line: false sends a command byte. The
    // parameter of 0x15 must then also come with false, so sending it with true throws.
    display.Send(false, 0x15);
    EXPECT_THROW(display.Send(true, 0), std::runtime_error);
}

// The two remap values differ in bit 0x04 alone. With it the first five bits of F8 00 show as red,
// without it as blue.
TEST(Ssd1351Model, TheColourSequenceDecidesWhereTheFirstFiveBitsShow)
{
    const std::vector<std::pair<std::uint8_t, Rgb888>> cases = {{0x74, kRed}, {0x70, kBlue}};
    for (const auto& [remap, shown] : cases) {
        Ssd1351 display;
        display.Command(0xA0, {remap});
        display.Command(0x15, {127, 127});
        display.Command(0x75, {0, 0});
        display.Command(0x5C);
        display.Data(std::vector<std::uint8_t>{0xF8, 0x00});
        EXPECT_EQ(display.At(127, 0), shown) << "A0h " << int(remap);
    }
    Ssd1351 display;
    // 0x34 is 0x74 with bit 0x40 cleared, a setting the model refuses.
    EXPECT_THROW(display.Command(0xA0, {0x34}), std::runtime_error);
}

// The descriptor points into data without copying it, so the vector must outlive the returned
// image; a temporary passed here would leave the pointer dangling. The header fields not set below
// stay zero.
lv_image_dsc_t Image9(lv_color_format_t cf, int w, int h, int stride,
                      const std::vector<std::uint8_t>& data)
{
    lv_image_dsc_t image{};
    image.header.magic = LV_IMAGE_HEADER_MAGIC;
    image.header.cf = cf;
    image.header.w = w;
    image.header.h = h;
    image.header.stride = stride;
    image.data_size = static_cast<std::uint32_t>(data.size());
    image.data = data.data();
    return image;
}

std::vector<Rgb888> Row(const FrameBuffer<Rgb888>& target, int y)
{
    std::vector<Rgb888> row;
    for (int x = 0; x < target.Width(); ++x)
        row.push_back(target.At(x, y));
    return row;
}

// The image starts at x = 1, so the first entry of shown is the untouched white background.
struct Lvgl9Case {
    const char* name;
    lv_color_format_t cf;
    int stride;
    std::vector<std::uint8_t> data; // two pixels in one row
    std::vector<Rgb888> shown;      // drawn at (1, 0) over white, three pixels wide
};

TEST(Lvgl9Model, DrawsEachColourFormatAsItsDocumentationSays)
{
    // The blended case is blue at alpha 128 over white: red and green keep 255 * (255 - 128) / 255
    // = 127 and blue stays 255. Pixels with alpha 0 leave the white, and the XRGB8888 pixels are
    // opaque although their fourth byte is 0.
    const std::vector<Lvgl9Case> cases = {
        {"RGB565 little-endian",
         LV_COLOR_FORMAT_RGB565,
         4,
         {0x00, 0xF8, 0xE0, 0x07},
         {kWhite, kRed, kGreen}},
        {"RGB565 swapped",
         LV_COLOR_FORMAT_RGB565_SWAPPED,
         4,
         {0xF8, 0x00, 0x07, 0xE0},
         {kWhite, kRed, kGreen}},
        {"RGB888 blue, green, red",
         LV_COLOR_FORMAT_RGB888,
         6,
         {0, 0, 255, 255, 0, 0},
         {kWhite, kRed, kBlue}},
        {"L8", LV_COLOR_FORMAT_L8, 2, {0x80, 0x00}, {kWhite, {128, 128, 128}, kBlack}},
        {"ARGB8888 half transparent",
         LV_COLOR_FORMAT_ARGB8888,
         8,
         {255, 0, 0, 128, 0, 0, 0, 0},
         {kWhite, {127, 127, 255}, kWhite}},
        {"XRGB8888 ignores its fourth byte",
         LV_COLOR_FORMAT_XRGB8888,
         8,
         {0, 255, 0, 0, 0, 0, 255, 0},
         {kWhite, kGreen, kRed}},
        {"RGB565A8 with the alpha plane after the pixels",
         LV_COLOR_FORMAT_RGB565A8,
         4,
         {0x00, 0xF8, 0x00, 0xF8, 0xFF, 0x00},
         {kWhite, kRed, kWhite}},
        {"AL88", LV_COLOR_FORMAT_AL88, 4, {0, 255, 0, 0}, {kWhite, kBlack, kWhite}},
        {"A8 in the recolor colour", LV_COLOR_FORMAT_A8, 2, {255, 0}, {kWhite, kGreen, kWhite}},
    };
    for (const auto& c : cases) {
        FrameBuffer<Rgb888> target(3, 1, kWhite);
        // The last argument is the recolor colour. A8 holds alpha alone and takes its colour from
        // there; the expected rows of the other formats show no effect of it.
        DrawLvgl9(target, 1, 0, Image9(c.cf, 2, 1, c.stride, c.data), kGreen);
        EXPECT_EQ(Row(target, 0), c.shown) << c.name;
    }
}

TEST(Lvgl9Model, ReadsRowsByTheStride)
{
    // Each row is three colour bytes and a padding byte of 9. Read without the stride, row 1 would
    // begin at the 9 and give 9, 255, 0 instead of blue.
    const std::vector<std::uint8_t> data = {0, 0, 255, 9, 255, 0, 0, 9};
    FrameBuffer<Rgb888> target(1, 2, kWhite);
    DrawLvgl9(target, 0, 0, Image9(LV_COLOR_FORMAT_RGB888, 1, 2, 4, data));
    EXPECT_EQ(target.At(0, 0), kRed);
    EXPECT_EQ(target.At(0, 1), kBlue);
}

TEST(Lvgl9Model, StopsAtAHeaderFieldLvglWouldMisread)
{
    const std::vector<std::uint8_t> data = {0, 0, 0, 0};
    struct Case {
        lv_image_dsc_t image;
        const char* message;
    };
    // All three start from the same four bytes. Stride 2 is too short for two pixels of 2 bytes;
    // the other two images are built well formed and get their one wrong field below.
    Case cases[] = {
        {Image9(LV_COLOR_FORMAT_RGB565, 2, 1, 4, data), "header.magic"},
        {Image9(LV_COLOR_FORMAT_RGB565, 2, 1, 2, data), "header.stride 2"},
        {Image9(LV_COLOR_FORMAT_RGB565, 2, 1, 4, data), "data_size is 3"},
    };
    cases[0].image.header.magic = 0x18;
    cases[2].image.data_size = 3;
    for (const auto& c : cases) {
        FrameBuffer<Rgb888> target(2, 1);
        try {
            DrawLvgl9(target, 0, 0, c.image);
            ADD_FAILURE() << "no failure for " << c.message;
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
}

// Like Image9 it borrows the pointer, so data must outlive the image. This header takes no stride
// or magic from the caller, and always_zero stays 0.
lv_img_dsc_t Image8(lv_img_cf_t cf, int w, int h, const std::vector<std::uint8_t>& data)
{
    lv_img_dsc_t image{};
    image.header.cf = cf;
    image.header.w = w;
    image.header.h = h;
    image.data_size = static_cast<std::uint32_t>(data.size());
    image.data = data.data();
    return image;
}

struct Lvgl8Case {
    const char* name;
    lv_img_cf_t cf;
    Lvgl8Config config;
    int width;
    std::vector<std::uint8_t> data;
    std::vector<Rgb888> shown; // drawn at (0, 0) over white
};

TEST(Lvgl8Model, DrawsEachColourFormatAtEachColourDepth)
{
    // Two palette entries of four bytes, black then white, followed by one row of bits. Nine
    // pixels need two bytes: 0x80 makes pixel 0 white and 1 to 7 black, and the top bit of the
    // second byte makes pixel 8 white.
    std::vector<std::uint8_t> indexed = {0, 0, 0, 255, 255, 255, 255, 255, 0x80, 0x80};
    // With alpha at 16 bits a pixel takes three bytes, colour first: 00 F8 00 is a red with alpha
    // 0 and leaves white, 00 F8 FF is opaque red. In plain 32-bit true colour the fourth byte is
    // no alpha, so 0 0 255 0 still draws red.
    const std::vector<Lvgl8Case> cases = {
        {"true colour, 16 bits", LV_IMG_CF_TRUE_COLOR, {16, false}, 1, {0x00, 0xF8}, {kRed}},
        {"true colour, 16 bits swapped", LV_IMG_CF_TRUE_COLOR, {16, true}, 1, {0xF8, 0x00}, {kRed}},
        {"true colour, 32 bits", LV_IMG_CF_TRUE_COLOR, {32, false}, 1, {0, 0, 255, 0}, {kRed}},
        {"true colour, 8 bits", LV_IMG_CF_TRUE_COLOR, {8, false}, 1, {0xE0}, {kRed}},
        {"true colour and alpha, 16 bits",
         LV_IMG_CF_TRUE_COLOR_ALPHA,
         {16, false},
         2,
         {0x00, 0xF8, 0x00, 0x00, 0xF8, 0xFF},
         {kWhite, kRed}},
        {"true colour and alpha, 32 bits",
         LV_IMG_CF_TRUE_COLOR_ALPHA,
         {32, false},
         1,
         {255, 0, 0, 0},
         {kWhite}},
        {"indexed, 1 bit, 9 pixels in two bytes",
         LV_IMG_CF_INDEXED_1BIT,
         {16, false},
         9,
         indexed,
         {kWhite, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kWhite}},
        {"alpha, 8 bits, in the recolor colour",
         LV_IMG_CF_ALPHA_8BIT,
         {16, false},
         2,
         {255, 0},
         {kGreen, kWhite}},
    };
    for (const auto& c : cases) {
        FrameBuffer<Rgb888> target(c.width, 1, kWhite);
        DrawLvgl8(target, 0, 0, Image8(c.cf, c.width, 1, c.data), c.config, kGreen);
        EXPECT_EQ(Row(target, 0), c.shown) << c.name;
    }
}

TEST(Lvgl8Model, StopsAtAHeaderFieldLvglWouldMisread)
{
    const std::vector<std::uint8_t> data = {0, 0, 0};
    auto zero = Image8(LV_IMG_CF_TRUE_COLOR, 1, 1, data);
    zero.header.always_zero = 1;
    // data_size becomes 3, the length of the vector, while one pixel at 16 bits takes 2 bytes.
    const auto size = Image8(LV_IMG_CF_TRUE_COLOR, 1, 1, data);
    FrameBuffer<Rgb888> target(1, 1);
    EXPECT_THROW(DrawLvgl8(target, 0, 0, zero, {16, false}), std::runtime_error);
    try {
        DrawLvgl8(target, 0, 0, size, {16, false});
        ADD_FAILURE() << "a data_size of 3 for one pixel of 2 bytes was taken";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr("data_size is 3, the format makes 2"));
    }
}

} // namespace
