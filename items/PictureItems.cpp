/*
 * Turns one picture file into the list that LoadItems returns: a GIF's frames with their delays,
 * or a single picture from PictureLoader. When a tile size is given, a second step replaces each
 * picture by its tiles, which CutTiles makes through the crop of ApplyOperations. Frames are read
 * before the cutting, so the tiles of one frame stay together in the result.
 */
#include "items/PictureItems.h"

#include "base/Exception.h"
#include "picture/GifReader.h"
#include "picture/LoadPicture.h"
#include "picture/PictureFile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <span>
#include <utility>

namespace {

bool IsGifName(const std::string& fileName)
{
    // Only the part after the last slash counts, so "a.gif/b" does not pass for a GIF.
    const std::size_t slash = fileName.find_last_of('/');
    const std::string part = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    if (part.size() < 4)
        return false;
    std::string extension = part.substr(part.size() - 4);
    // std::tolower is undefined for negative values other than EOF, hence the cast through
    // unsigned char.
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".gif";
}

std::string SizeText(std::int32_t width, std::int32_t height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}

} // namespace

std::vector<Picture> CutTiles(const Picture& picture, PictureSize tile)
{
    // With no remainder, each crop below stays inside the picture: 6 x 4 in tiles of 3 x 2 is cut
    // at (0, 0), (3, 0), (0, 2) and (3, 2).
    if (picture.width % tile.width != 0 || picture.height % tile.height != 0)
        throw Exception("a picture of " + SizeText(picture.width, picture.height) +
                        " pixels does not divide into tiles of " +
                        SizeText(tile.width, tile.height) + " pixels");
    std::vector<Picture> tiles;
    for (std::int32_t y = 0; y < picture.height; y += tile.height)
        for (std::int32_t x = 0; x < picture.width; x += tile.width) {
            PictureOperations cut;
            cut.crop = CropArea{x, y, tile.width, tile.height};
            // A crop alone does not use the background, so its value has no effect here.
            tiles.push_back(ApplyOperations(picture, cut, Background::White));
        }
    return tiles;
}

PictureItems LoadItems(const std::string& fileName, const ItemOptions& options,
                       const MemoryBudget& budget)
{
    PictureItems items;
    if (options.frames) {
        // Standard input is a GIF by its signature, as it is for a picture.
        const bool standardInput = fileName == kStandardInputName;
        if (!standardInput && !IsGifName(fileName))
            RefusePicture(fileName, "only a GIF file has frames");
        PictureFile file(fileName);
        const std::span<const std::uint8_t> bytes = file.Read(file.Size());
        // The size test comes first, so that memcmp does not read past an input shorter than three
        // bytes.
        if (standardInput && (bytes.size() < 3 || std::memcmp(bytes.data(), "GIF", 3) != 0))
            RefusePicture(fileName, "only a GIF file has frames");
        GifFrames gif = ReadGifFrames(bytes, fileName, budget);
        items.pictures = std::move(gif.frames);
        items.delays = std::move(gif.delays);
    } else {
        items.pictures.push_back(PictureLoader(fileName, budget).Decode());
    }
    if (options.tile) {
        std::vector<Picture> tiles;
        for (const Picture& picture : items.pictures) {
            if (picture.storedBits == 0)
                RefusePicture(fileName, "a metafile has no pixels to cut into tiles");
            try {
                for (Picture& cut : CutTiles(picture, *options.tile))
                    tiles.push_back(std::move(cut));
            } catch (const Exception& error) {
                RefusePicture(fileName, error.Message());
            }
        }
        // The delays stay one per frame: two frames of four tiles give eight pictures but two
        // delays.
        items.pictures = std::move(tiles);
    }
    return items;
}
