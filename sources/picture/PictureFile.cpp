/*
 * Supplies picture readers with bytes and holds helpers for the pictures they build. PictureFile
 * serves a growing prefix of the file through Read, and any range through ReadAt, which leaves
 * that prefix alone. Standard input cannot be read at an offset in general, so the constructor
 * takes it whole into the same buffer, and both calls answer from there. ByteCursor and
 * BufferedSource sit on another source and fetch 64 KiB pieces, for reading in sequence and for
 * small reads at scattered offsets. DecodeInMemory runs a streaming decoder over bytes already
 * held.
 */
#include "sources/picture/PictureFile.h"

#include "base/Exception.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

std::vector<std::uint8_t> AllocatePixels(std::string_view name, std::int32_t width,
                                         std::int32_t height, std::size_t bytes)
{
    try {
        return std::vector<std::uint8_t>(bytes, 0);
    } catch (const std::bad_alloc&) {
        RefusePicture(name, "not enough memory for a " + std::to_string(width) + " x " +
                                std::to_string(height) + " picture");
    }
}

// Turns a picture into an icon with 32-bit pixels and unpadded rows. One already stored that way
// changes only its kind and keeps its pixels.
Picture AsIcon(Picture picture, std::string_view name)
{
    picture.kind = PictureKind::Icon;
    const std::size_t stride = std::size_t(picture.width) * 4;
    if (picture.storedBits == 32 && picture.stride == stride)
        return picture;
    std::vector<std::uint8_t> pixels =
        AllocatePixels(name, picture.width, picture.height, stride * std::size_t(picture.height));
    for (std::int32_t y = 0; y < picture.height; ++y)
        for (std::int32_t x = 0; x < picture.width; ++x) {
            const std::uint32_t colour = PixelRgba(picture, x, y);
            std::uint8_t* target = pixels.data() + std::size_t(y) * stride + std::size_t(x) * 4;
            // The lowest byte goes first: a colour of 0x80402010 is stored as 10 20 40 80 in
            // hexadecimal.
            for (int channel = 0; channel < 4; ++channel)
                target[channel] = static_cast<std::uint8_t>(colour >> (8 * channel));
        }
    // The stored form may change only after the loop, since PixelRgba reads the old pixels through
    // these fields.
    picture.storedBits = 32;
    picture.stride = stride;
    picture.pixels = std::move(pixels);
    picture.palette.clear();
    return picture;
}

PictureFile::PictureFile(const std::string& fileName) : name_(fileName)
{
    if (fileName == kStandardInputName) {
        ReadStandardInput();
        return;
    }
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    fd_ = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        RefusePicture(name_, std::string("cannot open the file: ") + std::strerror(errno));
    struct stat status {};
    const bool known = ::fstat(fd_, &status) == 0;
    // Saved at once, because close may overwrite errno before the message is made.
    const int error = errno;
    // The destructor does not run for an object whose constructor throws, so the descriptor must
    // be closed here, ahead of the refusals below.
    if (!known || !S_ISREG(status.st_mode) ||
        static_cast<std::uint64_t>(status.st_size) > kMaxPictureFileSize)
        ::close(fd_);
    if (!known)
        RefusePicture(name_, std::string("cannot read the file: ") + std::strerror(error));
    if (!S_ISREG(status.st_mode))
        RefusePicture(name_, "not a regular file");
    size_ = static_cast<std::uint64_t>(status.st_size);
    if (size_ > kMaxPictureFileSize)
        RefusePicture(name_,
                      "file is too large for a picture (" + std::to_string(size_) + " bytes)");
}

PictureFile::~PictureFile()
{
    // Negative for standard input, whose descriptor does not belong to this object and stays open.
    if (fd_ >= 0)
        ::close(fd_);
}

// Grows the buffer to at least room bytes and never shrinks it. Growing may move the bytes, so
// spans handed out earlier are then no longer valid.
void PictureFile::Reserve(std::size_t room)
{
    if (room <= room_)
        return;
    void* grown = std::realloc(bytes_.get(), room);
    // On failure realloc leaves the old block as it was, and bytes_ still owns it.
    if (grown == nullptr)
        throw std::bad_alloc();
    // realloc has already disposed of the old block, so ownership is dropped without freeing; a
    // plain reset would free it a second time.
    bytes_.release();
    bytes_.reset(static_cast<std::uint8_t*>(grown));
    room_ = room;
}

