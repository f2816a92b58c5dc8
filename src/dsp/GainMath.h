#pragma once

#include "dsp/Simd.h"

#include <cstdint>

// Decibels and powers of ten lane by lane, for level detectors that would otherwise call
// log10 and pow once per sample.
namespace gain_math
{
// ln (x) for positive normal x (not infinity), within 2 ulp. x = 2^e m with m in
// [sqrt 1/2, sqrt 2); ln m = 2 atanh (s) with s = (m - 1) / (m + 1), |s| < 0.1716, by its
// series to s^21 (the rest is below 1e-18 of it); ln 2 split in two (the first part with 33
// bits, so e times it is exact).
inline simd::Double2 logOfNormal (const simd::Double2& x) noexcept
{
    using simd::Double2;
    using simd::UInt64x2;
    const UInt64x2 bits = xsimd::bitwise_cast<UInt64x2> (x);
    const Double2 oneToTwo = xsimd::bitwise_cast<Double2> ((bits & UInt64x2 (0x000fffffffffffffull)) | UInt64x2 (0x3ff0000000000000ull));
    // The biased exponent as a double: its bits under those of 2^52, less 2^52.
    const Double2 biased = xsimd::bitwise_cast<Double2> ((bits >> 52) | UInt64x2 (0x4330000000000000ull)) - Double2 (4503599627370496.0);
    const auto high = oneToTwo > Double2 (1.4142135623730951);
    const Double2 m = xsimd::select (high, oneToTwo * Double2 (0.5), oneToTwo);
    const Double2 e = xsimd::select (high, biased - Double2 (1022.0), biased - Double2 (1023.0));
    const Double2 f = m - Double2 (1.0);   // exact: m lies within a factor of two of 1
    const Double2 s = f / (Double2 (2.0) + f);
    const Double2 z = s * s;
    // Estrin's scheme: a short chain of dependent steps.
    const Double2 z2 = z * z, z4 = z2 * z2, z8 = z4 * z4;
    const Double2 a0 = Double2 (1.0 / 3.0) + Double2 (1.0 / 5.0) * z;
    const Double2 a1 = Double2 (1.0 / 7.0) + Double2 (1.0 / 9.0) * z;
    const Double2 a2 = Double2 (1.0 / 11.0) + Double2 (1.0 / 13.0) * z;
    const Double2 a3 = Double2 (1.0 / 15.0) + Double2 (1.0 / 17.0) * z;
    const Double2 a4 = Double2 (1.0 / 19.0) + Double2 (1.0 / 21.0) * z;
    const Double2 p = (a0 + a1 * z2) + (a2 + a3 * z2) * z4 + a4 * z8;
    const Double2 logM = (s + s) + (s + s) * z * p;
    return e * Double2 (6.93147180369123816490e-01) + (e * Double2 (1.90821492927058770002e-10) + logM);
}

// 20 log10 (x) for positive normal x, within 3 ulp of the exact value plus 1e-300.
inline simd::Double2 decibelsOfNormal (const simd::Double2& x) noexcept
{
    return logOfNormal (x) * simd::Double2 (8.6858896380650365);
}

// 10^x lane by lane through exp (x ln 10): within 5e-16 |x| + 3 ulp relative; +inf above
// 308.25, +0 below -307.5.
inline simd::Double2 powerOfTen (const simd::Double2& x) noexcept
{
    return simd::exp (x * simd::Double2 (2.302585092994046));
}
} // namespace gain_math
