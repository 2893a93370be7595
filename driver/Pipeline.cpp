#include "driver/Pipeline.h"

#include "base/Exception.h"
#include "output/Output.h"
#include "packing/Packing.h"
#include "sources/Sources.h"

#include <algorithm>
#include <cassert>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <utility>

namespace {

// Whether a picture that its header describes may be taken as one-bit as it is: an
// indexed one is, or is not, by the colours of its pixels. A metafile is refused by the
// one-bit step as having no pixels, which no option changes.
bool MayBeOneBit(const PictureHeader& header)
{
    return header.oneBit || (header.indexed && header.kind == PictureKind::Bitmap) ||
           header.kind == PictureKind::Metafile;
}

// What a picture's header tells of the one-bit picture the conversion will see: its
// size, padded when asked, and whether it may be one-bit. Its pixels are never read.
class HeaderBitmap final : public PictureBitmap {
public:
    HeaderBitmap(const PictureHeader& header, const OneBitOptions& oneBit)
        : width_(header.width), height_(OneBitHeight(header.height, oneBit)),
          oneBit_(MayBeOneBit(header) || oneBit.rule != OneBitRule::AsStored)
    {
    }

    std::int32_t Width() const override { return width_; }
    std::int32_t Height() const override { return height_; }
    bool IsMonochrome() const override { return oneBit_; }
    std::uint32_t PixelColor(std::int32_t, std::int32_t) const override
    {
        assert(false && "a header has no pixels");
        return 0;
    }

private:
    std::int32_t width_;
    std::int32_t height_;
    bool oneBit_;
};

void CheckItem(const PictureBitmap& bitmap, const ConversionOptions& options)
{
    if (options.display != nullptr)
        CheckDisplay(bitmap.Width(), bitmap.Height(), *options.display);
    CheckSource(bitmap, options.source);
}

// What the header tells is checked before the pixels are decoded: for a format other
// than mono, the panel's size alone.
void CheckHeader(const PictureHeader& header, const ConversionOptions& options)
{
    if (options.pixels.Mono())
        CheckItem(HeaderBitmap(header, options.oneBit), options);
    else if (options.display != nullptr)
        CheckDisplay(header.width, header.height, *options.display);
}

// The operations as the pixel step takes their result: in colour for a format other
// than mono.
PictureOperations OperationsFor(const ConversionOptions& options)
{
    PictureOperations operations = options.operations;
    operations.colour = !options.pixels.Mono();
    return operations;
}

LevelRule LevelRuleOf(OneBitRule rule)
{
    switch (rule) {
    case OneBitRule::FloydSteinberg:
        return LevelRule::FloydSteinberg;
    case OneBitRule::Atkinson:
        return LevelRule::Atkinson;
    case OneBitRule::Ordered:
        return LevelRule::Ordered;
    default:
        return LevelRule::Nearest;
    }
}

// The pixel step the options ask for: the one-bit step for mono, else the levels step.
class PixelStep {
public:
    PixelStep(const ConversionOptions& options, const OneBitOptions& oneBit) : options_(options)
    {
        if (options.pixels.Mono()) {
            oneBit_.emplace(oneBit);
            return;
        }
        LevelsOptions levels;
        levels.maxima = LevelMaxima(*options.pixels.format, options.pixels.packing.channelOrder);
        levels.rule = LevelRuleOf(oneBit.rule);
        levels.background = options.pixels.background;
        levels.invert = oneBit.invert;
        levels.mask = options.pixels.mask;
        levels_.emplace(levels);
    }

    PictureSink& Sink()
    {
        if (oneBit_)
            return *oneBit_;
        return *levels_;
    }

