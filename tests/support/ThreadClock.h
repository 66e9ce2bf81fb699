#pragma once

#include <ctime>

namespace kelto::test
{
/** CPU time the calling thread has used, in nanoseconds: what a benchmark charges to the code it
    runs, whatever else the machine is doing. */
inline double threadCpuNanoseconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1.0e9 + (double) now.tv_nsec;
}
} // namespace kelto::test
