#pragma once

#include <string>
#include <string_view>
#include <vector>

// Where the converter's lines go: standard output, or a file that is replaced only
// once the whole text has been written. Lines are collected in a large buffer and
// written in big blocks; any write failure throws Exception.
class TextOutput {
public:
    // fileName empty: standard output. Otherwise the text goes to a new temporary
    // file beside fileName, which Finish renames over it.
    TextOutput(const std::string& fileName, bool crlf);
    // Without a successful Finish, removes the temporary file: an existing file of
    // that name stays as it was.
    ~TextOutput();

    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;

    void AddLine(std::string_view line);
    // Writes what is buffered and, for a file, closes it and puts it in place.
    void Finish();

private:
    void Append(std::string_view text);
    void Flush();
    void WriteAll(const char* data, std::size_t size);
    [[noreturn]] void Fail(std::string_view what) const;

    std::string fileName_;
    std::string temporaryName_;
    int fd_ = -1;
    bool finished_ = false;
    std::string_view terminator_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
};
