#include "cli/TextOutput.h"

#include "platform/Exception.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kBufferSize = 1 << 20;

// ".NAME.XXXXXX" in the folder of fileName, so that the rename stays on one file system.
std::string TemporaryTemplate(const std::string& fileName)
{
    const std::size_t slash = fileName.rfind('/');
    const std::size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
    return fileName.substr(0, baseStart) + "." + fileName.substr(baseStart) + ".XXXXXX";
}

mode_t CreationMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

TextOutput::TextOutput(const std::string& fileName, bool crlf)
    : fileName_(fileName), terminator_(crlf ? "\r\n" : "\n"), buffer_(kBufferSize)
{
    if (fileName_.empty()) {
        fd_ = STDOUT_FILENO;
        return;
    }
    std::string name = TemporaryTemplate(fileName_);
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0)
        Fail("cannot create a temporary file beside it");
    temporaryName_ = std::move(name);
    // mkstemp creates the file for its owner only; the result should look like any
    // file the user creates.
    if (::fchmod(fd_, CreationMode()) != 0) {
        const int error = errno;
        ::close(fd_);
        ::unlink(temporaryName_.c_str());
        errno = error;
        Fail("cannot set the permissions of the temporary file");
    }
}

TextOutput::~TextOutput()
{
    if (temporaryName_.empty() || finished_)
        return;
    if (fd_ >= 0)
        ::close(fd_);
    ::unlink(temporaryName_.c_str());
}

void TextOutput::AddLine(std::string_view line)
{
    Append(line);
    Append(terminator_);
}

void TextOutput::Finish()
{
    Flush();
    if (temporaryName_.empty()) {
        finished_ = true;
        return;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        Fail("write failed");
    if (::rename(temporaryName_.c_str(), fileName_.c_str()) != 0)
        Fail("cannot replace the file");
    finished_ = true;
}

void TextOutput::Append(std::string_view text)
{
    while (!text.empty()) {
        if (used_ == buffer_.size())
            Flush();
        const std::size_t part = std::min(text.size(), buffer_.size() - used_);
        std::memcpy(buffer_.data() + used_, text.data(), part);
        used_ += part;
        text.remove_prefix(part);
    }
}

void TextOutput::Flush()
{
    WriteAll(buffer_.data(), used_);
    used_ = 0;
}

void TextOutput::WriteAll(const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd_, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            Fail("write failed");
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void TextOutput::Fail(std::string_view what) const
{
    const int error = errno;
    const std::string name = fileName_.empty() ? "standard output" : fileName_;
    throw Exception(name + ": " + std::string(what) + ": " + std::strerror(error));
}
