/*
 * Turns GIF data held in memory into pictures with giflib, normally in two passes over the same
 * bytes. The first pass walks the blocks to the trailer, checks them, and gathers the delays, the
 * frame count and whether two colours are enough for the whole animation. The second rewinds,
 * draws the frames in order on one shared RGBA screen and copies that screen out after each
 * drawing. The storage form of the frames is only known once the last colour table has been seen,
 * so the walk must finish before composing starts. Reading just the first frame decodes it during
 * the walk and needs no second pass.
 */
#include "sources/picture/GifReader.h"

#include "sources/picture/PictureFile.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

// LZW codes are at most 12 bits and a code stands for at most 4096 pixels, so a byte of
// compressed data holds at most 4096 * 8 / 12 pixels.
constexpr std::uint64_t kMaxPixelsPerByte = 2731;
// The highest count accepted: the 65535th frame still passes and the next descriptor is refused.
constexpr std::size_t kMaxFrames = 65535;

// The read position giflib advances through ReadInput. at never passes the end of file, so Left()
// cannot wrap below zero. ranOut stays set until Open resets it, which lets Fail tell a cut file
// from corrupt data.
struct Input {
    std::span<const std::uint8_t> file;
    std::size_t at = 0;
    bool ranOut = false;

    std::uint64_t Left() const { return file.size() - at; }
};

// giflib's read callback. Near the end it hands over what is left and returns that smaller count,
// which giflib reports as a failed read; with 3 bytes left and 10 wanted it copies 3 and sets
// ranOut.
int ReadInput(GifFileType* gif, GifByteType* out, int length)
{
    Input& input = *static_cast<Input*>(gif->UserData);
    const std::size_t wanted = static_cast<std::size_t>(std::max(length, 0));
    const std::size_t count = std::min<std::uint64_t>(wanted, input.Left());
    if (count < wanted)
        input.ranOut = true;
    // With nothing to copy, memcpy is skipped, as out or the file's data may then be no valid
    // pointer.
    if (count > 0)
        std::memcpy(out, input.file.data() + input.at, count);
    input.at += count;
    return static_cast<int>(count);
}

struct GifClose {
    void operator()(GifFileType* gif) const
    {
        // A deleter has no way to report a failure, so the error code is dropped.
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// The settings that apply to the next frame only. The defaults stand for a frame with no graphic
// control block before it.
struct FrameControl {
    int disposal = DISPOSAL_UNSPECIFIED;
    int transparent = NO_TRANSPARENT_COLOR;
    std::uint16_t delay = 0;
};

// An index outside the table gives black with the requested alpha instead of reading past Colors.
// DrawRow refuses such pixels itself, so this matters for the palette and the fill colour.
std::uint32_t TableColour(const ColorMapObject& table, int index, std::uint32_t alpha)
{
    if (index < 0 || index >= table.ColorCount)
        return Rgba(0, 0, 0, alpha);
    const GifColorType& c = table.Colors[index];
    return Rgba(c.Red, c.Green, c.Blue, alpha);
}

} // namespace

// Keeps views of the file and the name and a reference to the budget, so all three must outlive
// it. Walk comes first; then either TakeFirst, after Walk(true), or Start followed by Next once
// per frame.
class GifFrameReader::Decoder {
public:
    Decoder(std::span<const std::uint8_t> file, std::string_view name, const MemoryBudget& budget)
        : name_(name), budget_(budget)
    {
        input_.file = file;
    }

    // The first pass, to the trailer: every block checked, each frame's pixels skipped,
    // or only the first frame's decoded and composed (firstOnly).
    void Walk(bool firstOnly);
    // The first frame, after Walk(true).
    Picture TakeFirst() { return std::move(first_); }

