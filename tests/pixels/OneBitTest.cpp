/*
 * Checks how pictures are turned into black and white at one bit a pixel, by MakeOneBit from a
 * whole picture and by OneBitSink from pixels that arrive in pieces. Helpers build small pictures
 * in three stored forms (32-bit RGBA, 8-bit palette and 1-bit), a test converts them, and Bits
 * turns the result into rows of '#' and '.' while checking its form, so that expected results can
 * be written as drawings. Those expectations come from arithmetic done by hand, from symmetry
 * between a picture and its negative, from golden files of generated source text or, for the sink,
 * from MakeOneBit itself. The tests share no changing state, and random pictures use a fixed seed.
 */
#include "pixels/OneBit.h"

#include "base/Exception.h"
#include "output/AvrSource.h"
#include "packing/PictureView.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Bits compares a result's palette with these two values whole, so alpha counts there as well as
// colour.
constexpr std::uint32_t kWhite = Rgba(255, 255, 255);
constexpr std::uint32_t kBlack = Rgba(0, 0, 0);

// The luma weights 299, 587 and 114 add up to 1000, so an opaque grey has its own level as luma:
// (1000 g + 500) / 1000 = g. Tests can therefore state lumas directly as grey levels.
std::uint32_t Grey(std::uint32_t level, std::uint32_t alpha = 255)
{
    return Rgba(level, level, level, alpha);
}

// Calls color once for each pixel, left to right and top row first. Pictures drawn from a random
// generator depend on that order to come out the same on each run.
Picture RgbaPicture(std::int32_t width, std::int32_t height,
                    const std::function<std::uint32_t(std::int32_t x, std::int32_t y)>& color)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.storedBits = 32;
    picture.fileBits = 32;
    // The width is widened before the multiplication, so the product is worked out in size_t. Rows
    // have no spare bytes.
    picture.stride = static_cast<std::size_t>(width) * 4;
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint32_t rgba = color(x, y);
            // The lowest byte of the colour goes first, so a pixel's four bytes lie in the same
            // order on any machine.
            for (int shift = 0; shift < 32; shift += 8)
                picture.pixels.push_back(static_cast<std::uint8_t>(rgba >> shift));
        }
    return picture;
}

// The same pixels held as palette indices, one palette entry per distinct colour.
Picture PalettePicture(const Picture& rgba)
{
    // The copy keeps the size and the kind; the form, the pixels and the palette are replaced
    // below.
    Picture picture = rgba;
    picture.storedBits = 8;
    picture.fileBits = 8;
    picture.stride = static_cast<std::size_t>(rgba.width);
    picture.pixels.clear();
    // All 256 entries exist from the start, so any byte is a valid index. The picture may have at
    // most 256 distinct colours, alpha included.
    picture.palette.assign(256, kBlack);
    std::size_t used = 0;
    for (std::int32_t y = 0; y < rgba.height; ++y)
        for (std::int32_t x = 0; x < rgba.width; ++x) {
            const std::uint32_t color = PixelRgba(rgba, x, y);
            // Only entries already given out are searched. The filler is black too, and a black
            // pixel matched to a filler entry would change colour as soon as the next new colour
            // took that entry.
            const auto end = picture.palette.begin() + static_cast<std::ptrdiff_t>(used);
            auto at = std::find(picture.palette.begin(), end, color);
            // A colour not found leaves the iterator at the first free entry, which is where the
            // colour is stored, so the index pushed below is right in both cases.
            if (at == end) {
                *at = color;
                ++used;
            }
            picture.pixels.push_back(static_cast<std::uint8_t>(at - picture.palette.begin()));
        }
    return picture;
}

