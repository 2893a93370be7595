#include "platform/Graphics.h"

#include "platform/BmpReader.h"
#include "platform/IconReader.h"
#include "platform/MetafileReader.h"
#include "platform/PictureFile.h"

#include <QImage>

#include <algorithm>
#include <cctype>

struct TBitmap::Pixels {
    Dib dib;
};

struct TIcon::Image {
    Dib dib;
    QImage png;
};

namespace {

QRgb ToQRgb(std::uint32_t color)
{
    return qRgb(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

QImage DibPreview(const Dib& dib, int maxWidth, int maxHeight)
{
    const int width = std::clamp(dib.width, 0, std::max(maxWidth, 0));
    const int height = std::clamp(dib.height, 0, std::max(maxHeight, 0));
    if (width == 0 || height == 0)
        return QImage();
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const std::uint8_t* mask = dib.mask.empty() ? nullptr : &dib.mask[y * dib.maskStride];
        for (int x = 0; x < width; ++x) {
            const bool transparent = mask && (mask[x >> 3] >> (7 - (x & 7))) & 1;
            line[x] = transparent ? qRgba(0, 0, 0, 0) : ToQRgb(DibPixel(dib, x, y));
        }
    }
    return image;
}

TPixelFormat FormatOf(const Dib& dib)
{
    switch (dib.bitCount) {
    case 1:
        return TPixelFormat::pf1bit;
    case 4:
        return TPixelFormat::pf4bit;
    case 8:
        return TPixelFormat::pf8bit;
    case 16:
        return dib.rgb555 ? TPixelFormat::pf15bit : TPixelFormat::pf16bit;
    case 24:
        return TPixelFormat::pf24bit;
    default:
        return TPixelFormat::pf32bit;
    }
}

// The extension after the last dot of the file name part, in lower case.
std::string Extension(const std::string& fileName)
{
    const std::size_t slash = fileName.find_last_of('/');
    const std::size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    std::string extension = fileName.substr(dot);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

std::unique_ptr<TGraphic> LoadGraphic(const std::string& fileName)
{
    const std::string extension = Extension(fileName);
    if (extension == ".bmp") {
        auto bitmap = std::make_unique<TBitmap>();
        bitmap->LoadFromFile(fileName);
        return bitmap;
    }
    if (extension == ".ico") {
        auto icon = std::make_unique<TIcon>();
        icon->LoadFromFile(fileName);
        return icon;
    }
    if (extension == ".emf" || extension == ".wmf") {
        auto metafile = std::make_unique<TMetafile>();
        metafile->LoadFromFile(fileName);
        return metafile;
    }
    if (extension.empty())
        RefusePicture(fileName, "no file extension to tell the kind of picture "
                                "(.bmp, .ico, .emf or .wmf)");
    RefusePicture(fileName, "unknown picture file extension \"" + extension + "\"");
}

} // namespace

std::uint32_t TCanvas::DeepPixel(int x, int y) const
{
    return DibPixel(bitmap_.pixels_->dib, x, y);
}

TBitmap::TBitmap() = default;
TBitmap::~TBitmap() = default;

void TBitmap::LoadFromFile(const std::string& fileName)
{
    auto pixels =
        std::make_unique<Pixels>(Pixels{ReadBmpFile(ReadPictureFile(fileName), fileName)});
    const Dib& dib = pixels->dib;
    width_ = dib.width;
    height_ = dib.height;
    format_ = FormatOf(dib);
    rows_ = dib.pixels.data();
    stride_ = dib.stride;
    if (dib.storedBits == 1) {
        palette1_[0] = dib.palette[0];
        palette1_[1] = dib.palette[1];
    }
    pixels_ = std::move(pixels);
}

QImage TBitmap::PreviewImage(int maxWidth, int maxHeight) const
{
    return pixels_ ? DibPreview(pixels_->dib, maxWidth, maxHeight) : QImage();
}

TIcon::TIcon() = default;
TIcon::~TIcon() = default;

void TIcon::LoadFromFile(const std::string& fileName)
{
    const std::vector<std::uint8_t> file = ReadPictureFile(fileName);
    IconImage icon = ReadIconFile(file, fileName);
    auto image = std::make_unique<Image>();
    if (icon.png.empty()) {
        image->dib = std::move(icon.dib);
    } else {
        image->png = QImage::fromData(icon.png.data(), static_cast<int>(icon.png.size()), "PNG");
        if (image->png.isNull())
            RefusePicture(fileName, "damaged icon file: its PNG image cannot be decoded");
    }
    image_ = std::move(image);
}

int TIcon::Width() const
{
    if (!image_)
        return 0;
    return image_->png.isNull() ? image_->dib.width : image_->png.width();
}

int TIcon::Height() const
{
    if (!image_)
        return 0;
    return image_->png.isNull() ? image_->dib.height : image_->png.height();
}

QImage TIcon::PreviewImage(int maxWidth, int maxHeight) const
{
    if (!image_)
        return QImage();
    if (image_->png.isNull())
        return DibPreview(image_->dib, maxWidth, maxHeight);
    return image_->png.copy(0, 0, std::min(maxWidth, image_->png.width()),
                            std::min(maxHeight, image_->png.height()));
}

TMetafile::TMetafile() = default;
TMetafile::~TMetafile() = default;

void TMetafile::LoadFromFile(const std::string& fileName)
{
    const MetafileSize size = ReadMetafile(ReadPictureFile(fileName), fileName);
    width_ = size.width;
    height_ = size.height;
}

int TMetafile::Width() const
{
    return width_;
}

int TMetafile::Height() const
{
    return height_;
}

// Drawing a metafile's records is beyond this program: the preview shows the area
// the picture covers.
QImage TMetafile::PreviewImage(int maxWidth, int maxHeight) const
{
    const int width = std::clamp(width_, 0, std::max(maxWidth, 0));
    const int height = std::clamp(height_, 0, std::max(maxHeight, 0));
    if (width == 0 || height == 0)
        return QImage();
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::LoadFromFile(const std::string& fileName)
{
    graphic_ = LoadGraphic(fileName);
    if (OnChange)
        OnChange();
}

TBitmap& TPicture::Bitmap()
{
    if (auto* bitmap = dynamic_cast<TBitmap*>(graphic_.get()))
        return *bitmap;
    auto bitmap = std::make_unique<TBitmap>();
    TBitmap& result = *bitmap;
    graphic_ = std::move(bitmap);
    if (OnChange)
        OnChange();
    return result;
}
