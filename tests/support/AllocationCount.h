#pragma once

#include <cstddef>

// Every allocation of a test program built with AllocationCount.cpp goes through it, so
// that a test can refuse any single allocation larger than a ceiling, or any that would
// take the bytes in use beyond a limit, as a memory limit would.

// No single allocation larger than `bytes` while it lives.
class MemoryCeiling {
public:
    explicit MemoryCeiling(std::size_t bytes);
    MemoryCeiling(const MemoryCeiling&) = delete;
    MemoryCeiling& operator=(const MemoryCeiling&) = delete;
    ~MemoryCeiling();
};

// At most `bytes` more in use at once than when it was set; Peak tells how many were.
class MemoryLimit {
public:
    explicit MemoryLimit(std::size_t bytes);
    MemoryLimit(const MemoryLimit&) = delete;
    MemoryLimit& operator=(const MemoryLimit&) = delete;
    ~MemoryLimit();
    std::size_t Peak() const;

private:
    std::size_t base_;
};