// One string per row, top first: '#' takes palette entry 1, anything else entry 0. The
// unused bits at each row's end are set, as no reader should leave them, and each row has
// a spare byte, as BMP rows do.
Picture OneBitPicture(const std::vector<std::string>& rows, std::uint32_t color0 = kWhite,
                      std::uint32_t color1 = kBlack)
{
    Picture picture;
    // With no rows the width is 0 as well, which gives the empty picture used in the padding test.
    // Otherwise the first row sets the width, and the other rows must be as long.
    picture.width = rows.empty() ? 0 : static_cast<std::int32_t>(rows[0].size());
    picture.height = static_cast<std::int32_t>(rows.size());
    picture.storedBits = 1;
    picture.fileBits = 1;
    // An 11-pixel row takes 11 / 8 + 2 = 3 bytes: two with pixels and one spare. Code that works
    // out the row length from the width alone, instead of using the stride, would read the second
    // row from the wrong place.
    picture.stride = (rows.empty() ? 0 : rows[0].size()) / 8 + 2;
    picture.palette = {color0, color1};
    for (const std::string& row : rows) {
        std::vector<std::uint8_t> bytes(picture.stride, 0);
        // The leftmost pixel goes into the highest bit. "#..#.#.#." gives 0x95 for its first eight
        // pixels, and its ninth is the top bit of the second byte.
        for (std::size_t x = 0; x < row.size(); ++x)
            if (row[x] == '#')
                bytes[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        // For 9 pixels this sets 0xFF >> 1 = 0x7F, the seven bits after the ninth pixel. A width
        // that is a multiple of 8 has no unused bits, and the mask would fill a spare byte
        // instead.
        if (row.size() % 8 != 0)
            bytes[row.size() / 8] |= static_cast<std::uint8_t>(0xFF >> (row.size() % 8));
        picture.pixels.insert(picture.pixels.end(), bytes.begin(), bytes.end());
    }
    return picture;
}

// The rows of a result, '#' for a 1 bit; fails the test unless the result has the form
// every result must have.
std::vector<std::string> Bits(const Picture& result)
{
    // These are EXPECT checks because gtest allows the ASSERT ones only in functions that return
    // void. After a failure the rows are still read and returned.
    EXPECT_EQ(result.kind, PictureKind::Bitmap);
    EXPECT_EQ(result.storedBits, 1);
    EXPECT_EQ(result.palette, (std::vector<std::uint32_t>{kWhite, kBlack}));
    // A result's rows are packed to whole bytes with nothing spare: 8 pixels take one byte, 9 take
    // two.
    const std::size_t stride = (static_cast<std::size_t>(result.width) + 7) / 8;
    EXPECT_EQ(result.stride, stride);
    EXPECT_EQ(result.pixels.size(), stride * static_cast<std::size_t>(result.height));
    std::vector<std::string> rows;
    for (std::int32_t y = 0; y < result.height; ++y) {
        std::string row;
        for (std::int32_t x = 0; x < result.width; ++x)
            row += PixelRgba(result, x, y) == kBlack ? '#' : '.';
        // For 9 pixels the mask is 0xFF >> 1 = 0x7F, all but the top bit of the row's last byte.
        // When the width is a multiple of 8 the mask would be 0xFF and would report real pixels as
        // unused bits, so the check is skipped.
        if (result.width % 8 != 0) {
            const std::uint8_t last = result.pixels[(static_cast<std::size_t>(y) + 1) * stride - 1];
            EXPECT_EQ(last & (0xFF >> (result.width % 8)), 0) << "unused bits set in row " << y;
        }
        rows.push_back(row);
    }
    return rows;
}

// Options not set here, such as background, invert and pad, keep their defaults.
OneBitOptions Rule(OneBitRule rule, int threshold = 128)
{
    OneBitOptions options;
    options.rule = rule;
    options.threshold = threshold;
    return options;
}

// Returns the message of the exception, or "accepted" if none was thrown, so that one comparison
// checks both that a picture is refused and why. An exception of another type passes through and
// fails the test.
std::string Refusal(const Picture& picture, const OneBitOptions& options)
{
    try {
        MakeOneBit(picture, options);
    } catch (const Exception& e) {
        return e.Message();
    }
    return "accepted";
}

TEST(MakeOneBit, AsStoredBlackIsThePaletteColourZero)
{
    struct Case {
        const char* name;
        std::uint32_t color0;
        std::uint32_t color1;
        std::vector<std::string> expected;
    };
    // Nine pixels a row, so the last one falls into a second byte whose other seven bits are
    // unused.
    const std::vector<std::string> rows = {"#..#.#.#.", ".##......"};
    // The default options must mean the as-stored rule for these to hold. Dark blue tells the
    // rules apart: its luma is (114 * 1 + 500) / 1000 = 0, so a threshold of 128 would make it
    // black, but as stored it is white because it is not exactly colour zero.
    const Case cases[] = {
        {"white and black", kWhite, kBlack, {"#..#.#.#.", ".##......"}},
        {"black and white", kBlack, kWhite, {".##.#.#.#", "#..######"}},
        {"dark blue is not black", Rgba(0, 0, 1), kBlack, {"#..#.#.#.", ".##......"}},
        {"alpha ignored", Rgba(255, 0, 0), Rgba(0, 0, 0, 0), {"#..#.#.#.", ".##......"}},
        {"neither black", Rgba(1, 0, 0), Rgba(0, 1, 0), {".........", "........."}},
        {"both black", kBlack, Rgba(0, 0, 0, 7), {"#########", "#########"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Bits(MakeOneBit(OneBitPicture(rows, c.color0, c.color1), {})), c.expected);
    }
}

TEST(MakeOneBit, RefusesWhatTheRuleCannotTake)
{
    Picture icon = RgbaPicture(2, 2, [](auto, auto) { return kBlack; });
    icon.kind = PictureKind::Icon;
    // It has a size but no pixels, so it must be refused by its kind before any pixel is read.
    Picture metafile;
    metafile.kind = PictureKind::Metafile;
    metafile.width = 16;
    metafile.height = 16;
    // All black on purpose: the as-stored rule goes by how the pixels are stored, not by which
    // colours occur, so even a picture with a single colour is refused at 32 or 8 bits.
    const Picture colour = RgbaPicture(2, 8, [](auto, auto) { return kBlack; });
    const std::string monochrome = "Only monochrome images can be processed";
    EXPECT_EQ(Refusal(colour, {}), monochrome);
    EXPECT_EQ(Refusal(PalettePicture(colour), {}), monochrome);
    EXPECT_EQ(Refusal(icon, {}), monochrome);
    // No rule makes a metafile one-bit, so it is not refused as a picture that one would.
    for (const OneBitOptions& rule : {OneBitOptions{}, Rule(OneBitRule::Threshold)})
        EXPECT_EQ(Refusal(metafile, rule), "A metafile has no pixels to make one-bit");
    // The icon refused above is accepted by a rule that works on luma. Bits also checks that the
    // result's kind is Bitmap, not Icon.
    EXPECT_EQ(Bits(MakeOneBit(icon, Rule(OneBitRule::Threshold))),
              (std::vector<std::string>{"##", "##"}));
}

// Single pixels whose luma lies next to the threshold, worked out by hand from
// C' = (C * A + Bg * (255 - A) + 127) / 255 and Y = (299 R + 587 G + 114 B + 500) / 1000.
TEST(MakeOneBit, ThresholdOnLumaOverTheBackground)
{
    struct Case {
        const char* name;
        std::uint32_t color;
        Background background;
        int threshold;
        bool black;
    };
    const Background white = Background::White;
    const Background black = Background::Black;
    // A pixel is black only when its luma is strictly below the threshold, so many cases come in
    // pairs one step apart. Red gives (299 * 255 + 500) / 1000 = 76: black at 77, white at 76.
    // Thresholds 0 and 256 lie at and beyond the ends of the luma range, so they make everything
    // white or everything black.
    const Case cases[] = {
        {"grey 127 is below 128", Grey(127), white, 128, true},
        {"grey 128 is not", Grey(128), white, 128, false},
        {"threshold 0: even black is white", Grey(0), white, 0, false},
        {"threshold 256: even white is black", Grey(255), white, 256, true},
        {"red: Y = 76", Rgba(255, 0, 0), white, 77, true},
        {"red: Y = 76, not below 76", Rgba(255, 0, 0), white, 76, false},
        {"green: Y = 150", Rgba(0, 255, 0), white, 151, true},
        {"green: Y = 150, not below 150", Rgba(0, 255, 0), white, 150, false},
        {"blue: Y = 29", Rgba(0, 0, 255), white, 30, true},
        {"blue: Y = 29, not below 29", Rgba(0, 0, 255), white, 29, false},
        {"blue 4: Y = 956 / 1000 = 0", Rgba(0, 0, 4), white, 1, true},
        {"blue 5: Y = 1070 / 1000 = 1", Rgba(0, 0, 5), white, 1, false},
        {"half-transparent black over white: 32512 / 255 = 127", Grey(0, 128), white, 128, true},
        {"half-transparent white over black: 32767 / 255 = 128", Grey(255, 128), black, 128, false},
        {"half-transparent white over black: 128, threshold 129", Grey(255, 128), black, 129, true},
        {"grey 200 at alpha 200 over black: 40127 / 255 = 157", Grey(200, 200), black, 157, false},
        {"grey 200 at alpha 200 over black: 157, threshold 158", Grey(200, 200), black, 158, true},
        {"nearly clear black over white: 64897 / 255 = 254", Grey(0, 1), white, 255, true},
        {"nearly clear white over black: 382 / 255 = 1", Grey(255, 1), black, 2, true},
        {"nearly clear white over black: 1, threshold 1", Grey(255, 1), black, 1, false},
        {"clear black over white", Grey(0, 0), white, 256, true},
        {"clear black over white, threshold 255", Grey(0, 0), white, 255, false},
        {"clear white over black", Grey(255, 0), black, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneBitOptions options = Rule(OneBitRule::Threshold, c.threshold);
        options.background = c.background;
        // The same colour is tried as a direct pixel, as an entry of a full palette and as entry 1
        // of a two-colour palette, so the three ways of reading a colour must agree on alpha,
        // background and luma.
        const Picture picture = RgbaPicture(1, 1, [&](auto, auto) { return c.color; });
        const std::vector<std::string> expected = {c.black ? "#" : "."};
        EXPECT_EQ(Bits(MakeOneBit(picture, options)), expected) << "32 bits a pixel";
        EXPECT_EQ(Bits(MakeOneBit(PalettePicture(picture), options)), expected) << "palette";
        // Only the first pixel is compared. The second is plain white and has its own result,
        // which at threshold 256 is black.
        EXPECT_EQ(Bits(MakeOneBit(OneBitPicture({"#."}, kWhite, c.color), options))[0][0],
                  expected[0][0])
            << "one bit a pixel";
    }
}

// The 8 x 8 Bayer matrix as the literature prints it.
constexpr int kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

TEST(MakeOneBit, OrderedDitherAgainstTheBayerMatrix)
{
    // Left half: each pixel just below its cell's level 4 M + 2; right half: at it. Two
    // tiles high, so the matrix must repeat down the picture as well as across.
    const Picture picture = RgbaPicture(16, 16, [](std::int32_t x, std::int32_t y) {
        // The cell at (0,0) has M = 0 and level 2: grey 1 on the left is black, grey 2 on the
        // right is white. The cell next to it has M = 32 and level 130. The highest level is 4 *
        // 63 + 2 = 254, so the greys fit in a byte.
        return Grey(static_cast<std::uint32_t>(4 * kBayer[y % 8][x % 8] + (x < 8 ? 1 : 2)));
    });
    const std::vector<std::string> expected(16, "########........");
    // The ordered rule has its own level for each cell, so the threshold option must make no
    // difference, even at its ends.
    for (const int threshold : {0, 128, 256}) {
        SCOPED_TRACE(threshold);
        EXPECT_EQ(Bits(MakeOneBit(picture, Rule(OneBitRule::Ordered, threshold))), expected);
    }
    // Luma 0 is below the lowest level, 2, and luma 255 is above the highest, 254, so plain black
    // and plain white must come through without a pattern. Nine pixels reach into a second tile
    // and a second byte.
    const Picture flat = RgbaPicture(9, 9, [](auto, auto) { return Grey(0); });
    EXPECT_EQ(Bits(MakeOneBit(flat, Rule(OneBitRule::Ordered))),
              std::vector<std::string>(9, "#########"));
    const Picture white = RgbaPicture(9, 9, [](auto, auto) { return Grey(255); });
    EXPECT_EQ(Bits(MakeOneBit(white, Rule(OneBitRule::Ordered))),
              std::vector<std::string>(9, "........."));
}

// There must be at least one row, and all rows must be as long as the first, which sets the width.
Picture LumaPicture(const std::vector<std::vector<std::uint32_t>>& rows)
{
    return RgbaPicture(static_cast<std::int32_t>(rows[0].size()),
                       static_cast<std::int32_t>(rows.size()),
                       [&](std::int32_t x, std::int32_t y) { return Grey(rows[y][x]); });
}

TEST(MakeOneBit, FloydSteinbergByHand)
{
    // Errors in sixteenths; a pixel's value is its luma plus its sum / 16, rounded to
    // the nearest, halves away from zero; threshold 128.
    struct Case {
        const char* name;
        std::vector<std::vector<std::uint32_t>> luma;
        std::vector<std::string> expected;
    };
    // A pixel's error is its value if it turned black, or its value less 255 if white: 247 gives
    // -8. In sixteenths, 7 go to the right, 3 below left, 5 below and 1 below right. Shares that
    // fall outside the picture are dropped, such as the 7 * 127 that (1,0) would pass to the right
    // in the first case.
    const Case cases[] = {
        // (0,0) 247: white, error -8: (1,0) -56, (0,1) -40, (1,1) -8.
        // (1,0) 131 + round(-3.5) = 127: black (rounding the half toward zero or up
        //       would give 128, white), error 127: (0,1) 341, (1,1) -8 + 635 = 627.
        // (0,1) 100 + round(21.3) = 121: black, error 121: (1,1) 627 + 847 = 1474.
        // (1,1) 40 + round(92.1) = 132: white.
        {"a half rounded away from zero", {{247, 131}, {100, 40}}, {".#", "#."}},
        // (0,0) 154: white, -101: (1,0) -707, (0,1) -505, (1,1) -101.
        // (1,0) 173 + round(-44.2) = 129: white, -126: (2,0) -882, (0,1) -883,
        //       (1,1) -731, (2,1) -126.
        // (2,0) 202 + round(-55.1) = 147: white, -108: (1,1) -1055, (2,1) -666.
        // (0,1) 125 + round(-55.2) = 70: black, 70: (1,1) -565.
        // (1,1) 162 + round(-35.3) = 127: black, 127: (2,1) 223.
        // (2,1) 114 + round(13.9) = 128: white. One more or less of any weight turns a
        //       pixel over.
        {"every weight matters", {{154, 173, 202}, {125, 162, 114}}, {"...", "##."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Bits(MakeOneBit(LumaPicture(c.luma), Rule(OneBitRule::FloydSteinberg))),
                  c.expected);
    }
}

TEST(MakeOneBit, AtkinsonByHand)
{
    // Errors in eighths, one to each of (x+1,y) (x+2,y) (x-1,y+1) (x,y+1) (x+1,y+1)
    // (x,y+2); values rounded as for Floyd-Steinberg; threshold 128. Each pixel: luma +
    // round(sum / 8) = value, colour, error.
    //   (0,0) 118 + 0 = 118 black 118       (1,0) 48 + round(118/8) = 63 black 63
    //   (2,0) 107 + round(181/8) = 130 white -125
    //   (0,1) 80 + round(181/8) = 103 black 103   (1,1) 46 + round(159/8) = 66 black 66
    //   (2,1) 110 + round(107/8) = 123 black 123
    //   (0,2) 92 + round(287/8) = 128 white -127  (1,2) 90 + round(228/8) = 119 black 119
    //   (2,2) 73 + 56/8 = 80 black
    // One more or less of any share turns a pixel over.
    const Picture picture = LumaPicture({{118, 48, 107}, {80, 46, 110}, {92, 90, 73}});
    EXPECT_EQ(Bits(MakeOneBit(picture, Rule(OneBitRule::Atkinson))),
              (std::vector<std::string>{"##.", "###", ".##"}));
}

// For grey pictures only: the lowest byte stands for all three colour channels. Alpha is not
// carried over; the result is opaque.
Picture Negative(const Picture& picture)
{
    return RgbaPicture(picture.width, picture.height, [&](std::int32_t x, std::int32_t y) {
        return Grey(255 - (PixelRgba(picture, x, y) & 0xFF));
    });
}

// Works on its own copy, taken by value, so the caller's rows stay as they are.
std::vector<std::string> Flipped(std::vector<std::string> rows)
{
    for (std::string& row : rows)
        for (char& c : row)
            c = c == '#' ? '.' : '#';
    return rows;
}

TEST(MakeOneBit, FloydSteinbergKeepsTheGreyLevelOnEveryBand)
{
    // About one pixel in four black for 192, on every band of rows: no error is lost,
    // and none is carried on to rows that are not neighbours.
    const Picture flat = RgbaPicture(64, 64, [](auto, auto) { return Grey(192); });
    const std::vector<std::string> rows = Bits(MakeOneBit(flat, Rule(OneBitRule::FloydSteinberg)));
    // Bands are counted separately so that a drift down the picture shows up, where a total could
    // hide it by balancing one band against another.
    for (std::size_t band = 0; band < 64; band += 16) {
        int black = 0;
        for (std::size_t y = band; y < band + 16; ++y)
            black += static_cast<int>(std::count(rows[y].begin(), rows[y].end(), '#'));
        // Grey 192 is 63 short of white, so a band of 64 * 16 = 1024 pixels should have about 1024
        // * 63 / 255 = 252 black ones. The margin of 12 leaves room for error that leaves at the
        // sides or passes into the next band.
        EXPECT_NEAR(black, 1024 * 63 / 255, 12) << "rows " << band << " to " << band + 15;
    }
}

// A value v is black when v < t, and its negative 255 - v is white when 255 - v >= 256 - t, which
// is the same condition: 99 is black at 100, and 156 is white at 156. The errors are then exact
// opposites, and stay so only if halves round away from zero; rounding them up would turn 3.5 into
// 4 but -3.5 into -3.
TEST(MakeOneBit, DiffusionOfTheNegativeGivesOppositeBits)
{
    // The standard fixes the sequence of mt19937 for a given seed, so the noise is the same on
    // each run and platform.
    std::mt19937 random(7);
    const Picture noise = RgbaPicture(37, 23, [&](auto, auto) { return Grey(random() % 256); });
    for (const OneBitRule rule : {OneBitRule::FloydSteinberg, OneBitRule::Atkinson})
        for (const int threshold : {1, 100, 128, 200}) {
            SCOPED_TRACE(testing::Message()
                         << "rule " << static_cast<int>(rule) << ", threshold " << threshold);
            EXPECT_EQ(Bits(MakeOneBit(Negative(noise), Rule(rule, 256 - threshold))),
                      Flipped(Bits(MakeOneBit(noise, Rule(rule, threshold)))));
        }
}

TEST(MakeOneBit, InvertFlipsOnlyThePicturesBitsAndPadAddsWhiteRows)
{
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        OneBitRule rule;
        bool invert;
        bool pad;
        std::vector<std::string> expected;
    };
    // Eleven pixels leave five unused bits in the second byte. Inverting whole bytes would set
    // them, and Bits would report it.
    const std::vector<std::string> five = {"#.#.#.#.#.#", "...........", "###########",
                                           "#..........", "..........#"};
    const std::vector<std::string> padRows(3, "...........");
    auto with = [](std::vector<std::string> rows, const std::vector<std::string>& more) {
        rows.insert(rows.end(), more.begin(), more.end());
        return rows;
    };
    const std::vector<std::string> nine = with(five, std::vector<std::string>(4, "#.........."));
    // Padding goes up to the next multiple of 8 rows: 5 become 8, 9 become 16, and 8 stay 8. It is
    // added as white after any inversion. A picture without rows stays empty and is not padded to
    // 8. The threshold and ordered rules leave plain black and white pixels unchanged, so the
    // drawings serve for them too.
    const Case cases[] = {
        {"as stored, inverted", five, OneBitRule::AsStored, true, false, Flipped(five)},
        {"threshold, inverted", five, OneBitRule::Threshold, true, false, Flipped(five)},
        {"padded to 8 rows", five, OneBitRule::AsStored, false, true, with(five, padRows)},
        {"inverted and padded: the padding stays white", five, OneBitRule::AsStored, true, true,
         with(Flipped(five), padRows)},
        {"9 rows padded to 16", nine, OneBitRule::Ordered, false, true,
         with(nine, std::vector<std::string>(7, "..........."))},
        {"8 rows are not padded", with(five, padRows), OneBitRule::AsStored, false, true,
         with(five, padRows)},
        {"8 rows as they are without padding", with(five, padRows), OneBitRule::AsStored, false,
         false, with(five, padRows)},
        {"5 rows as they are without padding", five, OneBitRule::Threshold, false, false, five},
        {"no rows at all", {}, OneBitRule::Threshold, true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneBitOptions options = Rule(c.rule);
        options.invert = c.invert;
        options.pad = c.pad;
        EXPECT_EQ(Bits(MakeOneBit(OneBitPicture(c.rows), options)), c.expected);
    }
}

// Collects the generated text line by line. The lines must come without line ends, since
// std::getline strips them from the golden files they are compared with.
std::vector<std::string> SourceLines(const Picture& picture, std::string_view fileName)
{
    std::vector<std::string> lines;
    GenerateSource(PictureView(picture), fileName,
                   [&](const std::string& line) { lines.push_back(line); });
    return lines;
}

std::vector<std::string> GoldenLines(const std::string& name)
{
    // LCDPAGE_TEST_DATA has to be a string literal for it to join with "/golden/" here. If the
    // file cannot be opened, the check fails with its name and the function returns no lines.
    std::ifstream file(LCDPAGE_TEST_DATA "/golden/" + name);
    EXPECT_TRUE(file) << name;
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

// Every level from 0 to 255 once: column x holds 16 x to 16 x + 15, top to bottom.
Picture GreyRamp()
{
    // With threshold 100, columns 0 to 5 (levels 0 to 95) are black, and column 6 is black in its
    // first four rows (96 to 99) and white from there on.
    return RgbaPicture(16, 16, [](std::int32_t x, std::int32_t y) {
        return Grey(static_cast<std::uint32_t>(16 * x + y));
    });
}

// Black in the top four rows, white in the bottom four, alpha 17 x in column x.
Picture AlphaRamp()
{
    // The last column reaches 17 * 15 = 255, fully opaque. Over white, the black half has luma 255
    // - 17 x: 136 in column 7 is white, 119 in column 8 is black, while the white half stays
    // white. Over black, the white half has luma 17 x and turns white from column 8 on, while the
    // black half stays black.
    return RgbaPicture(16, 8, [](std::int32_t x, std::int32_t y) {
        const std::uint32_t alpha = 17u * static_cast<std::uint32_t>(x);
        return y < 4 ? Grey(0, alpha) : Grey(255, alpha);
    });
}

TEST(MakeOneBit, GoldenTexts)
{
    struct Case {
        const char* golden;
        Picture picture;
        const char* fileName;
        OneBitOptions options;
    };
    OneBitOptions threshold100 = Rule(OneBitRule::Threshold, 100);
    OneBitOptions overBlack = Rule(OneBitRule::Threshold);
    overBlack.background = Background::Black;
    // These two keep the default rule, as stored, which is why they are paired with pictures that
    // are already one-bit.
    OneBitOptions invert;
    invert.invert = true;
    OneBitOptions pad;
    pad.pad = true;
    const Case cases[] = {
        {"ramp-threshold-100.c", GreyRamp(), "ramp.bmp", threshold100},
        {"ramp-ordered.c", GreyRamp(), "ramp.bmp", Rule(OneBitRule::Ordered)},
        {"alpha-over-white.c", AlphaRamp(), "alpha.png", Rule(OneBitRule::Threshold)},
        {"alpha-over-black.c", AlphaRamp(), "alpha.png", overBlack},
        {"logo-3x8-inverted.c",
         OneBitPicture({"##.", ".#.", ".#.", ".#.", ".#.", ".#.", ".#.", ".##"}), "logo.bmp",
         invert},
        {"logo-3x5-padded.c", OneBitPicture({"##.", ".#.", ".#.", ".#.", ".##"}), "logo5.bmp", pad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        EXPECT_EQ(SourceLines(MakeOneBit(c.picture, c.options), c.fileName), GoldenLines(c.golden));
    }
}

} // namespace

namespace {

// Hands the picture's pixels to the sink as an interlaced file does: in the seven passes
// of Adam7, each pass's rows top first, every pixel unpacked (a byte, or four for RGBA).
Picture ThroughPasses(const Picture& picture, const OneBitOptions& options)
{
    // A pass starts at column x0 and row y0, then takes every dx-th column and every dy-th row.
    struct Pass {
        std::int32_t x0, y0, dx, dy;
    };
    // Together the passes reach each pixel exactly once. In a 19-pixel row the first pass takes
    // columns 0, 8 and 16, the second 4 and 12. Rows 1, 3, 5 and so on come whole, in the last
    // pass.
    constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                               {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    OneBitSink sink(options);
    // The sink is started with the size, form and palette but an empty pixel list, so the bits can
    // come only from the Pixels calls below.
    Picture form = picture;
    form.pixels.clear();
    sink.Start(form, false);
    for (const Pass& pass : kAdam7)
        for (std::int32_t y = pass.y0; y < picture.height; y += pass.dy) {
            std::vector<std::uint8_t> values;
            std::int32_t count = 0;
            for (std::int32_t x = pass.x0; x < picture.width; x += pass.dx, ++count) {
                const std::uint8_t* row =
                    picture.pixels.data() + static_cast<std::size_t>(y) * picture.stride;
                // For one-bit pictures the value handed over is the palette index, 0 or 1, taken
                // from the highest bit first. Pixel 9 is bit 6 of the second byte.
                if (picture.storedBits == 1)
                    values.push_back((row[x / 8] >> (7 - x % 8)) & 1);
                else if (picture.storedBits == 8)
                    values.push_back(row[x]);
                else
                    values.insert(values.end(), row + 4 * x, row + 4 * x + 4);
            }
            // A picture no wider than x0 has no pixels in that pass, so there is nothing to hand
            // over.
            if (count > 0)
                sink.Pixels(y, pass.x0, pass.dx, count, values.data());
        }
    // Called once all passes are through and before Take. Error diffusion needs this order: row 1
    // arrives only in the last pass, so errors cannot be carried beyond row 0 until then.
    sink.Finish();
    return sink.Take();
}

} // namespace

// An interlaced picture's pixels come in seven passes; each rule makes the same bits of
// them as of the rows in order, whatever the picture's form.
TEST(OneBitSink, PixelsInPassesGiveTheBitsOfTheRowsInOrder)
{
    std::mt19937 random(7);
    // 19 pixels leave five unused bits in the third byte, and 13 rows need three more when padded.
    // About half the pixels are opaque and the rest have a random alpha, so blending with the
    // background takes part too.
    const Picture rgba = RgbaPicture(19, 13, [&](auto, auto) {
        const std::uint32_t level = random() % 256;
        return Rgba(level, random() % 256, level / 2, random() % 2 ? 255 : random() % 256);
    });
    // 19 * 13 = 247 pixels cannot hold more than 247 colours, so they fit the 256 entries that
    // PalettePicture has.
    const Picture palette = PalettePicture(RgbaPicture(19, 13, [](auto x, auto y) {
        return Grey(static_cast<std::uint32_t>((x * 13 + y * 7) % 256));
    }));
    std::vector<std::string> rows;
    for (std::int32_t y = 0; y < 13; ++y) {
        std::string row;
        for (std::int32_t x = 0; x < 19; ++x)
            row += random() % 2 ? '#' : '.';
        rows.push_back(row);
    }
    // Entry 1 is a dark grey, not black, so the rules treat it differently: as stored it is white,
    // since neither entry is black, and the ordered rule makes it black only in cells whose level
    // is above 100.
    const Picture oneBit = OneBitPicture(rows, kWhite, Grey(100));
    for (const OneBitRule rule : {OneBitRule::AsStored, OneBitRule::Threshold, OneBitRule::Ordered,
                                  OneBitRule::FloydSteinberg, OneBitRule::Atkinson}) {
        OneBitOptions options;
        options.rule = rule;
        // Inversion is tried with one rule and padding with all of them, so the sink's handling of
        // both is compared as well.
        options.invert = rule == OneBitRule::Ordered;
        options.pad = true;
        for (const Picture* picture : {&rgba, &palette, &oneBit}) {
            // The as-stored rule refuses pictures that are not one-bit, and the exception would
            // end the test.
            if (rule == OneBitRule::AsStored && !picture->IsOneBit())
                continue;
            // Rule and form are shown as one number, such as 308 for rule 3 on 8-bit pixels. The
            // stored bits stay below 100, so the two parts do not mix.
            SCOPED_TRACE(static_cast<int>(rule) * 100 + picture->storedBits);
            EXPECT_EQ(Bits(ThroughPasses(*picture, options)), Bits(MakeOneBit(*picture, options)));
        }
    }
}
