/*
 * Recognises gzip, BDF and PCF by their first bytes and estimates what loading the font will hold
 * in memory, before any glyph is drawn. CheckFontFile is the way in: it inflates gzip data within
 * the budget, then passes BDF content to BdfCheck and PCF content to CheckPcf. Both walk the
 * content without storing the glyphs, throw on a structure that does not add up, and return a byte
 * count built on Drawn for each glyph. That count, the file and its inflated copy are then held
 * against the budget together.
 */
#include "sources/font/FontFile.h"

#include "base/Exception.h"
#include "sources/font/Font.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>

namespace {

// What FreeType holds for any BDF or PCF font: its parser's tables and line buffer, the
// face, the charmap.
constexpr std::uint64_t kFreeTypeBase = std::uint64_t{1} << 20;
// What FreeType's BDF driver keeps for one glyph besides its name and bitmap (the glyph
// record, its place in the charmap, the allocator's own words), and ours for one drawn.
constexpr std::uint64_t kBdfGlyphRecord = 160;
constexpr std::uint64_t kDrawnGlyphRecord = 64;
// A PCF glyph's metrics as FreeType keeps them.
constexpr std::uint64_t kPcfGlyphRecord = 48;
// FreeType keeps a BDF or PCF font's properties and strings in a few times the room
// they take in the file.
constexpr std::uint64_t kPropertyGrowth = 4;
// FreeType's limits on one BDF glyph: its box's sides, its bitmap's bytes and its box's
// offsets.
constexpr std::int64_t kLargestBdfSide = 0xFFFF;
constexpr std::int64_t kLargestBdfBitmap = 0xFFFF;
constexpr std::int64_t kLargestBdfOffset = 0x7FFF;

// A glyph drawn: one bit a pixel, refused before it is held when it is larger than the
// loader takes.
std::uint64_t Drawn(std::uint64_t width, std::uint64_t height)
{
    // Both sides are capped before multiplying, so a huge box adds little here: at most 32 bytes a
    // row by 255 rows, plus the record, 8224 bytes. A glyph of 10 x 12 pixels counts 2 * 12 + 64 =
    // 88.
    constexpr std::uint64_t kLargest = kLargestGlyph;
    return (std::min(width, kLargest) + 7) / 8 * std::min(height, kLargest) + kDrawnGlyphRecord;
}

// The size is compared first, so that a file shorter than the signature is not read past its end.
// The cast matters where char is signed: '\x8B' would be negative there and not equal the byte
// 139.
bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view signature)
{
    return bytes.size() >= signature.size() &&
           std::equal(signature.begin(), signature.end(), bytes.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// The lines FreeType's BDF driver reads: ended by LF, CR or CR LF; empty ones, those
// starting with '#' or Ctrl-Z, and comments skipped.
class BdfLines {
public:
    // Looks at the caller's bytes without copying them; they must outlive this object and the
    // lines it gives.
    explicit BdfLines(std::span<const std::uint8_t> bytes)
        : text_(reinterpret_cast<const char*>(bytes.data()), bytes.size())
    {
    }

    // Gives the next line that counts, without its line end, as a view into the text, so it stays
    // usable after later calls; nullopt once the text is used up.
    std::optional<std::string_view> Next()
    {
        while (at_ < text_.size()) {
            // Without a line end before the end of the text, find_first_of gives npos, and the
            // minimum makes the rest of the text the last line.
            const std::size_t end = std::min(text_.find_first_of("\r\n", at_), text_.size());
            const std::string_view line = text_.substr(at_, end - at_);
            // CR LF is one line end, not a line and an empty one. After a last line with no line
            // end at_ is one past the size, which ends the loop and is why Offset caps it.
            at_ = end + (text_.compare(end, 2, "\r\n") == 0 ? 2 : 1);
            // Skipped lines are counted too, so that the numbers in messages match the file's own
            // lines.
            ++number_;
            if (!line.empty() && line[0] != '#' && line[0] != '\x1A' && !Is(line, "COMMENT"))
                return line;
        }
        return std::nullopt;
    }

    std::uint64_t Number() const { return number_; }
    std::size_t Offset() const { return std::min(at_, text_.size()); }

    // The keyword must be the whole first word: "CHARS 95" is CHARS, "CHARSET_REGISTRY" is not.
    static bool Is(std::string_view line, std::string_view keyword)
    {
        return line.starts_with(keyword) &&
               (line.size() == keyword.size() || line[keyword.size()] == ' ' ||
                line[keyword.size()] == '\t');
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
    std::uint64_t number_ = 0;
};

// Goes through BdfLines, so comments and empty lines before STARTFONT do not hide a BDF font.
bool LooksLikeBdf(std::span<const std::uint8_t> bytes)
{
    BdfLines lines(bytes);
    const std::optional<std::string_view> first = lines.Next();
    return first && BdfLines::Is(*first, "STARTFONT");
}

// The whole numbers after a line's keyword; nullopt when one is not a number.
std::optional<std::vector<std::int64_t>> Numbers(std::string_view line)
{
    // "BBX 8 16 0 -2" gives 8, 16, 0, -2. A keyword alone gives an empty list, not nullopt, so
    // callers check the count as well.
    std::vector<std::int64_t> numbers;
    std::size_t at = line.find_first_of(" \t");
    while (at != std::string_view::npos) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string_view::npos)
            break;
        const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
        std::int64_t value = 0;
        const char* first = line.data() + at;
        const char* last = line.data() + end;
        // from_chars stops at the first character that does not belong to the number; comparing
        // its end with the word's refuses "12x", and the error code refuses a value past 64 bits.
        const std::from_chars_result read = std::from_chars(first, last, value);
        if (read.ec != std::errc{} || read.ptr != last)
            return std::nullopt;
        numbers.push_back(value);
        at = end == line.size() ? std::string_view::npos : end;
    }
    return numbers;
}

// What has been read of one glyph so far. The optionals also record which lines have come:
// encoding is set by ENCODING, width by BBX together with height and rowBytes.
struct BdfGlyph {
    std::uint64_t line = 0;
    std::optional<std::int64_t> encoding;
    std::optional<std::int64_t> width;
    std::int64_t height = 0;
    std::int64_t rowBytes = 0;
    bool bitmap = false;
    std::int64_t rows = 0;

    // Messages can be needed before ENCODING is read, or for a glyph without a code; the STARTCHAR
    // line then identifies it.
    std::string Name() const
    {
        if (!encoding)
            return "the glyph on line " + std::to_string(line);
        if (*encoding < 0)
            return "the unencoded glyph on line " + std::to_string(line);
        return "glyph " + std::to_string(*encoding);
    }
};

// One pass over the text. Run, Header and Glyph share lines_, each going on where the one before
// stopped, so their order is fixed: Header first, which also sets the depth Box needs, then Glyph
// after each STARTCHAR line.
class BdfCheck {
public:
    BdfCheck(std::span<const std::uint8_t> bytes, const std::string& name)
        : lines_(bytes), name_(name)
    {
    }

    // What FreeType and the glyphs drawn will hold.
    std::uint64_t Run()
    {
        const std::int64_t declared = Header();
        // The offset just after CHARS is the header's length in bytes; the whole of it is charged
        // as properties, so a 2000-byte header adds 8000.
        const std::uint64_t header = lines_.Offset();
        std::int64_t glyphs = 0;
        std::uint64_t memory = kFreeTypeBase + kPropertyGrowth * header;
        for (;;) {
            const std::optional<std::string_view> line = lines_.Next();
            if (!line)
                throw Damaged("it ends before ENDFONT");
            if (BdfLines::Is(*line, "ENDFONT"))
                break;
            if (!BdfLines::Is(*line, "STARTCHAR"))
                throw Damaged("line " + std::to_string(lines_.Number()) + " is outside any glyph");
            ++glyphs;
            // The length of the whole STARTCHAR line, keyword included, stands in for the glyph's
            // name. Glyph() reads on to ENDCHAR, so the next line here must be STARTCHAR or
            // ENDFONT.
            memory += kBdfGlyphRecord + line->size() + Glyph();
        }
        if (glyphs != declared)
            throw Damaged("CHARS says " + std::to_string(declared) + " glyphs, it has " +
                          std::to_string(glyphs));
        return memory;
    }

private:
    Exception Damaged(const std::string& detail) const
    {
        return Exception(DamagedFont(name_, detail));
    }

    // Up to CHARS: the glyphs' depth, and their number.
    std::int64_t Header()
    {
        bool properties = false;
        for (;;) {
            const std::optional<std::string_view> line = lines_.Next();
            if (!line)
                throw Damaged("it ends before its glyphs");
            // Inside the properties no keyword but ENDPROPERTIES counts; a property called SIZE or
            // CHARS would otherwise be taken for the font's own line.
            if (properties) {
                properties = !BdfLines::Is(*line, "ENDPROPERTIES");
            } else if (BdfLines::Is(*line, "STARTPROPERTIES")) {
                properties = true;
            } else if (BdfLines::Is(*line, "SIZE")) {
                // The depth is the fourth number: "SIZE 16 75 75 4" gives 4 bits a pixel, while
                // "SIZE 16 75 75" leaves the depth as it was, 1 by default.
                const auto numbers = Numbers(*line);
                if (numbers && numbers->size() >= 4)
                    bitsPerPixel_ = (*numbers)[3];
                if (bitsPerPixel_ != 1 && bitsPerPixel_ != 2 && bitsPerPixel_ != 4 &&
                    bitsPerPixel_ != 8)
                    throw Damaged("its SIZE gives " + std::to_string(bitsPerPixel_) +
                                  " bits a pixel, not 1, 2, 4 or 8");
            } else if (BdfLines::Is(*line, "CHARS")) {
                const auto numbers = Numbers(*line);
                if (!numbers || numbers->size() != 1 || numbers->front() < 0)
                    throw Damaged("its CHARS is not a number of glyphs");
                // Returning here leaves lines_ just after CHARS, where Run expects the first
                // STARTCHAR.
                return numbers->front();
            } else if (BdfLines::Is(*line, "STARTCHAR") || BdfLines::Is(*line, "ENDFONT")) {
                throw Damaged("it has no CHARS before its glyphs");
            }
        }
    }

    // From STARTCHAR to ENDCHAR: what the glyph holds in FreeType and drawn.
    std::uint64_t Glyph()
    {
        BdfGlyph glyph;
        // STARTCHAR is the line read last, so its number is the glyph's. It must be taken before
        // the loop reads on.
        glyph.line = lines_.Number();
        for (;;) {
            const std::optional<std::string_view> line = lines_.Next();
            if (!line || BdfLines::Is(*line, "STARTCHAR") || BdfLines::Is(*line, "ENDFONT"))
                throw Damaged(glyph.Name() + " has no ENDCHAR");
            if (BdfLines::Is(*line, "ENDCHAR"))
                break;
            // After BITMAP each line up to ENDCHAR is a pixel row, so this test comes before the
            // other keywords. Before it, ENCODING must come first; lines not named here, such as
            // DWIDTH, are then passed over.
            if (glyph.bitmap)
                Row(glyph, *line);
            else if (BdfLines::Is(*line, "ENCODING"))
                Encoding(glyph, *line);
            else if (!glyph.encoding)
                throw Damaged(glyph.Name() + " has no ENCODING before its other lines");
            else if (BdfLines::Is(*line, "BBX"))
                Box(glyph, *line);
            else if (BdfLines::Is(*line, "BITMAP") && !glyph.width)
                throw Damaged(glyph.Name() + " has no BBX before its bitmap");
            else if (BdfLines::Is(*line, "BITMAP"))
                glyph.bitmap = true;
        }
        if (!glyph.encoding)
            throw Damaged(glyph.Name() + " has no ENCODING");
        if (!glyph.width)
            throw Damaged(glyph.Name() + " has no BBX");
        // A box without pixels, such as a space's, may leave out BITMAP altogether. If BITMAP is
        // there, the row count must still match the height.
        const bool empty = *glyph.width == 0 || glyph.height == 0;
        if (!glyph.bitmap && !empty)
            throw Damaged(glyph.Name() + " has no bitmap");
        if (glyph.bitmap && glyph.rows != glyph.height)
            throw Damaged(glyph.Name() + " has " + std::to_string(glyph.rows) +
                          " bitmap rows for a box " + std::to_string(glyph.height) +
                          " pixels high");
        // The bitmap at the font's depth, plus the glyph drawn at one bit a pixel. For 10 x 12
        // pixels at depth 1: 2 * 12 = 24, plus 88 from Drawn, 112 in all. Box keeps the product
        // within 65535.
        return static_cast<std::uint64_t>(glyph.rowBytes * glyph.height) +
               Drawn(static_cast<std::uint64_t>(*glyph.width),
                     static_cast<std::uint64_t>(glyph.height));
    }

    void Encoding(BdfGlyph& glyph, std::string_view line) const
    {
        if (glyph.encoding)
            throw Damaged(glyph.Name() + " has two ENCODING lines");
        // "ENCODING 65" gives 65 and "ENCODING -1 65" gives 65 too, while "ENCODING -1" alone
        // stays -1, an unencoded glyph.
        const auto numbers = Numbers(line);
        if (!numbers || numbers->empty())
            throw Damaged("the glyph on line " + std::to_string(glyph.line) +
                          " has an ENCODING that is not a number");
        // "ENCODING -1 n": a code of a non-standard encoding, which FreeType takes.
        glyph.encoding = (*numbers)[0] == -1 && numbers->size() > 1 ? (*numbers)[1] : (*numbers)[0];
    }

    void Box(BdfGlyph& glyph, std::string_view line) const
    {
        if (glyph.width)
            throw Damaged(glyph.Name() + " has two BBX lines");
        const auto numbers = Numbers(line);
        if (!numbers || numbers->size() != 4)
            throw Damaged(glyph.Name() + " has a BBX that is not four whole numbers");
        const std::int64_t width = (*numbers)[0];
        const std::int64_t height = (*numbers)[1];
        const std::string box = glyph.Name() + " has a box of " + std::to_string(width) + " x " +
                                std::to_string(height) + " pixels";
        // The sign and the sides are checked before anything is multiplied, which keeps the
        // products below small and not negative.
        if (width < 0 || height < 0)
            throw Damaged(box);
        if (width > kLargestBdfSide || height > kLargestBdfSide)
            throw Damaged(box + ", more than FreeType reads (" + std::to_string(kLargestBdfSide) +
                          " a side)");
        // Rows are padded to whole bytes: 10 pixels at 4 bits are 40 bits, 5 bytes. A box 65535
        // wide at depth 1 takes 8192 bytes a row, so 7 rows pass and 8, at 65536 bytes, are
        // refused.
        const std::int64_t rowBytes = (width * bitsPerPixel_ + 7) / 8;
        if (rowBytes * height > kLargestBdfBitmap)
            throw Damaged(box + ", more than FreeType holds of a glyph (64 KB)");
        for (const std::int64_t offset : {(*numbers)[2], (*numbers)[3]})
            if (offset < -kLargestBdfOffset || offset > kLargestBdfOffset)
                throw Damaged(glyph.Name() + " has its box " + std::to_string(offset) +
                              " pixels from its origin, more than " +
                              std::to_string(kLargestBdfOffset));
        // Stored only once all checks have passed; a set width tells Glyph that the whole box is
        // known.
        glyph.width = width;
        glyph.height = height;
        glyph.rowBytes = rowBytes;
    }

    void Row(BdfGlyph& glyph, std::string_view line) const
    {
        // Counts the leading hex digits; after them only blanks may follow. npos, when the whole
        // line is digits, becomes its length.
        const std::size_t digits =
            std::min(line.find_first_not_of("0123456789ABCDEFabcdef"), line.size());
        if (digits == 0 || line.find_first_not_of(" \t", digits) != std::string_view::npos)
            throw Damaged(glyph.Name() + " has a bitmap row that is not hexadecimal (line " +
                          std::to_string(lines_.Number()) + ")");
        // Two digits make a byte: a box 10 pixels wide at depth 1 has 2 bytes a row, so 4 digits
        // fit and 5 are refused. A shorter row is accepted.
        if (static_cast<std::int64_t>(digits) > 2 * glyph.rowBytes)
            throw Damaged(glyph.Name() + " has a bitmap row of " + std::to_string(digits) +
                          " digits, wider than its box of " + std::to_string(*glyph.width) +
                          " pixels");
        // Only counted; Glyph compares the number with the box's height at ENDCHAR.
        ++glyph.rows;
    }

    BdfLines lines_;
    const std::string& name_;
    // Stays 1 when the header has no SIZE line, or one with fewer than four numbers.
    std::int64_t bitsPerPixel_ = 1;
};

// Joins up to 4 bytes: 12 34 (hex) is 0x1234 big-endian and 0x3412 little-endian. Nothing is
// checked here; the caller makes sure the bytes are there.
std::uint32_t Unsigned(std::span<const std::uint8_t> bytes, std::uint64_t at, std::size_t length,
                       bool bigEndian)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < length; ++i)
        value |= std::uint32_t{bytes[at + i]} << (8 * (bigEndian ? length - 1 - i : i));
    return value;
}

