#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The run-length code of the converter's compressed arrays: a control byte n, then for
// n < 128 the next n + 1 bytes as they are, for n >= 128 the next byte repeated n - 126
// times (runs of 2 to 129).

// Greedy: every run of two or more equal bytes is written as runs, the longest first;
// the bytes between runs go as they are, up to 128 at a time.
std::vector<std::uint8_t> RleEncode(std::span<const std::uint8_t> bytes);

// The size bytes that code unpacks to, or none when it is not the code of exactly that
// many: a control byte without its bytes, or more bytes than size.
std::optional<std::vector<std::uint8_t>> RleDecode(std::span<const std::uint8_t> code,
                                                   std::size_t size);
