#pragma once

#include "encoding/PictureBitmap.h"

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
    ~TBitmap() override;

    // Reads a .bmp file; throws Exception naming the file and what is wrong with it.
    void LoadFromFile(const std::string& fileName);

    int Width() const override;
    int Height() const override;
    QImage PreviewImage(int maxWidth, int maxHeight) const override;

    TPixelFormat PixelFormat() const;
    const TCanvas& Canvas() const { return canvas_; }

private:
    friend class TCanvas;
    friend class TIcon;
    struct Pixels;
    std::unique_ptr<Pixels> pixels_;
    TCanvas canvas_{*this};
};

class TIcon final : public TGraphic {
public:
    TIcon();
    ~TIcon() override;
    void LoadFromFile(const std::string& fileName);
    int Width() const override;
    int Height() const override;
    QImage PreviewImage(int maxWidth, int maxHeight) const override;

private:
    struct Image;
    std::unique_ptr<Image> image_;
};

class TMetafile final : public TGraphic {
public:
    TMetafile();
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

    // .bmp, .ico, .emf or .wmf, any case. A file that fails to load throws
    // Exception and leaves the previous graphic in place.
    void LoadFromFile(const std::string& fileName);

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

private:
    const TBitmap& bitmap_;
};