    std::size_t Count() const { return count_; }
    const std::vector<std::uint16_t>& Delays() const { return delays_; }
    const Picture& Form() const { return form_; }
    std::uint64_t HeldBytes() const
    {
        // One 32-bit screen, or two when some frame restores the previous one and Next must keep a
        // copy. A 100 x 50 screen gives 20000 or 40000 bytes. Only meaningful after Walk, which
        // sets both values.
        return screenPixels_ * sizeof(std::uint32_t) * (restoresPrevious_ ? 2 : 1);
    }
    // What composing holds, with kept frames of the form held at once.
    void CheckFrames(std::uint64_t kept) const
    {
        // For 100 x 50 pixels a kept frame adds 13 * 50 = 650 bytes at 1 bit per pixel, or 400 *
        // 50 = 20000 as RGBA.
        CheckMemory(HeldBytes() + kept * (form_.stride * std::uint64_t(form_.height)), budget_,
                    name_);
    }
    // The second pass: the frames composed one by one.
    void Start();
    Picture Next();

private:
    [[noreturn]] void Damaged(const std::string& what) const
    {
        RefusePicture(name_, "damaged GIF file: " + what);
    }
    [[noreturn]] void Unsupported(const std::string& what) const
    {
        RefusePicture(name_, "unsupported GIF file: " + what, kResaveStep);
    }
    [[noreturn]] void Fail(int error) const;
    void Check(int result) const
    {
        // Reads the error from gif_, so it is only for calls made after Open has succeeded.
        if (result != GIF_OK)
            Fail(gif_->Error);
    }
    // Counts from 1. frameCount_ goes up only when a frame is finished, so during a frame this
    // names the current one.
    std::string FrameName() const { return "frame " + std::to_string(frameCount_ + 1); }

    void CheckSignature() const;
    void Open();
    void ReadControl();
    // The reference points into gif_'s own tables; it must not be used after the next descriptor
    // is read or gif_ is reopened.
    const ColorMapObject& ReadDescriptor();
    void FirstTable(const ColorMapObject& table);
    void AddColours(const ColorMapObject& table);
    void SkipPixels();
    void DrawPixels(const ColorMapObject& table);
    void DrawRow(const GifImageDesc& frame, const ColorMapObject& table, int y,
                 const std::uint8_t* row);
    Picture Composed(bool oneBit) const;
    void Dispose();

