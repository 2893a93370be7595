// Writes the large pictures that bench/large-pictures.sh converts, each 16384 x 16384,
// into the folder given: a file per kind that once cost the most memory or time, and
// the one-bit files that must convert in little more than their one-bit picture. With
// --inflate, tells how long inflating a PNG file's image data alone takes instead: by
// zlib, then by the converter's own inflater (ISA-L's where the build has it).
#include "sources/picture/Inflater.h"

#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kSide = 16384;
using Bytes = std::vector<std::uint8_t>;

void Big32(Bytes& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void Little(Bytes& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void Chunk(std::ofstream& file, const char* type, const Bytes& data)
{
    Bytes head;
    Big32(head, static_cast<std::uint32_t>(data.size()));
    head.insert(head.end(), type, type + 4);
    uLong crc = crc32(0, head.data() + 4, 4);
    if (!data.empty())
        crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    Bytes tail;
    Big32(tail, static_cast<std::uint32_t>(crc));
    file.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
    file.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    file.write(reinterpret_cast<const char*>(tail.data()), std::streamsize(tail.size()));
}

// A PNG of a horizontal ramp, every row alike: each pass's first row unfiltered, the
// others filtered "up", so the image data is mostly zeros and deflates to a small file.
void WritePng(const std::string& path, int depth, int colourType, bool interlaced)
{
    const int channels = colourType == 6 ? 4 : colourType == 2 ? 3 : 1;
    std::ofstream file(path, std::ios::binary);
    const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    file.write(reinterpret_cast<const char*>(signature), sizeof signature);
    Bytes header;
    Big32(header, kSide);
    Big32(header, kSide);
    header.insert(header.end(),
                  {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(colourType), 0, 0,
                   static_cast<std::uint8_t>(interlaced ? 1 : 0)});
    Chunk(file, "IHDR", header);

    z_stream stream{};
    deflateInit(&stream, 9);
    Bytes out(1 << 20);
    const auto deflate = [&](const Bytes& in, int flush) {
        stream.next_in = const_cast<Bytef*>(in.data());
        stream.avail_in = static_cast<uInt>(in.size());
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            ::deflate(&stream, flush);
            const std::size_t made = out.size() - stream.avail_out;
            if (made > 0)
                Chunk(file, "IDAT", Bytes(out.begin(), out.begin() + std::ptrdiff_t(made)));
        } while (stream.avail_out == 0 || (flush == Z_FINISH && stream.avail_in > 0));
    };
    struct Pass {
        std::uint32_t x0, y0, dx, dy;
    };
    const Pass adam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    const Pass whole[] = {{0, 0, 1, 1}};
    const std::size_t passes = interlaced ? 7 : 1;
    for (std::size_t p = 0; p < passes; ++p) {
        const Pass pass = interlaced ? adam7[p] : whole[0];
        const std::uint32_t width = (kSide - pass.x0 + pass.dx - 1) / pass.dx;
        Bytes first(1, 0);
        for (std::uint32_t i = 0; i < width; ++i) {
            const std::uint32_t x = pass.x0 + i * pass.dx;
            for (int c = 0; c < channels; ++c) {
                const std::uint32_t value = (x * 65535u / (kSide - 1)) >> (16 - depth);
                if (depth == 16) {
                    first.push_back(static_cast<std::uint8_t>(value >> 8));
                    first.push_back(static_cast<std::uint8_t>(value));
                } else if (depth == 8) {
                    first.push_back(static_cast<std::uint8_t>(value));
                } else if (i % 8 == 0) {
                    first.push_back(static_cast<std::uint8_t>(x % 16 < 8 ? 0x0F : 0xF0));
                }
            }
        }
        Bytes other(first.size(), 0);
        other[0] = 2;
        deflate(first, Z_NO_FLUSH);
        for (std::uint32_t y = pass.y0 + pass.dy; y < kSide; y += pass.dy)
            deflate(other, Z_NO_FLUSH);
    }
    deflate({}, Z_FINISH);
    deflateEnd(&stream);
    Chunk(file, "IEND", {});
}

// A file of `size` bytes that starts with `head`, the rest left as a hole (zeros).
void WriteSparse(const std::string& path, const Bytes& head, std::uintmax_t size)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
    std::filesystem::resize_file(path, size);
}

