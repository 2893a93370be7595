#include "pixels/OneBit.h"

#include "base/Exception.h"
#include "pixels/Bayer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::int32_t kRowsPerPage = 8;
constexpr std::int32_t kWhiteLevel = 255;

constexpr bool IsPureBlack(std::uint32_t rgba)
{
    return (rgba & 0xFFFFFF) == 0;
}

// Whether pixel (x, y) of an indexed picture taken as stored is black: its colour, alpha
// ignored, must be pure black or pure white.
bool StoredColourBlack(std::uint32_t rgba, std::int32_t x, std::int32_t y)
{
    const std::uint32_t colour = rgba & 0xFFFFFF;
    if (colour != 0 && colour != 0xFFFFFF) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::string hex = "#";
        for (const int shift : {0, 8, 16}) {
            hex += kHex[colour >> (shift + 4) & 0xF];
            hex += kHex[colour >> shift & 0xF];
        }
        throw NotMonochrome("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                            hex + ", neither black nor white");
    }
    return colour == 0;
}

// The colour of a pixel's stored value: a palette index, or RGBA bytes.
std::uint32_t StoredColour(const Picture& form, const std::uint8_t* value)
{
    return form.storedBits == 8 ? form.palette[*value]
                                : Rgba(value[0], value[1], value[2], value[3]);
}

// The luma of pixels in a picture's stored form; a palette's colours are worked out once.
class LumaReader {
public:
    LumaReader(const Picture& form, std::uint32_t background)
        : storedBits_(form.storedBits), background_(background)
    {
        if (form.storedBits == 1 || form.storedBits == 8) {
            assert(form.palette.size() == (form.storedBits == 1 ? 2u : 256u));
            for (std::size_t i = 0; i < form.palette.size(); ++i)
                table_[i] = Luma(form.palette[i], background);
            identity_ = form.storedBits == 8;
            for (std::size_t i = 0; i < 256; ++i)
                identity_ = identity_ && table_[i] == i;
        }
    }

    // A whole row in the stored form.
    void Row(const std::uint8_t* row, std::size_t width, std::uint8_t* luma) const
    {
        switch (storedBits_) {
        case 1:
            for (std::size_t x = 0; x < width; ++x)
                luma[x] = table_[(row[x >> 3] >> (7 - (x & 7))) & 1];
            break;
        case 8:
            // An opaque grey picture's samples are their luma.
            if (identity_)
                std::copy_n(row, width, luma);
            else
                for (std::size_t x = 0; x < width; ++x)
                    luma[x] = table_[row[x]];
            break;
        default:
            for (std::size_t x = 0; x < width; ++x, row += 4)
                luma[x] = Luma(Rgba(row[0], row[1], row[2], row[3]), background_);
            break;
        }
    }

    // One pixel as PictureSink::Pixels hands it: a byte, or four for RGBA.
    std::uint8_t Pixel(const std::uint8_t* value) const
    {
        return storedBits_ == 32 ? Luma(Rgba(value[0], value[1], value[2], value[3]), background_)
                                 : table_[*value];
    }

    std::size_t PixelBytes() const { return storedBits_ == 32 ? 4 : 1; }

private:
    int storedBits_;
    std::uint32_t background_;
    std::array<std::uint8_t, 256> table_{};
    bool identity_ = false;
};

// A pixel's own error goes to the neighbours still ahead: Floyd-Steinberg gives 7/16
// to the right and 3/16, 5/16 and 1/16 below left, below and below right; Atkinson 1/8
// to each of the two pixels to the right, the three below and the one two rows below.
// The shares are summed exactly, in units of 1 / divisor, and each pixel's sum is
// rounded once to the nearest whole value, halves away from zero, so that a grey
// picture and its negative (with threshold 256 - N) give exactly opposite bits. Shares
// that would leave the picture are dropped.
//
// The weights and the divisor are constants of each loop, and a row's shares are kept
// in registers until they are whole: each pixel reads the sum it received from the
// rows above (sums[x]) and writes, in the place of its left neighbour's, the finished
// sum of the pixel below that neighbour, so that one array carries the errors from row
// to row (and, for Atkinson, one more the shares two rows down).
template <int divisor> int RoundedQuotient(int sum)
{
    static_assert(divisor > 1 && (divisor & (divisor - 1)) == 0);
    constexpr int shift = std::countr_zero(static_cast<unsigned>(divisor));
    // An arithmetic shift rounds down; a negative sum rounds its halves down too.
    return (sum + divisor / 2 + (sum >> 31)) >> shift;
}