// A PCF file's numbers: the table of contents is little-endian, a table's byte order is
// in its format.
class PcfReader {
public:
    PcfReader(std::span<const std::uint8_t> bytes, const std::string& name)
        : bytes_(bytes), name_(name)
    {
    }

    // Subtracts instead of adding at and length, so that huge values from the file cannot wrap
    // round; the first comparison keeps the subtraction from going below zero. An empty range
    // right at the end fits.
    bool Fits(std::uint64_t at, std::uint64_t length) const
    {
        return at <= bytes_.size() && length <= bytes_.size() - at;
    }

    // Fits must have covered the range before this is called.
    std::uint32_t Number(std::uint64_t at, std::size_t length, bool bigEndian) const
    {
        return Unsigned(bytes_, at, length, bigEndian);
    }

    // Going through int16_t brings back the sign: the bytes FF FE, big-endian, give -2, not 65534.
    std::int32_t Signed16(std::uint64_t at, bool bigEndian) const
    {
        return static_cast<std::int16_t>(Number(at, 2, bigEndian));
    }

    Exception Damaged(const std::string& detail) const
    {
        return Exception(DamagedFont(name_, detail));
    }

private:
    std::span<const std::uint8_t> bytes_;
    const std::string& name_;
};

// What FreeType's PCF driver holds: every glyph's metrics and the properties at once, one
// glyph's bitmap (at most 64 bits a row of padding) when it is drawn; and the glyphs drawn.
std::uint64_t CheckPcf(std::span<const std::uint8_t> bytes, const std::string& name)
{
    constexpr std::uint32_t kProperties = 1u << 0;
    constexpr std::uint32_t kMetrics = 1u << 2;
    constexpr std::uint32_t kCompressedMetrics = 0x100;
    constexpr std::uint32_t kBigEndian = 1u << 2;
    const PcfReader pcf(bytes, name);
    if (!pcf.Fits(0, 8))
        throw pcf.Damaged("its table of contents is cut short");
    // A 32-bit count times 16 cannot overflow 64 bits, so the check on the next line holds for any
    // count.
    const std::uint64_t tables = pcf.Number(4, 4, false);
    if (!pcf.Fits(8, tables * 16))
        throw pcf.Damaged("its table of contents is cut short");
    std::optional<std::uint64_t> metrics;
    std::uint64_t properties = 0;
    for (std::uint64_t i = 0; i < tables; ++i) {
        // Each entry is 16 bytes. Its type, size and offset are read here; the byte order and
        // layout come from the format at the start of the metrics table itself.
        const std::uint64_t entry = 8 + i * 16;
        const std::uint32_t type = pcf.Number(entry, 4, false);
        const std::uint64_t offset = pcf.Number(entry + 12, 4, false);
        // Must come before the size is worked out: it keeps bytes.size() - offset from wrapping.
        if (!pcf.Fits(offset, 0))
            throw pcf.Damaged("a table begins past the end of the file");
        // The last table may claim a few bytes past the end, as FreeType allows.
        const std::uint64_t size =
            std::min<std::uint64_t>(pcf.Number(entry + 8, 4, false), bytes.size() - offset);
        // The first metrics table counts, later ones are passed over; the sizes of all properties
        // tables are added up.
        if (type == kMetrics && !metrics)
            metrics = offset;
        if (type == kProperties)
            properties += size;
    }
    std::uint64_t memory = kFreeTypeBase + kPropertyGrowth * properties;
    if (!metrics)
        return memory;
    const std::string cut = "its metrics table is cut short";
    if (!pcf.Fits(*metrics, 8))
        throw pcf.Damaged(cut);
    // The format is little-endian even when it says that the rest of the table is big-endian.
    const std::uint32_t format = pcf.Number(*metrics, 4, false);
    const bool bigEndian = (format & kBigEndian) != 0;
    const bool compressed = (format & 0xFFFFFF00u) == kCompressedMetrics;
    // Compressed metrics have a 2-byte count and 5-byte records, the others a 4-byte count and
    // 12-byte records, so the records begin 6 or 8 bytes into the table.
    const std::uint64_t count = pcf.Number(*metrics + 4, compressed ? 2 : 4, bigEndian);
    const std::uint64_t first = *metrics + (compressed ? 6 : 8);
    const std::uint64_t record = compressed ? 5 : 12;
    // Covers every record at once, which lets the loop below read without further checks.
    if (!pcf.Fits(first, count * record))
        throw pcf.Damaged(cut);
    std::uint64_t largest = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t at = first + i * record;
        // Left and right bearings, advance, ascent, descent.
        std::int32_t values[5];
        // Compressed values are single bytes offset by 0x80: 0x85 is 5, 0x7E is -2. The others are
        // signed 16-bit; the last 2 of a record's 12 bytes are not read.
        for (std::uint64_t k = 0; k < 5; ++k)
            values[k] = compressed ? static_cast<std::int32_t>(pcf.Number(at + k, 1, false)) - 0x80
                                   : pcf.Signed16(at + 2 * k, bigEndian);
        // Bearings or heights that cross would give a negative side, which as an unsigned number
        // would be enormous; it counts as 0.
        const std::uint64_t width = std::max(0, values[1] - values[0]);
        const std::uint64_t height = std::max(0, values[3] + values[4]);
        // Rows rounded up to 64 bits: 10 pixels take 8 bytes, 12 rows 96. The largest bitmap is
        // added once at the end, since one is held at a time.
        largest = std::max(largest, (width + 63) / 64 * 8 * height);
        memory += kPcfGlyphRecord + Drawn(width, height);
    }
    return memory + largest;
}

