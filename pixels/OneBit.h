#pragma once

#include "base/Exception.h"
#include "base/Picture.h"
#include "base/PictureSink.h"
#include "operations/Operations.h"

#include <memory>

// A picture that is not black and white where it must be, with the option that would have
// helped.
class NotMonochrome : public Exception {
public:
    NotMonochrome() : Exception(kText, kOneBitStep) {}
    // detail: what in the picture is not black or white.
    explicit NotMonochrome(const std::string& detail)
        : Exception(kText + (": " + detail), kOneBitStep)
    {
    }

private:
    static constexpr const char* kText = "Only monochrome images can be processed";
};

// How each pixel becomes black or white.
enum class OneBitRule {
    // One-bit pictures, and indexed ones (Picture::indexed) whose pixels are all pure
    // black or pure white: black where the colour is 0x000000 (alpha ignored).
    AsStored,
    // Black where the luma is below the threshold.
    Threshold,
    // Error diffusion against the threshold.
    FloydSteinberg,
    Atkinson,
    // The 8 x 8 Bayer matrix; the threshold plays no part.
    Ordered,
};

struct OneBitOptions {
    OneBitRule rule = OneBitRule::AsStored;
    // 0 to 256.
    int threshold = 128;
    // What a translucent pixel is laid over before its luma is taken.
    Background background = Background::White;
    // Flips every pixel of the result; the bits after a row's last pixel stay 0.
    bool invert = false;
    // Adds white rows at the bottom up to a multiple of 8.
    bool pad = false;
};

// The height MakeOneBit gives a picture of that height, known before it is decoded.
std::int32_t OneBitHeight(std::int32_t height, const OneBitOptions& options);

// Makes the pixels a reader decodes one-bit as they come, so that only the one-bit
// picture is held (and, for a diffusion over pixels that come out of order, the
// picture's luma, a byte a pixel). Accept and Start throw Exception as MakeOneBit does,
// Row and Pixels NotMonochrome at an indexed picture's first pixel of another colour.
class OneBitSink final : public PictureSink {
public:
    explicit OneBitSink(const OneBitOptions& options);
    OneBitSink(const OneBitSink&) = delete;
    OneBitSink& operator=(const OneBitSink&) = delete;
    ~OneBitSink() override;

    void Accept(const Picture& form) const override;
    std::uint64_t BytesNeeded(const Picture& form, bool rowsInOrder) const override;
    void Start(const Picture& form, bool rowsInOrder) override;
    void Row(std::int32_t y, const std::uint8_t* row) override;
    void Pixels(std::int32_t y, std::int32_t first, std::int32_t step, std::int32_t count,
                const std::uint8_t* values) override;
    void Finish() override;

    // Once Finish has run: the picture as MakeOneBit gives it, and its height before
    // padding.
    Picture Take() { return std::move(result_); }
    std::int32_t DecodedHeight() const;

private:
    struct State;
    void BlackRow(std::int32_t y, const std::uint8_t* luma, std::uint8_t* out);
    void DiffuseRows(std::int32_t first, std::int32_t count, const std::uint8_t* luma);

    OneBitOptions options_;
    std::unique_ptr<State> state_;
    Picture result_;
};

// The picture as one bit per pixel, a 1 bit black: kind Bitmap, palette {white, black},
// rows of (width + 7) / 8 bytes. Throws Exception when the rule cannot take the picture:
// AsStored a picture that is neither one bit per pixel nor indexed (NotMonochrome), or
// an indexed one with a pixel of another colour (NotMonochrome, naming the pixel), any
// rule a metafile.
Picture MakeOneBit(Picture picture, const OneBitOptions& options);
