/*
 * Replaces the C heap functions and the global operator new and delete. Each allocating call on a
 * thread inside a CountAllocations scope adds one to a process-wide counter, then passes the
 * request to glibc's own __libc_ functions. Scope depth is kept per thread, so other threads never
 * count, while the total is shared. Frees are never counted.
 */
#include "CountingAllocator.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

// glibc's underlying entry points, called directly so the replacements below do not call
// themselves.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);
extern "C" void __libc_free (void*);

namespace
{
thread_local int countingScopes = 0;
std::atomic<long long> allocations { 0 };
// Set KELTO_TRAP_ON_ALLOCATION to stop in a debugger at the first counted allocation.
const bool trapOnAllocation = std::getenv ("KELTO_TRAP_ON_ALLOCATION") != nullptr;

__attribute__ ((noinline)) void note()
{
    // Nested scopes raise the depth; any depth above zero counts.
    if (countingScopes > 0)
    {
        // Relaxed order is enough, because only the total is read.
        allocations.fetch_add (1, std::memory_order_relaxed);
        if (trapOnAllocation)
            __builtin_trap();
    }
}
} // namespace

namespace kelto::test
{
// The total is shared, so count() also includes requests that other threads made inside their own
// scopes during this one.
CountAllocations::CountAllocations() : start (allocations.load())
{
    ++countingScopes;
}

CountAllocations::~CountAllocations()
{
    --countingScopes;
}

long long CountAllocations::count() const
{
    return allocations.load() - start;
}

long long countedAllocations()
{
    return allocations.load();
}

bool countAllocationsOf (void* module)
{
    // Loaded modules call this program's malloc and operator new, replaced below.
    return module != nullptr;
}
} // namespace kelto::test

extern "C" void* malloc (size_t size)
{
    note();
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t n, size_t size)
{
    note();
    return __libc_calloc (n, size);
}

extern "C" void* realloc (void* p, size_t size)
{
    note();
    return __libc_realloc (p, size);
}

extern "C" void* aligned_alloc (size_t align, size_t size)
{
    note();
    return __libc_memalign (align, size);
}

extern "C" int posix_memalign (void** p, size_t align, size_t size)
{
    note();
    *p = __libc_memalign (align, size);
    // posix_memalign reports failure by its return value, so a null result for a non-zero size
    // gives ENOMEM.
    return *p != nullptr || size == 0 ? 0 : ENOMEM;
}

extern "C" void free (void* p)
{
    __libc_free (p);
}

void* operator new (size_t size)
{
    note();
    // A zero-size new must still return a distinct non-null pointer, so one byte is requested.
    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (size_t size)
{
    // The array form delegates to the plain form, so each request is counted once.
    return operator new (size);
}

void* operator new (size_t size, std::align_val_t align)
{
    note();
    if (auto* p = __libc_memalign ((size_t) align, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (size_t size, std::align_val_t align)
{
    return operator new (size, align);
}

void operator delete (void* p) noexcept
{
    __libc_free (p);
}
void operator delete[] (void* p) noexcept
{
    __libc_free (p);
}
void operator delete (void* p, size_t) noexcept
{
    __libc_free (p);
}
void operator delete[] (void* p, size_t) noexcept
{
    __libc_free (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    __libc_free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    __libc_free (p);
}
void operator delete (void* p, size_t, std::align_val_t) noexcept
{
    __libc_free (p);
}
void operator delete[] (void* p, size_t, std::align_val_t) noexcept
{
    __libc_free (p);
}
