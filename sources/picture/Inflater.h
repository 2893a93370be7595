#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// A zlib stream (RFC 1950) inflated piece by piece as its input comes, its header and
// its Adler-32 checksum checked as zlib checks them: through ISA-L's igzip where the
// build has it (several times zlib's speed on PNG image data), else through zlib.
class Inflater {
public:
    enum class Step {
        Full,      // the output is full
        End,       // the stream has ended, its checksum matching
        NeedInput, // the input is used up before either
        Corrupt,   // not a valid stream
    };

    // The fastest inflater of the build; zlib's when `zlib` is true.
    static std::unique_ptr<Inflater> Make(bool zlib = false);
    virtual ~Inflater() = default;

    // The next input, which must stay until it is used up.
    virtual void Feed(const std::uint8_t* data, std::size_t size) = 0;
    virtual std::size_t InputLeft() const = 0;
    // Inflates into out[0, size) until one of the steps: `done` tells how much it wrote.
    virtual Step Run(std::uint8_t* out, std::size_t size, std::size_t& done) = 0;
};
