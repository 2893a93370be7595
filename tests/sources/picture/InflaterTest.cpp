// The build's inflater (ISA-L's where the build has it) against zlib's on good and
// damaged streams, their input and output given in pieces of several sizes: the same
// bytes out of every good stream, the same answer at the end of every stream.
#include "sources/picture/Inflater.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Step = Inflater::Step;

Bytes Source()
{
    // More than the 65535 bytes that one stored block can hold, so the stream of level 0 needs at
    // least two blocks.
    Bytes bytes(100000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 5));
    return bytes;
}

Bytes Compressed(int level)
{
    const Bytes source = Source();
    // compress2 reads the room from size and leaves the length it wrote there, so the buffer
    // starts at the worst case and is cut down afterwards.
    uLongf size = compressBound(static_cast<uLong>(source.size()));
    Bytes out(size);
    compress2(out.data(), &size, source.data(), static_cast<uLong>(source.size()), level);
    out.resize(size);
    return out;
}

// The header's check bits made to match CMF and FLG's other bits.
void SetHeader(Bytes& stream, std::uint8_t cmf, std::uint8_t flg)
{
    stream[0] = cmf;
    stream[1] = static_cast<std::uint8_t>(flg & 0xE0);
    // Brings the 16-bit header up to a multiple of 31. For CMF 0x88 and FLG 0, 34816 % 31 is 3, so
    // 28 is added. For 0x78 and 0x20, 30752 divides evenly, and the outer % 31 turns the 31 into
    // 0. The most added is 30, which fits in the five bits cleared above and leaves the other
    // three alone.
    stream[1] = static_cast<std::uint8_t>(stream[1] + (31 - (cmf * 256 + stream[1]) % 31) % 31);
}

struct Outcome {
    Bytes out;
    Step step = Step::NeedInput;
    std::size_t inputLeft = 0; // of the whole stream, when it ended
};

// Runs until the stream ends or is refused, or its input is all used up.
Outcome Inflate(Inflater& inflater, const Bytes& stream, std::size_t inPiece, std::size_t outPiece)
{
    Outcome outcome;
    Bytes buffer(outPiece);
    std::size_t fed = 0;
    for (;;) {
        std::size_t done = 0;
        const Step step = inflater.Run(buffer.data(), buffer.size(), done);
        // Bytes made by the call that ends or refuses the stream count too, so they are kept
        // before the step is looked at.
        outcome.out.insert(outcome.out.end(), buffer.begin(),
                           buffer.begin() + static_cast<std::ptrdiff_t>(done));
        if (step == Step::Full)
            continue;
        // Input goes in only when asked for. inPiece must not be 0, or fed would stand still and
        // the loop could run forever. With the whole stream fed, NeedInput becomes the outcome,
        // which is how a cut stream ends.
        if (step == Step::NeedInput && fed < stream.size()) {
            const std::size_t size = std::min(inPiece, stream.size() - fed);
            inflater.Feed(stream.data() + fed, size);
            fed += size;
            continue;
        }
        outcome.step = step;
        // Adding both parts makes the count independent of the piece size: 4 bytes after the
        // checksum are left in the inflater when the stream is fed whole, but may not be fed at
        // all when it goes in byte by byte.
        outcome.inputLeft = inflater.InputLeft() + (stream.size() - fed);
        return outcome;
    }
}

struct StreamCase {
    const char* name;
    std::function<void(Bytes&)> change;
    int level;
    Step end;
    std::size_t inputLeft; // after a stream that ends
};

TEST(Inflater, AnswersAsZlibOnGoodAndDamagedStreams)
{
    const StreamCase cases[] = {
        {"dynamic Huffman blocks", [](Bytes&) {}, 9, Step::End, 0},
        {"stored blocks", [](Bytes&) {}, 0, Step::End, 0},
        {"bytes after the checksum",
         [](Bytes& s) {
             s.insert(s.end(), {'j', 'u', 'n', 'k'});
         },
         6, Step::End, 4},
        {"a checksum that does not match", [](Bytes& s) { s.back() ^= 1; }, 6, Step::Corrupt, 0},
        {"a byte flipped in the middle", [](Bytes& s) { s[s.size() / 2] ^= 0x55; }, 6,
         Step::Corrupt, 0},
        {"an invalid block type", [](Bytes& s) { s[2] |= 0x06; }, 6, Step::Corrupt, 0},
        {"cut inside the checksum", [](Bytes& s) { s.resize(s.size() - 2); }, 6, Step::NeedInput,
         0},
        {"cut in the middle", [](Bytes& s) { s.resize(s.size() / 2); }, 6, Step::NeedInput, 0},
        {"cut inside the header", [](Bytes& s) { s.resize(1); }, 6, Step::NeedInput, 0},
        {"a window of 64 KB", [](Bytes& s) { SetHeader(s, 0x88, 0); }, 6, Step::Corrupt, 0},
        {"check bits that do not match", [](Bytes& s) { s[1] ^= 1; }, 6, Step::Corrupt, 0},
        {"another method than deflate", [](Bytes& s) { SetHeader(s, 0x79, 0); }, 6, Step::Corrupt,
         0},
        {"a preset dictionary", [](Bytes& s) { SetHeader(s, 0x78, 0x20); }, 6, Step::Corrupt, 0},
    };
    for (const StreamCase& c : cases) {
        Bytes stream = Compressed(c.level);
        c.change(stream);
        // Single bytes split the header and the checksum at every byte boundary; the last size
        // gives the stream in one piece. It is taken after the change, so it fits the cut streams
        // too.
        for (const std::size_t inPiece : {std::size_t{1}, std::size_t{7}, stream.size()}) {
            for (const std::size_t outPiece : {std::size_t{1}, std::size_t{4097}}) {
                SCOPED_TRACE(std::string(c.name) + ", input in pieces of " +
                             std::to_string(inPiece) + ", output of " + std::to_string(outPiece));
                // An inflater carries its place in the stream from call to call, so every run
                // starts with new ones.
                const auto build = Inflater::Make();
                const auto zlib = Inflater::Make(true);
                const Outcome ours = Inflate(*build, stream, inPiece, outPiece);
                const Outcome theirs = Inflate(*zlib, stream, inPiece, outPiece);
                EXPECT_EQ(ours.step, c.end);
                EXPECT_EQ(theirs.step, c.end);
                // Damaged and cut streams are held only to their final step; the bytes that came
                // out before it are not compared.
                if (c.end == Step::End) {
                    EXPECT_TRUE(ours.out == Source());
                    EXPECT_TRUE(theirs.out == Source());
                    EXPECT_EQ(ours.inputLeft, c.inputLeft);
                    EXPECT_EQ(theirs.inputLeft, c.inputLeft);
                }
            }
        }
    }
}

} // namespace
