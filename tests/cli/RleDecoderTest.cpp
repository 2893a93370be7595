// Compiles the decoder header that --emit-decoder writes with the host's compilers under
// AddressSanitizer and UndefinedBehaviorSanitizer, and unpacks codes with it both ways:
// each code in a buffer of exactly its length, into an output of exactly the size asked
// for, so that any byte read or written outside them stops the program.
#include "base/Rle.h"
#include "tests/cli/CliSupport.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/Bytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kConvert = LCDPAGE_CONVERT;

// Each line of standard input is "OUT-SIZE HEX-CODE"; each line of output gives what
// lcdpage_rle_unpack and then the reader made of it: "=HEX" or "corrupt".
const char* const kHarness = R"(#include <stdio.h>
#include <stdlib.h>
#include "rle.h"

static void Show(int status, const uint8_t* bytes, size_t size)
{
    size_t i;
    if (status != LCDPAGE_RLE_OK) {
        printf("corrupt");
        return;
    }
    putchar('=');
    for (i = 0; i < size; ++i)
        printf("%02X", bytes[i]);
}

int main(void)
{
    static char line[1 << 16];
    while (fgets(line, sizeof line, stdin)) {
        char* hex;
        const size_t out_size = strtoul(line, &hex, 10);
        const size_t code_size = (strlen(hex) - 2) / 2;
        uint8_t* code = (uint8_t*)malloc(code_size);
        uint8_t* out = (uint8_t*)malloc(out_size);
        uint8_t* streamed = (uint8_t*)malloc(out_size);
        lcdpage_rle_reader reader;
        size_t i;
        for (i = 0; i < code_size; ++i) {
            unsigned byte;
            sscanf(hex + 1 + 2 * i, "%2x", &byte);
            code[i] = (uint8_t)byte;
        }
        Show(lcdpage_rle_unpack(code, code_size, out, out_size), out, out_size);
        putchar(' ');
        lcdpage_rle_begin(&reader, code, code_size);
        for (i = 0; i < out_size; ++i)
            streamed[i] = lcdpage_rle_next(&reader);
        Show(lcdpage_rle_end(&reader), streamed, out_size);
        putchar('\n');
        free(code);
        free(out);
        free(streamed);
    }
    return 0;
}
)";

struct Unpacking {
    std::string name;
    Bytes code;
    std::size_t size = 0;
    // None when the code must be reported corrupt.
    std::optional<Bytes> bytes;
};

std::string Hex(const Bytes& bytes)
{
    std::string hex;
    for (const std::uint8_t byte : bytes) {
        constexpr char digits[] = "0123456789ABCDEF";
        hex += {digits[byte >> 4], digits[byte & 0xF]};
    }
    return hex;
}

std::string Expected(const std::optional<Bytes>& bytes)
{
    return bytes ? std::string("=").append(Hex(*bytes)) : "corrupt";
}

class RleDecoder : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ = MakeTemporaryFolder();
        const ProgramResult emit = RunProgram(kConvert, {"--emit-decoder", folder_ + "/rle.h"});
        ASSERT_EQ(emit.exitStatus, 0) << emit.err;
        WriteFile(folder_ + "/harness.c", kHarness);
        for (const auto& [compiler, language] :
             {std::pair{"cc", "-std=c99"}, std::pair{"c++", "-std=c++17"}}) {
            const std::string program = folder_ + "/" + compiler + "-harness";
            const ProgramResult build = RunProgram(
                compiler, {"-x", compiler == std::string("cc") ? "c" : "c++", language, "-pedantic",
                           "-Wall", "-Wextra", "-Werror", "-g", "-fsanitize=address,undefined",
                           "-fno-sanitize-recover=undefined", "-I", folder_, "-o", program,
                           folder_ + "/harness.c"});
            ASSERT_EQ(build.exitStatus, 0) << build.err;
            harnesses_.push_back(program);
        }
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Unpacks every code with each compiler's harness and checks both ways' results.
    void Check(const std::vector<Unpacking>& unpackings)
    {
        std::string input;
        for (const Unpacking& unpacking : unpackings)
            input += std::to_string(unpacking.size) + " " + Hex(unpacking.code) + "\n";
        WriteFile(folder_ + "/input", input);
        for (const std::string& harness : harnesses_) {
            SCOPED_TRACE(harness);
            const ProgramResult run = RunProgram(harness, {}, {}, folder_ + "/input");
            ASSERT_EQ(run.exitStatus, 0) << run.err;
            std::istringstream lines(run.out);
            for (const Unpacking& unpacking : unpackings) {
                SCOPED_TRACE(unpacking.name);
                std::string unpacked;
                std::string streamed;
                lines >> unpacked >> streamed;
                const std::string expected = Expected(unpacking.bytes);
                EXPECT_EQ(unpacked, expected);
                EXPECT_EQ(streamed, expected);
            }
        }
    }

    std::string folder_;
    std::vector<std::string> harnesses_;
};

