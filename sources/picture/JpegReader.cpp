#include "sources/picture/JpegReader.h"

#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace {

// libjpeg-turbo's own limit, which keeps a file of many tiny scans from taking minutes.
constexpr int kMaxScans = 500;
constexpr std::size_t kInputSize = std::size_t{1} << 16;
constexpr std::uint64_t kBlockBytes = 64 * sizeof(JCOEF);

[[noreturn]] void Damaged(std::string_view name, const std::string& what)
{
    RefusePicture(name, "damaged JPEG file: " + what);
}

[[noreturn]] void Unsupported(std::string_view name, const std::string& what)
{
    RefusePicture(name, "unsupported JPEG file: " + what, kResaveStep);
}

constexpr const char* kEndsEarly = "the file ends before the picture does";

// What the frame header (SOF marker) says.
struct Frame {
    std::int32_t width = 0;
    std::int32_t height = 0;
    int components = 0;
    bool progressive = false;
    bool arithmetic = false;
    // What the decoder holds for a progressive file: every component's coefficients.
    std::uint64_t coefficientBytes = 0;
};

std::uint64_t RoundUp(std::uint64_t value, std::uint64_t step)
{
    return (value + step - 1) / step * step;
}

// Walks the markers, segment by segment as the library does, to the frame header.
Frame ReadFrame(ByteSource& source, std::string_view name)
{
    BufferedSource file(source);
    std::uint8_t start[3] = {};
    const std::size_t got = file.ReadAt(0, start);
    constexpr std::uint8_t kStart[] = {0xFF, 0xD8, 0xFF};
    if (!std::equal(start, start + got, kStart))
        RefusePicture(name, "not a JPEG file (no JPEG start marker)");
    if (got == 0)
        Damaged(name, "the file is empty");
    if (got < sizeof kStart)
        Damaged(name, "the file ends inside its start marker");

    std::uint64_t at = 2;
    std::uint8_t bytes[4];
    for (;;) {
        if (file.ReadAt(at, std::span(bytes).first(2)) < 2)
            Damaged(name, kEndsEarly);
        if (bytes[0] != 0xFF || bytes[1] == 0xFF || bytes[1] == 0x00) {
            ++at;
            continue;
        }
        const std::uint8_t marker = bytes[1];
        // TEM and RST0 to RST7 stand alone; every other marker is followed by its length.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA)
            Damaged(name, "no frame header before the pixel data");
        if (file.ReadAt(at + 2, std::span(bytes).first(2)) < 2)
            Damaged(name, kEndsEarly);
        const std::uint32_t length = std::uint32_t{bytes[0]} << 8 | bytes[1];
        if (length < 2)
            Damaged(name, "a marker of a length below 2");
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (!frame) {
            at += 2 + length;
            continue;
        }
        std::vector<std::uint8_t> header(length - 2);
        if (file.ReadAt(at + 4, header) < header.size())
            Damaged(name, kEndsEarly);
        if (marker == 0xC3 || (marker >= 0xC5 && marker <= 0xC7) || marker >= 0xCB)
            Unsupported(name, "lossless or hierarchical coding");
        if (header.size() < 6)
            Damaged(name, "a frame header too short");
        if (header[0] != 8)
            Unsupported(name, "samples of more than 8 bits");
        Frame result;
        result.height = header[1] << 8 | header[2];
        result.width = header[3] << 8 | header[4];
        result.components = header[5];
        result.progressive = marker == 0xC2 || marker == 0xCA;
        result.arithmetic = marker >= 0xC9;
        if (result.width == 0)
            Damaged(name, "a width of 0");
        if (result.width > kMaxPictureSide || result.height > kMaxPictureSide)
            RefusePicture(name, kTooLargeText);
        if (result.height == 0)
            Unsupported(name, "a height given after the pixel data (DNL marker)");
        if (result.components == 4)
            Unsupported(name, "CMYK colour");
        if (result.components != 1 && result.components != 3)
            Unsupported(name, "its colour sampling");
        if (header.size() < 6 + 3 * std::size_t(result.components))
            Damaged(name, "a frame header too short");
        int maxH = 1, maxV = 1;
        for (int c = 0; c < result.components; ++c) {
            const int h = header[6 + 3 * c + 1] >> 4, v = header[6 + 3 * c + 1] & 15;
            if (h < 1 || h > 4 || v < 1 || v > 4)
                Damaged(name, "invalid sampling factors");
            maxH = std::max(maxH, h);
            maxV = std::max(maxV, v);
        }
        for (int c = 0; c < result.components; ++c) {
            const int h = header[6 + 3 * c + 1] >> 4, v = header[6 + 3 * c + 1] & 15;
            const std::uint64_t across =
                RoundUp(std::uint64_t(result.width) * h, 8 * maxH) / (8 * maxH);
            const std::uint64_t down =
                RoundUp(std::uint64_t(result.height) * v, 8 * maxV) / (8 * maxV);
            result.coefficientBytes += RoundUp(across, h) * RoundUp(down, v) * kBlockBytes;
        }
        return result;
    }
}