    // Once the sink has its picture: into the item, checked.
    void TakeInto(ConvertedItem& item)
    {
        if (oneBit_) {
            item.loadedHeight = oneBit_->DecodedHeight();
            item.pictures.push_back(oneBit_->Take());
            CheckItem(PictureView(item.pictures.back()), options_);
            return;
        }
        item.levels.push_back(levels_->Take());
        item.loadedHeight = item.levels.back().height;
        if (options_.display != nullptr)
            CheckDisplay(item.levels.back().width, item.levels.back().height, *options_.display);
    }

private:
    const ConversionOptions& options_;
    std::optional<OneBitSink> oneBit_;
    std::optional<LevelsSink> levels_;
};

// The readers' messages name the picture as it was given; a refusal names it apart.
std::string WithoutFileName(std::string_view message, const std::string& file)
{
    if (message.starts_with(file + ": "))
        message.remove_prefix(file.size() + 2);
    return std::string(message);
}

ConvertedItem ConvertPicture(PictureLoader& loader, const PictureInput& input,
                             const ConversionOptions& options)
{
    CheckHeader(loader.Header(), options);
    ConvertedItem item{input.file, input.arrayName, {}, {}, false, {}, 0};
    // Decoded straight into the display's pixels: the picture is never held as decoded.
    PixelStep step(options, options.oneBit);
    loader.Decode(step.Sink());
    step.TakeInto(item);
    return item;
}

// A resize or fit of one picture, made of its rows as they are decoded and going straight
// into the one-bit step: the picture is never held as decoded, only its result.
ConvertedItem ConvertResized(const PictureInput& input, const ConversionOptions& options,
                             const MemoryBudget& budget)
{
    PictureLoader loader(input.file, budget);
    OneBitOptions oneBit = options.oneBit;
    if (oneBit.rule == OneBitRule::AsStored)
        oneBit.rule = OneBitRule::Threshold;
    ConvertedItem item{input.file, input.arrayName, {}, {}, false, {}, 0};
    PixelStep step(options, oneBit);
    OperationsSink sink(OperationsFor(options), options.oneBit.background, step.Sink(), budget,
                        input.file);
    loader.Decode(sink);
    step.TakeInto(item);
    return item;
}

// The one-bit step handing its picture on a band of pages at a time: with rows in order
// and a rule that takes each pixel by itself, each band is made one-bit as its rows come
// and let go once handed on, so that the picture is never held; an error diffusion, pixels
// in any order or a palette picture taken as stored make the whole picture first, handed
// on as one band.
class OneBitBands final : public PictureSink {
public:
    using StartFunction = std::function<void(const Picture& form)>;
    using BandFunction = std::function<void(const Picture& band)>;

    OneBitBands(const OneBitOptions& options, StartFunction start, BandFunction band)
        : options_(options), start_(std::move(start)), band_(std::move(band)), sink_(options)
    {
    }

    void Accept(const Picture& form) const override { sink_.Accept(form); }
    std::uint64_t BytesNeeded(const Picture& form, bool rowsInOrder) const override
    {
        return Streams(form, rowsInOrder) ? sink_.BytesNeeded(BandForm(form, 0), true)
                                          : sink_.BytesNeeded(form, rowsInOrder);
    }
    void Start(const Picture& form, bool rowsInOrder) override
    {
        form_ = form;
        streams_ = Streams(form, rowsInOrder);
        Picture result;
        result.width = form.width;
        result.height = OneBitHeight(form.height, options_);
        result.storedBits = 1;
        result.fileBits = 1;
        result.stride = (std::size_t(form.width) + 7) / 8;
        result.palette = {Rgba(255, 255, 255), Rgba(0, 0, 0)};
        start_(result);
        first_ = 0;
        if (streams_ && form.height > 0)
            sink_.Start(BandForm(form, 0), true);
        else if (!streams_)
            sink_.Start(form, rowsInOrder);
    }
    void Row(std::int32_t y, const std::uint8_t* row) override
    {
        if (!streams_) {
            sink_.Row(y, row);
            return;
        }
        const Picture band = BandForm(form_, first_);
        sink_.Row(y - first_, row);
        if (y + 1 < first_ + band.height)
            return;
        sink_.Finish();
        band_(sink_.Take());
        first_ += band.height;
        if (first_ < form_.height)
            sink_.Start(BandForm(form_, first_), true);
    }
    void Pixels(std::int32_t y, std::int32_t first, std::int32_t step, std::int32_t count,
                const std::uint8_t* values) override
    {
        sink_.Pixels(y, first, step, count, values);
    }
    void Finish() override
    {
        if (streams_)
            return;
        sink_.Finish();
        band_(sink_.Take());
    }
    // Before --pad.
    std::int32_t DecodedHeight() const { return form_.height; }

private:
    bool Streams(const Picture& form, bool rowsInOrder) const
    {
        // An indexed picture taken as stored names a pixel that is not black or white by
        // its place in the whole picture.
        return rowsInOrder && options_.rule != OneBitRule::FloydSteinberg &&
               options_.rule != OneBitRule::Atkinson &&
               (form.storedBits == 1 || options_.rule != OneBitRule::AsStored);
    }
    // The band of rows from first on: a page, or what is left; ordered dithering's matrix
    // is a page high, so each band meets it as the whole picture does.
    static Picture BandForm(const Picture& form, std::int32_t first)
    {
        Picture band = form;
        band.pixels.clear();
        band.height = std::min(kPageRows, form.height - first);
        return band;
    }

