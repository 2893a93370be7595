#pragma once

#include <string>
#include <string_view>
#include <vector>

// Where the converter's lines go. Lines are collected in a large buffer and written in
// big blocks; any failure throws Exception naming the output.
class TextOutput {
public:
    // fileName empty: standard output. A directory is refused at once. Any other
    // existing file that is not a regular file (a terminal, a FIFO, a device) is
    // written into directly, as a shell redirection does. Otherwise the text goes to a
    // temporary file beside the file that fileName leads to through symbolic links,
    // which Finish renames over that file, keeping its permission bits; until then
    // SIGHUP, SIGINT and SIGTERM remove the temporary file before they end the process.
    TextOutput(const std::string& fileName, bool crlf);
    // Without a successful Finish, removes the temporary file: an existing file of
    // that name stays as it was.
    ~TextOutput();

    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;

    void AddLine(std::string_view line);
    // Bytes as they are, without a terminator: for a file that is not text.
    void AddBytes(std::string_view bytes);
    // Writes what is buffered and closes a file, which stays out of place until Finish:
    // a run with two outputs writes both before it puts either in place.
    void Close();
    // Closes (see Close) and puts a file in place.
    void Finish();

private:
    void Discard();
    // With the signals blocked: the temporary file is gone or in place.
    void ReleasePending();
    void Append(std::string_view text);
    void Flush();
    void WriteAll(const char* data, std::size_t size);
    [[noreturn]] void Fail(std::string_view what, int error) const;

    std::string fileName_;
    std::string targetName_;
    std::string temporaryName_;
    // Where the signal handler finds temporaryName_, or -1.
    int pendingSlot_ = -1;
    int fd_ = -1;
    bool closed_ = false;
    bool finished_ = false;
    std::string_view terminator_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
};