// One row being diffused: where its pixels come from and go, and its last bits.
struct DiffusedRow {
    const std::uint8_t* luma = nullptr;
    std::uint8_t* out = nullptr;
    unsigned bits = 0;

    // Whether the pixel is black goes into its bit, out with every eighth; returns its
    // error.
    [[gnu::always_inline]] int Black(std::int32_t x, int value, int threshold)
    {
        const int black = value < threshold;
        bits = bits << 1 | static_cast<unsigned>(black);
        if ((x & 7) == 7)
            out[x >> 3] = static_cast<std::uint8_t>(bits);
        return value - (black != 0 ? 0 : kWhiteLevel);
    }

    // The pixels after the last whole byte, if any, in the high bits of one more.
    void PutLastBits(std::int32_t width) const
    {
        const int left = width % 8;
        if (left != 0)
            out[width >> 3] = static_cast<std::uint8_t>(bits << (8 - left));
    }
};

struct FloydSteinbergRow : DiffusedRow {
    int right = 0;     // for pixel x: 7 e(x - 1)
    int belowLeft = 0; // for the pixel below x - 1: e(x - 2) + 5 e(x - 1), 3 e(x) to come
    int below = 0;     // for the pixel below x: e(x - 1)

    // Inlined, so that the rows in flight interleave.
    [[gnu::always_inline]] void Pixel(std::int32_t x, std::int32_t* sums, std::int32_t*,
                                      int threshold)
    {
        const int error = Black(x, luma[x] + RoundedQuotient<16>(sums[x] + right), threshold);
        sums[x - 1] = belowLeft + 3 * error;
        belowLeft = below + 5 * error;
        below = error;
        right = 7 * error;
    }

    void End(std::int32_t width, std::int32_t* sums, std::int32_t*)
    {
        if (width > 0)
            sums[width - 1] = belowLeft;
        PutLastBits(width);
    }
};

struct AtkinsonRow : DiffusedRow {
    int left = 0;    // e(x - 1)
    int farLeft = 0; // e(x - 2)

    [[gnu::always_inline]] void Pixel(std::int32_t x, std::int32_t* sums, std::int32_t* after,
                                      int threshold)
    {
        const int error =
            Black(x, luma[x] + RoundedQuotient<8>(sums[x] + left + farLeft), threshold);
        sums[x - 1] = after[x - 1] + farLeft + left + error;
        after[x - 1] = left;
        farLeft = left;
        left = error;
    }

    void End(std::int32_t width, std::int32_t* sums, std::int32_t* after)
    {
        if (width > 0) {
            sums[width - 1] = after[width - 1] + farLeft + left;
            after[width - 1] = left;
        }
        PutLastBits(width);
    }
};

// Rows in flight at once: each pixel waits for the one before it, and the rows, each a
// pixel behind the one above, give the processor independent work meanwhile.
constexpr std::int32_t kRowsInFlight = 4;

class ErrorDiffusion {
public:
    ErrorDiffusion(OneBitRule rule, std::int32_t width, int threshold)
        : rule_(rule), width_(width), threshold_(threshold),
          // One element before the first pixel takes the shares that leave at the left.
          sums_(static_cast<std::size_t>(width) + 1, 0),
          after_(static_cast<std::size_t>(width) + 1, 0)
    {
    }

    // Arrays of a row's width that a diffusion keeps from row to row.
    static constexpr std::uint64_t kRowsKept = 2;