    static constexpr std::int32_t kPageRows = 8;

    OneBitOptions options_;
    StartFunction start_;
    BandFunction band_;
    OneBitSink sink_;
    Picture form_;
    bool streams_ = false;
    std::int32_t first_ = 0;
};

// A GIF's hundredths of a second as the milliseconds of a uint16_t.
std::vector<std::uint16_t> Milliseconds(const std::vector<std::uint16_t>& delays)
{
    constexpr std::uint16_t kLongest = 65535 / 10;
    std::vector<std::uint16_t> milliseconds;
    for (std::size_t i = 0; i < delays.size(); ++i) {
        if (delays[i] > kLongest)
            throw Exception("frame " + std::to_string(i + 1) + " shows for " +
                            std::to_string(delays[i] / 100) + "." +
                            std::to_string(delays[i] / 10 % 10) + std::to_string(delays[i] % 10) +
                            " s, longer than the 65.535 s that a uint16_t of milliseconds holds");
        milliseconds.push_back(static_cast<std::uint16_t>(delays[i] * 10));
    }
    return milliseconds;
}

// The item's pixels, and what is kept of each picture besides.
std::uint64_t HeldBytes(const ConvertedItem& item)
{
    std::uint64_t bytes = 0;
    for (const Picture& picture : item.pictures)
        bytes += picture.pixels.size() + kItemOverheadBytes;
    for (const LevelPicture& levels : item.levels)
        bytes += levels.levels.size() + levels.mask.size() + kItemOverheadBytes;
    return bytes;
}

// The operations and the one-bit step on each of a file's items, the rows of one going
// straight from the operations into the one-bit step; a resized item is grey, made one-bit
// by the threshold unless a rule is given. Each item is cut or composed as it is taken and
// let go once it is one-bit.
ConvertedItem ConvertItems(const PictureInput& input, const ConversionOptions& options,
                           const MemoryBudget& budget)
{
    PictureItems items(input.file, options.items, budget);
    OneBitOptions oneBit = options.oneBit;
    if (options.operations.Resizes() && oneBit.rule == OneBitRule::AsStored)
        oneBit.rule = OneBitRule::Threshold;
    ConvertedItem item{input.file, input.arrayName,       {},
                       {},         options.items.Table(), Milliseconds(items.Delays()),
                       0};
    const Background background = options.oneBit.background;
    // Every item becomes what the first does: the table is counted before one is cut.
    const PictureOperations operations = OperationsFor(options);
    const Picture kept = PlanOperations(items.Form(), operations, background).form;
    const std::uint64_t keptPixels = std::uint64_t(kept.width) * std::uint64_t(kept.height);
    items.CheckKept(options.pixels.Mono()
                        ? (std::uint64_t(kept.width) + 7) / 8 *
                              std::uint64_t(OneBitHeight(kept.height, oneBit))
                        : keptPixels * (options.pixels.format->channels + options.pixels.mask));
    std::uint64_t converted = 0;
    for (std::size_t k = 0; k < items.Count(); ++k) {
        const Picture picture = items.Next();
        const OperationsPlan plan = PlanOperations(picture, operations, background);
        PixelStep step(options, oneBit);
        step.Sink().Accept(plan.form);
        CheckMemory(items.HeldBytes() + picture.pixels.size() + converted + plan.bytes +
                        step.Sink().BytesNeeded(plan.form, true),
                    budget, input.file,
                    plan.stage.empty() ? "making the picture one-bit" : plan.stage);
        RunOperations(picture, operations, background, step.Sink());
        step.TakeInto(item);
        item.loadedHeight = plan.form.height;
        converted += item.levels.empty()
                         ? item.pictures.back().pixels.size()
                         : item.levels.back().levels.size() + item.levels.back().mask.size();
    }
    return item;
}

// What the text's writers hold for an item at most, beside its pictures: the page bytes
// for the layouts that read them out of order, and for compression the array's text
// until it ends, with its bytes and their code.
std::uint64_t TextBytes(const ConvertedItem& item, const ConversionOptions& options)
{
    // A data line's text is 6 characters a byte and a string's overhead; the bytes and
    // their code may each take twice their size as they grow.
    constexpr std::uint64_t kLine = 64;
    if (!item.levels.empty()) {
        const LevelPicture& levels = item.levels.front();
        const std::uint64_t height = static_cast<std::uint64_t>(levels.height);
        const std::uint64_t bytes = RowBytes(*options.pixels.format, levels.width) * height;
        return options.compressRle ? item.levels.size() * (10 * bytes + kLine * height) : 0;
    }
    const Picture& first = item.pictures.front();
    const std::uint64_t count = item.pictures.size();
    const std::uint64_t width = std::max(first.width, options.source.ramWidth);
    const std::uint64_t height = static_cast<std::uint64_t>(first.height);
    const std::uint64_t bytes = (width + 7) * (height + 7) / 8;
    std::uint64_t needed = 0;
    if (options.source.layout == SourceLayout::Columns || options.source.chipWidth > 0)
        needed += bytes;
    if (options.compressRle) {
        needed += count * (10 * bytes + kLine * (width + height));
        if (options.source.art)
            needed += count * height * (width + kLine);
    }
    return needed;
}

// What the preview of an item holds at once: the picture of it, the rows it is written
// from, the file.
std::uint64_t PreviewBytes(const ConvertedItem& item)
{
    constexpr std::uint64_t kPerLine = 8;
    const bool levels = !item.levels.empty();
    const std::int32_t firstWidth =
        levels ? item.levels.front().width : item.pictures.front().width;
    const std::int32_t firstHeight =
        levels ? item.levels.front().height : item.pictures.front().height;
    const std::uint64_t count = levels ? item.levels.size() : item.pictures.size();
    const std::uint64_t width = std::uint64_t(firstWidth) * std::min(count, kPerLine);
    const std::uint64_t height = std::uint64_t(firstHeight) * ((count + kPerLine - 1) / kPerLine);
    // The levels of the sheet, its RGBA picture, the rows it is written from and the file.
    if (levels)
        return width * height * (3 + 4 + 3 + 3) + 1024;
    return 3 * ((width + 7) / 8 * height) + 1024;
}

// The refusal, naming the item that needs the most, of a text or a preview beyond the
// budget with every item held.
std::optional<PictureMessage> CheckWriting(const std::vector<ConvertedItem>& items,
                                           const ConversionOptions& options,
                                           const MemoryBudget& budget)
{
    const ConvertedItem* largest = &items.front();
    std::uint64_t text = 0;
    for (const ConvertedItem& item : items)
        if (const std::uint64_t bytes = TextBytes(item, options); bytes > text) {
            text = bytes;
            largest = &item;
        }
    const std::uint64_t preview = options.preview ? PreviewBytes(items.front()) : 0;
    // The text and the preview are made of the pictures: they are counted in the need.
    MemoryBudget limit = budget;
    limit.held = 0;
    const auto refusal = [&](std::uint64_t needed, const std::string& file,
                             std::string_view stage) -> std::optional<PictureMessage> {
        try {
            CheckMemory(budget.held + needed, limit, file, stage);
            return std::nullopt;
        } catch (const Exception& error) {
            return PictureMessage{file, WithoutFileName(error.Message(), file), error.Step()};
        }
    };
    if (std::optional<PictureMessage> message =
            refusal(preview, items.front().file, "making the preview"))
        return message;
    return refusal(preview + text, largest->file, "writing the text");
}

} // namespace

