#pragma once

#include "base/Picture.h"

#include <cstdint>
#include <string>
#include <string_view>

// How much memory decoding one picture may take, what the reader and the sink of its
// pixels together hold. A refusal carries kMemoryStep.
struct MemoryBudget {
    static constexpr std::uint64_t kDefaultMegabytes = 256;
    std::uint64_t bytes = kDefaultMegabytes << 20;
    // What the run holds already, the pictures before this one, counted with every need.
    std::uint64_t held = 0;
};

// Where a reader puts a picture's pixels as it decodes them, so that a picture is never
// held in a form that its next step does not need. The form is a Picture without
// pixels: its size, storedBits, stride, palette, fileBits and indexed.
class PictureSink {
public:
    virtual ~PictureSink() = default;

    // Throws Exception when the sink cannot take a picture of that form at all.
    virtual void Accept(const Picture&) const {}
    // What the sink will hold for a picture of that form, told before any decoding;
    // rowsInOrder: every row comes whole, once, top first (through Row), else the
    // pixels come in any order (through Pixels).
    virtual std::uint64_t BytesNeeded(const Picture& form, bool rowsInOrder) const = 0;
    virtual void Start(const Picture& form, bool rowsInOrder) = 0;
    // Row y in the stored form: packed bits (unused bits 0), indices or RGBA.
    virtual void Row(std::int32_t y, const std::uint8_t* row) = 0;
    // count pixels of row y at x = first, first + step, ...: a byte each for a picture
    // of 1 or 8 stored bits (the bit value or the index), four (RGBA) for one of 32.
    virtual void Pixels(std::int32_t y, std::int32_t first, std::int32_t step, std::int32_t count,
                        const std::uint8_t* values) = 0;
    // After the last pixel.
    virtual void Finish() {}

    // A sink that keeps pictures as they are takes one that its reader decoded whole,
    // instead of its rows.
    virtual bool AdoptsWholePictures() const { return false; }
    virtual void Adopt(Picture&&) {}
};

// For a reader: refuses, naming the picture, a decoding whose reader (decoderBytes) and
// sink together need more than the budget, then starts the sink. What is counted is what
// grows with the picture's height; a few rows are not.
void StartSink(PictureSink& sink, const Picture& form, bool rowsInOrder, std::uint64_t decoderBytes,
               const MemoryBudget& budget, std::string_view name);

// For a reader that decodes a picture whole: hands its rows to the sink, the picture
// counted against the budget beside what the sink needs.
void FeedPicture(Picture&& picture, PictureSink& sink, const MemoryBudget& budget,
                 std::string_view name);

// What a refusal of a need beyond the budget with what the run holds already says, naming
// the stage, its step kMemoryStep; empty when it is within.
std::string MemoryRefusal(std::uint64_t needed, const MemoryBudget& budget, std::string_view stage);

// Refuses, naming the picture and the stage, a need that is beyond the budget with what the
// run holds already.
void CheckMemory(std::uint64_t needed, const MemoryBudget& budget, std::string_view name,
                 std::string_view stage = "decoding the picture");

// The picture as a whole, in its stored form.
class PictureCollector final : public PictureSink {
public:
    std::uint64_t BytesNeeded(const Picture& form, bool rowsInOrder) const override;
    void Start(const Picture& form, bool rowsInOrder) override;
    void Row(std::int32_t y, const std::uint8_t* row) override;
    void Pixels(std::int32_t y, std::int32_t first, std::int32_t step, std::int32_t count,
                const std::uint8_t* values) override;

    bool AdoptsWholePictures() const override { return true; }
    void Adopt(Picture&& picture) override { picture_ = std::move(picture); }

    Picture Take() { return std::move(picture_); }

private:
    Picture picture_;
};
