#pragma once

// Counts the heap allocations of the whole process. Qt's containers allocate with malloc, not
// operator new, so the counting sits on glibc's allocator entry points; the executable's
// definitions take precedence for every library. Include it in one source file of a benchmark.

#include <atomic>
#include <cstdlib>

namespace BenchSupport {
inline std::atomic<long long> allocations{0};
} // namespace BenchSupport

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void __libc_free(void* p);

void* malloc(size_t size)
{
    BenchSupport::allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size)
{
    BenchSupport::allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size)
{
    BenchSupport::allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}

void free(void* p)
{
    __libc_free(p);
}
}