Conversion ConvertPictures(const std::vector<PictureInput>& inputs,
                           const ConversionOptions& options)
{
    Conversion conversion;
    MemoryBudget budget = options.memory;
    for (const PictureInput& input : inputs) {
        try {
            if (!options.items.Table() && StreamsOperations(options.operations)) {
                conversion.items.push_back(ConvertResized(input, options, budget));
                budget.held += HeldBytes(conversion.items.back());
                continue;
            }
            if (options.items.Table() || options.operations.Any()) {
                conversion.items.push_back(ConvertItems(input, options, budget));
                budget.held += HeldBytes(conversion.items.back());
                continue;
            }
            PictureLoader loader(input.file, budget);
            if (options.pixels.Mono() && options.oneBit.rule == OneBitRule::AsStored &&
                !MayBeOneBit(loader.Header())) {
                const NotMonochrome refusal;
                conversion.refusals.push_back({input.file, refusal.Message(), refusal.Step()});
                continue;
            }
            conversion.items.push_back(ConvertPicture(loader, input, options));
            budget.held += HeldBytes(conversion.items.back());
        } catch (const Exception& refusal) {
            conversion.refusals.push_back(
                {input.file, WithoutFileName(refusal.Message(), input.file), refusal.Step()});
        } catch (const std::bad_alloc&) {
            conversion.refusals.push_back({input.file, "out of memory"});
        } catch (const std::exception& error) {
            conversion.refusals.push_back({input.file, WithoutFileName(error.what(), input.file)});
        }
    }
    if (conversion.refusals.empty() && !conversion.items.empty())
        if (std::optional<PictureMessage> refusal = CheckWriting(conversion.items, options, budget))
            conversion.refusals.push_back(std::move(*refusal));
    if (!conversion.refusals.empty())
        conversion.items.clear();
    return conversion;
}

