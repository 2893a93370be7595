#include "compress/CompressedSource.h"

#include "compress/Rle.h"

#include <cassert>
#include <cctype>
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

std::string Item(std::uint8_t byte)
{
    constexpr char digits[] = "0123456789ABCDEF";
    return {'0', 'x', digits[byte >> 4], digits[byte & 0xF]};
}

} // namespace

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
    const std::string& arrayLine = pending_[arrayLine_];
    // The items of a two-dimensional array share one size, which their codes would not.
    const bool items = arrayLine.find("][") != std::string::npos;
    const std::vector<std::uint8_t> code = items ? std::vector<std::uint8_t>{} : RleEncode(bytes_);
    const bool compressed = !items && code.size() <= bytes_.size();
    const std::string name = ArrayName(arrayLine);
    arrays_.push_back({name, bytes_.size(), code.size(), compressed, items});
    const std::string constant = UpperCase(name);
    for (std::size_t i = 0; i <= arrayLine_; ++i) {
        addLine_(pending_[i]);
        if (i == lastConstant_ && !items) {
            addLine_("#define " + constant + "_SIZE " + std::to_string(bytes_.size()));
            addLine_("#define " + constant + "_COMPRESSED " + (compressed ? "1" : "0"));
        }
    }
    if (!compressed) {
        for (std::size_t i = arrayLine_ + 1; i < pending_.size(); ++i)
            addLine_(pending_[i]);
    } else {
        std::string line;
        for (std::size_t i = 0; i < code.size(); ++i) {
            line += Item(code[i]);
            if (i + 1 < code.size())
                line += (i + 1) % kBytesPerLine == 0 ? "," : ", ";
            if ((i + 1) % kBytesPerLine == 0 || i + 1 == code.size()) {
                addLine_(line);
                line.clear();
            }
        }
    }
    addLine_("} ;");
    pending_.clear();
    bytes_.clear();
    inArray_ = false;
}