    // count (1 to kRowsInFlight) rows that follow the last ones diffused; out gets them
    // packed, a 1 bit black, the leftmost pixel in bit 7.
    // Kept out of its callers, so that the loops have the registers to themselves.
    [[gnu::noinline]] void Rows(const std::uint8_t* luma, std::size_t lumaStride, std::uint8_t* out,
                                std::size_t outStride, std::int32_t count)
    {
        if (rule_ == OneBitRule::FloydSteinberg)
            Rows<FloydSteinbergRow>(luma, lumaStride, out, outStride, count);
        else
            Rows<AtkinsonRow>(luma, lumaStride, out, outStride, count);
    }

private:
    template <class Row>
    void Rows(const std::uint8_t* luma, std::size_t lumaStride, std::uint8_t* out,
              std::size_t outStride, std::int32_t count)
    {
        static_assert(kRowsInFlight == 4);
        switch (count) {
        case 1:
            return Wavefront<Row, 1>(luma, lumaStride, out, outStride);
        case 2:
            return Wavefront<Row, 2>(luma, lumaStride, out, outStride);
        case 3:
            return Wavefront<Row, 3>(luma, lumaStride, out, outStride);
        default:
            return Wavefront<Row, 4>(luma, lumaStride, out, outStride);
        }
    }

    // Row k does pixel t - k at step t: the sum it reads was finished by the row above
    // earlier in the same step, and the place it writes the row above has read already.
    template <class Row, std::int32_t count>
    void Wavefront(const std::uint8_t* luma, std::size_t lumaStride, std::uint8_t* out,
                   std::size_t outStride)
    {
        std::int32_t* sums = sums_.data() + 1;
        std::int32_t* after = after_.data() + 1;
        Row rows[count];
        for (std::int32_t k = 0; k < count; ++k) {
            rows[k].luma = luma + lumaStride * static_cast<std::size_t>(k);
            rows[k].out = out + outStride * static_cast<std::size_t>(k);
        }
        // Copies the stores into the sums cannot change.
        const std::int32_t width = width_;
        const int threshold = threshold_;
        const auto step = [&](std::int32_t t) {
            for (std::int32_t k = 0; k < count; ++k) {
                const std::int32_t x = t - k;
                if (x >= 0 && x < width)
                    rows[k].Pixel(x, sums, after, threshold);
                else if (x == width)
                    rows[k].End(width, sums, after);
            }
        };
        std::int32_t t = 0;
        for (; t < count - 1; ++t)
            step(t);
        for (; t < width; ++t)
            for (std::int32_t k = 0; k < count; ++k)
                rows[k].Pixel(t - k, sums, after, threshold);
        for (; t < width + count; ++t)
            step(t);
    }

    OneBitRule rule_;
    std::int32_t width_;
    int threshold_;
    std::vector<std::int32_t> sums_;
    std::vector<std::int32_t> after_;
};

// The rows of a large picture are diffused on a thread of their own while the reader
// decodes the next ones, so that the two take the time of the longer; a small picture's
// rows are diffused as they come, as a thread would cost more than it saves. The rows
// go in blocks through a ring of a few, which the reader waits on when it is ahead.
constexpr std::int32_t kRowsPerBlock = 4 * kRowsInFlight;
constexpr std::size_t kBlocks = 8;
constexpr std::uint64_t kPixelsForAThread = std::uint64_t{1} << 20;
// The browser's build has no threads (its std::thread fails to start one): every picture
// takes the path of a small one there, which gives the same bits.
#ifdef LCDPAGE_SINGLE_THREAD
constexpr bool kThreads = false;
#else
constexpr bool kThreads = true;
#endif

class RowBlocks {
public:
    // Called for each block of rows in order, from first on, on the worker if there is one.
    using Diffuse =
        std::function<void(std::int32_t first, std::int32_t count, const std::uint8_t* luma)>;

