#pragma once

#include <cstdint>
#include <span>

// A file's little-endian fields, read byte by byte: the same whatever the machine's byte
// order and the field's alignment. The caller has checked that the field lies in bytes.
inline std::uint16_t LittleEndian16(std::span<const std::uint8_t> bytes, std::uint64_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

inline std::uint32_t LittleEndian32(std::span<const std::uint8_t> bytes, std::uint64_t at)
{
    return LittleEndian16(bytes, at) | std::uint32_t{LittleEndian16(bytes, at + 2)} << 16;
}
