#pragma once

#include "base/Exception.h"
#include "base/NextStep.h"
#include "base/Picture.h"
#include "base/PictureSink.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The largest picture the loaders accept, in each direction, and what a larger one
// is refused with.
constexpr std::int32_t kMaxPictureSide = 16384;
constexpr std::string_view kTooLargeText = "picture is larger than 16384 x 16384 pixels";

// No picture the loaders accept needs a bigger file: 16384 x 16384 pixels of 32 bits
// (1 GiB) plus room for the headers and a palette.
constexpr std::uint64_t kMaxPictureFileSize = (std::uint64_t{1} << 30) + (std::uint64_t{1} << 20);

// Bytes that a reader takes from anywhere in a file, by offset: a file on disk, or bytes
// already in memory (an icon's entry, a test's file).
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Copies up to into.size() bytes from offset on; returns how many (fewer at the end).
    virtual std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override;

private:
    std::span<const std::uint8_t> bytes_;
};

// How a streaming reader decodes a file into a sink.
using DecodeFunction = void (*)(ByteSource& file, std::string_view name, PictureSink& sink,
                                const MemoryBudget& budget);

// A whole file in memory decoded by a streaming reader into a picture, within the default
// budget: the form an icon's PNG entry, the fuzz target and the tests want.
Picture DecodeInMemory(std::span<const std::uint8_t> file, std::string_view name,
                       DecodeFunction decode);

// Serves the small reads of a walk through a file's headers and chunks from one larger
// read, so that a file of many tiny parts is not read a few bytes a call.
class BufferedSource final : public ByteSource {
public:
    explicit BufferedSource(ByteSource& source) : source_(source) {}
    std::uint64_t Size() const override { return source_.Size(); }
    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override;

private:
    ByteSource& source_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t start_ = 0; // the file offset of buffer_[0]
};

// The picture name that stands for standard input.
constexpr std::string_view kStandardInputName = "-";

// Reads a ByteSource from front to back, a piece at a time.
class ByteCursor {
public:
    explicit ByteCursor(ByteSource& source, std::uint64_t at = 0) : source_(source), at_(at) {}

    bool AtEnd() { return next_ == buffer_.size() && (Fill(), next_ == buffer_.size()); }
    // Only when !AtEnd().
    std::uint8_t Peek() const { return buffer_[next_]; }
    void Advance() { ++next_; }
    std::uint64_t Position() const { return at_ - (buffer_.size() - next_); }
    std::uint64_t Left() const { return source_.Size() - std::min(Position(), source_.Size()); }
    // The next out.size() bytes; false when the source has fewer.
    bool Read(std::span<std::uint8_t> out);

private:
    void Fill();

    ByteSource& source_;
    std::uint64_t at_; // of the byte after the buffer's
    std::vector<std::uint8_t> buffer_;
    std::size_t next_ = 0;
};

// A picture file opened for reading: its first bytes, so that its header is checked
// before the rest is read, then the rest in one read or piece by piece. Refuses, with an
// Exception naming the file, anything that is not a regular file or is larger than
// kMaxPictureFileSize: a directory, a FIFO or a device never blocks or fills memory.
// kStandardInputName reads standard input instead, whatever it is (a pipe, a file), all
// of it at once, refusing a terminal and a stream of more than kMaxPictureFileSize bytes
// after reading one byte more.
class PictureFile final : public ByteSource {
public:
    explicit PictureFile(const std::string& fileName);
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;
    ~PictureFile();

    const std::string& Name() const { return name_; }
    // The size the file had when it was opened, or less once a read found it shorter.
    std::uint64_t Size() const override { return size_; }
    // The first min(size, Size()) bytes (fewer if the file shrank meanwhile).
    std::span<const std::uint8_t> Read(std::uint64_t size);
    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override;

private:
    void ReadStandardInput();
    // Room for at least room bytes, the first used_ kept; throws std::bad_alloc.
    void Reserve(std::size_t room);
    std::span<const std::uint8_t> Bytes(std::size_t size) const;

    std::string name_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    struct FreeBytes {
        void operator()(std::uint8_t* bytes) const { std::free(bytes); }
    };
    // Allocated with malloc, so that growing it copies nothing where the system can move
    // its pages instead: a stream's bytes grow it as they come.
    std::unique_ptr<std::uint8_t[], FreeBytes> bytes_;
    std::size_t used_ = 0;
    std::size_t room_ = 0;
    bool atEnd_ = false;
};

// Room for the pixels of a width x height picture; when memory runs out, throws
// Exception "<name>: not enough memory for a <width> x <height> picture".
std::vector<std::uint8_t> AllocatePixels(std::string_view name, std::int32_t width,
                                         std::int32_t height, std::size_t bytes);

// The picture as an icon shows it: kind Icon, its colours as 32-bit RGBA pixels
// whatever depth they were stored at.
Picture AsIcon(Picture picture, std::string_view name);
