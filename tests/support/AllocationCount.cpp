#include "tests/support/AllocationCount.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>

#include <malloc.h>

namespace {
std::size_t gCeiling = std::numeric_limits<std::size_t>::max();
std::size_t gLimit = std::numeric_limits<std::size_t>::max();
std::size_t gInUse = 0;
std::size_t gPeak = 0;
} // namespace

// Kept out of line: inlined into the tests, they mislead GCC's buffer-size warnings.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    if (size > gCeiling || size > gLimit - std::min(gLimit, gInUse))
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) {
        gInUse += malloc_usable_size(p);
        gPeak = std::max(gPeak, gInUse);
        return p;
    }
    throw std::bad_alloc();
}

[[gnu::noinline]] void* operator new[](std::size_t size)
{
    return operator new(size);
}

[[gnu::noinline]] void operator delete(void* p) noexcept
{
    if (p)
        gInUse -= malloc_usable_size(p);
    std::free(p);
}

[[gnu::noinline]] void operator delete[](void* p) noexcept
{
    operator delete(p);
}

[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept
{
    operator delete(p);
}

[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept
{
    operator delete(p);
}

MemoryCeiling::MemoryCeiling(std::size_t bytes)
{
    gCeiling = bytes;
}

MemoryCeiling::~MemoryCeiling()
{
    gCeiling = std::numeric_limits<std::size_t>::max();
}

MemoryLimit::MemoryLimit(std::size_t bytes) : base_(gInUse)
{
    gLimit = base_ + bytes;
    gPeak = base_;
}

MemoryLimit::~MemoryLimit()
{
    gLimit = std::numeric_limits<std::size_t>::max();
}

std::size_t MemoryLimit::Peak() const
{
    return gPeak - base_;
}
