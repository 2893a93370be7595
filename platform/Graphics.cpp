#include "platform/Graphics.h"

#include "sources/Sources.h"

#include <QImage>

#include <algorithm>
#include <cassert>

namespace {

constexpr std::uint32_t kRgbBits = 0xFFFFFF;

// The image a preview of a width x height picture is drawn into: its top-left part,
// at most maxWidth x maxHeight; null when nothing of it shows.
QImage PreviewArea(int width, int height, int maxWidth, int maxHeight)
{
    width = std::clamp(width, 0, std::max(maxWidth, 0));
    height = std::clamp(height, 0, std::max(maxHeight, 0));
    if (width == 0 || height == 0)
        return QImage();
    return QImage(width, height, QImage::Format_ARGB32);
}

// The top-left part of a picture of pixels; a pixel of alpha 0 is wholly transparent.
QImage PixelPreview(const Picture& picture, int maxWidth, int maxHeight)
{
    QImage image = PreviewArea(picture.width, picture.height, maxWidth, maxHeight);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const std::uint32_t c = PixelRgba(picture, x, y);
            const int alpha = static_cast<int>(c >> 24);
            line[x] = alpha == 0 ? qRgba(0, 0, 0, 0)
                                 : qRgba(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, alpha);
        }
    }
    return image;
}

TPixelFormat FormatOf(const Picture& picture)
{
    if (picture.IsOneBit())
        return TPixelFormat::pf1bit;
    switch (picture.fileBits) {
    case 4:
        return TPixelFormat::pf4bit;
    case 8:
        return TPixelFormat::pf8bit;
    case 16:
        return TPixelFormat::pf16bit;
    case 24:
        return TPixelFormat::pf24bit;
    default:
        return TPixelFormat::pf32bit;
    }
}

Picture LoadKind(const std::string& fileName, PictureKind kind, std::string_view what)
{
    Picture picture = LoadPicture(fileName);
    if (picture.kind != kind)
        RefusePicture(fileName, "not " + std::string(what));
    return picture;
}

// Passes a decoding on to the collector until it is asked to stop: the readers that
// decode row by row are then left at their next row.
class StoppableSink final : public PictureSink {
public:
    StoppableSink(PictureCollector& collector, const std::atomic<bool>& stop)
        : collector_(collector), stop_(stop)
    {
    }

    void Accept(const Picture& form) const override { collector_.Accept(form); }
    std::uint64_t BytesNeeded(const Picture& form, bool rowsInOrder) const override
    {
        return collector_.BytesNeeded(form, rowsInOrder);
    }
    void Start(const Picture& form, bool rowsInOrder) override
    {
        Check();
        collector_.Start(form, rowsInOrder);
    }
    void Row(std::int32_t y, const std::uint8_t* row) override
    {
        Check();
        collector_.Row(y, row);
    }
    void Pixels(std::int32_t y, std::int32_t first, std::int32_t step, std::int32_t count,
                const std::uint8_t* values) override
    {
        Check();
        collector_.Pixels(y, first, step, count, values);
    }
    void Finish() override { collector_.Finish(); }
    bool AdoptsWholePictures() const override { return collector_.AdoptsWholePictures(); }
    void Adopt(Picture&& picture) override
    {
        Check();
        collector_.Adopt(std::move(picture));
    }

private:
    void Check() const
    {
        if (stop_.load(std::memory_order_relaxed))
            throw TPicture::Stopped{};
    }

    PictureCollector& collector_;
    const std::atomic<bool>& stop_;
};

std::unique_ptr<TGraphic> GraphicOf(Picture picture)
{
    switch (picture.kind) {
    case PictureKind::Icon:
        return std::make_unique<TIcon>(std::move(picture));
    case PictureKind::Metafile:
        return std::make_unique<TMetafile>(picture);
    case PictureKind::Bitmap:
        break;
    }
    return std::make_unique<TBitmap>(std::move(picture));
}

} // namespace

std::uint32_t TCanvas::DeepPixel(int x, int y) const
{
    return PixelRgba(bitmap_.picture_, x, y) & kRgbBits;
}

TBitmap::TBitmap() = default;

TBitmap::TBitmap(Picture picture)
{
    Assign(std::move(picture));
}

TBitmap::~TBitmap() = default;

void TBitmap::Assign(Picture picture)
{
    picture_ = std::move(picture);
    width_ = picture_.width;
    height_ = picture_.height;
    format_ = FormatOf(picture_);
    rows_ = picture_.pixels.data();
    stride_ = picture_.stride;
    if (picture_.storedBits == 1) {
        palette1_[0] = picture_.palette[0] & kRgbBits;
        palette1_[1] = picture_.palette[1] & kRgbBits;
    }
}

void TBitmap::LoadFromFile(const std::string& fileName)
{
    Assign(LoadKind(fileName, PictureKind::Bitmap, "a bitmap"));
}

QImage TBitmap::PreviewImage(int maxWidth, int maxHeight) const
{
    return PixelPreview(picture_, maxWidth, maxHeight);
}

TIcon::TIcon() = default;
TIcon::TIcon(Picture picture) : picture_(std::move(picture)) {}
TIcon::~TIcon() = default;

void TIcon::LoadFromFile(const std::string& fileName)
{
    picture_ = LoadKind(fileName, PictureKind::Icon, "an icon");
}

int TIcon::Width() const
{
    return picture_.width;
}

int TIcon::Height() const
{
    return picture_.height;
}

QImage TIcon::PreviewImage(int maxWidth, int maxHeight) const
{
    return PixelPreview(picture_, maxWidth, maxHeight);
}

TMetafile::TMetafile() = default;
TMetafile::TMetafile(const Picture& picture) : width_(picture.width), height_(picture.height) {}
TMetafile::~TMetafile() = default;

void TMetafile::LoadFromFile(const std::string& fileName)
{
    const Picture picture = LoadKind(fileName, PictureKind::Metafile, "a metafile");
    width_ = picture.width;
    height_ = picture.height;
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
    QImage image = PreviewArea(width_, height_, maxWidth, maxHeight);
    image.fill(Qt::white);
    return image;
}

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::LoadFromFile(const std::string& fileName)
{
    Assign(GraphicOf(LoadPicture(fileName)));
}

std::unique_ptr<TGraphic> TPicture::ReadFile(const std::string& fileName,
                                             const std::atomic<bool>& stop)
{
    PictureLoader loader(fileName);
    PictureCollector collector;
    StoppableSink sink(collector, stop);
    loader.Decode(sink);
    return GraphicOf(collector.Take());
}

void TPicture::Assign(std::unique_ptr<TGraphic> graphic)
{
    assert(graphic != nullptr);
    graphic_ = std::move(graphic);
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

PictureBitmap::PackedRows BitmapPicture::Packed() const
{
    if (bitmap_.format_ != TPixelFormat::pf1bit)
        return {};
    return {bitmap_.rows_, bitmap_.stride_, {bitmap_.palette1_[0], bitmap_.palette1_[1]}};
}
