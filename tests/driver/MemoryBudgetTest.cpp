/*
 * Checks that converting pictures keeps to a memory budget of 1 MB, and that keeping to it does
 * not change the result. Each test writes PBM or PGM files to a folder of its own, starts from the
 * options of Threshold() and converts with ConvertPictures or ConvertStreamed. The budget is used
 * twice: the options carry it into the conversion, which refuses what would exceed it, and a
 * MemoryLimit that lives around the calls gives the peak to compare with it. The streamed text is
 * also compared with the text of the picture converted whole.
 */
#include "driver/Pipeline.h"
#include "tests/support/AllocationCount.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// 1048576 bytes; the picture sizes below are chosen around this number, so changing it means
// working them out again.
constexpr std::uint64_t kBudget = 1 << 20;

// A PBM (P4) or PGM (P5) file of zero bytes, as large as its header says: a sparse file,
// a few bytes on disk.
struct Pnm {
    // '4' for one bit a pixel, '5' for one byte a pixel; Write takes the row size and the header's
    // maximum value from it.
    char kind;
    std::int32_t width;
    std::int32_t height;

    void Write(const std::string& path) const
    {
        const std::string header = std::string("P") + kind + " " + std::to_string(width) + " " +
                                   std::to_string(height) + (kind == '5' ? " 255\n" : "\n");
        // P4 rows are filled up to whole bytes: 1024 pixels take 128 bytes and 8 pixels take 1.
        // The sizes are 64-bit so that the product with the height cannot overflow 32 bits.
        const std::uint64_t row = kind == '4' ? (std::uint64_t(width) + 7) / 8 : width;
        // The unnamed stream is closed at the end of this statement, so the header is in the file
        // before resize_file extends it with zeros.
        std::ofstream(path, std::ios::binary) << header;
        std::filesystem::resize_file(path, header.size() + row * std::uint64_t(height));
    }
};

struct BudgetCase {
    const char* name;
    std::vector<Pnm> pictures;
    std::function<void(ConversionOptions&)> options;
    // The refused picture's message, or empty when all convert.
    std::string refusal;
};

// The options the tests start from; a case then changes only what it is about. The budget is set
// here, so each conversion made with them is held to it.
ConversionOptions Threshold()
{
    ConversionOptions options;
    options.oneBit.rule = OneBitRule::Threshold;
    options.source.layout = SourceLayout::Rows;
    options.memory.bytes = kBudget;
    return options;
}

