#include "operations/Operations.h"
#include "tests/support/Refusal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// RGBA pictures written as rows of letters, each letter its own opaque colour.
std::uint32_t LetterColour(char letter)
{
    const auto code = static_cast<std::uint32_t>(letter);
    return Rgba(code, 255 - code, code / 2);
}

Picture FromLetters(const std::vector<std::string>& rows)
{
    Picture picture;
    picture.width = static_cast<std::int32_t>(rows[0].size());
    picture.height = static_cast<std::int32_t>(rows.size());
    picture.storedBits = 32;
    picture.stride = rows[0].size() * 4;
    for (const std::string& row : rows)
        for (const char letter : row) {
            const std::uint32_t colour = LetterColour(letter);
            for (int channel = 0; channel < 4; ++channel)
                picture.pixels.push_back(static_cast<std::uint8_t>(colour >> (8 * channel)));
        }
    return picture;
}

std::vector<std::string> Letters(const Picture& picture)
{
    std::vector<std::string> rows;
    for (std::int32_t y = 0; y < picture.height; ++y) {
        std::string row;
        for (std::int32_t x = 0; x < picture.width; ++x) {
            const std::uint32_t colour = PixelRgba(picture, x, y);
            char letter = '?';
            for (char c = 'A'; c <= 'Z'; ++c)
                if (LetterColour(c) == colour)
                    letter = c;
            if (colour == Rgba(255, 255, 255))
                letter = '_';
            row += letter;
        }
        rows.push_back(row);
    }
    return rows;
}

// One bit a pixel, '#' for 1 and '.' for 0, the palette as given.
Picture FromBits(const std::vector<std::string>& rows, std::vector<std::uint32_t> palette)
{
    Picture picture;
    picture.width = static_cast<std::int32_t>(rows[0].size());
    picture.height = static_cast<std::int32_t>(rows.size());
    picture.storedBits = 1;
    picture.stride = (rows[0].size() + 7) / 8;
    picture.palette = std::move(palette);
    picture.pixels.assign(picture.stride * rows.size(), 0);
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (std::size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] == '#')
                picture.pixels[y * picture.stride + x / 8] |=
                    static_cast<std::uint8_t>(0x80 >> (x % 8));
    return picture;
}