    RowBlocks(std::size_t width, bool threaded, Diffuse diffuse)
        : width_(width), diffuse_(std::move(diffuse)), slots_(threaded ? kBlocks : 1),
          luma_(width * kRowsPerBlock * slots_), counts_(slots_, 0)
    {
        if (threaded)
            worker_ = std::thread([this] { Work(); });
    }

    // Without Finish (a reader that failed), the rows not yet diffused are left.
    ~RowBlocks() { Stop(true); }

    RowBlocks(const RowBlocks&) = delete;
    RowBlocks& operator=(const RowBlocks&) = delete;

    // Where the next row's luma goes.
    std::uint8_t* NextRow()
    {
        if (rowsInBlock_ == 0 && worker_.joinable()) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return produced_ - consumed_ < slots_; });
        }
        return luma_.data() + (produced_ % slots_ * kRowsPerBlock + rowsInBlock_) * width_;
    }

    void RowDone()
    {
        if (++rowsInBlock_ == kRowsPerBlock)
            Hand();
    }

    // Diffuses the rows that are left and returns once every row is done.
    void Finish()
    {
        if (rowsInBlock_ > 0)
            Hand();
        Stop(false);
    }

private:
    void Hand()
    {
        const std::size_t slot = produced_ % slots_;
        counts_[slot] = rowsInBlock_;
        rowsInBlock_ = 0;
        if (!worker_.joinable()) {
            diffuse_(first_, counts_[slot], luma_.data());
            first_ += counts_[slot];
            return;
        }
        {
            const std::lock_guard lock(mutex_);
            ++produced_;
        }
        changed_.notify_all();
    }

    void Work()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return consumed_ < produced_ || stopping_; });
            if (abandoned_ || consumed_ == produced_)
                return;
            const std::size_t slot = consumed_ % slots_;
            lock.unlock();
            diffuse_(first_, counts_[slot], luma_.data() + slot * kRowsPerBlock * width_);
            first_ += counts_[slot];
            lock.lock();
            ++consumed_;
            changed_.notify_all();
        }
    }

    void Stop(bool abandon)
    {
        if (!worker_.joinable())
            return;
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
            abandoned_ = abandon;
        }
        changed_.notify_all();
        worker_.join();
    }

    std::size_t width_;
    Diffuse diffuse_;
    std::size_t slots_;
    std::vector<std::uint8_t> luma_;
    std::vector<std::int32_t> counts_;
    std::int32_t rowsInBlock_ = 0;
    // The first row of the next block diffused: the worker's, or the reader's without one.
    std::int32_t first_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t produced_ = 0;
    std::size_t consumed_ = 0;
    bool stopping_ = false;
    bool abandoned_ = false;
    std::thread worker_;
};

// black holds 0 or 1 a pixel. Whole bytes are packed without a loop over their bits, which
// in the web page's WebAssembly took a third of a large picture's threshold.
void PackRow(const std::uint8_t* black, std::int32_t width, std::uint8_t* out)
{
    std::int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const std::uint8_t* b = black + x;
        out[x >> 3] = static_cast<std::uint8_t>(b[0] << 7 | b[1] << 6 | b[2] << 5 | b[3] << 4 |
                                                b[4] << 3 | b[5] << 2 | b[6] << 1 | b[7]);
    }
    if (x < width) {
        unsigned byte = 0;
        for (std::int32_t i = x; i < width; ++i)
            byte = byte << 1 | black[i];
        out[x >> 3] = static_cast<std::uint8_t>(byte << (8 - (width - x)));
    }
}

std::uint32_t BackgroundLevel(const OneBitOptions& options)
{
    return options.background == Background::White ? 255 : 0;
}

bool Diffuses(OneBitRule rule)
{
    return rule == OneBitRule::FloydSteinberg || rule == OneBitRule::Atkinson;
}

bool OrderedBlack(std::uint8_t luma, std::int32_t x, std::int32_t y)
{
    return luma < 4 * kBayer[static_cast<std::size_t>(y % 8)][static_cast<std::size_t>(x % 8)] + 2;
}

} // namespace