// Every stage of a conversion is checked against the budget before it allocates: a
// refusal names the stage and the memory, and what converts, text and preview included,
// holds no more than the budget at any moment.
TEST(MemoryBudget, EveryStageStaysWithinTheBudgetOrIsRefusedByName)
{
    const std::string limit = " MB of memory, more than the limit of 1 MB";
    const Pnm tiny{'5', 8, 8};
    // 1024 x 920 bytes are 942080, just inside the budget, so decoding succeeds. A second copy
    // beside it makes 1884160, so rotating, flipping or cropping is the stage that is refused.
    const Pnm grey{'5', 1024, 920};
    // At one bit a pixel this is only 131072 bytes: the picture fits easily, and the refusal has
    // to come from the text.
    const Pnm bits{'4', 1024, 1024};
    // 4096 x 4096 pixels are 2 MB even at one bit each, so the result alone is too large although
    // the file has 64 pixels.
    const auto resize = [](ConversionOptions& o) { o.operations.resize = PictureSize{4096, 4096}; };
    const BudgetCase cases[] = {
        {"resized far beyond the file", {tiny}, resize, "resizing the picture needs 3" + limit},
        {"fitted far beyond the file",
         {tiny},
         [](ConversionOptions& o) {
             o.operations.fit = PictureSize{4096, 4096};
         },
         "fitting the picture needs 3" + limit},
        {"a canvas far beyond the file",
         {{'4', 8, 8}},
         [](ConversionOptions& o) {
             o.operations.canvas = PictureSize{4096, 4096};
         },
         "putting the picture on its canvas needs 3" + limit},
        {"rotated beside the decoded picture",
         {grey},
         [](ConversionOptions& o) { o.operations.rotate = 90; },
         "rotating the picture needs 2" + limit},
        {"flipped beside the decoded picture",
         {grey},
         [](ConversionOptions& o) { o.operations.flip = Flip::Vertical; },
         "flipping the picture needs 2" + limit},
        {"cropped beside the decoded picture",
         {grey},
         [](ConversionOptions& o) {
             // The area is the whole picture, so nothing is cut off, yet the crop still counts as
             // a second picture beside the decoded one.
             o.operations.crop = CropArea{0, 0, 1024, 920};
         },
         "cropping the picture needs 2" + limit},
        {"the second picture beside the first",
         {{'4', 4096, 1200}, {'4', 4096, 1200}},
         [](ConversionOptions&) {},
         "decoding the picture needs 2 MB of memory with the pictures before it, more than the "
         "limit of 1 MB"},
        {"the text of a compressed array",
         {bits},
         [](ConversionOptions& o) { o.compressRle = true; },
         "writing the text needs 2" + limit},
        {"the preview",
         {{'4', 2048, 1024}},
         [](ConversionOptions& o) { o.preview = true; },
         "making the preview needs 2" + limit},
        {"resized within the budget, dithered",
         {tiny},
         [](ConversionOptions& o) {
             // 2048 x 2048 pixels are 512 KB at one bit each but 4 MB at a byte each, so this
             // passes only if the resized picture is never held whole in grey.
             o.operations.resize = PictureSize{2048, 2048};
             o.oneBit.rule = OneBitRule::Atkinson;
         },
         ""},
        {"rotated within the budget",
         {{'5', 512, 512}},
         [](ConversionOptions& o) { o.operations.rotate = 270; },
         ""},
        {"on a canvas within the budget",
         {{'4', 8, 8}},
         [](ConversionOptions& o) {
             o.operations.canvas = PictureSize{2048, 2048};
         },
         ""},
        {"two pictures within the budget",
         {{'4', 2048, 1024}, {'4', 2048, 1024}},
         [](ConversionOptions&) {},
         ""},
        {"compressed, with its preview",
         {{'4', 512, 512}},
         [](ConversionOptions& o) {
             o.compressRle = true;
             o.preview = true;
         },
         ""},
    };
    TestFolder folder;
    for (const BudgetCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PictureInput> inputs;
        for (std::size_t i = 0; i < c.pictures.size(); ++i) {
            // The index in the name keeps the two pictures of a case from overwriting each other.
            inputs.push_back({folder.File("picture" + std::to_string(i) + ".pnm"), "image"});
            c.pictures[i].Write(inputs.back().file);
        }
        ConversionOptions options = Threshold();
        c.options(options);
        // Has to exist before the conversion starts and until the peak is read, so that the text
        // and the preview are measured too.
        const MemoryLimit memory(kBudget);
        const Conversion conversion = ConvertPictures(inputs, options);
        if (!c.refusal.empty()) {
            ASSERT_EQ(conversion.refusals.size(), 1u);
            // The refused picture is the last one given: with two of 614400 bytes each, the first
            // fits and the second does not.
            EXPECT_EQ(conversion.refusals[0].file, inputs.back().file);
            EXPECT_EQ(conversion.refusals[0].text, c.refusal);
            EXPECT_EQ(conversion.refusals[0].step, kMemoryStep);
            // One refusal leaves no items at all, not even for a picture that was decoded before
            // it.
            EXPECT_TRUE(conversion.items.empty());
            continue;
        }
        ASSERT_TRUE(conversion.refusals.empty()) << conversion.refusals[0].text;
        std::size_t characters = 0;
        // Counts the characters and drops the lines; collecting the text here would add the test's
        // own memory to the peak.
        WriteSource(conversion.items, options,
                    [&](const std::string& line) { characters += line.size(); });
        EXPECT_GT(characters, 0u);
        if (options.preview) {
            EXPECT_FALSE(
                PreviewFile(PreviewPicture(conversion.items.front()), PreviewFormat::Png).empty());
        }
        // Read last, while the conversion is still alive, so the peak covers the pictures together
        // with the text and preview made from them.
        EXPECT_LE(memory.Peak(), kBudget);
    }
}

} // namespace

namespace {

// A picture resized or fitted is made of its rows as they are decoded: a picture four times
// the budget converts within it.
TEST(MemoryBudget, APictureResizedOrFittedIsNeverHeldAsDecoded)
{
    const Pnm large{'5', 2048, 2048};
    for (const PictureOperations& operations :
         {PictureOperations{.fit = PictureSize{64, 64}},
          PictureOperations{.resize = PictureSize{1000, 96}}}) {
        TestFolder folder;
        const std::vector<PictureInput> inputs = {{folder.File("large.pgm"), "image"}};
        large.Write(inputs.front().file);
        ConversionOptions options = Threshold();
        options.operations = operations;
        const MemoryLimit memory(kBudget);
        const Conversion conversion = ConvertPictures(inputs, options);
        ASSERT_TRUE(conversion.refusals.empty()) << conversion.refusals[0].text;
        // Fitting the square picture into 64 x 64 gives a width of 64; resizing takes the given
        // 1000 x 96 and does not keep the proportions.
        EXPECT_EQ(conversion.items.front().pictures.front().width, operations.fit ? 64 : 1000);
        EXPECT_LE(memory.Peak(), kBudget);
    }
}

} // namespace

