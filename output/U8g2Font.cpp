#include "output/U8g2Font.h"

#include "base/Exception.h"
#include "sources/Sources.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

constexpr std::size_t kHeaderSize = 23;
// The decoder reads each field into a byte, and the glyph's height into a signed one.
constexpr std::int32_t kMostFieldBits = 8;
constexpr std::int32_t kTallestGlyph = 127;
constexpr std::int32_t kLargestAdvance = 127;
constexpr std::size_t kLargestRecord = 255;
constexpr char32_t kLastSmallCode = 0xFF;
constexpr char32_t kLastCode = 0xFFFF;
// Records of the Unicode part per block of the jump table: a block of the largest records
// still fits the table's 16-bit offsets, and a lookup walks few records. The header's
// offsets fit too: 256 records of at most 255 bytes come before the Unicode part.
constexpr std::size_t kBlockRecords = 64;
// One glyph in this many ranks the run lengths' widths before each is counted.
constexpr std::size_t kRankingStep = 64;

// A glyph's runs of white then black pixels, rows top first, as FreeType's box holds them.
struct Runs {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> runs;
    // The longest runs, and how many runs are the same as the one before.
    std::uint32_t mostZeros = 0, mostOnes = 0, repeats = 0;
};

// What a record holds of a glyph: an empty bitmap is 0 x 0 at the pen.
struct Fields {
    std::int32_t width = 0, height = 0, x = 0, y = 0, advance = 0;
};

Fields GlyphFields(const Glyph& glyph)
{
    Fields fields;
    fields.advance = glyph.advance;
    if (glyph.width > 0 && glyph.height > 0) {
        fields.width = glyph.width;
        fields.height = glyph.height;
        fields.x = glyph.left;
        fields.y = glyph.top - glyph.height;
    }
    return fields;
}

Runs GlyphRuns(const Glyph& glyph, bool invert)
{
    Runs runs;
    if (glyph.width == 0 || glyph.height == 0)
        return runs;
    std::uint16_t zeros = 0, ones = 0;
    const auto add = [&runs](std::uint16_t z, std::uint16_t o) {
        if (!runs.runs.empty() && runs.runs.back() == std::pair(z, o))
            ++runs.repeats;
        runs.runs.emplace_back(z, o);
        runs.mostZeros = std::max<std::uint32_t>(runs.mostZeros, z);
        runs.mostOnes = std::max<std::uint32_t>(runs.mostOnes, o);
    };
    for (std::int32_t y = 0; y < glyph.height; ++y)
        for (std::int32_t x = 0; x < glyph.width; ++x) {
            if (glyph.Black(x, y) != invert) {
                ++ones;
            } else {
                if (ones > 0) {
                    add(zeros, ones);
                    zeros = 0;
                    ones = 0;
                }
                ++zeros;
            }
        }
    add(zeros, ones);
    return runs;
}

// Hands the runs to the sink as pairs of at most 2^m0 - 1 zeros and 2^m1 - 1 ones, each
// as Pair(zeros, ones, count) for count equal pairs in a row: a run too long for a pair
// is split into full pairs first.
template <typename Sink>
void ForEachPair(const Runs& runs, std::int32_t m0, std::int32_t m1, Sink& sink)
{
    const std::uint32_t most0 = (1u << m0) - 1, most1 = (1u << m1) - 1;
    // n / most for n below 2^16 (a run is at most 255 x 127 pixels), as a product: the
    // division's own time would be most of a count.
    const std::uint64_t inverse0 = ((1ull << 32) + most0 - 1) / most0;
    const std::uint64_t inverse1 = ((1ull << 32) + most1 - 1) / most1;
    const auto quotient = [](std::uint32_t n, std::uint64_t inverse) {
        return static_cast<std::uint32_t>((n * inverse) >> 32);
    };
    for (const auto& [zeros, ones] : runs.runs) {
        std::uint32_t z = zeros;
        if (z > most0) {
            const std::uint32_t full = quotient(z - 1, inverse0);
            sink.Pair(most0, 0, full);
            z -= full * most0;
        }
        if (ones > most1) {
            const std::uint32_t full = quotient(ones - 1u, inverse1);
            sink.Pair(z, most1, 1);
            if (full > 1)
                sink.Pair(0, most1, full - 1);
            sink.Pair(0, ones - full * most1, 1);
        } else {
            sink.Pair(z, ones, 1);
        }
    }
}

