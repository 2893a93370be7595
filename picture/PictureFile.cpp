#include "picture/PictureFile.h"

#include "base/Exception.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void RefusePicture(std::string_view name, std::string_view what)
{
    throw Exception(std::string(name) + ": " + std::string(what));
}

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
            for (int channel = 0; channel < 4; ++channel)
                target[channel] = static_cast<std::uint8_t>(colour >> (8 * channel));
        }
    picture.storedBits = 32;
    picture.stride = stride;
    picture.pixels = std::move(pixels);
    picture.palette.clear();
    return picture;
}

PictureFile::PictureFile(const std::string& fileName) : name_(fileName)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    fd_ = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        RefusePicture(name_, std::string("cannot open the file: ") + std::strerror(errno));
    struct stat status {};
    const bool known = ::fstat(fd_, &status) == 0;
    const int error = errno;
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
    ::close(fd_);
}

std::span<const std::uint8_t> PictureFile::Read(std::uint64_t size)
{
    const std::size_t wanted = static_cast<std::size_t>(std::min(size, size_));
    if (atEnd_ || wanted <= bytes_.size())
        return std::span<const std::uint8_t>(bytes_).first(std::min(wanted, bytes_.size()));
    std::size_t done = bytes_.size();
    try {
        bytes_.resize(wanted);
    } catch (const std::bad_alloc&) {
        RefusePicture(name_,
                      "not enough memory to read the file (" + std::to_string(size_) + " bytes)");
    }
    while (done < wanted) {
        const ssize_t got = ::read(fd_, bytes_.data() + done, wanted - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            RefusePicture(name_, std::string("cannot read the file: ") + std::strerror(errno));
        if (got == 0) {
            // A file that shrank while being read is taken as it was read.
            atEnd_ = true;
            size_ = done;
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    bytes_.resize(done);
    return bytes_;
}

std::size_t PictureFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into)
{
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
    return std::min<std::uint64_t>(done, size_ - std::min(offset, size_));
}

std::size_t MemorySource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into)
{
    if (offset >= bytes_.size())
        return 0;
    const std::size_t count = std::min<std::uint64_t>(into.size(), bytes_.size() - offset);
    std::memcpy(into.data(), bytes_.data() + offset, count);
    return count;
}
