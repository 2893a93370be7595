#include "base/PictureSink.h"

#include "base/Exception.h"

#include <cstring>
#include <new>

namespace {

std::uint64_t Megabytes(std::uint64_t bytes)
{
    return (bytes + (std::uint64_t{1} << 20) - 1) >> 20;
}

} // namespace

std::string MemoryRefusal(std::uint64_t needed, const MemoryBudget& budget, std::string_view stage)
{
    if (needed <= budget.bytes && budget.held <= budget.bytes - needed)
        return {};
    return std::string(stage) + " needs " + std::to_string(Megabytes(needed + budget.held)) +
           " MB of memory" + (budget.held > 0 ? " with the pictures before it" : "") +
           ", more than the limit of " + std::to_string(budget.bytes >> 20) + " MB";
}

void CheckMemory(std::uint64_t needed, const MemoryBudget& budget, std::string_view name,
                 std::string_view stage)
{
    if (const std::string what = MemoryRefusal(needed, budget, stage); !what.empty())
        RefusePicture(name, what, kMemoryStep);
}

void StartSink(PictureSink& sink, const Picture& form, bool rowsInOrder, std::uint64_t decoderBytes,
               const MemoryBudget& budget, std::string_view name)
{
    sink.Accept(form);
    CheckMemory(decoderBytes + sink.BytesNeeded(form, rowsInOrder), budget, name);
    try {
        sink.Start(form, rowsInOrder);
    } catch (const std::bad_alloc&) {
        RefusePicture(name, "not enough memory for a " + std::to_string(form.width) + " x " +
                                std::to_string(form.height) + " picture");
    }
}

void FeedPicture(Picture&& picture, PictureSink& sink, const MemoryBudget& budget,
                 std::string_view name)
{
    if (sink.AdoptsWholePictures()) {
        sink.Adopt(std::move(picture));
        return;
    }
    StartSink(sink, FormOf(picture), true, picture.pixels.size(), budget, name);
    for (std::int32_t y = 0; y < picture.height && picture.storedBits != 0; ++y)
        sink.Row(y, picture.pixels.data() + static_cast<std::size_t>(y) * picture.stride);
    sink.Finish();
}

std::uint64_t PictureCollector::BytesNeeded(const Picture& form, bool) const
{
    return std::uint64_t{form.stride} * std::uint64_t(form.height);
}

void PictureCollector::Start(const Picture& form, bool)
{
    picture_ = form;
    picture_.pixels.assign(form.stride * static_cast<std::size_t>(form.height), 0);
}

void PictureCollector::Row(std::int32_t y, const std::uint8_t* row)
{
    std::memcpy(picture_.pixels.data() + static_cast<std::size_t>(y) * picture_.stride, row,
                picture_.stride);
}

void PictureCollector::Pixels(std::int32_t y, std::int32_t first, std::int32_t step,
                              std::int32_t count, const std::uint8_t* values)
{
    std::uint8_t* row = picture_.pixels.data() + static_cast<std::size_t>(y) * picture_.stride;
    for (std::int32_t i = 0; i < count; ++i) {
        const auto x = static_cast<std::size_t>(first + i * step);
        switch (picture_.storedBits) {
        case 1:
            if (values[i])
                row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
            else
                row[x >> 3] &= static_cast<std::uint8_t>(~(0x80 >> (x & 7)));
            break;
        case 8:
            row[x] = values[i];
            break;
        default:
            std::memcpy(row + x * 4, values + std::size_t(i) * 4, 4);
            break;
        }
    }
}