// The bits of the runs' code: each new pair as m0 and m1 bits, a repetition of the pair
// before as a 1 bit, and a 0 bit ending each pair's repetitions.
struct BitCounter {
    std::size_t count = 0;
    std::uint32_t pairBits = 0;
    // No pair has as many zeros: nothing is repeated at the start.
    std::uint32_t lastZeros = ~0u, lastOnes = 0;

    void Pair(std::uint32_t zeros, std::uint32_t ones, std::uint32_t repeated)
    {
        count += zeros == lastZeros && ones == lastOnes ? repeated : pairBits + repeated;
        lastZeros = zeros;
        lastOnes = ones;
    }
};

// The bits of the runs' code when no run is split: as few as any split makes them, since a
// split run costs at least its pair's bits, or one bit when it repeats the run before.
std::size_t UnsplitBits(const Runs& runs, std::int32_t m0, std::int32_t m1)
{
    const auto pairBits = static_cast<std::size_t>(m0 + m1);
    return runs.runs.size() * (pairBits + 1) - runs.repeats * pairBits;
}

bool Splits(const Runs& runs, std::int32_t m0, std::int32_t m1)
{
    return runs.mostZeros >= (1u << m0) || runs.mostOnes >= (1u << m1);
}

std::size_t RunBits(const Runs& runs, std::int32_t m0, std::int32_t m1)
{
    BitCounter counter;
    counter.pairBits = static_cast<std::uint32_t>(m0 + m1);
    ForEachPair(runs, m0, m1, counter);
    return counter.count;
}

struct BitWriter {
    std::vector<std::uint8_t>& bytes;
    // Of the last byte.
    std::int32_t used = 8;
    void Put(std::uint32_t value, std::int32_t width)
    {
        while (width > 0) {
            if (used == 8) {
                bytes.push_back(0);
                used = 0;
            }
            const std::int32_t taken = std::min(width, 8 - used);
            bytes.back() |= static_cast<std::uint8_t>((value & ((1u << taken) - 1)) << used);
            value >>= taken;
            width -= taken;
            used += taken;
        }
    }
};

// Writes the runs' code as BitCounter counts it.
struct PairWriter {
    BitWriter& bits;
    std::int32_t m0 = 1, m1 = 1;
    std::uint32_t lastZeros = 0, lastOnes = 0;
    bool any = false;

    void Pair(std::uint32_t zeros, std::uint32_t ones, std::uint32_t repeated)
    {
        const bool same = any && zeros == lastZeros && ones == lastOnes;
        if (!same) {
            if (any)
                bits.Put(0, 1);
            bits.Put(zeros, m0);
            bits.Put(ones, m1);
            --repeated;
        }
        for (; repeated > 0; repeated -= std::min(repeated, 32u))
            bits.Put(~0u, static_cast<std::int32_t>(std::min(repeated, 32u)));
        lastZeros = zeros;
        lastOnes = ones;
        any = true;
    }
    void End()
    {
        if (any)
            bits.Put(0, 1);
    }
};

// The bit widths of the records' fields.
struct Widths {
    std::int32_t width = 1, height = 1, x = 1, y = 1, advance = 1, m0 = 1, m1 = 1;
    std::int32_t FieldBits() const { return width + height + x + y + advance; }
};

std::int32_t UnsignedBits(std::int32_t largest)
{
    std::int32_t bits = 1;
    while ((1 << bits) <= largest)
        ++bits;
    return bits;
}

