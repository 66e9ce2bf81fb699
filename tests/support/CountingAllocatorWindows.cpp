// The counting allocator for Windows programs. Nothing here replaces malloc: every module carries
// its own statically linked C++ runtime and calls the system's C runtime (msvcrt.dll) through its
// import table. So the heap functions in the import tables of this program (at start) and of each
// module given to countAllocationsOf are pointed at counters that pass the request on.

#include "CountingAllocator.h"
#include "ImportTable.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>

namespace
{
std::atomic<long long> allocations { 0 };

// A thread-local slot of the system's own: the compiler's thread_local allocates on a thread's
// first use, through the very functions counted here.
const DWORD countingSlot = TlsAlloc();

intptr_t countingScopes()
{
    const auto error = GetLastError(); // TlsGetValue clears it; the caller may read it next
    const auto scopes = reinterpret_cast<intptr_t> (TlsGetValue (countingSlot));
    SetLastError (error);
    return scopes;
}

void note()
{
    if (countingScopes() > 0)
        allocations.fetch_add (1, std::memory_order_relaxed);
}

/** One counted heap function: the replacement and the system's function it passes calls to. */
struct Hook
{
    const char* name;
    void* replacement;
    void** original;
};

template <int id, typename Function>
struct Counted;

template <int id, typename Result, typename... Args>
struct Counted<id, Result (Args...)>
{
    static inline void* original = nullptr;

    static Result call (Args... args)
    {
        note();
        return reinterpret_cast<Result (*) (Args...)> (original) (args...);
    }
};

template <int id, typename Function>
Hook hook (const char* name)
{
    return { name, reinterpret_cast<void*> (&Counted<id, Function>::call), &Counted<id, Function>::original };
}

// What allocates: the C runtime's heap, and the system's heaps that code may use directly.
const Hook hooks[] = {
    hook<0, void*(size_t)> ("malloc"),
    hook<1, void*(size_t, size_t)> ("calloc"),
    hook<2, void*(void*, size_t)> ("realloc"),
    hook<3, void*(void*, size_t, size_t)> ("_recalloc"),
    hook<4, void*(size_t, size_t)> ("_aligned_malloc"),
    hook<5, void*(void*, size_t, size_t)> ("_aligned_realloc"),
    hook<6, char*(const char*)> ("_strdup"),
    hook<7, wchar_t*(const wchar_t*)> ("_wcsdup"),
    hook<8, void*(HANDLE, DWORD, SIZE_T)> ("HeapAlloc"),
    hook<9, void*(HANDLE, DWORD, void*, SIZE_T)> ("HeapReAlloc"),
    hook<10, HLOCAL (UINT, SIZE_T)> ("LocalAlloc"),
    hook<11, HGLOBAL (UINT, SIZE_T)> ("GlobalAlloc"),
    hook<12, void*(SIZE_T)> ("CoTaskMemAlloc"),
    hook<13, void*(void*, SIZE_T)> ("CoTaskMemRealloc"),
};

std::mutex patching;

/** Points the module's imports of the functions above at their counters. False when the module
    imports malloc from nowhere, or a function from another place than the modules before it
    (a second C runtime, whose calls would go to the first one's heap). */
bool patchImports (HMODULE module)
{
    const std::lock_guard<std::mutex> lock (patching);
    auto countsMalloc = false, consistent = true;

    const auto read =
        kelto::test::forEachImport (module,
                                    [&] (const char* name, IMAGE_THUNK_DATA& slot)
                                    {
                                        for (const auto& h : hooks)
                                        {
                                            if (std::strcmp (name, h.name) != 0)
                                                continue;

                                            auto* const current = reinterpret_cast<void*> (slot.u1.Function);

                                            if (current != h.replacement)
                                            {
                                                if (*h.original == nullptr)
                                                    *h.original = current;
                                                else if (*h.original != current)
                                                    return consistent = false;

                                                if (! kelto::test::redirect (slot, h.replacement))
                                                    return consistent = false;
                                            }

                                            countsMalloc = countsMalloc || std::strcmp (name, "malloc") == 0;
                                        }
                                        return true;
                                    });

    return read && consistent && countsMalloc;
}

// This program's own requests (its C++ runtime's operator new ends in msvcrt's malloc too).
const bool programCounted = patchImports (GetModuleHandleW (nullptr));
} // namespace

namespace kelto::test
{
CountAllocations::CountAllocations() : start (allocations.load())
{
    TlsSetValue (countingSlot, reinterpret_cast<void*> (countingScopes() + 1));
}

CountAllocations::~CountAllocations()
{
    TlsSetValue (countingSlot, reinterpret_cast<void*> (countingScopes() - 1));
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
    return programCounted && patchImports (static_cast<HMODULE> (module));
}
} // namespace kelto::test
