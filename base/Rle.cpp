#include "base/Rle.h"

#include <algorithm>

namespace {

constexpr std::size_t kLongestRun = 129;
constexpr std::size_t kLongestLiteral = 128;
constexpr unsigned kRunBase = 126;

std::size_t RunAt(std::span<const std::uint8_t> bytes, std::size_t at)
{
    std::size_t end = at + 1;
    while (end < bytes.size() && end - at < kLongestRun && bytes[end] == bytes[at])
        ++end;
    return end - at;
}

} // namespace

std::vector<std::uint8_t> RleEncode(std::span<const std::uint8_t> bytes)
{
    std::vector<std::uint8_t> code;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t run = RunAt(bytes, at);
        if (run >= 2) {
            code.push_back(static_cast<std::uint8_t>(run + kRunBase));
            code.push_back(bytes[at]);
            at += run;
            continue;
        }
        std::size_t end = at + 1;
        while (end < bytes.size() && end - at < kLongestLiteral && RunAt(bytes, end) < 2)
            ++end;
        code.push_back(static_cast<std::uint8_t>(end - at - 1));
        code.insert(code.end(), bytes.begin() + std::ptrdiff_t(at),
                    bytes.begin() + std::ptrdiff_t(end));
        at = end;
    }
    return code;
}

std::optional<std::vector<std::uint8_t>> RleDecode(std::span<const std::uint8_t> code,
                                                   std::size_t size)
{
    std::vector<std::uint8_t> bytes;
    std::size_t at = 0;
    while (at < code.size()) {
        const unsigned control = code[at++];
        const std::size_t count = control < 128 ? control + 1 : control - kRunBase;
        const std::size_t taken = control < 128 ? count : 1;
        if (code.size() - at < taken || size - bytes.size() < count)
            return std::nullopt;
        if (control < 128)
            bytes.insert(bytes.end(), code.begin() + std::ptrdiff_t(at),
                         code.begin() + std::ptrdiff_t(at + count));
        else
            bytes.insert(bytes.end(), count, code[at]);
        at += taken;
    }
    if (bytes.size() != size)
        return std::nullopt;
    return bytes;
}
