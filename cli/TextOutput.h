#pragma once

#include "cli/Paths.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

// Where the converter's lines go. Lines are collected in a large buffer and written in
// big blocks; any failure throws Exception naming the output.
class TextOutput {
public:
    // fileName empty: standard output. A directory is refused at once. Any other
    // existing file that is not a regular file (a terminal, a FIFO, a device) is
    // written into directly, as a shell redirection does, and so is a regular file
    // that may be written but not replaced (its folder is not writable, or sticky and
    // another user's). Otherwise the text goes to a temporary file beside the file
    // that fileName leads to through symbolic links, which PutInPlace renames over
    // that file, keeping its permission bits; until then every signal whose default
    // action ends the process removes the temporary file before it does.
    // BesideOnly: only a temporary file is opened; where the text would be written in
    // place, nothing is, and Temporary() is false.
    enum class Placing { Any, BesideOnly };
    TextOutput(const std::string& fileName, bool crlf, Placing placing = Placing::Any);
    // Without a successful PutInPlace, removes the temporary file: an existing file of
    // that name stays as it was.
    ~TextOutput();

    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;

    // Whether the text goes to a temporary file until PutInPlace, so that a text left
    // unfinished never reaches the file.
    bool Temporary() const { return !temporaryName_.empty(); }

    void AddLine(std::string_view line);
    // Bytes as they are, without a terminator: for a file that is not text.
    void AddBytes(std::string_view bytes);
    // Writes what is buffered and closes a file, which stays out of place until
    // PutInPlace.
    void Close();
    // Closes every output and puts all of them in place or none: each rename exchanges
    // the new file with the old one where the file system can, so that a later failure
    // swaps the old ones back. Signals wait until all are done or undone.
    static void PutInPlace(std::initializer_list<TextOutput*> outputs);
    void Finish() { PutInPlace({this}); }

private:
    enum class Placed { Not, Created, Exchanged, Replaced };

    void OpenInPlace();
    void Discard();
    // With the signals blocked: the temporary file is gone or in place.
    void ReleasePending();
    // With the signals blocked: renames the temporary file over the target; returns
    // errno on failure.
    int Place();
    void Unplace();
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
    Placed placed_ = Placed::Not;
    std::string_view terminator_;
    // Not cleared: a short text touches only the pages it is written into.
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
};
