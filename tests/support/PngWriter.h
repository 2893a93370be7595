#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Small PNG files for the reader tests. The image data goes into stored (uncompressed)
// deflate blocks, so every sample byte is where the test put it, and every chunk gets
// its true checksum unless a test spoils it afterwards.
namespace png_writer {

using Bytes = std::vector<std::uint8_t>;

inline std::uint32_t Crc32(const std::uint8_t* data, std::size_t size)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

inline void AppendBig32(Bytes& bytes, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

inline void AppendChunk(Bytes& file, const std::string& type, const Bytes& data)
{
    AppendBig32(file, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = file.size();
    file.insert(file.end(), type.begin(), type.end());
    file.insert(file.end(), data.begin(), data.end());
    AppendBig32(file, Crc32(file.data() + start, file.size() - start));
}

// A zlib stream holding `data` in stored blocks.
inline Bytes Zlib(const Bytes& data)
{
    Bytes out = {0x78, 0x01};
    std::size_t at = 0;
    do {
        const std::size_t length = std::min<std::size_t>(data.size() - at, 65535);
        const bool last = at + length == data.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<std::uint8_t>(length));
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        out.push_back(static_cast<std::uint8_t>(~length));
        out.push_back(static_cast<std::uint8_t>(~length >> 8));
        out.insert(out.end(), data.begin() + at, data.begin() + at + length);
        at += length;
    } while (at < data.size());
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    AppendBig32(out, b << 16 | a);
    return out;
}

using Chunks = std::vector<std::pair<std::string, Bytes>>;

struct Png {
    Png(std::uint32_t width, std::uint32_t height, int depth, int colourType,
        std::vector<Bytes> rows = {}, Chunks beforeData = {})
        : width(width), height(height), depth(depth), colourType(colourType), rows(std::move(rows)),
          beforeData(std::move(beforeData))
    {
    }

    std::uint32_t width;
    std::uint32_t height;
    int depth;
    int colourType;
    // Each row's bytes as the file stores them, without the filter byte (filter 0 is
    // added). Left empty, the image data is `height` rows of zero bytes.
    std::vector<Bytes> rows;
    Chunks beforeData; // PLTE, tRNS, ...
    Chunks afterData;  // tEXt, ...
};

inline Bytes Write(const Png& png)
{
    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    AppendBig32(header, png.width);
    AppendBig32(header, png.height);
    header.insert(header.end(), {static_cast<std::uint8_t>(png.depth),
                                 static_cast<std::uint8_t>(png.colourType), 0, 0, 0});
    AppendChunk(file, "IHDR", header);
    for (const auto& [type, data] : png.beforeData)
        AppendChunk(file, type, data);

    const int channels = png.colourType == 2   ? 3
                         : png.colourType == 4 ? 2
                         : png.colourType == 6 ? 4
                                               : 1;
    const std::size_t rowBytes = (std::size_t{png.width} * channels * png.depth + 7) / 8;
    Bytes raw;
    for (std::uint32_t y = 0; y < png.height; ++y) {
        raw.push_back(0);
        if (png.rows.empty())
            raw.insert(raw.end(), rowBytes, 0);
        else
            raw.insert(raw.end(), png.rows[y].begin(), png.rows[y].end());
    }
    AppendChunk(file, "IDAT", Zlib(raw));
    for (const auto& [type, data] : png.afterData)
        AppendChunk(file, type, data);
    AppendChunk(file, "IEND", {});
    return file;
}

// A one-bit grey PNG of the rows, top first: '#' is black (0), anything else white.
inline Png FromRows(const std::vector<std::string>& rows)
{
    Png png(static_cast<std::uint32_t>(rows[0].size()), static_cast<std::uint32_t>(rows.size()), 1,
            0);
    for (const std::string& row : rows) {
        Bytes bytes((row.size() + 7) / 8, 0xFF);
        for (std::size_t x = 0; x < row.size(); ++x)
            if (row[x] == '#')
                bytes[x / 8] &= static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
        png.rows.push_back(bytes);
    }
    return png;
}

// The same file with another size in its header (and the header's checksum to match),
// over the same image data.
inline Bytes WithSize(Bytes file, std::uint32_t width, std::uint32_t height)
{
    Bytes header(file.begin() + 12, file.begin() + 16); // the chunk type
    AppendBig32(header, width);
    AppendBig32(header, height);
    header.insert(header.end(), file.begin() + 24, file.begin() + 29);
    std::copy(header.begin(), header.end(), file.begin() + 12);
    const std::uint32_t crc = Crc32(header.data(), header.size());
    for (int i = 0; i < 4; ++i)
        file[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    return file;
}

} // namespace png_writer