bool StreamsConversion(const std::vector<PictureInput>& inputs, const ConversionOptions& options)
{
    return inputs.size() == 1 && options.pixels.Mono() && !options.items.Table() &&
           !options.operations.Any() && !options.compressRle && options.table.empty() &&
           !options.preview && StreamsSource(options.source);
}

StreamedConversion ConvertStreamed(const PictureInput& input, const ConversionOptions& options,
                                   const AddLineFunction& addLine)
{
    StreamedConversion conversion;
    // A failure to write the text is the output's, not the picture's: it goes to the caller.
    bool writing = false;
    const AddLineFunction write = [&](const std::string& line) {
        writing = true;
        addLine(line);
        writing = false;
    };
    try {
        PictureLoader loader(input.file, options.memory);
        if (options.oneBit.rule == OneBitRule::AsStored && !MayBeOneBit(loader.Header()))
            throw NotMonochrome();
        CheckItem(HeaderBitmap(loader.Header(), options.oneBit), options);
        SourceOptions source = options.source;
        source.name = input.arrayName;
        std::optional<SourceBands> text;
        Picture result;
        OneBitBands sink(
            options.oneBit,
            [&](const Picture& form) {
                result = form;
                CheckItem(PictureView(form), options);
                text.emplace(PictureView(form), input.file, write, source);
            },
            [&](const Picture& band) { text->Band(PictureView(band)); });
        loader.Decode(sink);
        text->Finish();
        ConvertedItem item{input.file, input.arrayName, {std::move(result)}, {}, false, {}, 0};
        item.loadedHeight = sink.DecodedHeight();
        conversion.notes = ConversionNotes({item});
    } catch (const Exception& refusal) {
        if (writing)
            throw;
        conversion.refusal = PictureMessage{
            input.file, WithoutFileName(refusal.Message(), input.file), refusal.Step()};
    } catch (const std::bad_alloc&) {
        if (writing)
            throw;
        conversion.refusal = PictureMessage{input.file, "out of memory"};
    } catch (const std::exception& error) {
        if (writing)
            throw;
        conversion.refusal = PictureMessage{input.file, WithoutFileName(error.what(), input.file)};
    }
    return conversion;
}

