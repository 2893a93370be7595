#include "sources/picture/Inflater.h"

#include <zlib.h>

#if LCDPAGE_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif

#include <algorithm>
#include <limits>
#include <new>

namespace {

// Inflate's counts are 32-bit: a larger piece goes in several runs.
constexpr std::size_t kMaxRun = std::numeric_limits<std::uint32_t>::max();

class ZlibInflater final : public Inflater {
public:
    ZlibInflater()
    {
        if (inflateInit(&stream_) != Z_OK)
            throw std::bad_alloc();
    }
    ~ZlibInflater() override { inflateEnd(&stream_); }
    ZlibInflater(const ZlibInflater&) = delete;
    ZlibInflater& operator=(const ZlibInflater&) = delete;

    void Feed(const std::uint8_t* data, std::size_t size) override
    {
        stream_.next_in = const_cast<Bytef*>(data);
        stream_.avail_in = static_cast<uInt>(size);
    }
    std::size_t InputLeft() const override { return stream_.avail_in; }

    Step Run(std::uint8_t* out, std::size_t size, std::size_t& done) override
    {
        stream_.next_out = out;
        stream_.avail_out = static_cast<uInt>(std::min(size, kMaxRun));
        for (;;) {
            const int result = inflate(&stream_, Z_NO_FLUSH);
            done = static_cast<std::size_t>(stream_.next_out - out);
            if (result == Z_MEM_ERROR)
                throw std::bad_alloc();
            if (result == Z_STREAM_END)
                return Step::End;
            if (result == Z_OK && stream_.avail_out == 0)
                return Step::Full;
            if ((result == Z_OK || result == Z_BUF_ERROR) && stream_.avail_in == 0)
                return Step::NeedInput;
            if (result != Z_OK)
                return Step::Corrupt;
        }
    }

private:
    z_stream stream_{};
};

#if LCDPAGE_HAVE_ISAL
// igzip's AVX-512 code returns with the upper halves of the vector registers in use,
// which makes the SSE code after it (the rows' unfiltering and conversion) several times
// slower until they are cleared.
void ClearUpperVectors()
{
#if defined(__x86_64__)
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx)
        asm volatile("vzeroupper");
#endif
}

// igzip takes the raw deflate data and checks the trailer's checksum; the two header
// bytes are checked here as zlib checks them, since igzip lets a window beyond 32 KB by.
class IsalInflater final : public Inflater {
public:
    IsalInflater() : state_(std::make_unique<inflate_state>())
    {
        isal_inflate_init(state_.get());
        state_->crc_flag = ISAL_ZLIB_NO_HDR_VER;
    }

    void Feed(const std::uint8_t* data, std::size_t size) override
    {
        state_->next_in = const_cast<std::uint8_t*>(data);
        state_->avail_in = static_cast<std::uint32_t>(size);
    }
    // At the end, igzip may hold a few bytes past the checksum among its bits.
    std::size_t InputLeft() const override
    {
        return state_->avail_in + (state_->block_state == ISAL_BLOCK_FINISH
                                       ? static_cast<std::size_t>(state_->read_in_length / 8)
                                       : 0);
    }

    Step Run(std::uint8_t* out, std::size_t size, std::size_t& done) override
    {
        done = 0;
        for (; headerBytes_ < 2; ++headerBytes_) {
            if (state_->avail_in == 0)
                return Step::NeedInput;
            header_ = header_ << 8 | *state_->next_in++;
            --state_->avail_in;
        }
        // Deflate, a window of at most 32 KB, the check bits, no preset dictionary.
        if ((header_ >> 8 & 0x0F) != 8 || (header_ >> 12) > 7 || header_ % 31 != 0 ||
            (header_ & 0x20) != 0)
            return Step::Corrupt;
        state_->next_out = out;
        state_->avail_out = static_cast<std::uint32_t>(std::min(size, kMaxRun));
        for (;;) {
            const std::uint32_t inputBefore = state_->avail_in;
            const std::uint32_t outputBefore = state_->avail_out;
            const int result = isal_inflate(state_.get());
            ClearUpperVectors();
            done = static_cast<std::size_t>(state_->next_out - out);
            if (result != ISAL_DECOMP_OK && result != ISAL_END_INPUT && result != ISAL_OUT_OVERFLOW)
                return Step::Corrupt;
            if (state_->block_state == ISAL_BLOCK_FINISH)
                return Step::End;
            if (state_->avail_out == 0)
                return Step::Full;
            if (state_->avail_in == 0)
                return Step::NeedInput;
            if (state_->avail_in == inputBefore && state_->avail_out == outputBefore)
                return Step::Corrupt;
        }
    }

private:
    std::unique_ptr<inflate_state> state_;
    unsigned header_ = 0;
    int headerBytes_ = 0;
};
#endif

} // namespace

std::unique_ptr<Inflater> Inflater::Make(bool zlib)
{
#if LCDPAGE_HAVE_ISAL
    if (!zlib)
        return std::make_unique<IsalInflater>();
#endif
    (void)zlib;
    return std::make_unique<ZlibInflater>();
}
