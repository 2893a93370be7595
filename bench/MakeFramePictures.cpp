// Writes the pictures that bench/frames-vs-peers.sh converts into the folder given:
// anim.gif, 100 frames of 128 x 64 (a bar that moves, each frame the whole screen, a tenth
// of a second each); sheet.pbm, 512 x 512 pixels of 1024 tiles of 16 x 16, each tile its
// own; photo.ppm, 4096 x 4096 colour pixels of smooth gradients; tiles.gif, 2048 x 2048
// pixels of 256 colours in squares of 8 x 8.
#include <gif_lib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool WriteAnimation(const std::string& path)
{
    constexpr int kWidth = 128;
    constexpr int kHeight = 64;
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (gif == nullptr)
        return false;
    EGifSetGifVersion(gif, true);
    GifColorType colours[2] = {{255, 255, 255}, {0, 0, 0}};
    ColorMapObject* map = GifMakeMapObject(2, colours);
    bool ok = EGifPutScreenDesc(gif, kWidth, kHeight, 1, 0, map) == GIF_OK;
    std::vector<GifPixelType> row(kWidth);
    for (int frame = 0; frame < 100 && ok; ++frame) {
        GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 10, NO_TRANSPARENT_COLOR};
        GifByteType block[4];
        EGifGCBToExtension(&control, block);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr) == GIF_OK;
        for (int y = 0; y < kHeight && ok; ++y) {
            for (int x = 0; x < kWidth; ++x)
                row[x] = (x >= frame && x < frame + 28 && y >= 16 && y < 48) || (x + y) % 17 == 0;
            ok = EGifPutLine(gif, row.data(), kWidth) == GIF_OK;
        }
    }
    GifFreeMapObject(map);
    return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

bool WriteSheet(const std::string& path)
{
    constexpr int kSide = 512;
    std::ofstream file(path, std::ios::binary);
    file << "P4\n" << kSide << ' ' << kSide << '\n';
    std::vector<char> row(kSide / 8);
    for (int y = 0; y < kSide; ++y) {
        for (int i = 0; i < kSide / 8; ++i) {
            const int tile = y / 16 * 32 + i / 2;
            // A tile's rows hold its number's bits, mirrored across its middle.
            const int bits = (tile * 2654435761u >> (y % 16)) & 0xFF;
            row[static_cast<std::size_t>(i)] = static_cast<char>(i % 2 == 0 ? bits : ~bits);
        }
        file.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
    return static_cast<bool>(file);
}

bool WriteTiles(const std::string& path)
{
    constexpr int kSide = 2048;
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (gif == nullptr)
        return false;
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = {static_cast<GifByteType>(i), static_cast<GifByteType>(255 - i),
                      static_cast<GifByteType>(i * 7)};
    ColorMapObject* map = GifMakeMapObject(256, colours);
    bool ok = EGifPutScreenDesc(gif, kSide, kSide, 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, kSide, kSide, false, nullptr) == GIF_OK;
    std::vector<GifPixelType> row(kSide);
    for (int y = 0; y < kSide && ok; ++y) {
        for (int x = 0; x < kSide; ++x)
            row[x] = static_cast<GifPixelType>((x / 8 + y / 8) * 37);
        ok = EGifPutLine(gif, row.data(), kSide) == GIF_OK;
    }
    GifFreeMapObject(map);
    return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

bool WritePhoto(const std::string& path)
{
    constexpr int kSide = 4096;
    std::ofstream file(path, std::ios::binary);
    file << "P6\n" << kSide << ' ' << kSide << "\n255\n";
    std::vector<char> row(kSide * 3);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            row[static_cast<std::size_t>(x * 3)] = static_cast<char>(x * 255 / kSide);
            row[static_cast<std::size_t>(x * 3 + 1)] = static_cast<char>(y * 255 / kSide);
            row[static_cast<std::size_t>(x * 3 + 2)] = static_cast<char>((x ^ y) >> 4);
        }
        file.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
    return static_cast<bool>(file);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fputs("usage: make_frame_pictures FOLDER\n", stderr);
        return 2;
    }
    const std::string folder = argv[1];
    if (!WriteAnimation(folder + "/anim.gif") || !WriteSheet(folder + "/sheet.pbm") ||
        !WritePhoto(folder + "/photo.ppm") || !WriteTiles(folder + "/tiles.gif")) {
        std::fputs("make_frame_pictures: cannot write the pictures\n", stderr);
        return 1;
    }
    return 0;
}