std::int32_t OneBitHeight(std::int32_t height, const OneBitOptions& options)
{
    if (options.pad && height % kRowsPerPage != 0)
        return height + kRowsPerPage - height % kRowsPerPage;
    return height;
}

struct OneBitSink::State {
    Picture form;
    std::optional<LumaReader> luma;
    // A one-bit picture whose bit values are black or white as a whole is mapped byte
    // by byte: each byte's bits of value 0 become whenZero's, those of 1 whenOne's.
    bool mapBytes = false;
    std::uint8_t whenZero = 0;
    std::uint8_t whenOne = 0;
    // An indexed picture of more than one bit taken as stored: black or white by each
    // pixel's colour (StoredColourBlack).
    bool byColour = false;
    std::optional<ErrorDiffusion> diffusion;
    // A row's luma and black pixels; for a diffusion whose pixels come in any order, the
    // whole picture's luma, diffused once it is complete (else the rows go in blocks).
    std::vector<std::uint8_t> lumaRow;
    std::vector<std::uint8_t> black;
    std::vector<std::uint8_t> lumaAll;
    // Last, so that its worker stops before the diffusion it uses goes.
    std::optional<RowBlocks> blocks;
};

OneBitSink::OneBitSink(const OneBitOptions& options) : options_(options), state_(new State)
{
    assert(options.threshold >= 0 && options.threshold <= 256);
}

OneBitSink::~OneBitSink()
{
    // A worker still writing rows stops while the picture it writes into is there.
    state_.reset();
}

std::uint64_t OneBitSink::BytesNeeded(const Picture& form, bool rowsInOrder) const
{
    const auto width = static_cast<std::uint64_t>(form.width);
    const std::uint64_t stride = (width + 7) / 8;
    const std::uint64_t result =
        stride * static_cast<std::uint64_t>(OneBitHeight(form.height, options_));
    const std::uint64_t rows =
        2 * width + ErrorDiffusion::kRowsKept * (width + 1) * sizeof(std::int32_t);
    std::uint64_t waiting = 0;
    if (Diffuses(options_.rule))
        waiting = rowsInOrder ? kBlocks * kRowsPerBlock * width
                              : width * static_cast<std::uint64_t>(form.height);
    return result + rows + waiting;
}

void OneBitSink::Accept(const Picture& form) const
{
    if (form.kind == PictureKind::Metafile)
        throw Exception("A metafile has no pixels to make one-bit", kResaveStep);
    if (options_.rule == OneBitRule::AsStored && !form.IsOneBit() &&
        !(form.indexed && form.kind == PictureKind::Bitmap))
        throw NotMonochrome();
}

void OneBitSink::Start(const Picture& form, bool rowsInOrder)
{
    assert(form.width >= 0 && form.height >= 0);
    Accept(form);

    State& state = *state_;
    // A worker left from an earlier picture stops before what it uses is replaced.
    state.blocks.reset();
    state.form = form;
    result_ = Picture();
    result_.kind = PictureKind::Bitmap;
    result_.width = form.width;
    result_.height = OneBitHeight(form.height, options_);
    result_.storedBits = 1;
    result_.fileBits = 1;
    result_.stride = (static_cast<std::size_t>(form.width) + 7) / 8;
    result_.palette = {Rgba(255, 255, 255), Rgba(0, 0, 0)};
    result_.pixels.assign(result_.stride * static_cast<std::size_t>(result_.height), 0);

    const std::uint32_t background = BackgroundLevel(options_);
    state.luma.emplace(form, background);
    if (form.storedBits == 1 &&
        (options_.rule == OneBitRule::AsStored || options_.rule == OneBitRule::Threshold)) {
        const auto isBlack = [&](std::uint32_t color) {
            return options_.rule == OneBitRule::AsStored
                       ? IsPureBlack(color)
                       : Luma(color, background) < options_.threshold;
        };
        state.mapBytes = true;
        state.whenZero = isBlack(form.palette[0]) ? 0xFF : 0x00;
        state.whenOne = isBlack(form.palette[1]) ? 0xFF : 0x00;
    }
    state.byColour = options_.rule == OneBitRule::AsStored && form.storedBits != 1;
    const auto width = static_cast<std::size_t>(form.width);
    if (Diffuses(options_.rule))
        state.diffusion.emplace(options_.rule, form.width, options_.threshold);
    state.lumaRow.assign(width, 0);
    state.black.assign(width, 0);
    if (state.diffusion && rowsInOrder) {
        const bool threaded = kThreads && static_cast<std::uint64_t>(form.width) *
                                                  static_cast<std::uint64_t>(form.height) >=
                                              kPixelsForAThread;
        state.blocks.emplace(
            width, threaded,
            [diffusion = &*state.diffusion, out = result_.pixels.data(), stride = result_.stride,
             width](std::int32_t first, std::int32_t count, const std::uint8_t* luma) {
                for (std::int32_t k = 0; k < count; k += kRowsInFlight)
                    diffusion->Rows(luma + width * static_cast<std::size_t>(k), width,
                                    out + stride * static_cast<std::size_t>(first + k), stride,
                                    std::min(kRowsInFlight, count - k));
            });
    }
    if (state.diffusion && !rowsInOrder)
        state.lumaAll.assign(width * static_cast<std::size_t>(form.height), 0);
}

