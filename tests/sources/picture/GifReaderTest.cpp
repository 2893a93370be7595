#include "sources/picture/GifReader.h"
#include "sources/picture/LoadPicture.h"
#include "tests/support/GifWriter.h"
#include "tests/support/Refusal.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using gif_writer::Bytes;
using gif_writer::Colour;
using gif_writer::Encode;
using gif_writer::Frame;
using gif_writer::Gif;

constexpr Colour kBlack{0, 0, 0};
constexpr Colour kWhite{255, 255, 255};
constexpr Colour kRed{255, 0, 0};
constexpr Colour kGreen{0, 255, 0};

// Pictures written as rows of letters, one a pixel: K black, W white, R red, G green,
// and '.' for a transparent pixel (alpha 0, whatever its colour).
std::vector<std::string> Letters(const Picture& picture)
{
    std::vector<std::string> rows;
    for (std::int32_t y = 0; y < picture.height; ++y) {
        std::string row;
        for (std::int32_t x = 0; x < picture.width; ++x) {
            const std::uint32_t rgba = PixelRgba(picture, x, y);
            if (rgba >> 24 == 0)
                row += '.';
            else if (rgba == Rgba(0, 0, 0))
                row += 'K';
            else if (rgba == Rgba(255, 255, 255))
                row += 'W';
            else if (rgba == Rgba(255, 0, 0))
                row += 'R';
            else if (rgba == Rgba(0, 255, 0))
                row += 'G';
            else
                row += '?';
        }
        rows.push_back(row);
    }
    return rows;
}

Frame Rectangle(int left, int top, int width, int height, std::uint8_t index)
{
    Frame frame;
    frame.left = left;
    frame.top = top;
    frame.width = width;
    frame.height = height;
    frame.pixels.assign(static_cast<std::size_t>(width * height), index);
    return frame;
}

// Black, white, red, green: indices 0 to 3.
const std::vector<Colour> kFourColours = {kBlack, kWhite, kRed, kGreen};

TEST(GifReader, TheFirstFrameOfTwoColoursIsOneBitWithItsTableColours)
{
    Gif gif{5, 2, {kRed, kGreen}, 0, {}};
    Frame frame = Rectangle(0, 0, 5, 2, 0);
    frame.pixels = {0, 1, 1, 0, 1, /**/ 1, 0, 0, 1, 0};
    gif.frames = {frame, Rectangle(0, 0, 5, 2, 1)};
    const Picture picture = ReadGifFile(Encode(gif), "t.gif");
    EXPECT_TRUE(picture.IsOneBit());
    EXPECT_EQ(picture.fileBits, 1);
    EXPECT_EQ(Letters(picture), (std::vector<std::string>{"RGGRG", "GRRGR"}));
    // Unused bits at the row's end stay 0.
    EXPECT_EQ(picture.pixels, (std::vector<std::uint8_t>{0b0110'1000, 0b1001'0000}));
}

