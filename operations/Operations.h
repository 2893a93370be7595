#pragma once

#include "base/Picture.h"
#include "base/PictureSink.h"
#include "operations/Luma.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// What is done to a picture to make it the display's: crop, rotate, flip, resize or fit,
// then canvas, in that order. Plain C++, no Qt.

struct CropArea {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

enum class Flip { None, Horizontal, Vertical };

struct PictureOperations {
    std::optional<CropArea> crop{};
    // Clockwise: 0, 90, 180 or 270.
    int rotate = 0;
    Flip flip = Flip::None;
    // At most one of the two: exactly that size, or the largest within it that keeps the
    // picture's aspect ratio.
    std::optional<PictureSize> resize{};
    std::optional<PictureSize> fit{};
    // The picture centred on an area of that size, of the background colour.
    std::optional<PictureSize> canvas{};
    // For a grey or colour display: a resize keeps the colour and the alpha, each channel
    // averaged weighted by alpha into RGBA, and a canvas is transparent, for the pixel
    // step to lay over its background.
    bool colour = false;

    bool Any() const { return crop || rotate != 0 || flip != Flip::None || Resizes() || canvas; }
    // A resized picture is grey, whatever it was, unless colour.
    bool Resizes() const { return resize.has_value() || fit.has_value(); }
};

// The largest size within box that keeps source's aspect ratio, each side rounded
// down, at least 1.
PictureSize FitSize(PictureSize source, PictureSize box);

// What the operations make of a picture of a form, known before any pixel is touched.
struct OperationsPlan {
    // The result's form: a Picture without pixels.
    Picture form;
    // What the operations hold at once beside the picture they read and the sink their
    // rows go to: a few rows, and for a resize the table of what each pixel covers.
    std::uint64_t bytes = 0;
    // The last operation, as a refusal for memory names it: "resizing the picture"; empty
    // for none.
    std::string_view stage;
};

// Throws Exception for a crop area outside the picture, and for a metafile, which has no
// pixels.
OperationsPlan PlanOperations(const Picture& form, const PictureOperations& operations,
                              Background background);

// Hands the result of the operations on picture to sink row by row, top first (Start with
// the plan's form, the rows, Finish): every operation works on the rows as the next one
// asks for them, so that no picture between two operations is ever held. Crop, rotate,
// flip and canvas move pixels and keep their stored values, a one-bit picture one-bit;
// resizing averages the luma of the source area each pixel covers, exactly, into a grey
// picture of 8 bits a pixel. The background is what translucent pixels are laid over for
// their luma, and the canvas's colour (white or black). With colour, resizing averages
// each channel of the area weighted by its alpha, and the alpha, into RGBA rounded half
// up, and the canvas is of transparent pixels. Throws as PlanOperations does.
void RunOperations(const Picture& picture, const PictureOperations& operations,
                   Background background, PictureSink& sink);

// The result of RunOperations as a picture; the picture itself without operations.
Picture ApplyOperations(Picture picture, const PictureOperations& operations,
                        Background background);

// Whether OperationsSink takes the operations: a resize or a fit and nothing else, whose
// rows it makes as a reader hands it the picture's.
bool StreamsOperations(const PictureOperations& operations);

// The operations (as StreamsOperations allows) on the rows a reader decodes, the result
// going to next exactly as RunOperations gives it: rows given in order are resized as they
// come, a row of sums held, so that the decoded picture is never held; pixels given in any
// order are held as decoded and resized once the last has come. Refuses a stage beyond the
// budget by its name ("fitting the picture"), naming the picture, before it starts.
class OperationsSink final : public PictureSink {
public:
    OperationsSink(const PictureOperations& operations, Background background, PictureSink& next,
                   const MemoryBudget& budget, std::string_view name);
    OperationsSink(const OperationsSink&) = delete;
    OperationsSink& operator=(const OperationsSink&) = delete;
    ~OperationsSink() override;

    void Accept(const Picture& form) const override;
    std::uint64_t BytesNeeded(const Picture& form, bool rowsInOrder) const override;
    void Start(const Picture& form, bool rowsInOrder) override;
    void Row(std::int32_t y, const std::uint8_t* row) override;
    void Pixels(std::int32_t y, std::int32_t first, std::int32_t step, std::int32_t count,
                const std::uint8_t* values) override;
    void Finish() override;

private:
    struct State;
    PictureOperations operations_;
    Background background_;
    PictureSink& next_;
    MemoryBudget budget_;
    std::string name_;
    std::unique_ptr<State> state_;
};