std::span<const std::uint8_t> PictureFile::Bytes(std::size_t size) const
{
    return {bytes_.get(), std::min(size, used_)};
}

void PictureFile::ReadStandardInput()
{
    const auto refuse = [this](std::string_view what, int error) {
        RefusePicture(name_, std::string(what) + ": " + std::strerror(error));
    };
    struct stat status {};
    if (::fstat(STDIN_FILENO, &status) != 0)
        refuse("cannot read standard input", errno);
    if (::isatty(STDIN_FILENO))
        RefusePicture(name_, "standard input is a terminal, not a picture");
    // A file redirected in tells its size, and is read in one go; a pipe's bytes are
    // taken as they come, until one more than any picture needs has arrived.
    std::uint64_t room = std::uint64_t{1} << 16;
    // Only what lies after the current position counts, as part of the file may have been
    // consumed: of 1000 bytes at position 200, 800 are left.
    const off_t position = S_ISREG(status.st_mode) ? ::lseek(STDIN_FILENO, 0, SEEK_CUR) : -1;
    if (position >= 0 && status.st_size > position) {
        const auto left = static_cast<std::uint64_t>(status.st_size - position);
        if (left > kMaxPictureFileSize)
            RefusePicture(name_, "standard input is too large for a picture (" +
                                     std::to_string(left) + " bytes)");
        // The spare byte leaves room for the read that reports the end; without it a full buffer
        // would be doubled first.
        room = left + 1;
    }
    // One byte above the maximum, so that input of exactly the maximum size can be told from input
    // that is too large.
    const std::uint64_t limit = kMaxPictureFileSize + 1;
    try {
        for (;;) {
            if (used_ == room_) {
                if (used_ == limit)
                    break;
                // A pipe starts with 65536 bytes and doubles to 131072 and so on, capped at the
                // limit. A redirected file gets its whole room the first time.
                Reserve(static_cast<std::size_t>(
                    std::min(limit, std::max<std::uint64_t>(room, 2 * std::uint64_t{room_}))));
            }
            const ssize_t got = ::read(STDIN_FILENO, bytes_.get() + used_, room_ - used_);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && errno == EAGAIN) {
                // Standard input may be in non-blocking mode. Waiting without a timeout avoids a
                // busy loop, and the result can be ignored because the read is simply tried again.
                pollfd ready{STDIN_FILENO, POLLIN, 0};
                ::poll(&ready, 1, -1);
                continue;
            }
            if (got < 0)
                refuse("cannot read standard input", errno);
            if (got == 0)
                break;
            used_ += static_cast<std::size_t>(got);
        }
    } catch (const std::bad_alloc&) {
        RefusePicture(name_, "not enough memory to read standard input");
    }
    if (used_ > kMaxPictureFileSize)
        RefusePicture(name_, "standard input is too large for a picture (more than " +
                                 std::to_string(kMaxPictureFileSize) + " bytes)");
    // With atEnd_ set, Read answers from the buffer and never touches fd_.
    size_ = used_;
    atEnd_ = true;
}

// Returns the first size bytes of the file, not the next ones, or fewer if it is shorter. Only the
// missing part is read: after Read(4096), Read(10000) fetches 5904 more. The span lasts until a
// larger Read grows the buffer.
std::span<const std::uint8_t> PictureFile::Read(std::uint64_t size)
{
    const std::size_t wanted = static_cast<std::size_t>(std::min(size, size_));
    if (atEnd_ || wanted <= used_)
        return Bytes(wanted);
    try {
        Reserve(wanted);
    } catch (const std::bad_alloc&) {
        RefusePicture(name_,
                      "not enough memory to read the file (" + std::to_string(size_) + " bytes)");
    }
    while (used_ < wanted) {
        // Relies on the descriptor's position being equal to used_; ReadAt keeps it so by using
        // pread, which does not move it.
        const ssize_t got = ::read(fd_, bytes_.get() + used_, wanted - used_);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            RefusePicture(name_, std::string("cannot read the file: ") + std::strerror(errno));
        if (got == 0) {
            // A file that shrank while being read is taken as it was read.
            atEnd_ = true;
            // Lowering the size too makes later calls of Read and ReadAt stop at the same end.
            size_ = used_;
            break;
        }
        used_ += static_cast<std::size_t>(got);
    }
    return Bytes(wanted);
}