Bytes BmpHead(int bitCount, std::uint32_t pixelBytes)
{
    const std::uint32_t palette = bitCount == 1 ? 8 : 0;
    Bytes head = {'B', 'M'};
    Little(head, 14 + 40 + palette + pixelBytes, 4);
    Little(head, 0, 4);
    Little(head, 14 + 40 + palette, 4);
    Little(head, 40, 4);
    Little(head, kSide, 4);
    Little(head, kSide, 4);
    Little(head, 1, 2);
    Little(head, static_cast<std::uint32_t>(bitCount), 2);
    for (int i = 0; i < 6; ++i)
        Little(head, 0, 4);
    if (bitCount == 1)
        head.insert(head.end(), {0, 0, 0, 0, 255, 255, 255, 0});
    return head;
}

// A colour JPEG of one colour, progressive and arithmetic-coded, a few hundred bytes;
// in 4 scans, or in 97: a scan for each of most coefficients.
void WriteJpeg(const std::string& path, int scans)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    FILE* file = std::fopen(path.c_str(), "wb");
    jpeg_stdio_dest(&info, file);
    info.image_width = kSide;
    info.image_height = kSide;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    info.arith_code = TRUE;
    std::vector<jpeg_scan_info> script;
    if (scans == 97) {
        script.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});
        for (int k = 1; k <= 63; ++k)
            script.push_back({1, {0, 0, 0, 0}, k, k, 0, 0});
        for (int component = 1; component <= 2; ++component) {
            const int singles = component == 1 ? 15 : 16;
            for (int k = 1; k <= singles; ++k)
                script.push_back({1, {component, 0, 0, 0}, k, k, 0, 0});
            script.push_back({1, {component, 0, 0, 0}, singles + 1, 63, 0, 0});
        }
    } else {
        // The DC coefficients, then each component's AC ones in one scan.
        script.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});
        for (int component = 0; component < 3; ++component)
            script.push_back({1, {component, 0, 0, 0}, 1, 63, 0, 0});
    }
    info.scan_info = script.data();
    info.num_scans = static_cast<int>(script.size());
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(std::size_t{kSide} * 3);
    for (std::size_t x = 0; x < kSide; ++x) {
        row[3 * x] = 200;
        row[3 * x + 1] = 30;
        row[3 * x + 2] = 40;
    }
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

// Seconds that inflating a PNG file's image data takes, which no decoder of the file
// can go without.
double InflateSeconds(const std::string& path, bool zlib)
{
    std::ifstream in(path, std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), {});
    Bytes data;
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::uint32_t length =
            std::uint32_t{file[at]} << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
        if (std::equal(file.begin() + std::ptrdiff_t(at) + 4, file.begin() + std::ptrdiff_t(at) + 8,
                       "IDAT"))
            data.insert(data.end(), file.begin() + std::ptrdiff_t(at) + 8,
                        file.begin() + std::ptrdiff_t(at + 8 + length));
        at += 12 + length;
    }
    const auto start = std::chrono::steady_clock::now();
    const auto inflater = Inflater::Make(zlib);
    inflater->Feed(data.data(), data.size());
    Bytes out(1 << 20);
    std::size_t done = 0;
    while (inflater->Run(out.data(), out.size(), done) == Inflater::Step::Full) {
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 3 && std::string(argv[1]) == "--inflate") {
        std::printf("%.2f %.2f\n", InflateSeconds(argv[2], true), InflateSeconds(argv[2], false));
        return 0;
    }
    if (argc != 2) {
        std::fputs("usage: make_large_pictures FOLDER | --inflate FILE.png\n", stderr);
        return 2;
    }
    const std::string folder = argv[1];
    std::filesystem::create_directories(folder);
    const std::uintmax_t side = kSide;
    WriteJpeg(folder + "/progressive-arithmetic.jpg", 4);
    WriteJpeg(folder + "/progressive-97-scans.jpg", 97);
    WritePng(folder + "/interlaced-rgba16.png", 16, 6, true);
    WritePng(folder + "/interlaced-rgb8.png", 8, 2, true);
    WritePng(folder + "/onebit.png", 1, 0, false);
    const std::string ppm = "P6 16384 16384 255\n";
    WriteSparse(folder + "/colour.ppm", Bytes(ppm.begin(), ppm.end()),
                ppm.size() + side * side * 3);
    const std::string pbm = "P4 16384 16384\n";
    WriteSparse(folder + "/onebit.pbm", Bytes(pbm.begin(), pbm.end()),
                pbm.size() + side * side / 8);
    WriteSparse(folder + "/rgb32.bmp", BmpHead(32, kSide * kSide * 4), 54 + side * side * 4);
    WriteSparse(folder + "/onebit.bmp", BmpHead(1, kSide * kSide / 8), 62 + side * side / 8);
    return 0;
}