// Inflates a gzip member into out, or only counts its bytes when out is null; stops once
// past limit bytes. What it gave.
std::uint64_t Inflate(std::span<const std::uint8_t> bytes, std::uint8_t* out, std::uint64_t limit,
                      const std::string& name)
{
    z_stream stream{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        throw Exception("zlib does not start");
    // Calls inflateEnd on every way out, the exceptions included; created only after the start has
    // succeeded.
    const std::unique_ptr<z_stream, int (*)(z_stream*)> end(&stream, inflateEnd);
    // The file is at most 256 MiB: it fits zlib's count.
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    std::uint8_t scratch[65536];
    std::uint64_t given = 0;
    for (;;) {
        // When counting, each round overwrites the scratch buffer, so the count may pass the limit
        // by up to one buffer. When writing, a block is no more than what is left of out, and 1
        // GiB at most to fit zlib's count.
        const std::uint64_t block =
            out != nullptr ? std::min<std::uint64_t>(limit - given, 1u << 30) : sizeof scratch;
        stream.next_out = out != nullptr ? out + given : scratch;
        stream.avail_out = static_cast<uInt>(block);
        const int status = inflate(&stream, Z_NO_FLUSH);
        given += block - stream.avail_out;
        // A result above limit tells the caller that there was more than allowed; the rest is not
        // inflated.
        if (status == Z_STREAM_END || given > limit)
            return given;
        // Input that ends early lands here as well: with nothing left to read zlib reports an
        // error instead of Z_OK, so the loop cannot go on for ever.
        if (status != Z_OK)
            throw Exception(DamagedFont(name, "its gzip data is damaged or cut short"));
    }
}

// A gzip-compressed file's content, counted first so that it is held once, in what the
// budget leaves beside the file.
std::vector<std::uint8_t> Inflated(std::span<const std::uint8_t> bytes, const std::string& name,
                                   const MemoryBudget& budget)
{
    // The compressed file stays in memory beside its content, so its size comes off first; a file
    // that fills the budget alone leaves 0.
    const std::uint64_t room = budget.bytes > bytes.size() ? budget.bytes - bytes.size() : 0;
    const std::uint64_t size = Inflate(bytes, nullptr, room, name);
    if (size > room) {
        // The size the gzip trailer gives, when it tells more.
        const std::uint64_t told =
            bytes.size() >= 4 ? Unsigned(bytes, bytes.size() - 4, 4, false) : 0;
        CheckMemory(bytes.size() + std::max(size, told), budget, name, "loading the font");
    }
    std::vector<std::uint8_t> content(size);
    // The second pass writes exactly what the first counted, into a buffer that never has to grow.
    Inflate(bytes, content.data(), size, name);
    return content;
}

} // namespace