TEST(GifReader, TheFirstFrameLiesOnTheScreenWithItsTransparentPixelsAsAlpha)
{
    struct Case {
        const char* name;
        Gif gif;
        bool oneBit;
        std::vector<std::string> shown;
    };
    Frame transparentCorner = Rectangle(0, 0, 3, 2, 2);
    transparentCorner.pixels[0] = 3;
    transparentCorner.transparent = 3;
    Frame small = Rectangle(1, 1, 2, 1, 2);
    Frame smallTransparent = small;
    smallTransparent.transparent = 0;
    Frame localTable = Rectangle(0, 0, 3, 2, 1);
    localTable.colours = {kWhite, kBlack};
    const Case cases[] = {
        {"transparent index", {3, 2, kFourColours, 0, {transparentCorner}}, false, {".RR", "RRR"}},
        // What no frame covers is the screen's background colour (index 1, white).
        {"frame smaller than the screen",
         {4, 3, kFourColours, 1, {small}},
         false,
         {"WWWW", "WRRW", "WWWW"}},
        // ... or transparent, when the first frame has a transparent colour.
        {"smaller frame with transparency",
         {4, 2, kFourColours, 1, {smallTransparent}},
         false,
         {"....", ".RR."}},
        {"its own table of two colours",
         {3, 2, kFourColours, 0, {localTable}},
         true,
         {"KKK", "KKK"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = ReadGifFile(Encode(c.gif), "t.gif");
        EXPECT_EQ(picture.IsOneBit(), c.oneBit);
        EXPECT_EQ(Letters(picture), c.shown);
    }
}

// Three frames on a 4 x 2 screen of white (the background): a red first frame over the
// left half, then green over the middle two columns with the disposal under test, then
// one black pixel at the right, the rest of its rectangle transparent.
TEST(GifReader, EachFrameIsDrawnOverWhatThePreviousFrameLeft)
{
    struct Case {
        const char* name;
        int disposal;
        std::vector<std::string> third;
    };
    const Case cases[] = {
        {"unspecified", DISPOSAL_UNSPECIFIED, {"RGGK", "RGGW"}},
        {"keep", DISPOSE_DO_NOT, {"RGGK", "RGGW"}},
        {"restore to background", DISPOSE_BACKGROUND, {"RWWK", "RWWW"}},
        {"restore to previous", DISPOSE_PREVIOUS, {"RRWK", "RRWW"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frame second = Rectangle(1, 0, 2, 2, 3);
        second.disposal = c.disposal;
        Frame third = Rectangle(2, 0, 2, 2, 1);
        third.pixels = {1, 0, 1, 1};
        third.transparent = 1;
        const Gif gif{4, 2, kFourColours, 1, {Rectangle(0, 0, 2, 2, 2), second, third}};
        const GifFrames read = ReadGifFrames(Encode(gif), "t.gif");
        ASSERT_EQ(read.frames.size(), 3u);
        EXPECT_EQ(Letters(read.frames[0]), (std::vector<std::string>{"RRWW", "RRWW"}));
        EXPECT_EQ(Letters(read.frames[1]), (std::vector<std::string>{"RGGW", "RGGW"}));
        EXPECT_EQ(Letters(read.frames[2]), c.third);
    }
}

TEST(GifReader, FramesKeepTheirDelaysAndStayOneBitWhenAllHaveTheFirstTwoColours)
{
    Frame first = Rectangle(0, 0, 2, 1, 0);
    first.delay = 10;
    Frame second = Rectangle(0, 0, 2, 1, 1);
    second.delay = 250;
    Frame untimed = Rectangle(1, 0, 1, 1, 0);
    untimed.control = false;
    const Gif gif{2, 1, {kWhite, kBlack}, 0, {first, second, untimed}};
    const GifFrames read = ReadGifFrames(Encode(gif), "t.gif");
    EXPECT_EQ(read.delays, (std::vector<std::uint16_t>{10, 250, 0}));
    ASSERT_EQ(read.frames.size(), 3u);
    for (const Picture& frame : read.frames)
        EXPECT_TRUE(frame.IsOneBit());
    EXPECT_EQ(Letters(read.frames[2]), (std::vector<std::string>{"KW"}));

    // Encoders give a frame of one colour a table of that colour twice, or the two in
    // another order.
    for (const std::vector<Colour>& same :
         {std::vector<Colour>{kBlack, kBlack}, {kBlack, kWhite}}) {
        Gif reordered = gif;
        reordered.frames[1].colours = same;
        const GifFrames two = ReadGifFrames(Encode(reordered), "t.gif");
        EXPECT_TRUE(two.frames[1].IsOneBit());
        EXPECT_EQ(two.frames[1].palette,
                  (std::vector<std::uint32_t>{Rgba(255, 255, 255), Rgba(0, 0, 0)}));
        EXPECT_EQ(Letters(two.frames[1]), (std::vector<std::string>{same[1].red ? "WW" : "KK"}));
    }

    Gif mixed = gif;
    mixed.frames[1].colours = {kRed, kGreen};
    const GifFrames colour = ReadGifFrames(Encode(mixed), "t.gif");
    EXPECT_FALSE(colour.frames[0].IsOneBit());
    EXPECT_EQ(Letters(colour.frames[1]), (std::vector<std::string>{"GG"}));
    // The first frame alone still has two colours.
    EXPECT_TRUE(ReadGifFile(Encode(mixed), "t.gif").IsOneBit());
}

TEST(GifReader, AnInterlacedFrameReadsAsItsPlainTwin)
{
    Frame plain = Rectangle(0, 0, 3, 11, 0);
    for (std::size_t i = 0; i < plain.pixels.size(); ++i)
        plain.pixels[i] = static_cast<std::uint8_t>(i * 7 % 4);
    Frame interlaced = plain;
    interlaced.interlace = true;
    const Picture a = ReadGifFile(Encode({3, 11, kFourColours, 0, {plain}}), "t.gif");
    const Picture b = ReadGifFile(Encode({3, 11, kFourColours, 0, {interlaced}}), "t.gif");
    EXPECT_EQ(Letters(a), Letters(b));
    EXPECT_EQ(Letters(a)[1], "WKG");
}

const Gif kSmall{3, 2, kFourColours, 0, {Rectangle(0, 0, 3, 2, 2), Rectangle(1, 1, 1, 1, 3)}};

// Offsets into kSmall's file: the screen descriptor's packed byte, the first frame's
// image descriptor (after the colour table and a graphic control block).
constexpr std::size_t kScreenPacked = 10;
constexpr std::size_t kFirstFrame = 13 + 12 + 8;

Bytes Patched(Bytes file, std::size_t at, std::vector<std::uint8_t> bytes)
{
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
    return file;
}

TEST(GifReader, DamagedAndUnsupportedFilesAreRefusedNamingTheCause)
{
    const Bytes good = Encode(kSmall);
    ASSERT_EQ(good[kFirstFrame], 0x2C);
    // The screen's four colours cut to two: index 2 and 3 are then beyond the table.
    Bytes twoColours = good;
    twoColours[kScreenPacked] = static_cast<std::uint8_t>(twoColours[kScreenPacked] & ~7);
    twoColours.erase(twoColours.begin() + 13 + 6, twoColours.begin() + 13 + 12);
    Bytes noTable = good;
    noTable[kScreenPacked] &= 0x7F;
    noTable.erase(noTable.begin() + 13, noTable.begin() + 13 + 12);
    Bytes noFrame(good.begin(), good.begin() + 13 + 12);
    noFrame.push_back(0x3B);
    Bytes unknownBlock = good;
    unknownBlock[kFirstFrame] = 0x2D;
    const struct {
        const char* name;
        Bytes file;
        const char* message;
    } cases[] = {
        {"other bytes", {'P', 'N', 'G', '8', '9', 'a'}, "not a GIF file (no GIF signature)"},
        {"version", Patched(good, 3, {'9', '0', 'a'}),
         "unsupported GIF file: a version other than 87a and 89a"},
        {"empty screen", Patched(good, 6, {0, 0}),
         "damaged GIF file: a logical screen of 0 x 2 pixels"},
        {"screen beyond the limit", Patched(good, 6, {0x01, 0x41}),
         "picture is larger than 16384 x 16384 pixels"},
        {"screen larger than the file holds", Patched(good, 6, {0x00, 0x40, 0x00, 0x40}),
         "damaged GIF file: a logical screen of 16384 x 16384 pixels, more than 72 bytes can hold"},
        {"frame outside the screen", Patched(good, kFirstFrame + 1, {1, 0}),
         "damaged GIF file: frame 1 of 3 x 2 pixels at (1, 0) lies outside the logical screen of "
         "3 x 2 pixels"},
        {"frame of no pixels", Patched(good, kFirstFrame + 5, {0, 0}),
         "damaged GIF file: frame 1 of 0 x 2 pixels at (0, 0)"},
        {"colour beyond the table", twoColours,
         "damaged GIF file: frame 1 has a pixel of colour 2, beyond its colour table of 2"},
        {"no colour table", noTable, "damaged GIF file: frame 1 has no colour table"},
        {"no frame", noFrame, "damaged GIF file: no frame"},
        {"unknown block", unknownBlock, "damaged GIF file: a block of unknown type"},
        {"graphic control block of 3 bytes", Patched(good, 13 + 12 + 2, {3}),
         "damaged GIF file: a graphic control block of the wrong length"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RefusalOf([&] { ReadGifFile(c.file, "t.gif"); }),
                  std::string("t.gif: ") + c.message);
        EXPECT_EQ(RefusalOf([&] { ReadGifFrames(c.file, "t.gif"); }),
                  std::string("t.gif: ") + c.message);
    }
}

// A frame's rectangle that the rest of the file cannot fill, and frames that would not
// fit the memory budget, are refused before their pixels are made room for.
TEST(GifReader, SizesBeyondTheFileOrTheMemoryAreRefusedBeforeAllocating)
{
    // A 16384 x 16384 screen (3 GiB to compose its first frame) with one pixel drawn, made long
    // enough by a comment to be able to hold a screen that size.
    Gif huge{16384, 16384, kFourColours, 0, {Rectangle(0, 0, 1, 1, 1)}};
    Bytes file = Encode(huge);
    Bytes comment = {0x21, 0xFE};
    for (int block = 0; block < 400; ++block) {
        comment.push_back(255);
        comment.insert(comment.end(), 255, 'x');
    }
    comment.push_back(0);
    file.insert(file.begin() + 13 + 12, comment.begin(), comment.end());
    // The screen and the picture, both RGBA, for the first frame alone as for every frame.
    EXPECT_EQ(RefusalOf([&] { ReadGifFile(file, "t.gif"); }),
              "t.gif: decoding the picture needs 2048 MB of memory, more than the limit of 256 MB");
    EXPECT_EQ(RefusalOf([&] { ReadGifFrames(file, "t.gif"); }),
              "t.gif: decoding the picture needs 2048 MB of memory, more than the limit of 256 MB");

    // The screen fits the file, with its comment; its one frame does not fit what follows.
    Gif tall{10, 16384, kFourColours, 0, {Rectangle(0, 0, 10, 16384, 1)}};
    Bytes cut = Encode(tall);
    cut.resize(kFirstFrame + 10 + 2);
    const Bytes shortComment = {0x21, 0xFE, 100};
    cut.insert(cut.begin() + 13 + 12, shortComment.begin(), shortComment.end());
    cut.insert(cut.begin() + 13 + 12 + 3, 101, 0);
    EXPECT_EQ(RefusalOf([&] { ReadGifFile(cut, "t.gif"); }),
              "t.gif: damaged GIF file: frame 1 of 10 x 16384 pixels at (0, 0) holds more pixels "
              "than the rest of the file can");
}

// Three frames of two colours, the second's compressed data cut short by an end code
// where its pixels begin.
Bytes SecondFrameCorrupt()
{
    Frame second = Rectangle(0, 0, 4, 2, 1);
    second.delay = 20;
    const Gif gif{
        4, 2, {kWhite, kBlack}, 0, {Rectangle(0, 0, 4, 2, 0), second, Rectangle(1, 0, 1, 1, 1)}};
    Bytes file = Encode(gif);
    // The second frame's first sub-block: after the file of the first frame alone, less
    // its trailer, come the second's control block, descriptor and code size.
    const Bytes first = Encode({4, 2, {kWhite, kBlack}, 0, {Rectangle(0, 0, 4, 2, 0)}});
    const std::size_t data = first.size() - 1 + 8 + 10 + 1;
    EXPECT_EQ(file[data - 11], 0x2C);
    // Code size 2: the clear code 4, then the end code 5, in the first byte's low bits.
    file[data + 1] = 0b101'100;
    return file;
}

TEST(GifReader, WithoutFramesTheLaterFramesAreWalkedButNotDecoded)
{
    const Bytes file = SecondFrameCorrupt();
    EXPECT_EQ(Letters(ReadGifFile(file, "t.gif")), (std::vector<std::string>{"WWWW", "WWWW"}));
    EXPECT_EQ(RefusalOf([&] { ReadGifFrames(file, "t.gif"); }),
              "t.gif: damaged GIF file: corrupt compressed data in frame 2");

    // The frames are counted, and their form known, before one is decoded; each is
    // decoded as it is taken.
    GifFrameReader reader(file, "t.gif");
    EXPECT_EQ(reader.Count(), 3u);
    EXPECT_EQ(reader.Delays(), (std::vector<std::uint16_t>{0, 20, 0}));
    EXPECT_EQ(reader.Form().storedBits, 1);
    EXPECT_TRUE(reader.Form().pixels.empty());
    EXPECT_EQ(Letters(reader.Next()), (std::vector<std::string>{"WWWW", "WWWW"}));
    EXPECT_EQ(RefusalOf([&] { reader.Next(); }),
              "t.gif: damaged GIF file: corrupt compressed data in frame 2");
}

// Reading all frames holds them all; taking them one at a time holds one, beside the
// screen and, when a frame restores the previous screen, a second one.
TEST(GifReader, WhatTheFramesHoldIsCountedBeforeTheFirstIsDrawn)
{
    struct Case {
        const char* name;
        int side;
        std::vector<Colour> colours;
        int disposal;
        // Empty when the frames fit.
        const char* all;
        const char* oneAtATime;
    };
    const Case cases[] = {
        // 256 KB of screen, and 8 KB a one-bit frame.
        {"twenty one-bit frames", 256, {kWhite, kBlack}, DISPOSAL_UNSPECIFIED, "", ""},
        // 256 KB a screen and an RGBA frame; 576 KB at 384 x 384.
        {"twenty colour frames", 256, kFourColours, DISPOSAL_UNSPECIFIED, "needs 6 MB", ""},
        {"restored to the previous screen", 384, kFourColours, DISPOSE_PREVIOUS, "needs 13 MB",
         "needs 2 MB"},
    };
    MemoryBudget budget;
    budget.bytes = 1 << 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gif gif{c.side, c.side, c.colours, 0, {}};
        for (int i = 0; i < 20; ++i) {
            gif.frames.push_back(Rectangle(0, 0, c.side, c.side, static_cast<std::uint8_t>(i % 2)));
            gif.frames.back().disposal = c.disposal;
        }
        const Bytes file = Encode(gif);
        const auto outcome = [](const std::string& refusal) {
            const std::string prefix = "t.gif: decoding the picture ";
            const std::string suffix = " of memory, more than the limit of 1 MB";
            if (refusal == "(loaded)")
                return std::string();
            EXPECT_TRUE(refusal.starts_with(prefix) && refusal.ends_with(suffix)) << refusal;
            return refusal.substr(prefix.size(), refusal.size() - prefix.size() - suffix.size());
        };
        EXPECT_EQ(outcome(RefusalOf([&] { ReadGifFrames(file, "t.gif", budget); })), c.all);
        EXPECT_EQ(outcome(RefusalOf([&] {
                      GifFrameReader reader(file, "t.gif", budget);
                      for (std::size_t i = 0; i < reader.Count(); ++i)
                          reader.Next();
                  })),
                  c.oneAtATime);
    }
}

TEST(GifReader, EveryPrefixOfAFileIsRefusedAsDamaged)
{
    Frame interlaced = Rectangle(0, 0, 3, 9, 1);
    interlaced.interlace = true;
    interlaced.colours = {kWhite, kBlack};
    const Bytes good = Encode({3, 9, kFourColours, 0, {interlaced, Rectangle(1, 1, 2, 2, 2)}});
    ASSERT_EQ(RefusalOf([&] { ReadGifFrames(good, "t.gif"); }), "(loaded)");
    for (std::size_t size = 0; size < good.size(); ++size) {
        SCOPED_TRACE("cut at " + std::to_string(size));
        const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
        const std::string single = RefusalOf([&] { ReadGifFile(cut, "t.gif"); });
        EXPECT_TRUE(single.starts_with("t.gif: damaged GIF file: ")) << single;
        EXPECT_EQ(RefusalOf([&] { ReadGifFrames(cut, "t.gif"); }), single);
    }
}

TEST(GifReader, LoadPictureReadsAGifByItsExtension)
{
    const TestFolder folder;
    const std::string path = folder.File("logo.GIF");
    const Bytes file = Encode({2, 1, {kBlack, kWhite}, 0, {Rectangle(0, 0, 2, 1, 0)}});
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    const Picture picture = LoadPicture(path);
    EXPECT_TRUE(picture.IsOneBit());
    EXPECT_EQ(Letters(picture), (std::vector<std::string>{"KK"}));
}

} // namespace
