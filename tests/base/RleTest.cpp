#include "base/Rle.h"
#include "tests/support/Bytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

Bytes Repeated(std::size_t count, std::uint8_t value)
{
    return Bytes(count, value);
}

// n < 128: n + 1 bytes as they are; n >= 128: the next byte n - 126 times.
TEST(Rle, RunsAndLiteralsTakeTheirLongestForms)
{
    const struct {
        const char* name;
        Bytes bytes;
        Bytes code;
    } cases[] = {
        {"nothing", {}, {}},
        {"one byte", {7}, {0, 7}},
        {"a run of two", {7, 7}, {128, 7}},
        {"a run of 129", Repeated(129, 0xAA), {255, 0xAA}},
        {"a run of 130 is 129 and a byte", Repeated(130, 0xAA), {255, 0xAA, 0, 0xAA}},
        {"a run of 131 is 129 and a run of 2", Repeated(131, 0), {255, 0, 128, 0}},
        {"bytes between runs", {1, 1, 2, 3, 4, 4}, {128, 1, 1, 2, 3, 128, 4}},
        {"a literal of 128", Counting(128), Joined({{127}, Counting(128)})},
        {"a literal of 129 is 128 and 1", Counting(129), Joined({{127}, Counting(128), {0, 128}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RleEncode(c.bytes), c.code);
        EXPECT_EQ(RleDecode(c.code, c.bytes.size()), c.bytes);
    }
}

// Line art: long runs of a few values with noise between them.
TEST(Rle, AnyBytesComeBackExactly)
{
    std::mt19937 random(20);
    for (int round = 0; round < 200; ++round) {
        Bytes bytes(random() % 700);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = random() % 3 == 0 ? std::uint8_t(random()) : i > 0 ? bytes[i - 1] : 0;
        EXPECT_EQ(RleDecode(RleEncode(bytes), bytes.size()), bytes);
    }
}

TEST(Rle, CodeOfAnotherSizeOrCutShortIsRefused)
{
    const Bytes code = {2, 1, 2, 3, 130, 9};
    ASSERT_TRUE(RleDecode(code, 7));
    EXPECT_FALSE(RleDecode(code, 6));
    EXPECT_FALSE(RleDecode(code, 8));
    for (std::size_t size = 1; size < code.size(); ++size)
        EXPECT_FALSE(RleDecode(std::span(code).first(size), 7)) << size;
}

} // namespace