// Shared by the checks above so that their messages read alike; an empty detail leaves out the
// brackets.
std::string DamagedFont(const std::string& name, const std::string& detail)
{
    return "damaged font file: " + name + (detail.empty() ? "" : " (" + detail + ")");
}

FontFile CheckFontFile(std::span<const std::uint8_t> bytes, const std::string& name,
                       const MemoryBudget& budget)
{
    FontFile file;
    file.file_ = bytes;
    if (StartsWith(bytes, "\x1F\x8B")) {
        file.content_ = Inflated(bytes, name, budget);
        file.inflated_ = true;
    }
    // Taken after the inflation, so that from here on a compressed font and a plain one go the
    // same way.
    const std::span<const std::uint8_t> content = file.Bytes();
    if (LooksLikeBdf(content)) {
        file.kind = FontKind::Bdf;
        file.memory = BdfCheck(content, name).Run();
    } else if (StartsWith(content, "\x01"
                                   "fcp")) {
        // The signature's literal is split after \x01 because the escape would otherwise take in
        // the hex digits f and c that follow.
        file.kind = FontKind::Pcf;
        file.memory = CheckPcf(content, name);
    } else if (file.inflated_) {
        // Only compressed data is refused for being neither. A plain file of another kind goes on,
        // with kind and memory as FontFile starts them.
        throw Exception("unsupported font file: " + name +
                        " (gzip-compressed, but neither PCF nor BDF)");
    }
    // All three are held at once: the file, its inflated content (empty for a plain file) and the
    // estimate. 20,000 + 150,000 + 1,200,000 bytes need 1,370,000.
    const std::uint64_t needed = bytes.size() + file.content_.size() + file.memory;
    CheckMemory(needed, budget, name, "loading the font");
    return file;
}