// Huffman coding spends at least one bit on every 8 x 8 block, so a small file that
// claims a large picture is refused before its pixels are allocated. Arithmetic coding
// spends far less on a block of one colour: a sound file may be that small.
void CheckDataSize(const Frame& frame, std::uint64_t fileSize, std::string_view name)
{
    const std::uint64_t blocks =
        (std::uint64_t(frame.width) + 7) / 8 * ((std::uint64_t(frame.height) + 7) / 8);
    if (blocks > fileSize * 8 && !frame.arithmetic)
        Damaged(name, "too little data for " + std::to_string(frame.width) + " x " +
                          std::to_string(frame.height) + " pixels");
}

// The library's state for one file. Its errors and warnings end the decoding through
// a long jump back to Run, which only holds plain data meanwhile.
struct Session {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    jpeg_source_mgr source{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    ByteSource* file = nullptr;
    std::uint64_t at = 0;
    std::uint8_t* input = nullptr;
    bool endedEarly = false;
    bool tooManyScans = false;
    std::exception_ptr readError;
    char message[JMSG_LENGTH_MAX] = {};
    int messageCode = 0;
};

Session& SessionOf(j_common_ptr info)
{
    return *static_cast<Session*>(info->client_data);
}

[[noreturn]] void Fail(j_common_ptr info)
{
    Session& session = SessionOf(info);
    session.messageCode = info->err->msg_code;
    info->err->format_message(info, session.message);
    std::longjmp(session.jump, 1);
}

// A warning (data the decoder would skip or make up) ends the decoding as an error does.
void Warn(j_common_ptr info, int level)
{
    if (level < 0)
        Fail(info);
}

boolean FillInput(j_decompress_ptr info)
{
    Session& session = SessionOf(reinterpret_cast<j_common_ptr>(info));
    std::size_t got = 0;
    try {
        got = session.file->ReadAt(session.at, {session.input, kInputSize});
    } catch (...) {
        session.readError = std::current_exception();
        std::longjmp(session.jump, 1);
    }
    if (got == 0) {
        session.endedEarly = true;
        std::longjmp(session.jump, 1);
    }
    session.at += got;
    info->src->next_input_byte = session.input;
    info->src->bytes_in_buffer = got;
    return TRUE;
}

void SkipInput(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    Session& session = SessionOf(reinterpret_cast<j_common_ptr>(info));
    const auto skip = static_cast<std::size_t>(count);
    if (skip <= info->src->bytes_in_buffer) {
        info->src->next_input_byte += skip;
        info->src->bytes_in_buffer -= skip;
        return;
    }
    session.at += skip - info->src->bytes_in_buffer;
    info->src->bytes_in_buffer = 0;
}

void NoAction(j_decompress_ptr) {}

void CountScans(j_common_ptr info)
{
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans) {
        SessionOf(info).tooManyScans = true;
        std::longjmp(SessionOf(info).jump, 1);
    }
}

// Decodes the file into the sink, one row at a time through `row`; false when the
// library stopped. Nothing here has a destructor that the long jump would skip.
bool Run(Session& session, PictureSink& sink, std::uint8_t* row)
{
    if (setjmp(session.jump) != 0)
        return false;
    jpeg_decompress_struct& info = session.info;
    jpeg_read_header(&info, TRUE);
    info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_EXT_RGBA;
    // The accurate integer transform gives the same pixels on every machine.
    info.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        const auto y = static_cast<std::int32_t>(info.output_scanline);
        JSAMPROW rows[] = {row};
        jpeg_read_scanlines(&info, rows, 1);
        sink.Row(y, row);
    }
    jpeg_finish_decompress(&info);
    return true;
}

// False when the library could not allocate its state. Apart from the constructor, as the
// browser's build takes no function that both calls setjmp and throws.
bool Create(Session& session)
{
    if (setjmp(session.jump) != 0)
        return false;
    jpeg_create_decompress(&session.info);
    return true;
}