std::vector<std::string> Bits(const Picture& picture)
{
    std::vector<std::string> rows;
    for (std::int32_t y = 0; y < picture.height; ++y) {
        std::string row;
        for (std::int32_t x = 0; x < picture.width; ++x)
            row += PixelRgba(picture, x, y) == picture.palette[1] ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

Picture Grey(std::int32_t width, std::int32_t height, const std::vector<std::uint8_t>& levels)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.storedBits = 8;
    picture.stride = static_cast<std::size_t>(width);
    picture.pixels = levels;
    for (std::uint32_t level = 0; level < 256; ++level)
        picture.palette.push_back(Rgba(level, level, level));
    return picture;
}

std::vector<std::uint8_t> Levels(const Picture& picture)
{
    std::vector<std::uint8_t> levels;
    for (std::int32_t y = 0; y < picture.height; ++y)
        for (std::int32_t x = 0; x < picture.width; ++x)
            levels.push_back(static_cast<std::uint8_t>(PixelRgba(picture, x, y) & 0xFF));
    return levels;
}

PictureOperations Crop(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
{
    PictureOperations operations;
    operations.crop = CropArea{x, y, width, height};
    return operations;
}

PictureOperations Rotate(int degrees)
{
    PictureOperations operations;
    operations.rotate = degrees;
    return operations;
}

PictureOperations FlipIt(Flip flip)
{
    PictureOperations operations;
    operations.flip = flip;
    return operations;
}

PictureOperations OnCanvas(std::int32_t width, std::int32_t height)
{
    PictureOperations operations;
    operations.canvas = PictureSize{width, height};
    return operations;
}

const std::vector<std::string> kPicture = {"ABCD", "EFGH", "IJKL"};

TEST(Operations, EachMoveTakesEveryPixelWhereItBelongs)
{
    PictureOperations combined = Crop(1, 0, 3, 2);
    combined.rotate = 90;
    combined.flip = Flip::Horizontal;
    const struct {
        const char* name;
        PictureOperations operations;
        std::vector<std::string> result;
    } cases[] = {
        {"crop inside", Crop(1, 1, 2, 2), {"FG", "JK"}},
        {"crop of the whole picture", Crop(0, 0, 4, 3), kPicture},
        {"crop of the last pixel", Crop(3, 2, 1, 1), {"L"}},
        {"rotate 90", Rotate(90), {"IEA", "JFB", "KGC", "LHD"}},
        {"rotate 180", Rotate(180), {"LKJI", "HGFE", "DCBA"}},
        {"rotate 270", Rotate(270), {"DHL", "CGK", "BFJ", "AEI"}},
        {"flip horizontal", FlipIt(Flip::Horizontal), {"DCBA", "HGFE", "LKJI"}},
        {"flip vertical", FlipIt(Flip::Vertical), {"IJKL", "EFGH", "ABCD"}},
        // BCD / FGH, turned to FB / GC / HD, mirrored.
        {"crop, then rotate, then flip", combined, {"BF", "CG", "DH"}},
        // Margins of 1 left and 2 right, 1 top and 1 bottom: the left rounded down.
        {"canvas larger", OnCanvas(7, 5), {"_______", "_ABCD__", "_EFGH__", "_IJKL__", "_______"}},
        // Cut around the centre: 1 column off the left, none off the right.
        {"canvas narrower", OnCanvas(3, 3), {"BCD", "FGH", "JKL"}},
        {"canvas smaller both ways", OnCanvas(2, 1), {"FG"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Letters(ApplyOperations(FromLetters(kPicture), c.operations, Background::White)),
                  c.result);
    }
}

TEST(Operations, MovesKeepAOneBitPictureOneBitWithItsBits)
{
    // 10 pixels wide: rows of two bytes, the second with 6 unused bits.
    const Picture picture =
        FromBits({"##........", "#........#", "........##"}, {Rgba(255, 255, 255), Rgba(0, 0, 0)});
    const struct {
        const char* name;
        PictureOperations operations;
        std::vector<std::string> bits;
    } cases[] = {
        {"crop", Crop(8, 1, 2, 2), {".#", "##"}},
        {"rotate 90",
         Rotate(90),
         {".##", "..#", "...", "...", "...", "...", "...", "...", "#..", "##."}},
        {"flip horizontal", FlipIt(Flip::Horizontal), {"........##", "#........#", "##........"}},
        {"canvas",
         OnCanvas(12, 4),
         {".##.........", ".#........#.", ".........##.", "............"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture moved = ApplyOperations(picture, c.operations, Background::White);
        EXPECT_TRUE(moved.IsOneBit());
        EXPECT_EQ(moved.palette, picture.palette);
        EXPECT_EQ(Bits(moved), c.bits);
        // The bits after each row's last pixel stay 0.
        const int unused = static_cast<int>(moved.stride * 8) - moved.width;
        for (std::int32_t y = 0; y < moved.height; ++y)
            EXPECT_EQ(moved.pixels[y * moved.stride + moved.stride - 1] & ((1 << unused) - 1), 0);
    }
}

// A canvas pixel shows as the background however the picture is made one-bit: an entry
// of the background's colour, or a transparent one black exactly when the background is.
TEST(Operations, TheCanvasTakesAPaletteEntryThatShowsAsTheBackground)
{
    const struct {
        const char* name;
        std::vector<std::uint32_t> palette;
        Background background;
        bool oneBit;
        std::uint32_t margin;
    } cases[] = {
        {"white entry",
         {Rgba(0, 0, 0), Rgba(255, 255, 255)},
         Background::White,
         true,
         Rgba(255, 255, 255)},
        {"black entry",
         {Rgba(255, 255, 255), Rgba(0, 0, 0)},
         Background::Black,
         true,
         Rgba(0, 0, 0)},
        {"transparent white",
         {Rgba(0, 0, 0), Rgba(255, 255, 255, 0)},
         Background::White,
         true,
         Rgba(255, 255, 255, 0)},
        {"neither",
         {Rgba(255, 0, 0), Rgba(0, 255, 0)},
         Background::White,
         false,
         Rgba(255, 255, 255)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture result =
            ApplyOperations(FromBits({"#"}, c.palette), OnCanvas(3, 1), c.background);
        EXPECT_EQ(result.IsOneBit(), c.oneBit);
        EXPECT_EQ(PixelRgba(result, 0, 0), c.margin);
        EXPECT_EQ(PixelRgba(result, 1, 0), c.palette[1]);
    }
}

TEST(Operations, ACropAreaOutsideThePictureIsRefused)
{
    const struct {
        CropArea area;
        const char* message;
    } cases[] = {
        {{3, 0, 2, 1},
         "the crop area of 2 x 1 pixels at (3, 0) is outside the picture of 4 x 3 pixels"},
        {{0, 2, 4, 2},
         "the crop area of 4 x 2 pixels at (0, 2) is outside the picture of 4 x 3 pixels"},
        {{4, 0, 1, 1},
         "the crop area of 1 x 1 pixels at (4, 0) is outside the picture of 4 x 3 pixels"},
        {{2147483647, 0, 1, 1},
         "the crop area of 1 x 1 pixels at (2147483647, 0) is outside the picture of 4 x 3 pixels"},
    };
    for (const auto& c : cases) {
        PictureOperations operations;
        operations.crop = c.area;
        EXPECT_EQ(RefusalOf([&] {
                      ApplyOperations(FromLetters(kPicture), operations, Background::White);
                  }),
                  c.message);
    }
}

// Each target pixel's luma is the exact average of the source area it covers, rounded
// half up: the figures are worked out by hand from the overlaps.
TEST(Operations, ResizingAveragesTheAreaEachPixelCoversExactly)
{
    const struct {
        const char* name;
        Picture source;
        PictureSize size;
        std::vector<std::uint8_t> levels;
    } cases[] = {
        // (0,0): 4 * 0 + 2 * 90 + 2 * 30 + 1 * 120 = 360, over 9.
        {"3 x 3 to 2 x 2",
         Grey(3, 3, {0, 90, 180, 30, 120, 210, 60, 150, 240}),
         {2, 2},
         {40, 160, 80, 200}},
        // (2 * 0 + 1 * 255) / 3 = 85, (1 * 255 + 2 * 0) / 3 = 85.
        {"3 to 2 across", Grey(3, 1, {0, 255, 0}), {2, 1}, {85, 85}},
        // 2 / 3 rounds to 1.
        {"3 to 2 down, rounded up", Grey(1, 3, {0, 0, 1}), {1, 2}, {0, 1}},
        {"a half rounds up", Grey(2, 1, {0, 1}), {1, 1}, {1}},
        {"another half", Grey(2, 1, {2, 3}), {1, 1}, {3}},
        // The middle target pixel covers a third of each source pixel: 127.5.
        {"2 to 3, enlarged", Grey(2, 1, {0, 255}), {3, 1}, {0, 128, 255}},
        {"the same size", Grey(2, 2, {1, 2, 3, 4}), {2, 2}, {1, 2, 3, 4}},
        {"one pixel to many", Grey(1, 1, {77}), {3, 2}, {77, 77, 77, 77, 77, 77}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PictureOperations operations;
        operations.resize = c.size;
        const Picture resized = ApplyOperations(c.source, operations, Background::White);
        EXPECT_EQ(resized.width, c.size.width);
        EXPECT_EQ(resized.height, c.size.height);
        EXPECT_EQ(Levels(resized), c.levels);
    }
}

TEST(Operations, ResizingTakesTheLumaAfterTheBackground)
{
    Picture colours = FromLetters({"AB"});
    colours.pixels = {255, 0, 0, 255, /**/ 0, 0, 255, 0};
    PictureOperations operations;
    operations.resize = PictureSize{2, 1};
    // Red: (299 * 255 + 500) / 1000 = 76; a transparent pixel is the background.
    EXPECT_EQ(Levels(ApplyOperations(colours, operations, Background::White)),
              (std::vector<std::uint8_t>{76, 255}));
    EXPECT_EQ(Levels(ApplyOperations(colours, operations, Background::Black)),
              (std::vector<std::uint8_t>{76, 0}));
    // A one-bit picture's palette colours.
    const Picture bits = FromBits({"#."}, {Rgba(0, 0, 255), Rgba(0, 255, 0)});
    EXPECT_EQ(Levels(ApplyOperations(bits, operations, Background::White)),
              (std::vector<std::uint8_t>{150, 29}));
}

// For a grey or colour display: each channel averaged weighted by alpha, and the alpha,
// rounded half up; a canvas of transparent pixels.
TEST(Operations, InColourAResizeKeepsTheColourAndAlphaAndTheCanvasIsTransparent)
{
    const auto pixels = [](std::vector<std::uint32_t> colours) {
        Picture picture = FromLetters({std::string(colours.size(), 'A')});
        picture.pixels.clear();
        for (const std::uint32_t colour : colours)
            for (int channel = 0; channel < 4; ++channel)
                picture.pixels.push_back(static_cast<std::uint8_t>(colour >> (8 * channel)));
        return picture;
    };
    const std::uint32_t red = Rgba(255, 0, 0);
    const struct {
        const char* name;
        Picture source;
        PictureOperations operations;
        std::vector<std::uint32_t> result;
    } cases[] = {
        // (255 * 255 + 0) / (255 + 255) = 127.5, rounded up.
        {"red and blue",
         pixels({red, Rgba(0, 0, 255)}),
         {.resize = PictureSize{1, 1}},
         {Rgba(128, 0, 128)}},
        // A transparent pixel adds nothing to the colour; the alpha is (255 + 0) / 2.
        {"red and nothing",
         pixels({red, Rgba(0, 0, 255, 0)}),
         {.resize = PictureSize{1, 1}},
         {Rgba(255, 0, 0, 128)}},
        // (200 * 50 + 100 * 150) / (50 + 150) = 125, the alpha 100.
        {"two translucent greys",
         pixels({Rgba(200, 200, 200, 50), Rgba(100, 100, 100, 150)}),
         {.resize = PictureSize{1, 1}},
         {Rgba(125, 125, 125, 100)}},
        {"a canvas",
         pixels({red}),
         {.canvas = PictureSize{3, 1}},
         {Rgba(0, 0, 0, 0), red, Rgba(0, 0, 0, 0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PictureOperations operations = c.operations;
        operations.colour = true;
        const Picture result = ApplyOperations(c.source, operations, Background::Black);
        ASSERT_EQ(result.width, static_cast<std::int32_t>(c.result.size()));
        ASSERT_EQ(result.height, 1);
        for (std::int32_t x = 0; x < result.width; ++x)
            EXPECT_EQ(PixelRgba(result, x, 0), c.result[static_cast<std::size_t>(x)]) << x;
    }
}

TEST(Operations, FittingKeepsTheAspectRatioRoundingEachSideDown)
{
    const struct {
        PictureSize source;
        PictureSize box;
        PictureSize fitted;
    } cases[] = {
        {{256, 128}, {128, 64}, {128, 64}}, {{100, 100}, {128, 64}, {64, 64}},
        {{10, 7}, {4, 4}, {4, 2}},          {{7, 10}, {4, 4}, {2, 4}},
        {{1, 3}, {128, 64}, {21, 64}},      {{2, 1}, {128, 64}, {128, 64}},
        {{3, 1000}, {128, 64}, {1, 64}},    {{1000, 3}, {128, 64}, {128, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.source.width) + " x " + std::to_string(c.source.height));
        EXPECT_EQ(FitSize(c.source, c.box), c.fitted);
    }
    PictureOperations operations;
    operations.fit = PictureSize{4, 4};
    const Picture fitted = ApplyOperations(Grey(10, 7, std::vector<std::uint8_t>(70, 9)),
                                           operations, Background::White);
    EXPECT_EQ(PictureSize(fitted.width, fitted.height), (PictureSize{4, 2}));
    EXPECT_EQ(Levels(fitted), std::vector<std::uint8_t>(8, 9));
}

TEST(Operations, AMetafileIsRefused)
{
    Picture metafile;
    metafile.kind = PictureKind::Metafile;
    metafile.width = 4;
    metafile.height = 4;
    EXPECT_EQ(RefusalOf([&] { ApplyOperations(metafile, Rotate(90), Background::White); }),
              "a metafile has no pixels to crop, rotate, flip, resize or fit");
}

} // namespace

namespace {

// Every value of a row a multiple of 37 apart, wrapping, so that no two areas average alike.
Picture Scattered(std::int32_t width, std::int32_t height, int storedBits)
{
    Picture picture = storedBits == 8 ? Grey(width, height, {})
                                      : FromLetters({std::string(std::size_t(width), 'a')});
    picture.height = height;
    picture.pixels.resize(picture.stride * std::size_t(height));
    for (std::size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = static_cast<std::uint8_t>(i * 37 % 251);
    return picture;
}

} // namespace

// A reader's rows resized as they come, or its pixels in any order held until the last, give
// exactly the rows that resizing the whole picture gives: shrunk, grown and both at once.
TEST(Operations, TheOperationsSinkResizesRowsAsTheyComeExactlyAsTheWholePicture)
{
    const struct {
        const char* name;
        int storedBits;
        PictureOperations operations;
    } cases[] = {
        {"grey, shrunk", 8, {.fit = PictureSize{8, 8}}},
        {"colour, shrunk", 32, {.resize = PictureSize{5, 3}}},
        {"grey, grown", 8, {.resize = PictureSize{80, 61}}},
        {"colour, wider and lower", 32, {.resize = PictureSize{50, 4}}},
        {"kept in colour, shrunk", 32, {.resize = PictureSize{5, 3}, .colour = true}},
        {"kept in colour from a palette, grown", 8, {.fit = PictureSize{80, 61}, .colour = true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = Scattered(37, 23, c.storedBits);
        const Picture expected = ApplyOperations(picture, c.operations, Background::White);
        for (const bool inOrder : {true, false}) {
            SCOPED_TRACE(inOrder ? "rows in order" : "pixels in any order");
            PictureCollector collector;
            OperationsSink sink(c.operations, Background::White, collector, MemoryBudget{}, "x");
            Picture form = picture;
            form.pixels.clear();
            sink.Accept(form);
            sink.Start(form, inOrder);
            // Pixels in any order: the rows from the bottom up.
            for (std::int32_t k = 0; k < picture.height; ++k) {
                const std::int32_t y = inOrder ? k : picture.height - 1 - k;
                const std::uint8_t* row = picture.pixels.data() + std::size_t(y) * picture.stride;
                if (inOrder)
                    sink.Row(y, row);
                else
                    sink.Pixels(y, 0, 1, picture.width, row);
            }
            sink.Finish();
            const Picture result = collector.Take();
            EXPECT_EQ(result.width, expected.width);
            EXPECT_EQ(result.height, expected.height);
            EXPECT_EQ(result.pixels, expected.pixels);
        }
    }
}
