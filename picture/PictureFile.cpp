#include "platform/PictureFile.h"

#include "platform/Exception.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes the descriptor on every way out.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { ::close(fd_); }
    int Get() const { return fd_; }

private:
    int fd_;
};

} // namespace

void RefusePicture(std::string_view name, std::string_view what)
{
    throw Exception(std::string(name) + ": " + std::string(what));
}

std::vector<std::uint8_t> ReadPictureFile(const std::string& fileName)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        RefusePicture(fileName, std::string("cannot open the file: ") + std::strerror(errno));
    const FileDescriptor file(fd);

    struct stat status {};
    if (::fstat(file.Get(), &status) != 0)
        RefusePicture(fileName, std::string("cannot read the file: ") + std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        RefusePicture(fileName, "not a regular file");
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size > kMaxPictureFileSize)
        RefusePicture(fileName,
                      "file is too large for a picture (" + std::to_string(size) + " bytes)");

    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(file.Get(), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            RefusePicture(fileName, std::string("cannot read the file: ") + std::strerror(errno));
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    // A file that shrank while being read is taken as it was read.
    bytes.resize(done);
    return bytes;
}
