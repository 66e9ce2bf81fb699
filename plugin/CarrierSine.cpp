#include "CarrierSine.h"

#include <cmath>

// Comparisons here are exact on purpose: quadrant numbers, and whether two roundings agree.
#if defined(__GNUC__) || defined(__clang__)
#pragma GCC diagnostic ignored "-Wfloat-equal"
#endif

// This file is built without floating-point contraction: a multiply-add is fused only where
// the code says so, so that each path computes what it spells out.

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KELTO_CARRIER_X86 1
#define KELTO_TARGET_AVX2_FMA __attribute__ ((target ("avx2,fma")))
#else
#define KELTO_CARRIER_X86 0
#endif

#if defined(__GNUC__) || defined(__clang__)
#define KELTO_INLINE inline __attribute__ ((always_inline))
#else
#define KELTO_INLINE inline
#endif

namespace CarrierSine
{
namespace
{
    constexpr double twoOverPi = 6.36619772367581382433e-01;
    constexpr double roundingShift = 0x1.8p52; // adding and subtracting it rounds to an integer

    // pi/2 in three parts (fdlibm's): two of 33 bits, so that a quadrant number times either is
    // exact, and the rest of pi/2 after them.
    constexpr double pio2a = 1.57079632673412561417e+00;
    constexpr double pio2b = 6.07710050630396597660e-11;
    constexpr double pio2c = 2.02226624879595063154e-21;

    // Minimax polynomials on [-pi/4, pi/4] (fdlibm's): sin (x) = x + x^3 (s1 + x^2 S(x^2)),
    // cos (x) = 1 - x^2/2 + x^4 C(x^2).
    constexpr double s1 = -1.66666666666666324348e-01, s2 = 8.33333333332248946124e-03,
                     s3 = -1.98412698298579493134e-04, s4 = 2.75573137070700676789e-06,
                     s5 = -2.50507602534068634195e-08, s6 = 1.58969099521155010221e-10;
    constexpr double c1 = 4.16666666666666019037e-02, c2 = -1.38888888888741095749e-03,
                     c3 = 2.48015872894767294178e-05, c4 = -2.75573143513906633035e-07,
                     c5 = 2.08757232129817482790e-09, c6 = -1.13596475577881948265e-11;

    template <bool fused>
    KELTO_INLINE double mulAdd (double a, double b, double c) noexcept
    {
        if constexpr (fused)
            return std::fma (a, b, c);
        else
            return a * b + c;
    }

    // One phase: branch-free, so that the loops around it vectorise.
    template <bool fused>
    KELTO_INLINE double sine (double x) noexcept
    {
        // Quadrant k in 0..4, and r = x - k pi/2. The first two subtractions are exact, or
        // round only a result that is no longer small; near a multiple of pi/2, where r is tiny,
        // the third part keeps its relative accuracy (Cody-Waite).
        const auto k = (x * twoOverPi + roundingShift) - roundingShift;
        const auto r = mulAdd<fused> (-k, pio2c, mulAdd<fused> (-k, pio2b, mulAdd<fused> (-k, pio2a, x)));

        const auto z = r * r;
        const auto sinPoly = mulAdd<fused> (
            z,
            mulAdd<fused> (z, mulAdd<fused> (z, mulAdd<fused> (z, mulAdd<fused> (z, s6, s5), s4), s3), s2),
            s1);
        const auto sinValue = mulAdd<fused> (z * r, sinPoly, r);

        const auto cosPoly = mulAdd<fused> (
            z,
            mulAdd<fused> (z, mulAdd<fused> (z, mulAdd<fused> (z, mulAdd<fused> (z, c6, c5), c4), c3), c2),
            c1);
        const auto cosValue = mulAdd<fused> (z * z, cosPoly, 1.0 - 0.5 * z);

        // sin (x) by quadrant: sin, cos, -sin, -cos, and sin again just below 2 pi.
        // (Bitwise, so that no branch keeps the loops from vectorising.)
        const bool odd = (k == 1.0) | (k == 3.0);
        const bool negative = (k == 2.0) | (k == 3.0);
        const auto value = odd ? cosValue : sinValue;
        return negative ? -value : value;
    }

    template <bool fused>
    KELTO_INLINE void
        approximateWith (const double* __restrict phases, double* __restrict out, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            out[i] = sine<fused> (phases[i]);
    }

    // Rounds each value to float; returns whether any of them lies so close to a rounding
    // boundary that the library's sine could round the other way.
    KELTO_INLINE bool roundAndCheck (const double* __restrict values, float* __restrict out, int n) noexcept
    {
        int doubtful = 0;
        for (int i = 0; i < n; ++i)
        {
            const auto s = values[i];
            const auto margin = std::abs (s) * errorMargin;
            out[i] = (float) s;
            doubtful |= (float) (s - margin) != (float) (s + margin) ? 1 : 0;
        }
        return doubtful != 0;
    }

    int fixDoubtful (const double* phases, const double* values, float* out, int n) noexcept
    {
        int count = 0;
        for (int i = 0; i < n; ++i)
        {
            const auto margin = std::abs (values[i]) * errorMargin;
            if ((float) (values[i] - margin) != (float) (values[i] + margin))
            {
                out[i] = (float) std::sin (phases[i]);
                ++count;
            }
        }
        return count;
    }

    template <bool fused>
    KELTO_INLINE int toFloatWith (const double* phases, float* out, int n) noexcept
    {
        constexpr int chunk = 256;
        double values[chunk];
        int fallbacks = 0;

        for (int start = 0; start < n; start += chunk)
        {
            const auto count = n - start < chunk ? n - start : chunk;
            approximateWith<fused> (phases + start, values, count);
            if (roundAndCheck (values, out + start, count))
                fallbacks += fixDoubtful (phases + start, values, out + start, count);
        }

        return fallbacks;
    }

    void approximateBaseline (const double* phases, double* out, int n) noexcept
    {
        approximateWith<false> (phases, out, n);
    }

    int toFloatBaseline (const double* phases, float* out, int n) noexcept
    {
        return toFloatWith<false> (phases, out, n);
    }

#if KELTO_CARRIER_X86
    KELTO_TARGET_AVX2_FMA void approximateAvx2 (const double* phases, double* out, int n) noexcept
    {
        approximateWith<true> (phases, out, n);
    }

    KELTO_TARGET_AVX2_FMA int toFloatAvx2 (const double* phases, float* out, int n) noexcept
    {
        return toFloatWith<true> (phases, out, n);
    }
#endif
} // namespace

bool isAvailable (Path path) noexcept
{
    switch (path)
    {
        case Path::baseline:
            return true;
        case Path::avx2Fma:
#if KELTO_CARRIER_X86
            return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
            return false;
#endif
    }
    return false;
}

const char* getName (Path path) noexcept
{
    return path == Path::avx2Fma ? "avx2Fma" : "baseline";
}

Path fastestPath() noexcept
{
    return isAvailable (Path::avx2Fma) ? Path::avx2Fma : Path::baseline;
}

void approximate (const double* phases, double* out, int n, Path path) noexcept
{
#if KELTO_CARRIER_X86
    if (path == Path::avx2Fma)
        return approximateAvx2 (phases, out, n);
#endif
    (void) path;
    approximateBaseline (phases, out, n);
}

int toFloat (const double* phases, float* out, int n, Path path) noexcept
{
#if KELTO_CARRIER_X86
    if (path == Path::avx2Fma)
        return toFloatAvx2 (phases, out, n);
#endif
    (void) path;
    return toFloatBaseline (phases, out, n);
}
} // namespace CarrierSine