TEST_F(RleDecoder, UnpacksExactlyOrSaysTheCodeIsCorrupt)
{
    std::vector<Unpacking> unpackings = {
        {"nothing into nothing", {}, 0, Bytes{}},
        {"nothing for one byte", {}, 1, std::nullopt},
        {"a literal", {2, 1, 2, 3}, 3, Bytes{1, 2, 3}},
        {"a run", {130, 9}, 4, Bytes(4, 9)},
        {"the longest literal", Joined({{127}, Counting(128)}), 128, Counting(128)},
        {"the longest run", {255, 0xAA}, 129, Bytes(129, 0xAA)},
        {"a control byte alone", {0}, 1, std::nullopt},
        {"a run without its byte", {130}, 4, std::nullopt},
        {"a literal cut short", {2, 1, 2}, 3, std::nullopt},
        {"the longest literal cut short", Joined({{127}, Counting(127)}), 128, std::nullopt},
        {"a run past the output", {255, 0xAA}, 128, std::nullopt},
        {"a literal past the output", {3, 1, 2, 3, 4}, 3, std::nullopt},
        {"a literal into nothing", {0, 5}, 0, std::nullopt},
        {"a code that ends short of the output", {128, 7}, 3, std::nullopt},
        {"a byte after the code", {128, 7, 1}, 2, std::nullopt},
        {"a control byte after the code", {128, 7, 0}, 2, std::nullopt},
        {"a second code after the code", {128, 7, 0, 1}, 2, std::nullopt},
    };
    // Every cut of a code of runs and literals, and every output size but its own.
    const Bytes bytes = Joined({Bytes(200, 0), Counting(140), {7, 7}, {3}});
    const Bytes code = RleEncode(bytes);
    for (std::size_t length = 0; length <= code.size(); ++length)
        unpackings.push_back({"cut to " + std::to_string(length),
                              Bytes(code.begin(), code.begin() + std::ptrdiff_t(length)),
                              bytes.size(),
                              length == code.size() ? std::optional(bytes) : std::nullopt});
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{199},
                                   std::size_t{200}, bytes.size() - 1, bytes.size() + 1})
        unpackings.push_back({"into " + std::to_string(size) + " bytes", code, size, std::nullopt});
    Check(unpackings);
}

Bytes Slice(const std::vector<long>& numbers, long from, long to)
{
    return {numbers.begin() + from, numbers.begin() + to};
}

// Each code that the converter writes, of a picture, of each frame by its offsets, of
// each cell of a font by its offsets, unpacks by the lengths that its text gives to the
// same bytes as the text that the same options write uncompressed.
TEST_F(RleDecoder, UnpacksEveryCodeOfTheConverterByItsTextsLengths)
{
    // Every byte value beside long white runs: literals and runs longer than one control
    // byte holds.
    OneBitBmp{DrawRows(256, 16, [](std::int32_t x, std::int32_t y) {
        return y < 8 && ((x >> y) & 1) != 0;
    })}.Write(folder_ + "/pattern.bmp");
    OneBitBmp{DrawRows(48, 16, [](std::int32_t x, std::int32_t y) {
        return x < 16 ? y == x : x < 32 ? (x + y) % 3 == 0 : y > 11;
    })}.Write(folder_ + "/sheet.bmp");
    const struct {
        std::string name;
        std::vector<std::string> options;
        // Where each code starts and, last, where the last one ends, in a table.
        bool offsets;
    } conversions[] = {
        {"pattern", {folder_ + "/pattern.bmp"}, false},
        {"tiles", {"--tile", "16x16", folder_ + "/sheet.bmp"}, true},
        {"font",
         {"--font", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "--size", "16", "--chars",
          "32-126"},
         true},
    };
    std::vector<Unpacking> unpackings;
    for (const auto& conversion : conversions) {
        SCOPED_TRACE(conversion.name);
        std::vector<std::string> arguments = {"--style", "const", "--name", conversion.name};
        arguments.insert(arguments.end(), conversion.options.begin(), conversion.options.end());
        const ProgramResult plain = RunProgram(kConvert, arguments);
        arguments.insert(arguments.end(), {"--compress", "rle"});
        const ProgramResult packed = RunProgram(kConvert, arguments);
        ASSERT_EQ(plain.exitStatus, 0) << plain.err;
        ASSERT_EQ(packed.exitStatus, 0) << packed.err;
        const std::string constant = UpperCase(conversion.name);
        ASSERT_EQ(Define(packed.out, constant + "_COMPRESSED"), 1);
        const std::vector<long> code = ArrayNumbers(packed.out, " " + conversion.name + "[");
        const std::vector<long> bytes = ArrayNumbers(plain.out, " " + conversion.name + "[");
        ASSERT_EQ(Define(packed.out, constant + "_SIZE"), long(bytes.size()));
        const std::vector<long> offsets =
            conversion.offsets ? ArrayNumbers(packed.out, " " + conversion.name + "_offsets[")
                               : std::vector<long>{0, long(code.size())};
        ASSERT_EQ(offsets.back(), long(code.size()));
        // The cells are of different sizes, the frames all of one.
        const std::vector<long> starts = conversion.name == "font"
                                             ? ArrayNumbers(plain.out, " font_offsets[")
                                             : std::vector<long>{};
        for (std::size_t i = 0; i + 1 < offsets.size(); ++i) {
            const long frame = long(bytes.size()) / long(offsets.size() - 1);
            const long from = starts.empty() ? long(i) * frame : starts[i];
            const long to = starts.empty()          ? from + frame
                            : i + 1 < starts.size() ? starts[i + 1]
                                                    : long(bytes.size());
            unpackings.push_back({conversion.name + " " + std::to_string(i),
                                  Slice(code, offsets[i], offsets[i + 1]), std::size_t(to - from),
                                  Slice(bytes, from, to)});
        }
    }
    Check(unpackings);
}

} // namespace
