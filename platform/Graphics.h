#pragma once

#include "base/Picture.h"
#include "packing/Packing.h"

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QImage;
class TBitmap;

enum class TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };

// A bitmap's drawing surface; here only its pixel query.
class TCanvas {
public:
    explicit TCanvas(const TBitmap& bitmap) : bitmap_(bitmap) {}

    // 24-bit RGB of pixel (x, y), red in the lowest byte; a pixel of a palette
    // picture reports its palette entry.
    std::uint32_t Pixel(int x, int y) const;

private:
    std::uint32_t DeepPixel(int x, int y) const;

    const TBitmap& bitmap_;
};

// A picture of any kind the loader knows.
class TGraphic {
public:
    virtual ~TGraphic() = default;

    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // The top-left part of the picture, at most maxWidth x maxHeight, as the
    // preview draws it.
    virtual QImage PreviewImage(int maxWidth, int maxHeight) const = 0;
};

class TBitmap final : public TGraphic {
public:
    // An empty bitmap: no pixels, pfDevice.
    TBitmap();
    // A picture of kind Bitmap.
    explicit TBitmap(Picture picture);
    ~TBitmap() override;

    // Reads a picture of kind Bitmap (.bmp, .png, .jpg, .jpeg, .pbm, .pgm, .ppm, .pnm, .xbm, .gif);
    // throws Exception naming the file and what is wrong with it.
    void LoadFromFile(const std::string& fileName);

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    QImage PreviewImage(int maxWidth, int maxHeight) const override;

    TPixelFormat PixelFormat() const { return format_; }
    const TCanvas& Canvas() const { return canvas_; }

private:
    friend class TCanvas;
    friend class BitmapPicture;
    void Assign(Picture picture);

    Picture picture_;
    // What the pixel query reads, kept here so that it stays inline: rows top first,
    // and for a one-bit picture the 24-bit colours of its two palette entries.
    int width_ = 0;
    int height_ = 0;
    TPixelFormat format_ = TPixelFormat::pfDevice;
    const std::uint8_t* rows_ = nullptr;
    std::size_t stride_ = 0;
    std::uint32_t palette1_[2] = {0, 0};
    TCanvas canvas_{*this};
};

inline std::uint32_t TCanvas::Pixel(int x, int y) const
{
    const TBitmap& b = bitmap_;
    assert(x >= 0 && x < b.width_ && y >= 0 && y < b.height_);
    if (b.format_ != TPixelFormat::pf1bit)
        return DeepPixel(x, y);
    const std::uint8_t byte =
        b.rows_[static_cast<std::size_t>(y) * b.stride_ + (static_cast<unsigned>(x) >> 3)];
    return b.palette1_[(byte >> (7 - (x & 7))) & 1];
}

class TIcon final : public TGraphic {
public:
    TIcon();
    // A picture of kind Icon.
    explicit TIcon(Picture picture);
    ~TIcon() override;
    void LoadFromFile(const std::string& fileName);
    int Width() const override;
    int Height() const override;
    QImage PreviewImage(int maxWidth, int maxHeight) const override;

private:
    Picture picture_;
};

class TMetafile final : public TGraphic {
public:
    TMetafile();
    // A picture of kind Metafile.
    explicit TMetafile(const Picture& picture);
    ~TMetafile() override;
    void LoadFromFile(const std::string& fileName);
    int Width() const override;
    int Height() const override;
    QImage PreviewImage(int maxWidth, int maxHeight) const override;

private:
    int width_ = 0;
    int height_ = 0;
};

// Holds one graphic, loaded by the file's extension.
class TPicture {
public:
    TPicture();
    ~TPicture();

    // The kind of graphic follows the file's extension, in any case (.bmp, .ico, .emf,
    // .wmf, and as bitmaps .png, .jpg, .jpeg, .pbm, .pgm, .ppm, .pnm, .xbm, .gif). A file that
    // fails to load throws Exception and leaves the previous graphic in place.
    void LoadFromFile(const std::string& fileName);
    // The loading part of LoadFromFile, which touches no picture: for any thread. Once
    // stop is set, the decoding ends at the next row of pixels by throwing Stopped.
    static std::unique_ptr<TGraphic> ReadFile(const std::string& fileName,
                                              const std::atomic<bool>& stop);
    struct Stopped {};
    // Takes graphic, which must not be null, in place of the present one.
    void Assign(std::unique_ptr<TGraphic> graphic);

    // Null while nothing is loaded.
    const TGraphic* Graphic() const { return graphic_.get(); }

    // The bitmap form. An icon or metafile is replaced by a new empty bitmap, as
    // is an empty picture.
    TBitmap& Bitmap();

    // Called after every change of the graphic.
    std::function<void()> OnChange;

private:
    std::unique_ptr<TGraphic> graphic_;
};

// Lets the conversion read a TBitmap.
class BitmapPicture final : public PictureBitmap {
public:
    explicit BitmapPicture(const TBitmap& bitmap) : bitmap_(bitmap) {}

    std::int32_t Width() const override { return bitmap_.Width(); }
    std::int32_t Height() const override { return bitmap_.Height(); }
    bool IsMonochrome() const override { return bitmap_.PixelFormat() == TPixelFormat::pf1bit; }
    std::uint32_t PixelColor(std::int32_t x, std::int32_t y) const override
    {
        return bitmap_.Canvas().Pixel(x, y);
    }
    PackedRows Packed() const override;

private:
    const TBitmap& bitmap_;
};
