#pragma once

#include <cstdint>

/** The carrier's sine, many phases at a time, with results that are bit for bit those of
    (float) std::sin (phase).

    A vectorised double-precision sine does the work: quarter-turn range reduction with pi/2
    in three parts (Cody and Waite), then polynomial kernels for sin and cos. Its result and
    the library's both lie within errorMargin of each other, so wherever that interval does
    not straddle a float rounding boundary both round to the same float. Samples for which it
    does (a few in ten million) are computed again with std::sin.
*/
namespace CarrierSine
{
/** Code paths, chosen by the CPU the plug-in runs on. */
enum class Path
{
    baseline, // what the target architecture always has: SSE2 on x86-64
    avx2Fma   // x86-64 with AVX2 and FMA, checked at run time
};

/** Every path, the fastest last. */
constexpr Path allPaths[] = { Path::baseline, Path::avx2Fma };

/** The path's name, for reports. */
const char* getName (Path path) noexcept;

/** Relative error of the vector sine against the exact sine of the phase, on every path:
    at most 2^-51.9 where measured (about one ulp of the result; the largest errors are where
    the cosine kernel's 1 - x^2/2 rounds), bounded here with room to spare. */
constexpr double kernelErrorBound = 0x1p-50;

/** Relative error of the C library's std::sin (glibc: below one ulp of the result). */
constexpr double libraryErrorBound = 0x1p-52;

/** Half-width of the interval around the vector sine, relative to it, known to hold the
    library's result too: both bounds, widened so that the interval's own end points (rounded
    to double) still enclose it. */
constexpr double errorMargin = 4.0 * (kernelErrorBound + libraryErrorBound);

/** The fastest path this CPU can run. */
Path fastestPath() noexcept;

/** True if this CPU can run the path. */
bool isAvailable (Path path) noexcept;

/** The vector sine alone, for phases in [0, 2pi): out[i] approximates sin (phases[i]) within
    kernelErrorBound, relative. The path must be available. */
void approximate (const double* phases, double* out, int n, Path path) noexcept;

/** out[i] = (float) std::sin (phases[i]) exactly, for phases in [0, 2pi). The path must
    be available. Returns how many samples needed std::sin. */
int toFloat (const double* phases, float* out, int n, Path path) noexcept;
} // namespace CarrierSine