std::vector<PictureMessage> WriteSource(const std::vector<ConvertedItem>& items,
                                        const ConversionOptions& options,
                                        const AddLineFunction& addLine)
{
    // Each array's sizes before and after coding, and whether its code was kept: the codes
    // themselves go once written.
    struct Coded {
        std::size_t size;
        std::size_t codeSize;
        bool compressed;
    };
    std::vector<Coded> codes;
    for (std::size_t i = 0; i < items.size(); ++i) {
        SourceOptions itemOptions = options.source;
        itemOptions.name = items[i].arrayName;
        itemOptions.includeLine = i == 0;
        if (i > 0)
            addLine("");
        if (!items[i].levels.empty()) {
            const PixelOptions& pixels = options.pixels;
            if (pixels.target != nullptr && pixels.target->text != TargetText::Array) {
                GenerateLvglSource(items[i].levels, items[i].table, items[i].delays, items[i].file,
                                   addLine, itemOptions, *pixels.format, *pixels.target);
                continue;
            }
            std::optional<ArrayCode> code;
            if (options.compressRle) {
                code = CompressLevels(items[i].levels, *pixels.format, pixels.packing);
                codes.push_back({code->size, code->CodeSize(), code->Compressed()});
            }
            GenerateLevelSource(items[i].levels, items[i].table, items[i].delays, items[i].file,
                                addLine, itemOptions, *pixels.format, pixels.packing,
                                code ? &*code : nullptr);
            continue;
        }
        std::vector<PictureView> views(items[i].pictures.begin(), items[i].pictures.end());
        std::vector<const PictureBitmap*> bitmaps;
        for (const PictureView& view : views)
            bitmaps.push_back(&view);
        std::optional<ArrayCode> code;
        if (options.compressRle) {
            code = CompressItems(bitmaps, itemOptions);
            codes.push_back({code->size, code->CodeSize(), code->Compressed()});
        }
        if (items[i].table)
            GenerateTableSource(bitmaps, items[i].delays, items[i].file, addLine, itemOptions,
                                code ? &*code : nullptr);
        else
            GenerateSource(*bitmaps.front(), items[i].file, addLine, itemOptions,
                           code ? &*code : nullptr);
    }
    if (!options.table.empty()) {
        std::vector<PointedArray> arrays;
        for (std::size_t i = 0; i < items.size(); ++i)
            // A table of items run-length coded is one array of their codes.
            arrays.push_back(
                {items[i].arrayName, items[i].table && !(!codes.empty() && codes[i].compressed)});
        addLine("");
        const bool values =
            !options.pixels.Mono() &&
            ElementOf(*options.pixels.format, options.pixels.packing) == ElementType::Uint16;
        GeneratePointerTable(arrays, options.table, options.source.style, addLine,
                             values ? ArrayType::Uint16Pointer : ArrayType::BytePointer);
    }
    std::vector<PictureMessage> notes;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        std::string note = std::to_string(codes[i].size) + " bytes, ";
        if (codes[i].compressed)
            note += std::to_string(codes[i].codeSize) + " compressed";
        else
            note += "kept uncompressed: run-length coded it would be " +
                    std::to_string(codes[i].codeSize);
        notes.push_back({items[i].file, note});
    }
    return notes;
}

Picture PreviewPicture(const ConvertedItem& item)
{
    if (!item.levels.empty())
        return LevelPreview(LevelSheet(item.levels));
    if (!item.table)
        return item.pictures.front();
    constexpr std::size_t kPerLine = 8;
    const Picture& first = item.pictures.front();
    const std::size_t count = item.pictures.size();
    Picture sheet = first;
    sheet.width = first.width * static_cast<std::int32_t>(std::min(count, kPerLine));
    sheet.height = first.height * static_cast<std::int32_t>((count + kPerLine - 1) / kPerLine);
    sheet.stride = (static_cast<std::size_t>(sheet.width) + 7) / 8;
    sheet.pixels.assign(sheet.stride * static_cast<std::size_t>(sheet.height), 0);
    for (std::size_t k = 0; k < count; ++k) {
        const Picture& picture = item.pictures[k];
        const std::size_t left = k % kPerLine * static_cast<std::size_t>(first.width);
        const std::size_t top = k / kPerLine * static_cast<std::size_t>(first.height);
        for (std::int32_t y = 0; y < picture.height; ++y)
            for (std::int32_t x = 0; x < picture.width; ++x) {
                const auto column = static_cast<std::size_t>(x);
                const std::uint8_t* row =
                    picture.pixels.data() + static_cast<std::size_t>(y) * picture.stride;
                if ((row[column >> 3] >> (7 - (column & 7))) & 1) {
                    const std::size_t at = left + column;
                    sheet.pixels[(top + static_cast<std::size_t>(y)) * sheet.stride + at / 8] |=
                        static_cast<std::uint8_t>(0x80 >> (at % 8));
                }
            }
    }
    return sheet;
}

std::vector<std::uint8_t> PreviewFile(const Picture& picture, PreviewFormat format)
{
    return format == PreviewFormat::Png ? WritePngFile(picture) : WritePbmFile(picture);
}

std::vector<PictureMessage> ConversionNotes(const std::vector<ConvertedItem>& items)
{
    std::vector<PictureMessage> notes;
    for (const ConvertedItem& item : items)
        if (!item.pictures.empty() && item.pictures.front().height != item.loadedHeight)
            notes.push_back({item.file, "padded from " + std::to_string(item.loadedHeight) +
                                            " to " + std::to_string(item.pictures.front().height) +
                                            " rows"});
    return notes;
}
