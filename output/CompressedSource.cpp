#include "output/CompressedSource.h"

#include "base/Rle.h"

#include <cassert>
#include <cctype>
#include <cstring>
#include <span>
#include <utility>

namespace {

constexpr std::size_t kBytesPerLine = 16;

int HexDigit(char c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// Every "0xAB" item of a data line.
void ReadBytes(const std::string& line, std::vector<std::uint8_t>& bytes)
{
    for (std::size_t at = line.find("0x"); at != std::string::npos; at = line.find("0x", at + 4)) {
        assert(at + 3 < line.size());
        bytes.push_back(std::uint8_t(HexDigit(line[at + 2]) << 4 | HexDigit(line[at + 3])));
    }
}

// "static const unsigned char logo[] PROGMEM = {" names logo.
std::string ArrayName(const std::string& line)
{
    const std::size_t bracket = line.find('[');
    std::size_t start = line.find_last_of(' ', bracket);
    start = start == std::string::npos ? 0 : start + 1;
    return line.substr(start, bracket - start);
}

std::string UpperCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Number(std::uint8_t byte)
{
    constexpr char digits[] = "0123456789ABCDEF";
    return {'0', 'x', digits[byte >> 4], digits[byte & 0xF]};
}

// "static prog_uchar anim[ANIM_FRAMES][7] = {" as "static prog_uchar anim[] = {".
std::string OneDimensional(const std::string& arrayLine, const std::string& name)
{
    const std::size_t start = arrayLine.find(name + "[") + name.size();
    return arrayLine.substr(0, start) + "[]" + arrayLine.substr(arrayLine.rfind(']') + 1);
}

} // namespace

// The items of a two-dimensional array, from the lines after its array line: each "{",
// its data lines and "}," or "}", the art before it.
std::vector<CompressedSource::Item> CompressedSource::ReadItems(std::span<const std::string> lines)
{
    std::vector<Item> items;
    std::vector<std::string> art;
    for (const std::string& line : lines) {
        if (line.starts_with("//")) {
            art.push_back(line);
        } else if (line == "{") {
            items.push_back({std::move(art), {}});
            art.clear();
        } else if (!items.empty()) {
            ReadBytes(line, items.back().bytes);
        }
    }
    return items;
}

CompressedSource::CompressedSource(AddLineFunction addLine) : addLine_(std::move(addLine)) {}

void CompressedSource::AddLine(const std::string& line)
{
    if (inArray_) {
        if (line == "} ;") {
            Finish();
            return;
        }
        pending_.push_back(line);
        ReadBytes(line, bytes_);
        return;
    }
    if (line.starts_with("#define ")) {
        lastConstant_ = pending_.size();
        pending_.push_back(line);
        return;
    }
    if (pending_.empty()) {
        addLine_(line);
        return;
    }
    pending_.push_back(line);
    if (line.ends_with("= {")) {
        arrayLine_ = pending_.size() - 1;
        inArray_ = true;
    }
}

void CompressedSource::Finish()
{
    const std::string arrayLine = pending_[arrayLine_];
    const std::string name = ArrayName(arrayLine);
    const std::string constant = UpperCase(name);
    const bool frames = arrayLine.find("][") != std::string::npos;
    const std::vector<Item> items = frames ? ReadItems(std::span(pending_).subspan(arrayLine_ + 1))
                                           : std::vector<Item>{{{}, std::move(bytes_)}};
    std::vector<std::vector<std::uint8_t>> codes;
    std::size_t size = 0;
    std::size_t compressedSize = 0;
    for (const Item& item : items) {
        codes.push_back(RleEncode(item.bytes));
        size += item.bytes.size();
        compressedSize += codes.back().size();
    }
    const bool compressed = compressedSize <= size;
    arrays_.push_back({name, size, compressedSize, compressed});
    for (std::size_t i = 0; i < arrayLine_; ++i) {
        addLine_(pending_[i]);
        if (i == lastConstant_) {
            addLine_("#define " + constant + "_SIZE " + std::to_string(size));
            addLine_("#define " + constant + "_COMPRESSED " + (compressed ? "1" : "0"));
        }
    }
    if (!compressed) {
        for (std::size_t i = arrayLine_; i < pending_.size(); ++i)
            addLine_(pending_[i]);
    } else {
        addLine_(frames ? OneDimensional(arrayLine, name) : arrayLine);
        for (std::size_t i = 0; i < items.size(); ++i) {
            for (const std::string& art : items[i].art)
                addLine_(art);
            WriteCode(codes[i], i + 1 < items.size());
        }
    }
    addLine_("} ;");
    // The frames' codes differ in size: one array holds them all, and a table where each
    // one starts and, last, where the last one ends, so that firmware knows each one's
    // length.
    if (compressed && frames)
        WriteOffsets(arrayLine, name, constant, codes);
    pending_.clear();
    bytes_.clear();
    inArray_ = false;
}

void CompressedSource::WriteCode(const std::vector<std::uint8_t>& code, bool more)
{
    std::string line;
    for (std::size_t i = 0; i < code.size(); ++i) {
        line += Number(code[i]);
        const bool last = i + 1 == code.size();
        if (!last || more)
            line += (i + 1) % kBytesPerLine == 0 || last ? "," : ", ";
        if ((i + 1) % kBytesPerLine == 0 || last) {
            addLine_(line);
            line.clear();
        }
    }
}

void CompressedSource::WriteOffsets(const std::string& arrayLine, const std::string& name,
                                    const std::string& constant,
                                    const std::vector<std::vector<std::uint8_t>>& codes)
{
    std::string declaration = arrayLine.substr(0, arrayLine.find(name + "["));
    for (const auto& [byte, word] :
         {std::pair{"prog_uchar", "prog_uint16_t"}, {"unsigned char", "uint16_t"}})
        if (const std::size_t at = declaration.find(byte); at != std::string::npos)
            declaration.replace(at, std::strlen(byte), word);
    addLine_(declaration + name + "_offsets[" + constant + "_FRAMES + 1]" +
             arrayLine.substr(arrayLine.rfind(']') + 1));
    std::string line = "0";
    std::size_t offset = 0;
    for (const std::vector<std::uint8_t>& code : codes) {
        offset += code.size();
        line += ", " + std::to_string(offset);
    }
    addLine_(line);
    addLine_("} ;");
}