std::int32_t SignedBits(std::int32_t smallest, std::int32_t largest)
{
    std::int32_t bits = 1;
    while (smallest < -(1 << (bits - 1)) || largest > (1 << (bits - 1)) - 1)
        ++bits;
    return bits;
}

std::size_t CodeBytes(char32_t code)
{
    return code > kLastSmallCode ? 3 : 2;
}

std::string GlyphName(const Glyph& glyph)
{
    return "glyph " + CodePointName(glyph.code);
}

void CheckGlyph(const Glyph& glyph, const Fields& fields)
{
    if (fields.height > kTallestGlyph)
        throw Exception(GlyphName(glyph) + " is " + std::to_string(fields.height) +
                            " pixels high, past the u8g2 format's " + std::to_string(kTallestGlyph),
                        kCellsFormatStep);
    if (fields.advance > kLargestAdvance)
        throw Exception(GlyphName(glyph) + " advances " + std::to_string(fields.advance) +
                            " pixels, past the u8g2 format's " + std::to_string(kLargestAdvance),
                        kCellsFormatStep);
    if (fields.x < -128 || fields.x > 127 || fields.y < -128 || fields.y > 127)
        throw Exception(GlyphName(glyph) + " lies " + std::to_string(fields.x) +
                            " pixels right and " + std::to_string(fields.y) +
                            " up from the pen, past the u8g2 format's -128 to 127",
                        kCellsFormatStep);
}

std::uint8_t SignedByte(std::int32_t value, const std::string& what)
{
    if (value < -128 || value > 127)
        throw Exception(what + " of " + std::to_string(value) +
                            " pixels is past the u8g2 format's -128 to 127",
                        kCellsFormatStep);
    return static_cast<std::uint8_t>(value & 0xFF);
}

void PutWord(std::vector<std::uint8_t>& bytes, std::size_t value)
{
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

const Glyph* FindGlyph(const Font& font, char32_t code)
{
    for (const Glyph& glyph : font.glyphs)
        if (glyph.code == code)
            return glyph.width > 0 && glyph.height > 0 ? &glyph : nullptr;
    return nullptr;
}

// The header's ascent of 'A' or '(' and descent of 'g' or '(': the glyph's top or bottom
// row, or the font's own ascent or descent when the set lacks the glyph.
std::array<std::uint8_t, 4> Heights(const Font& font)
{
    const Glyph* capital = FindGlyph(font, U'A');
    const Glyph* small = FindGlyph(font, U'g');
    const Glyph* bracket = FindGlyph(font, U'(');
    return {
        SignedByte(capital ? capital->top : font.ascent, "the ascent of 'A'"),
        SignedByte(small ? small->top - small->height : -font.descent, "the descent of 'g'"),
        SignedByte(bracket ? bracket->top : font.ascent, "the ascent of '('"),
        SignedByte(bracket ? bracket->top - bracket->height : -font.descent, "the descent of '('"),
    };
}

} // namespace