// The rows first to first + count - 1, whose luma is count rows of the picture's width.
void OneBitSink::DiffuseRows(std::int32_t first, std::int32_t count, const std::uint8_t* luma)
{
    const auto width = static_cast<std::size_t>(result_.width);
    state_->diffusion->Rows(
        luma, width, result_.pixels.data() + static_cast<std::size_t>(first) * result_.stride,
        result_.stride, count);
}

void OneBitSink::Row(std::int32_t y, const std::uint8_t* row)
{
    State& state = *state_;
    std::uint8_t* out = result_.pixels.data() + static_cast<std::size_t>(y) * result_.stride;
    if (state.mapBytes) {
        for (std::size_t i = 0; i < result_.stride; ++i)
            out[i] =
                static_cast<std::uint8_t>((row[i] & state.whenOne) | (~row[i] & state.whenZero));
        return;
    }
    const auto width = static_cast<std::size_t>(result_.width);
    if (state.byColour) {
        const std::size_t bytes = state.luma->PixelBytes();
        for (std::size_t x = 0; x < width; ++x)
            state.black[x] = StoredColourBlack(StoredColour(state.form, row + x * bytes),
                                               static_cast<std::int32_t>(x), y);
        PackRow(state.black.data(), result_.width, out);
        return;
    }
    if (state.blocks) {
        state.luma->Row(row, width, state.blocks->NextRow());
        state.blocks->RowDone();
        return;
    }
    state.luma->Row(row, width, state.lumaRow.data());
    if (!state.lumaAll.empty()) {
        std::copy(state.lumaRow.begin(), state.lumaRow.end(),
                  state.lumaAll.begin() + static_cast<std::ptrdiff_t>(width) * y);
        return;
    }
    BlackRow(y, state.lumaRow.data(), out);
}

void OneBitSink::BlackRow(std::int32_t y, const std::uint8_t* luma, std::uint8_t* out)
{
    State& state = *state_;
    const auto width = static_cast<std::size_t>(result_.width);
    std::uint8_t* black = state.black.data();
    if (options_.rule == OneBitRule::Ordered) {
        for (std::size_t x = 0; x < width; ++x)
            black[x] = OrderedBlack(luma[x], static_cast<std::int32_t>(x), y);
    } else {
        for (std::size_t x = 0; x < width; ++x)
            black[x] = luma[x] < options_.threshold;
    }
    PackRow(black, result_.width, out);
}