namespace {

// A PGM file whose samples run through every level, a few apart from pixel to pixel.
void WriteGrey(const std::string& path, std::int32_t width, std::int32_t height)
{
    std::ofstream file(path, std::ios::binary);
    file << "P5 " << width << " " << height << " 255\n";
    // 7 and 256 have no common factor, so any 256 pixels in a row hold each level once: pixel 36
    // is 252 and pixel 37 wraps round to 3.
    for (std::int64_t i = 0; i < std::int64_t{width} * height; ++i)
        file.put(static_cast<char>(i * 7 % 256));
}

std::string WholeText(const std::vector<PictureInput>& inputs, const ConversionOptions& options)
{
    const Conversion conversion = ConvertPictures(inputs, options);
    EXPECT_TRUE(conversion.refusals.empty());
    std::string text;
    // The line end is added in the same way as for the streamed text below, or the two could not
    // be equal.
    WriteSource(conversion.items, options, [&](const std::string& line) { text += line + "\n"; });
    return text;
}

// The text written band by band as the picture is decoded is the text of the whole picture,
// in every layout and rule it takes, padded or not; an error diffusion makes the whole
// picture first.
TEST(MemoryBudget, APicturesTextWrittenAsItIsDecodedIsTheWholePicturesText)
{
    const struct {
        const char* name;
        std::function<void(ConversionOptions&)> options;
    } cases[] = {
        {"pages, padded",
         [](ConversionOptions& o) {
             o.source.layout = SourceLayout::Pages;
             o.oneBit.pad = true;
         }},
        {"pages, padded, ordered dithering",
         [](ConversionOptions& o) {
             o.source.layout = SourceLayout::Pages;
             o.oneBit.pad = true;
             o.oneBit.rule = OneBitRule::Ordered;
         }},
        {"RAM width and offset",
         [](ConversionOptions& o) {
             o.source.layout = SourceLayout::Pages;
             o.oneBit.pad = true;
             // 7 columns of offset and 45 of picture make 52, which fits the RAM width of 60 with
             // room left over.
             o.source.ramWidth = 60;
             o.source.offset = 7;
         }},
        {"rows", [](ConversionOptions&) {}},
        {"xbm, Floyd-Steinberg",
         [](ConversionOptions& o) {
             o.source.layout = SourceLayout::Xbm;
             o.oneBit.rule = OneBitRule::FloydSteinberg;
         }},
    };
    TestFolder folder;
    const std::vector<PictureInput> inputs = {{folder.File("grey.pgm"), "image"}};
    // Neither side is a multiple of 8: a row ends 5 bits into a byte, and the 21 rows end 5 rows
    // into a page, so the last band is a partial one.
    WriteGrey(inputs.front().file, 45, 21);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionOptions options = Threshold();
        options.oneBit.threshold = 100;
        c.options(options);
        // Confirms that these options are ones that can be streamed before ConvertStreamed is
        // called with them.
        ASSERT_TRUE(StreamsConversion(inputs, options));
        std::string streamed;
        const StreamedConversion conversion = ConvertStreamed(
            inputs.front(), options, [&](const std::string& line) { streamed += line + "\n"; });
        ASSERT_FALSE(conversion.refusal) << conversion.refusal->text;
        EXPECT_EQ(streamed, WholeText(inputs, options));
        // Padding 21 rows to 24 is reported in exactly one note; an unpadded case gives none.
        EXPECT_EQ(conversion.notes.size(), options.oneBit.pad ? 1u : 0u);
    }
}

// A one-bit picture eight times the budget converts within it, a band at a time; one whose
// pixels end early is refused in the reader's words.
TEST(MemoryBudget, AOneBitPictureOfAnySizeIsWrittenWithinTheBudget)
{
    TestFolder folder;
    const std::vector<PictureInput> inputs = {{folder.File("large.pbm"), "image"}};
    Pnm{'4', 8192, 8192}.Write(inputs.front().file);
    ConversionOptions options = Threshold();
    options.source.layout = SourceLayout::Pages;
    std::size_t lines = 0;
    {
        // The block ends the measurement before the file is cut short; the refused conversions
        // below are not measured.
        const MemoryLimit memory(kBudget);
        const StreamedConversion conversion =
            ConvertStreamed(inputs.front(), options, [&](const std::string&) { ++lines; });
        ASSERT_FALSE(conversion.refusal) << conversion.refusal->text;
        EXPECT_LE(memory.Peak(), kBudget);
    }
    // The comment, include, size and array lines, a line a page, the end.
    EXPECT_EQ(lines, 5u + 8192 / 8 + 1);
    // The header takes 13 bytes and a row 1024, so 5000 bytes end inside the fifth row, within the
    // first page of 8 rows.
    std::filesystem::resize_file(inputs.front().file, 5000);
    const StreamedConversion cut =
        ConvertStreamed(inputs.front(), options, [](const std::string&) {});
    ASSERT_TRUE(cut.refusal);
    // The expected words come from converting the same cut file with ConvertPictures, so both ways
    // must refuse it alike.
    EXPECT_EQ(cut.refusal->text, ConvertPictures(inputs, options).refusals.at(0).text);
}

} // namespace