class JpegDecoder {
public:
    JpegDecoder(ByteSource& file, std::string_view name) : file_(file), name_(name)
    {
        session_.info.err = jpeg_std_error(&session_.errors);
        session_.errors.error_exit = Fail;
        session_.errors.emit_message = Warn;
        session_.info.client_data = &session_;
        if (!Create(session_))
            throw std::bad_alloc();
        created_ = true;
    }
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;
    ~JpegDecoder()
    {
        if (created_)
            jpeg_destroy_decompress(&session_.info);
    }

    void Decode(PictureSink& sink, const MemoryBudget& budget);

private:
    [[noreturn]] void Refuse() const;

    ByteSource& file_;
    std::string_view name_;
    Session session_;
    bool created_ = false;
};

void JpegDecoder::Refuse() const
{
    if (session_.readError)
        std::rethrow_exception(session_.readError);
    if (session_.endedEarly)
        Damaged(name_, kEndsEarly);
    if (session_.tooManyScans)
        Unsupported(name_, "more than 500 progressive scans");
    switch (session_.messageCode) {
    case JERR_SOF_UNSUPPORTED:
        Unsupported(name_, "lossless or hierarchical coding");
    case JERR_BAD_PRECISION:
        Unsupported(name_, "samples of more than 8 bits");
    case JERR_CONVERSION_NOTIMPL:
    case JERR_BAD_J_COLORSPACE:
        Unsupported(name_, "its colour sampling");
    case JERR_OUT_OF_MEMORY:
    case JERR_NO_BACKING_STORE:
        RefusePicture(name_, "not enough memory to decode the picture");
    default:
        break;
    }
    std::string what = session_.message;
    if (!what.empty() && what[0] >= 'A' && what[0] <= 'Z')
        what[0] = static_cast<char>(what[0] - 'A' + 'a');
    Damaged(name_, what);
}

void JpegDecoder::Decode(PictureSink& sink, const MemoryBudget& budget)
{
    const Frame frame = ReadFrame(file_, name_);
    CheckDataSize(frame, file_.Size(), name_);

    Picture form;
    form.width = frame.width;
    form.height = frame.height;
    form.fileBits = 8 * frame.components;
    if (frame.components == 1) {
        form.storedBits = 8;
        form.stride = std::size_t(frame.width);
        for (std::uint32_t grey = 0; grey < 256; ++grey)
            form.palette.push_back(Rgba(grey, grey, grey));
    } else {
        form.storedBits = 32;
        form.stride = std::size_t(frame.width) * 4;
    }
    // Besides the coefficients of a progressive file, the decoder keeps only a few rows
    // of blocks for its sampling and colour steps.
    StartSink(sink, form, true, frame.progressive ? frame.coefficientBytes : 0, budget, name_);

    std::vector<std::uint8_t> input(kInputSize);
    std::vector<std::uint8_t> row(form.stride);
    session_.file = &file_;
    session_.input = input.data();
    session_.source.init_source = NoAction;
    session_.source.fill_input_buffer = FillInput;
    session_.source.skip_input_data = SkipInput;
    session_.source.resync_to_restart = jpeg_resync_to_restart;
    session_.source.term_source = NoAction;
    session_.info.src = &session_.source;
    session_.progress.progress_monitor = CountScans;
    session_.info.progress = &session_.progress;
    // The library's own ceiling too, should its needs differ from the estimate.
    session_.info.mem->max_memory_to_use = static_cast<long>(std::min<std::uint64_t>(
        budget.bytes, static_cast<std::uint64_t>(std::numeric_limits<long>::max())));
    if (!Run(session_, sink, row.data()))
        Refuse();
    sink.Finish();
}

} // namespace

void DecodeJpeg(ByteSource& file, std::string_view name, PictureSink& sink,
                const MemoryBudget& budget)
{
    JpegDecoder(file, name).Decode(sink, budget);
}

PictureHeader ReadJpegHeader(ByteSource& file, std::string_view name)
{
    const Frame frame = ReadFrame(file, name);
    CheckDataSize(frame, file.Size(), name);
    PictureHeader header;
    header.width = frame.width;
    header.height = frame.height;
    header.fileBits = 8 * frame.components;
    return header;
}

Picture ReadJpegFile(std::span<const std::uint8_t> file, std::string_view name)
{
    return DecodeInMemory(file, name, DecodeJpeg);
}