// Fills as much of into as the file has from offset and returns the count, which is 0 at or past
// the end.
std::size_t PictureFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into)
{
    // Standard input, read whole on opening.
    if (fd_ < 0)
        return MemorySource(Bytes(used_)).ReadAt(offset, into);
    std::size_t done = 0;
    while (done < into.size() && offset + done < size_) {
        const ssize_t got =
            ::pread(fd_, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            RefusePicture(name_, std::string("cannot read the file: ") + std::strerror(errno));
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    // A file that grew since it was opened can yield bytes beyond size_, and these are not
    // counted: with size_ 100, a read at 90 reports at most 10. The inner min keeps the
    // subtraction from wrapping when offset lies past the end.
    return std::min<std::uint64_t>(done, size_ - std::min(offset, size_));
}

Picture DecodeInMemory(std::span<const std::uint8_t> file, std::string_view name,
                       DecodeFunction decode)
{
    MemorySource source(file);
    PictureCollector collector;
    decode(source, name, collector, MemoryBudget{});
    return collector.Take();
}

std::size_t MemorySource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into)
{
    // Tested first so that the subtraction below cannot wrap and memcpy gets no null pointer from
    // an empty span.
    if (offset >= bytes_.size() || into.empty())
        return 0;
    const std::size_t count = std::min<std::uint64_t>(into.size(), bytes_.size() - offset);
    std::memcpy(into.data(), bytes_.data() + offset, count);
    return count;
}

// Replaces the buffer with the next piece, dropping any bytes not yet taken from it. at_ is the
// source offset just after the buffer, and at the end of the source the buffer is left empty.
void ByteCursor::Fill()
{
    constexpr std::size_t kPiece = std::size_t{1} << 16;
    buffer_.resize(kPiece);
    buffer_.resize(source_.ReadAt(at_, buffer_));
    at_ += buffer_.size();
    next_ = 0;
}

// Takes what the buffer still holds, then reads the rest straight into out: with 100 bytes left
// and 300 wanted, 200 come from the source. Returns false if the source ends first, with out
// filled only in part.
bool ByteCursor::Read(std::span<std::uint8_t> out)
{
    std::size_t done = std::min(out.size(), buffer_.size() - next_);
    std::memcpy(out.data(), buffer_.data() + next_, done);
    next_ += done;
    if (done == out.size())
        return true;
    const std::size_t got = source_.ReadAt(at_, out.subspan(done));
    at_ += got;
    return done + got == out.size();
}

std::size_t BufferedSource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into)
{
    constexpr std::size_t kPiece = std::size_t{1} << 16;
    // Large reads gain nothing from the buffer and go past it, leaving its contents in place.
    if (into.size() >= kPiece)
        return source_.ReadAt(offset, into);
    // The whole range must lie in the buffer, or a new piece is loaded from offset on: 16 bytes at
    // 65530 do not fit a piece that covers 0 to 65535.
    if (offset < start_ || offset + into.size() > start_ + buffer_.size()) {
        buffer_.resize(kPiece);
        buffer_.resize(source_.ReadAt(offset, buffer_));
        start_ = offset;
    }
    // Near the end of the source even a fresh piece may hold less than was asked for, so the count
    // is cut to what it has.
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(
        into.size(), start_ + buffer_.size() - std::min(offset, start_ + buffer_.size())));
    // An empty span may hold no pointer, which memcpy may not be given.
    if (count != 0)
        std::memcpy(into.data(), buffer_.data() + (offset - start_), count);
    return count;
}
