#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

// Little-endian fields for the crafted files of the tests.
using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void Put32(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    Put16(bytes, at, value & 0xFFFF);
    Put16(bytes, at + 2, value >> 16);
}

inline void Append16(Bytes& bytes, std::uint32_t value)
{
    bytes.resize(bytes.size() + 2);
    Put16(bytes, bytes.size() - 2, value);
}

inline void Append32(Bytes& bytes, std::uint32_t value)
{
    bytes.resize(bytes.size() + 4);
    Put32(bytes, bytes.size() - 4, value);
}

inline Bytes With16(Bytes bytes, std::size_t at, std::uint32_t value)
{
    Put16(bytes, at, value);
    return bytes;
}

inline Bytes With32(Bytes bytes, std::size_t at, std::uint32_t value)
{
    Put32(bytes, at, value);
    return bytes;
}

inline Bytes Prefix(Bytes bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

// 0, 1, 2 and on: no two neighbours alike, so no run.
inline Bytes Counting(std::size_t count)
{
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
}

inline Bytes Joined(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}