void OneBitSink::Pixels(std::int32_t y, std::int32_t first, std::int32_t step, std::int32_t count,
                        const std::uint8_t* values)
{
    State& state = *state_;
    const LumaReader& reader = *state.luma;
    const std::size_t bytes = reader.PixelBytes();
    if (state.diffusion) {
        std::uint8_t* luma = state.lumaAll.data() + static_cast<std::size_t>(result_.width) * y;
        for (std::int32_t i = 0; i < count; ++i, values += bytes)
            luma[first + i * step] = reader.Pixel(values);
        return;
    }
    std::uint8_t* out = result_.pixels.data() + static_cast<std::size_t>(y) * result_.stride;
    const auto put = [out](std::int32_t x, bool black) {
        const auto bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
        out[x >> 3] = static_cast<std::uint8_t>(black ? out[x >> 3] | bit : out[x >> 3] & ~bit);
    };
    if (state.byColour) {
        for (std::int32_t i = 0; i < count; ++i, values += bytes) {
            const std::int32_t x = first + i * step;
            put(x, StoredColourBlack(StoredColour(state.form, values), x, y));
        }
        return;
    }
    // A whole row (an interlaced PNG's last pass) of indices or RGBA is in the row form.
    if (first == 0 && step == 1 && count == result_.width && state.form.storedBits != 1) {
        reader.Row(values, static_cast<std::size_t>(count), state.lumaRow.data());
        BlackRow(y, state.lumaRow.data(), out);
        return;
    }
    if (state.mapBytes) {
        for (std::int32_t i = 0; i < count; ++i)
            put(first + i * step, (values[i] ? state.whenOne : state.whenZero) != 0);
    } else if (options_.rule == OneBitRule::Ordered) {
        for (std::int32_t i = 0; i < count; ++i, values += bytes)
            put(first + i * step, OrderedBlack(reader.Pixel(values), first + i * step, y));
    } else if (bytes == 4) {
        const std::uint32_t background = BackgroundLevel(options_);
        for (std::int32_t i = 0; i < count; ++i, values += 4)
            put(first + i * step, Luma(Rgba(values[0], values[1], values[2], values[3]),
                                       background) < options_.threshold);
    } else {
        for (std::int32_t i = 0; i < count; ++i, values += 1)
            put(first + i * step, reader.Pixel(values) < options_.threshold);
    }
}

std::int32_t OneBitSink::DecodedHeight() const
{
    return state_->form.height;
}

void OneBitSink::Finish()
{
    State& state = *state_;
    const auto width = static_cast<std::size_t>(result_.width);
    if (state.blocks) {
        state.blocks->Finish();
        state.blocks.reset();
    }
    if (!state.lumaAll.empty())
        for (std::int32_t y = 0; y < state.form.height; y += kRowsInFlight)
            DiffuseRows(y, std::min(kRowsInFlight, state.form.height - y),
                        state.lumaAll.data() + width * static_cast<std::size_t>(y));
    state.lumaAll = {};

    // Flips the picture's bits when asked, and clears the bits after each row's last pixel.
    const std::uint8_t flip = options_.invert ? 0xFF : 0x00;
    const int usedInLast = result_.width % 8;
    const std::uint8_t lastMask =
        usedInLast == 0 ? 0xFF : static_cast<std::uint8_t>(0xFF << (8 - usedInLast));
    for (std::int32_t y = 0; y < state.form.height; ++y) {
        std::uint8_t* row = result_.pixels.data() + static_cast<std::size_t>(y) * result_.stride;
        for (std::size_t i = 0; i < result_.stride; ++i)
            row[i] ^= flip;
        if (result_.stride != 0)
            row[result_.stride - 1] &= lastMask;
    }
}

Picture MakeOneBit(Picture picture, const OneBitOptions& options)
{
    assert(picture.width >= 0 && picture.height >= 0);
    OneBitSink sink(options);
    // The form alone: a copy of the pixels would hold the picture twice.
    std::vector<std::uint8_t> pixels = std::move(picture.pixels);
    sink.Start(picture, true);
    picture.pixels = std::move(pixels);
    for (std::int32_t y = 0; y < picture.height; ++y)
        sink.Row(y, picture.pixels.data() + static_cast<std::size_t>(y) * picture.stride);
    sink.Finish();
    return sink.Take();
}