    std::string_view name_;
    const MemoryBudget& budget_;
    Input input_;
    // giflib keeps the address of input_ as its user data, so the decoder must stay where it is
    // while this is open.
    std::unique_ptr<GifFileType, GifClose> gif_;
    std::uint64_t screenPixels_ = 0;
    // The frames met so far in this pass.
    std::size_t frameCount_ = 0;
    // The total found by Walk. It stays fixed while frameCount_ restarts for the second pass.
    std::size_t count_ = 0;
    FrameControl control_;
    // The first frame's colours, the transparent one with alpha 0, and whether every
    // frame since has had a table of two entries, with no colour but these two.
    std::uint32_t palette_[2] = {};
    bool twoColours_ = false;
    // How many of palette_'s colours the tables have shown so far.
    int distinct_ = 0;
    int fileBits_ = 0;
    std::uint32_t fill_ = 0;
    bool restoresPrevious_ = false;
    Picture form_;
    Picture first_;
    // One colour per pixel, row by row, with alpha in the top 8 bits. It carries over from frame
    // to frame, since a frame may cover only part of it.
    std::vector<std::uint32_t> screen_;
    std::vector<std::uint32_t> previous_;
    std::vector<std::uint16_t> delays_;
};

// The order matters: lack of memory is no fault of the file, and a short read would otherwise be
// reported as corrupt compressed data, because giflib returns a read error for it too.
void GifFrameReader::Decoder::Fail(int error) const
{
    if (error == D_GIF_ERR_NOT_ENOUGH_MEM)
        throw std::bad_alloc();
    if (input_.ranOut)
        Damaged(frameCount_ == 0 && !gif_ ? "the file ends inside its screen descriptor"
                                          : "the file ends before its trailer");
    switch (error) {
    case D_GIF_ERR_READ_FAILED:
    case D_GIF_ERR_IMAGE_DEFECT:
    case D_GIF_ERR_EOF_TOO_SOON:
    case D_GIF_ERR_DATA_TOO_BIG:
        Damaged("corrupt compressed data in " + FrameName());
    case D_GIF_ERR_WRONG_RECORD:
        Damaged("a block of unknown type");
    default:
        Damaged(GifErrorString(error) ? GifErrorString(error) : "unknown error");
    }
}

// A file cut inside the signature is damaged; one with other bytes is no GIF file.
void GifFrameReader::Decoder::CheckSignature() const
{
    const std::span<const std::uint8_t> file = input_.file;
    if (file.empty())
        Damaged("the file is empty");
    // Compares only the bytes present: a file of just "GI" goes on to be called cut short, while
    // "BM" is refused as no GIF.
    const std::size_t size = std::min<std::size_t>(file.size(), 3);
    if (size > 0 && std::memcmp(file.data(), "GIF", size) != 0)
        RefusePicture(name_, "not a GIF file (no GIF signature)");
    if (file.size() < 6)
        Damaged("the file ends inside its signature");
    if (std::memcmp(file.data() + 3, "87a", 3) != 0 && std::memcmp(file.data() + 3, "89a", 3) != 0)
        Unsupported("a version other than 87a and 89a");
}

// Starts a pass from the first byte, closing the giflib handle of an earlier pass. Walk and Start
// both call it, so the screen checks run in both passes.
void GifFrameReader::Decoder::Open()
{
    input_.at = 0;
    input_.ranOut = false;
    gif_.reset();
    int error = 0;
    gif_.reset(DGifOpen(&input_, ReadInput, &error));
    // Without a handle there is no gif_->Error, so the code comes from the local variable.
    if (!gif_)
        Fail(error);
    const std::int64_t width = gif_->SWidth;
    const std::int64_t height = gif_->SHeight;
    if (width <= 0 || height <= 0)
        Damaged("a logical screen of " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels");
    if (width > kMaxPictureSide || height > kMaxPictureSide)
        RefusePicture(name_, kTooLargeText);
    screenPixels_ = static_cast<std::uint64_t>(width * height);
    // A file of 100 bytes can hold at most 273100 pixels, so a screen of 600 x 500 is refused
    // here, before memory is set aside for it.
    if (screenPixels_ > input_.file.size() * kMaxPixelsPerByte)
        Damaged("a logical screen of " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels, more than " + std::to_string(input_.file.size()) + " bytes can hold");
}

// Reads one extension whole. A graphic control block is kept in control_ until the next frame uses
// it, a later one replacing an earlier one; other extensions are read and dropped.
void GifFrameReader::Decoder::ReadControl()
{
    int code = 0;
    GifByteType* block = nullptr;
    Check(DGifGetExtension(gif_.get(), &code, &block));
    if (code == GRAPHICS_EXT_FUNC_CODE && block) {
        GraphicsControlBlock control{};
        // giflib puts the sub-block's length in its first byte and the data after it.
        if (DGifExtensionToGCB(block[0], block + 1, &control) != GIF_OK)
            Damaged("a graphic control block of the wrong length");
        control_.disposal = control.DisposalMode;
        control_.transparent = control.TransparentColor;
        control_.delay = static_cast<std::uint16_t>(control.DelayTime);
    }
    // The remaining sub-blocks must be consumed up to the terminator, or the next record would be
    // read from the middle of this extension.
    while (block)
        Check(DGifGetExtensionNext(gif_.get(), &block));
}

const ColorMapObject& GifFrameReader::Decoder::ReadDescriptor()
{
    Check(DGifGetImageDesc(gif_.get()));
    if (frameCount_ == kMaxFrames)
        Unsupported("more than " + std::to_string(kMaxFrames) + " frames");
    const GifImageDesc& frame = gif_->Image;
    const std::string area = std::to_string(frame.Width) + " x " + std::to_string(frame.Height) +
                             " pixels at (" + std::to_string(frame.Left) + ", " +
                             std::to_string(frame.Top) + ")";
    if (frame.Width <= 0 || frame.Height <= 0)
        Damaged(FrameName() + " of " + area);
    // DrawRow and Dispose write to the screen without checks of their own and rely on this one. On
    // a screen 100 wide, a frame 90 wide may start at column 10 but not at 11. The sums are 64-bit
    // so that they cannot overflow.
    if (std::int64_t{frame.Left} + frame.Width > gif_->SWidth ||
        std::int64_t{frame.Top} + frame.Height > gif_->SHeight || frame.Left < 0 || frame.Top < 0)
        Damaged(FrameName() + " of " + area + " lies outside the logical screen of " +
                std::to_string(gif_->SWidth) + " x " + std::to_string(gif_->SHeight) + " pixels");
    // A frame's own table takes precedence over the file's global one.
    const ColorMapObject* table = frame.ColorMap ? frame.ColorMap : gif_->SColorMap;
    if (!table)
        Damaged(FrameName() + " has no colour table");
    const std::uint64_t pixels = std::uint64_t(frame.Width) * std::uint64_t(frame.Height);
    // Measured against the bytes still unread, a tighter bound than the whole file, and checked
    // before the row buffer is allocated.
    if (pixels > input_.Left() * kMaxPixelsPerByte)
        Damaged(FrameName() + " of " + area + " holds more pixels than the rest of the file can");
    return *table;
}

// The screen starts as, and a frame restored to the background becomes, the first
// frame's transparent colour, or the GIF's background colour when it has none.
void GifFrameReader::Decoder::FirstTable(const ColorMapObject& table)
{
    // control_ must already hold the first frame's settings. With transparent index 1, palette_[1]
    // gets alpha 0 and palette_[0] alpha 255.
    const int transparent = control_.transparent;
    for (int i = 0; i < 2; ++i)
        palette_[i] = TableColour(table, i, i == transparent ? 0 : 255);
    twoColours_ = table.ColorCount == 2;
    // Alpha is left out of the comparison, so a table with the same colour twice counts as one and
    // leaves palette_[1] free for AddColours to fill.
    distinct_ = (palette_[0] & 0xFFFFFF) == (palette_[1] & 0xFFFFFF) ? 1 : 2;
    fileBits_ = table.BitsPerPixel;
    fill_ = transparent != NO_TRANSPARENT_COLOR
                ? TableColour(table, transparent, 0)
                : TableColour(
                      table, gif_->SBackGroundColor < table.ColorCount ? gif_->SBackGroundColor : 0,
                      255);
}

// A later frame's table may hold the same two colours in another order, or one of them
// twice, as encoders write a frame of one colour; a table with a third colour makes
// the frames RGBA.
void GifFrameReader::Decoder::AddColours(const ColorMapObject& table)
{
    // Once false it stays false: no later table can bring the 1-bit form back.
    twoColours_ = twoColours_ && table.ColorCount == 2;
    for (int i = 0; i < 2 && twoColours_; ++i) {
        const std::uint32_t colour = TableColour(table, i, 255);
        const auto known = [&](int k) { return (palette_[k] & 0xFFFFFF) == (colour & 0xFFFFFF); };
        // While distinct_ is 1, palette_[1] only repeats palette_[0], so it is not consulted.
        if (known(0) || (distinct_ == 2 && known(1)))
            continue;
        if (distinct_ == 2) {
            twoColours_ = false;
        } else {
            // After a first table of black and black, a table of black and white puts white here
            // and stays at two colours; a following table of black and red then ends the 1-bit
            // form.
            palette_[1] = colour;
            distinct_ = 2;
        }
    }
}

// The compressed data's sub-blocks, read to their terminator and not decoded.
void GifFrameReader::Decoder::SkipPixels()
{
    // As nothing is decoded here, corrupt pixel data in a skipped frame goes unnoticed by the walk
    // and makes Next throw in the second pass.
    int codeSize = 0;
    GifByteType* block = nullptr;
    Check(DGifGetCode(gif_.get(), &codeSize, &block));
    while (block)
        Check(DGifGetCodeNext(gif_.get(), &block));
}

void GifFrameReader::Decoder::DrawRow(const GifImageDesc& frame, const ColorMapObject& table, int y,
                                      const std::uint8_t* row)
{
    const int colours = table.ColorCount;
    // The row's first pixel: on a screen 100 wide, row 2 of a frame at left 5, top 10 starts at 12
    // * 100 + 5 = 1205.
    std::uint32_t* out =
        screen_.data() + static_cast<std::size_t>(frame.Top + y) * gif_->SWidth + frame.Left;
    for (int x = 0; x < frame.Width; ++x) {
        const int index = row[x];
        // Tested before the range check, so a transparent index beyond the table is accepted and
        // leaves the pixel below it showing.
        if (index == control_.transparent)
            continue;
        if (index >= colours)
            Damaged(FrameName() + " has a pixel of colour " + std::to_string(index) +
                    ", beyond its colour table of " + std::to_string(colours));
        out[x] = TableColour(table, index, 255);
    }
}

void GifFrameReader::Decoder::DrawPixels(const ColorMapObject& table)
{
    const GifImageDesc& frame = gif_->Image;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(frame.Width));
    // An interlaced frame's rows come in four passes: every eighth row from row 0, from
    // row 4, every fourth from row 2, every second from row 1.
    constexpr int kFirst[] = {0, 4, 2, 1};
    // For 10 rows the passes give 0 8, then 4, then 2 6, then 1 3 5 7 9, which covers each row
    // once.
    constexpr int kStep[] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (int y = frame.Interlace ? kFirst[pass] : 0; y < frame.Height;
             y += frame.Interlace ? kStep[pass] : 1) {
            // Lines arrive in file order, so y must follow the interlace order. All of them have
            // to be read: with the last pixel giflib also consumes the data's terminator, leaving
            // the input at the next record.
            Check(DGifGetLine(gif_.get(), row.data(), frame.Width));
            DrawRow(frame, table, y, row.data());
        }
}

// Copies the whole screen, not just the frame's area, so every picture stands on its own. oneBit
// is only valid when the screen holds no colour but palette_'s two.
Picture GifFrameReader::Decoder::Composed(bool oneBit) const
{
    Picture picture;
    picture.width = gif_->SWidth;
    picture.height = gif_->SHeight;
    picture.fileBits = fileBits_;
    picture.indexed = true;
    const auto rowPixels = static_cast<std::size_t>(picture.width);
    if (oneBit) {
        picture.storedBits = 1;
        // Rows are padded to whole bytes: 10 pixels take 2 bytes.
        picture.stride = (rowPixels + 7) / 8;
        picture.palette = {palette_[0], palette_[1]};
    } else {
        picture.storedBits = 32;
        picture.stride = rowPixels * 4;
    }
    picture.pixels = AllocatePixels(name_, picture.width, picture.height,
                                    picture.stride * static_cast<std::size_t>(picture.height));
    for (std::int32_t y = 0; y < picture.height; ++y) {
        const std::uint32_t* in = screen_.data() + static_cast<std::size_t>(y) * rowPixels;
        std::uint8_t* out = picture.pixels.data() + static_cast<std::size_t>(y) * picture.stride;
        for (std::size_t x = 0; x < rowPixels; ++x) {
            // The exact comparison comes first because the two entries may differ in alpha alone.
            // With transparent black at 0 and opaque black at 1, comparing without alpha would
            // turn every pixel into 1.
            const std::uint32_t colour = in[x];
            if (oneBit) {
                // A frame after the first may draw the transparent colour's index opaque.
                const bool one =
                    colour == palette_[1] ||
                    (colour != palette_[0] && (colour & 0xFFFFFF) == (palette_[1] & 0xFFFFFF));
                // Bits are only set, never cleared, so the buffer has to start zeroed. Pixel 10
                // sets 0x20 in byte 1, the leftmost pixel being the highest bit.
                if (one)
                    out[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
            } else {
                // Written lowest byte first by shifting, so alpha lands in the fourth byte
                // whatever the machine's byte order.
                for (int channel = 0; channel < 4; ++channel)
                    out[x * 4 + channel] = static_cast<std::uint8_t>(colour >> (8 * channel));
            }
        }
    }
    return picture;
}

// Prepares the screen for the following frame, so it must run after Composed has copied the
// current one. Other disposal modes leave the drawn pixels in place.
void GifFrameReader::Decoder::Dispose()
{
    const GifImageDesc& frame = gif_->Image;
    if (control_.disposal == DISPOSE_BACKGROUND) {
        for (int y = 0; y < frame.Height; ++y)
            std::fill_n(screen_.data() + static_cast<std::size_t>(frame.Top + y) * gif_->SWidth +
                            frame.Left,
                        frame.Width, fill_);
    } else if (control_.disposal == DISPOSE_PREVIOUS) {
        // Swapping avoids a copy; the buffer left in previous_ is stale and is overwritten before
        // it is next used.
        screen_.swap(previous_);
    }
}

void GifFrameReader::Decoder::Walk(bool firstOnly)
{
    CheckSignature();
    Open();
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        // A file without a trailer fails here when the input runs out, so leaving the loop means
        // the trailer was reached.
        Check(DGifGetRecordType(gif_.get(), &record));
        if (record == TERMINATE_RECORD_TYPE)
            break;
        if (record == EXTENSION_RECORD_TYPE) {
            ReadControl();
            continue;
        }
        // giflib reports an unknown record as an error, so what remains here is an image.
        const ColorMapObject& table = ReadDescriptor();
        if (frameCount_ == 0)
            FirstTable(table);
        else if (!firstOnly)
            AddColours(table);
        delays_.push_back(control_.delay);
        restoresPrevious_ = restoresPrevious_ || control_.disposal == DISPOSE_PREVIOUS;
        if (firstOnly && frameCount_ == 0) {
            // The screen it is drawn on and the picture made of it.
            const std::uint64_t pictureBytes =
                twoColours_ ? (std::uint64_t(gif_->SWidth) + 7) / 8 * std::uint64_t(gif_->SHeight)
                            : screenPixels_ * 4;
            // For 100 x 50 pixels this is 20000 bytes of screen plus 650 for a 1-bit picture or
            // 20000 for RGBA, checked before either is allocated.
            CheckMemory(screenPixels_ * sizeof(std::uint32_t) + pictureBytes, budget_, name_);
            screen_.assign(screenPixels_, fill_);
            DrawPixels(table);
            first_ = Composed(twoColours_);
            // Swapping with an empty vector releases the memory, which clear() would not; the rest
            // of the walk only skips pixels.
            std::vector<std::uint32_t>().swap(screen_);
        } else {
            SkipPixels();
        }
        ++frameCount_;
        // A control block applies to one frame, so its transparency and disposal must not leak
        // into the next.
        control_ = {};
    }
    if (frameCount_ == 0)
        Damaged("no frame");
    count_ = frameCount_;
    // Set after the loop because any table may have ended the 1-bit form. form_ describes the
    // frames and has no pixels of its own. After Walk(true) it reflects the first frame's table
    // alone.
    form_.width = gif_->SWidth;
    form_.height = gif_->SHeight;
    form_.fileBits = fileBits_;
    form_.indexed = true;
    form_.storedBits = twoColours_ ? 1 : 32;
    form_.stride = twoColours_ ? (static_cast<std::size_t>(form_.width) + 7) / 8
                               : static_cast<std::size_t>(form_.width) * 4;
    if (twoColours_)
        form_.palette = {palette_[0], palette_[1]};
}

// Needs a finished Walk(false): fill_, palette_ and twoColours_ are taken over from it and not
// worked out again.
void GifFrameReader::Decoder::Start()
{
    Open();
    frameCount_ = 0;
    control_ = {};
    screen_.assign(screenPixels_, fill_);
}

// Composes the next frame in file order, so frames cannot be skipped or repeated. Call it at most
// Count() times after Start.
Picture GifFrameReader::Decoder::Next()
{
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    // The walk has checked that a frame follows.
    for (Check(DGifGetRecordType(gif_.get(), &record)); record == EXTENSION_RECORD_TYPE;
         Check(DGifGetRecordType(gif_.get(), &record)))
        ReadControl();
    const ColorMapObject& table = ReadDescriptor();
    // The copy must be taken before drawing, as it is what Dispose puts back.
    if (control_.disposal == DISPOSE_PREVIOUS)
        previous_ = screen_;
    DrawPixels(table);
    Picture frame = Composed(twoColours_);
    Dispose();
    ++frameCount_;
    control_ = {};
    return frame;
}

// Walks the whole file at once, so a damaged block structure throws here and not at the first
// frame. The budget is checked for one kept frame, as Next hands them out singly.
GifFrameReader::GifFrameReader(std::span<const std::uint8_t> file, std::string_view name,
                               const MemoryBudget& budget)
    : decoder_(std::make_unique<Decoder>(file, name, budget))
{
    decoder_->Walk(false);
    decoder_->CheckFrames(1);
}

// Defined here, where Decoder is a complete type, so that its owner can delete it.
GifFrameReader::~GifFrameReader() = default;

std::size_t GifFrameReader::Count() const
{
    return decoder_->Count();
}

const std::vector<std::uint16_t>& GifFrameReader::Delays() const
{
    return decoder_->Delays();
}

const Picture& GifFrameReader::Form() const
{
    return decoder_->Form();
}

std::uint64_t GifFrameReader::HeldBytes() const
{
    return decoder_->HeldBytes();
}

// The screen is made at the first frame, so that a table refused from the count holds none.
Picture GifFrameReader::Next()
{
    if (!started_) {
        decoder_->Start();
        // Set only after Start has succeeded, so a call that threw there begins again the next
        // time.
        started_ = true;
    }
    return decoder_->Next();
}

GifFrames ReadGifFrames(std::span<const std::uint8_t> file, std::string_view name,
                        const MemoryBudget& budget)
{
    GifFrameReader::Decoder decoder(file, name, budget);
    decoder.Walk(false);
    // All frames are kept together here, so the budget must cover every one of them; the check
    // comes before Start allocates the screen.
    decoder.CheckFrames(decoder.Count());
    decoder.Start();
    GifFrames result;
    result.delays = decoder.Delays();
    result.frames.reserve(decoder.Count());
    for (std::size_t i = 0; i < decoder.Count(); ++i)
        result.frames.push_back(decoder.Next());
    return result;
}

// Decodes the first frame only but still walks to the trailer, so a damaged block after that frame
// refuses the file.
Picture ReadGifFile(std::span<const std::uint8_t> file, std::string_view name,
                    const MemoryBudget& budget)
{
    GifFrameReader::Decoder decoder(file, name, budget);
    decoder.Walk(true);
    return decoder.TakeFirst();
}