std::vector<std::uint8_t> U8g2Records::Bytes() const
{
    std::vector<std::uint8_t> bytes = header;
    for (std::size_t i = 0; i <= records.size(); ++i) {
        if (i == smallCount) {
            bytes.insert(bytes.end(), {0, 0});
            bytes.insert(bytes.end(), jumpTable.begin(), jumpTable.end());
        }
        if (i < records.size())
            bytes.insert(bytes.end(), records[i].begin(), records[i].end());
    }
    bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

U8g2Records EncodeU8g2Font(const Font& font, bool invert)
{
    if (font.glyphs.back().code > kLastCode)
        throw Exception("the u8g2 format indexes characters up to U+FFFF, not " +
                            CodePointName(font.glyphs.back().code),
                        kCellsFormatStep);
    std::vector<Fields> fields;
    std::vector<Runs> runs;
    Widths widths;
    std::int32_t largestWidth = 0, largestHeight = 0, left = 0, bottom = 0, right = 0, top = 0,
                 smallestX = 0, largestX = 0, smallestY = 0, largestY = 0, largestAdvance = 0;
    bool inked = false;
    for (const Glyph& glyph : font.glyphs) {
        const Fields& f = fields.emplace_back(GlyphFields(glyph));
        CheckGlyph(glyph, f);
        runs.push_back(GlyphRuns(glyph, invert));
        largestWidth = std::max(largestWidth, f.width);
        largestHeight = std::max(largestHeight, f.height);
        smallestX = std::min(smallestX, f.x);
        largestX = std::max(largestX, f.x);
        smallestY = std::min(smallestY, f.y);
        largestY = std::max(largestY, f.y);
        largestAdvance = std::max(largestAdvance, f.advance);
        if (f.width > 0) {
            left = inked ? std::min(left, f.x) : f.x;
            bottom = inked ? std::min(bottom, f.y) : f.y;
            right = inked ? std::max(right, f.x + f.width) : f.x + f.width;
            top = inked ? std::max(top, f.y + f.height) : f.y + f.height;
            inked = true;
        }
    }
    if (!inked)
        throw Exception("at " + std::to_string(font.size) +
                        " px no glyph of the set has a pixel for the u8g2 format to hold");
    if (right - left > 255 || top - bottom > 255)
        throw Exception("the glyphs together span " + std::to_string(right - left) + " x " +
                            std::to_string(top - bottom) +
                            " pixels, past the u8g2 format's font box of 255 x 255",
                        kCellsFormatStep);
    widths.width = UnsignedBits(largestWidth);
    widths.height = UnsignedBits(largestHeight);
    widths.x = SignedBits(smallestX, largestX);
    widths.y = SignedBits(smallestY, largestY);
    widths.advance = SignedBits(0, largestAdvance);

    // Each record is whole bytes: the run lengths' widths are the pair that makes their sum
    // smallest. Every pair is counted, in the order that a sample of the glyphs ranks them,
    // and left as soon as what it costs so far, with its runs unsplit for the rest (which no
    // split makes smaller), is past the smallest font found.
    const auto fieldBits = static_cast<std::size_t>(widths.FieldBits());
    const auto bytes = [fieldBits](std::size_t bits) { return (fieldBits + bits + 7) / 8; };
    const auto exactBits = [](const Runs& glyph, std::int32_t m0, std::int32_t m1) {
        return Splits(glyph, m0, m1) ? RunBits(glyph, m0, m1) : UnsplitBits(glyph, m0, m1);
    };
    struct Choice {
        std::int32_t m0, m1;
        std::size_t sample, bound;
    };
    std::vector<Choice> choices;
    for (std::int32_t m0 = 1; m0 <= kMostFieldBits; ++m0)
        for (std::int32_t m1 = 1; m1 <= kMostFieldBits; ++m1) {
            Choice choice{m0, m1, 0, 0};
            for (std::size_t i = 0; i < runs.size(); ++i) {
                choice.bound += bytes(UnsplitBits(runs[i], m0, m1));
                if (i % kRankingStep == 0)
                    choice.sample += bytes(exactBits(runs[i], m0, m1));
            }
            choices.push_back(choice);
        }
    std::stable_sort(choices.begin(), choices.end(),
                     [](const Choice& a, const Choice& b) { return a.sample < b.sample; });
    std::size_t best = std::numeric_limits<std::size_t>::max();
    for (const Choice& choice : choices) {
        std::size_t total = choice.bound;
        for (std::size_t i = 0; i < runs.size() && total <= best; ++i)
            if (Splits(runs[i], choice.m0, choice.m1))
                total += bytes(RunBits(runs[i], choice.m0, choice.m1)) -
                         bytes(UnsplitBits(runs[i], choice.m0, choice.m1));
        // Of pairs that make the font as small, the narrowest.
        if (total < best ||
            (total == best && std::pair(choice.m0, choice.m1) < std::pair(widths.m0, widths.m1))) {
            best = total;
            widths.m0 = choice.m0;
            widths.m1 = choice.m1;
        }
    }

    U8g2Records encoded;
    for (std::size_t i = 0; i < font.glyphs.size(); ++i) {
        const Glyph& glyph = font.glyphs[i];
        const Fields& f = fields[i];
        std::vector<std::uint8_t> record;
        if (glyph.code > kLastSmallCode)
            PutWord(record, glyph.code);
        else
            record.push_back(static_cast<std::uint8_t>(glyph.code));
        record.push_back(0);
        BitWriter bits{record};
        const auto field = [&](std::int32_t value, std::int32_t width, bool isSigned) {
            bits.Put(static_cast<unsigned>(isSigned ? value + (1 << (width - 1)) : value), width);
        };
        field(f.width, widths.width, false);
        field(f.height, widths.height, false);
        field(f.x, widths.x, true);
        field(f.y, widths.y, true);
        field(f.advance, widths.advance, true);
        PairWriter pairs{bits, widths.m0, widths.m1};
        ForEachPair(runs[i], widths.m0, widths.m1, pairs);
        pairs.End();
        if (record.size() > kLargestRecord)
            throw Exception(GlyphName(glyph) + " takes " + std::to_string(record.size()) +
                                " bytes in the u8g2 format, past the " +
                                std::to_string(kLargestRecord) + " of a glyph's record",
                            kCellsFormatStep);
        record[CodeBytes(glyph.code) - 1] = static_cast<std::uint8_t>(record.size());
        if (glyph.code <= kLastSmallCode)
            ++encoded.smallCount;
        encoded.records.push_back(std::move(record));
    }

    std::size_t smallSize = 0, upperA = 0, lowerA = 0;
    for (std::size_t i = 0; i < encoded.smallCount; ++i) {
        if (font.glyphs[i].code < U'A')
            upperA += encoded.records[i].size();
        if (font.glyphs[i].code < U'a')
            lowerA += encoded.records[i].size();
        smallSize += encoded.records[i].size();
    }

    // An entry per block: the offset from the entry's block before (the table's start for
    // the first) and the block's last code; the last entry leads to the end, for any code.
    const std::size_t unicodeCount = encoded.records.size() - encoded.smallCount;
    const std::size_t blocks = (unicodeCount + kBlockRecords - 1) / kBlockRecords;
    std::size_t offset = 4 * (blocks + 1);
    for (std::size_t block = 0; block <= blocks; ++block) {
        PutWord(encoded.jumpTable, offset);
        const std::size_t first = encoded.smallCount + block * kBlockRecords;
        const std::size_t end = std::min(first + kBlockRecords, encoded.records.size());
        offset = 0;
        for (std::size_t i = first; i < end; ++i)
            offset += encoded.records[i].size();
        PutWord(encoded.jumpTable, block < blocks ? font.glyphs[end - 1].code : kLastCode);
    }

    const std::array<std::uint8_t, 4> heights = Heights(font);
    encoded.header = {
        static_cast<std::uint8_t>(std::min<std::size_t>(font.glyphs.size(), 255)),
        0,
        static_cast<std::uint8_t>(widths.m0),
        static_cast<std::uint8_t>(widths.m1),
        static_cast<std::uint8_t>(widths.width),
        static_cast<std::uint8_t>(widths.height),
        static_cast<std::uint8_t>(widths.x),
        static_cast<std::uint8_t>(widths.y),
        static_cast<std::uint8_t>(widths.advance),
        static_cast<std::uint8_t>(right - left),
        static_cast<std::uint8_t>(top - bottom),
        static_cast<std::uint8_t>(left & 0xFF),
        static_cast<std::uint8_t>(bottom & 0xFF),
        heights[0],
        heights[1],
        heights[2],
        heights[3],
    };
    PutWord(encoded.header, upperA);
    PutWord(encoded.header, lowerA);
    PutWord(encoded.header, smallSize + 2);
    return encoded;
}

void WriteU8g2Font(const Font& font, const U8g2Records& encoded, const std::string& commentLine,
                   const std::string& name, bool art, bool invert, const AddLineFunction& addLine)
{
    addLine(commentLine);
    addLine("const uint8_t " + name + "[] U8G2_FONT_SECTION(\"" + name + "\") = {");
    addLine(DataLine(encoded.header, true));
    const std::vector<std::uint8_t> end = {0, 0};
    for (std::size_t i = 0; i <= encoded.records.size(); ++i) {
        if (i == encoded.smallCount) {
            addLine(DataLine(end, true));
            addLine(DataLine(encoded.jumpTable, true));
        }
        if (i == encoded.records.size())
            break;
        if (art) {
            const Glyph& glyph = font.glyphs[i];
            for (std::int32_t y = 0; y < glyph.height; ++y) {
                std::string line = "// ";
                for (std::int32_t x = 0; x < glyph.width; ++x)
                    line += glyph.Black(x, y) != invert ? '#' : '.';
                addLine(line);
            }
        }
        addLine(DataLine(encoded.records[i], true));
    }
    addLine(DataLine(end, false));
    addLine("};");
}

namespace {

// Reads the bit fields of a record, least significant bit first.
class BitReader {
public:
    BitReader(std::span<const std::uint8_t> bytes, std::size_t at) : bytes_(bytes), at_(at) {}

    std::int32_t Unsigned(std::int32_t width)
    {
        std::int32_t value = 0;
        for (std::int32_t i = 0; i < width; ++i, ++bit_)
            value |= ((bytes_[at_ + bit_ / 8] >> (bit_ % 8)) & 1) << i;
        return value;
    }
    std::int32_t Signed(std::int32_t width) { return Unsigned(width) - (1 << (width - 1)); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_;
    std::size_t bit_ = 0;
};

std::size_t Word(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::size_t>(bytes[at]) << 8 | bytes[at + 1];
}

// Where the record of code starts, walking the records as the library does.
std::optional<std::size_t> FindRecord(std::span<const std::uint8_t> bytes, char32_t code)
{
    std::size_t at = kHeaderSize;
    if (code <= kLastSmallCode) {
        if (code >= U'a')
            at += Word(bytes, 19);
        else if (code >= U'A')
            at += Word(bytes, 17);
        for (; bytes[at + 1] != 0; at += bytes[at + 1])
            if (bytes[at] == code)
                return at;
        return std::nullopt;
    }
    std::size_t table = kHeaderSize + Word(bytes, 21);
    at = table;
    std::size_t last = 0;
    do {
        at += Word(bytes, table);
        last = Word(bytes, table + 2);
        table += 4;
    } while (last < code);
    for (std::size_t found = Word(bytes, at); found != 0;
         at += bytes[at + 2], found = Word(bytes, at))
        if (found == code)
            return at;
    return std::nullopt;
}

} // namespace

std::optional<U8g2Glyph> FindU8g2Glyph(std::span<const std::uint8_t> bytes, char32_t code)
{
    const std::optional<std::size_t> record = FindRecord(bytes, code);
    if (!record)
        return std::nullopt;
    BitReader bits(bytes, *record + CodeBytes(code));
    U8g2Glyph glyph;
    glyph.width = bits.Unsigned(bytes[4]);
    glyph.height = bits.Unsigned(bytes[5]);
    glyph.x = bits.Signed(bytes[6]);
    glyph.y = bits.Signed(bytes[7]);
    glyph.advance = bits.Signed(bytes[8]);
    if (glyph.width == 0)
        return glyph;
    const auto size =
        static_cast<std::size_t>(glyph.width) * static_cast<std::size_t>(glyph.height);
    while (glyph.pixels.size() < size) {
        const std::int32_t zeros = bits.Unsigned(bytes[2]);
        const std::int32_t ones = bits.Unsigned(bytes[3]);
        do {
            glyph.pixels.insert(glyph.pixels.end(), static_cast<std::size_t>(zeros), false);
            glyph.pixels.insert(glyph.pixels.end(), static_cast<std::size_t>(ones), true);
        } while (bits.Unsigned(1) != 0);
    }
    glyph.pixels.resize(size);
    return glyph;
}
