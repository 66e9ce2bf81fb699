#pragma once

// Programs that link CountingAllocator.cpp (CountingAllocatorWindows.cpp when built for Windows)
// route every heap request through a counter, so that they can prove a stretch of code allocates
// nothing. Only the thread inside a CountAllocations scope counts; the framework's own threads may
// allocate freely.
namespace kelto::test
{
/** Counts heap requests made on this thread while it lives. */
class CountAllocations
{
public:
    CountAllocations();
    ~CountAllocations();
    CountAllocations (const CountAllocations&) = delete;
    CountAllocations& operator= (const CountAllocations&) = delete;

    /** Heap requests counted since this scope began. */
    long long count() const;

private:
    long long start;
};

/** All heap requests counted so far, on any thread while it counted. */
long long countedAllocations();

/** Counts the heap requests of this loaded module too (dlopen's handle, or an HMODULE), and
    says whether they are counted. On Linux a module's requests reach this program's allocator
    already; on Windows a module carries its own runtime (CountingAllocatorWindows.cpp). */
bool countAllocationsOf (void* module);
} // namespace kelto::test
