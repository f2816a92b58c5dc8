#pragma once

#include <xsimd/xsimd.hpp>

#include <cstdint>
#include <limits>
#include <type_traits>

// The engine's one vector path. Fixed widths whatever the target instruction set, so a
// build renders the same bits however wide the machine's registers are; xsimd picks the
// instructions (SSE2 on x86-64, NEON on ARM) and supplies vectorised maths of libm quality.
namespace simd
{
using Double2 = xsimd::make_sized_batch_t<double, 2>;
using Float4 = xsimd::make_sized_batch_t<float, 4>;
using Int4 = xsimd::make_sized_batch_t<std::int32_t, 4>;

static_assert (! std::is_void<Double2>::value && ! std::is_void<Float4>::value && ! std::is_void<Int4>::value,
               "the target has no 128-bit vector unit that xsimd supports");

using UInt64x2 = xsimd::make_sized_batch_t<std::uint64_t, 2>; // bit patterns of Double2 lanes

// sin (x) for |x| < 2^20 pi, lane by lane, within 3 ulp of the exact sine. x minus its
// nearest multiple n pi is found with pi split in three (the first two parts carry 33
// bits, so their products with n are exact): the remainder is right to the last bit
// even where it is tiny, next to a zero of the sine. sin on [-pi/2, pi/2] is its Taylor
// series to r^23 (the rest is below 1e-20), summed by Horner's rule. n's parity, the
// sign, is the lowest mantissa bit of x / pi + 1.5 * 2^52.
inline Double2 sinOfModerate (const Double2& x) noexcept
{
    const Double2 roundingShift (6755399441055744.0);
    const Double2 shifted = x * Double2 (0.3183098861837907) + roundingShift;
    const Double2 n = shifted - roundingShift;
    const Double2 r = ((x - n * Double2 (3.1415926534682512)) - n * Double2 (1.2154201012607932e-10))
                      - n * Double2 (4.044532497591901e-21);
    const Double2 r2 = r * r;
    Double2 p (-3.868170170630684e-23);
    p = p * r2 + Double2 (1.9572941063391263e-20);
    p = p * r2 + Double2 (-8.22063524662433e-18);
    p = p * r2 + Double2 (2.8114572543455206e-15);
    p = p * r2 + Double2 (-7.647163731819816e-13);
    p = p * r2 + Double2 (1.6059043836821613e-10);
    p = p * r2 + Double2 (-2.505210838544172e-08);
    p = p * r2 + Double2 (2.7557319223985893e-06);
    p = p * r2 + Double2 (-0.0001984126984126984);
    p = p * r2 + Double2 (0.008333333333333333);
    p = p * r2 + Double2 (-0.16666666666666666);
    const Double2 sine = r + r * r2 * p;
    const UInt64x2 oddSign = xsimd::bitwise_cast<UInt64x2> (shifted) << 63;
    return sine ^ xsimd::bitwise_cast<Double2> (oddSign);
}

namespace detail
{
// x = k ln 2 + r with |r| <= ln 2 / 2 (ln 2 split in two, the first part with 33 bits, so
// k times it is exact); returns exp (r) - 1 by its Taylor series to r^13 (the rest is below
// 1e-17 of it) and sets halfScale to 2^(k - 1), which stays finite for k = 1024. Valid for
// -1021 <= k <= 1024.
inline Double2 expm1Reduced (const Double2& x, Double2& halfScale) noexcept
{
    const Double2 roundingShift (6755399441055744.0);
    const Double2 shifted = x * Double2 (1.4426950408889634) + roundingShift;
    const Double2 k = shifted - roundingShift;
    const Double2 r = (x - k * Double2 (6.93147180369123816490e-01)) - k * Double2 (1.90821492927058770002e-10);
    // Estrin's scheme: a short chain of dependent steps, for filters that feed it back.
    const Double2 r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
    const Double2 a0 = Double2 (0.5) + Double2 (0.16666666666666666) * r;
    const Double2 a1 = Double2 (0.041666666666666664) + Double2 (0.008333333333333333) * r;
    const Double2 a2 = Double2 (0.001388888888888889) + Double2 (0.0001984126984126984) * r;
    const Double2 a3 = Double2 (2.48015873015873e-05) + Double2 (2.7557319223985893e-06) * r;
    const Double2 a4 = Double2 (2.755731922398589e-07) + Double2 (2.505210838544172e-08) * r;
    const Double2 a5 = Double2 (2.08767569878681e-09) + Double2 (1.6059043836821613e-10) * r;
    const Double2 p = (a0 + a1 * r2) + (a2 + a3 * r2) * r4 + (a4 + a5 * r2) * r8;
    // k sits in the low bits of shifted's mantissa, 1.5 * 2^52's bits beside it.
    const UInt64x2 kBits = xsimd::bitwise_cast<UInt64x2> (shifted) - xsimd::bitwise_cast<UInt64x2> (roundingShift);
    halfScale = xsimd::bitwise_cast<Double2> ((kBits + UInt64x2 (1022)) << 52);
    return r + r2 * p;
}
} // namespace detail

// exp (x) lane by lane, within 3 ulp; +inf above 709.78, +0 below -708 (no subnormals).
inline Double2 exp (const Double2& x) noexcept
{
    Double2 halfScale;
    const Double2 clamped = xsimd::min (xsimd::max (x, Double2 (-708.0)), Double2 (709.78));
    const Double2 e = ((Double2 (1.0) + detail::expm1Reduced (clamped, halfScale)) * halfScale) * Double2 (2.0);
    const Double2 above = xsimd::select (x > Double2 (709.782712893384), Double2 (std::numeric_limits<double>::infinity()), e);
    return xsimd::select (x < Double2 (-708.0), Double2 (0.0), above);
}

// exp (x) - 1 lane by lane, within 3 ulp, also for tiny x; +inf above 709.78.
inline Double2 expm1 (const Double2& x) noexcept
{
    Double2 halfScale;
    const Double2 clamped = xsimd::min (xsimd::max (x, Double2 (-60.0)), Double2 (709.78));
    const Double2 m = detail::expm1Reduced (clamped, halfScale);
    const Double2 e = (halfScale * m + (halfScale - Double2 (0.5))) * Double2 (2.0);
    return xsimd::select (x > Double2 (709.782712893384), Double2 (std::numeric_limits<double>::infinity()), e);
}

namespace detail
{
// The even and odd parts of the [6/6] Pade form of e^2w, times 10395.
inline void padeParts (const Double2& w, Double2& e, Double2& o) noexcept
{
    const Double2 w2 = w * w;
    e = ((w2 + Double2 (210.0)) * w2 + Double2 (4725.0)) * w2 + Double2 (10395.0);
    o = ((Double2 (21.0) * w2 + Double2 (1260.0)) * w2 + Double2 (10395.0)) * w;
}
} // namespace detail

// tanh (x) lane by lane, within 5 ulp, with one division and a short chain (for feedback that
// waits on it). 2x = k ln 2 + 2w with |w| <= ln 2 / 4; e^2w is the
// [6/6] Pade quotient (e + o) / (e - o) of its even and odd parts (relative error below
// 1e-18 there), so with s = 2^k, tanh x = ((s - 1) e + (s + 1) o) / ((s + 1) e + (s - 1) o),
// which has no cancellation near 0. Beyond |x| = 20 tanh rounds to +-1, so x is clamped
// there and 2^k stays finite.
inline Double2 tanhPade (const Double2& x) noexcept
{
    Double2 e, o;
    // Below ln 2 / 4 in both lanes k is 0 and the quotient is o / e, as 2 o / 2 e below:
    // the same bits without the reduction.
    if (xsimd::all (xsimd::abs (x) < Double2 (0.17)))
    {
        detail::padeParts (x, e, o);
        return o / e;
    }
    const Double2 clamped = xsimd::min (xsimd::max (x, Double2 (-20.0)), Double2 (20.0));
    const Double2 roundingShift (6755399441055744.0);
    const Double2 shifted = clamped * Double2 (2.8853900817779268) + roundingShift; // 2 / ln 2
    const Double2 k = shifted - roundingShift;
    detail::padeParts (clamped - k * Double2 (0.34657359027997264), e, o); // ln 2 / 2
    // k sits in the low bits of shifted's mantissa; moved into the exponent of 1.0 it gives 2^k.
    const UInt64x2 kBits = xsimd::bitwise_cast<UInt64x2> (shifted) << 52;
    const Double2 s = xsimd::bitwise_cast<Double2> (kBits + UInt64x2 (0x3ff0000000000000ull));
    // below is -0 where s is 1, so that 0 e + 2 o keeps the sign of o as o / e does.
    const Double2 below = -(Double2 (1.0) - s), above = s + Double2 (1.0);
    return (below * e + above * o) / (above * e + below * o);
}

// tan (x) lane by lane for 0 <= x < pi / 2 (a filter's prewarped frequency), within 3 ulp,
// with one division. Above pi / 4 it is 1 / tan (pi / 2 - x), pi / 2 - x worked out with
// pi / 2 in two parts (x is within a factor 2 of the first, so their difference is exact).
// tan y on [0, pi / 4] is the [9/8] Pade quotient p / q (relative error below 1e-18).
inline Double2 tanBelowHalfPi (const Double2& x) noexcept
{
    auto parts = [] (const Double2& y, Double2& p, Double2& q)
    {
        const Double2 y2 = y * y;
        p = y + (y * y2) * (((Double2 (1.0 / 34459425.0) * y2 - Double2 (2.0 / 69615.0)) * y2 + Double2 (1.0 / 255.0)) * y2
                            - Double2 (7.0 / 51.0));
        q = Double2 (1.0)
          + y2 * (((Double2 (1.0 / 765765.0) * y2 - Double2 (4.0 / 9945.0)) * y2 + Double2 (7.0 / 255.0)) * y2 - Double2 (8.0 / 17.0));
    };
    Double2 p, q;
    const Double2 quarterPi (0.78539816339744828);
    // Both lanes at most pi / 4 (the usual case): p / q alone, the same bits as below.
    if (xsimd::all (x <= quarterPi))
    {
        parts (x, p, q);
        return p / q;
    }
    const auto upper = x > quarterPi;
    parts (xsimd::select (upper, (Double2 (1.5707963267948966) - x) + Double2 (6.123233995736766e-17), x), p, q);
    return xsimd::select (upper, q, p) / xsimd::select (upper, p, q);
}

// One value through the lanes' functions: the same bits as in a batch.
inline double exp (double x) noexcept { return exp (Double2 (x)).get (0); }
inline double expm1 (double x) noexcept { return expm1 (Double2 (x)).get (0); }

// Turns four rows into four columns: afterwards a holds the first values of a, b, c and d,
// b the second ones, and so on.
inline void transpose (Float4& a, Float4& b, Float4& c, Float4& d) noexcept
{
    const Float4 ab0 = xsimd::zip_lo (a, b), ab1 = xsimd::zip_hi (a, b);
    const Float4 cd0 = xsimd::zip_lo (c, d), cd1 = xsimd::zip_hi (c, d);
    auto wide = [] (Float4 x) { return xsimd::bitwise_cast<Double2> (x); };
    auto narrow = [] (Double2 x) { return xsimd::bitwise_cast<Float4> (x); };
    a = narrow (xsimd::zip_lo (wide (ab0), wide (cd0)));
    b = narrow (xsimd::zip_hi (wide (ab0), wide (cd0)));
    c = narrow (xsimd::zip_lo (wide (ab1), wide (cd1)));
    d = narrow (xsimd::zip_hi (wide (ab1), wide (cd1)));
}

// The lanes where a mask is set, as bits (lane k: bit k).
inline std::uint32_t laneBits (const xsimd::batch_bool<float, Float4::arch_type>& mask) noexcept
{
    return (std::uint32_t) xsimd::hadd (xsimd::select (mask, Float4 { 1.0f, 2.0f, 4.0f, 8.0f }, Float4 (0.0f)));
}

inline std::uint32_t laneBits (const xsimd::batch_bool<double, Double2::arch_type>& mask) noexcept
{
    return (std::uint32_t) xsimd::hadd (xsimd::select (mask, Double2 { 1.0, 2.0 }, Double2 (0.0)));
}

// Rounds each lane to single precision and back, as (double) (float) x does. The floats go
// through memory: GCC 12's SLP vectoriser drops the rounding of such a pair of lanes.
inline Double2 throughFloat (Double2 x) noexcept
{
    alignas (16) double lanes[2];
    x.store_aligned (lanes);
    volatile float narrow[2] { (float) lanes[0], (float) lanes[1] };
    lanes[0] = narrow[0];
    lanes[1] = narrow[1];
    return Double2::load_aligned (lanes);
}

// What throughFloat gives, in registers: each magnitude is rounded to the nearest multiple (ties
// to even) of its single-precision spacing, 2^(e - 23) for 2^e <= |x| < 2^(e + 1) and 2^-149
// below 2^-126, by adding and taking off 1.5 * 2^(e + 29), whose spacing that is. Exact for
// finite |x| up to the largest float, and NaN stays NaN; only where the processor flushes
// single-precision subnormals (|x| below 2^-126) does throughFloat give zero instead.
inline Double2 roundToFloat (Double2 x) noexcept
{
    const Double2 magnitude = xsimd::abs (x);
    const Double2 power = magnitude & xsimd::bitwise_cast<Double2> (UInt64x2 (0x7ff0000000000000ull));
    const Double2 shift = xsimd::max (power, Double2 (1.1754943508222875e-38)) * Double2 (805306368.0);
    return ((magnitude + shift) - shift) | (x & Double2 (-0.0));
}
} // namespace simd

namespace simd
{
// Asks the caches for the line holding p, ahead of reads (or writes) that would wait on it:
// a hint, with no effect on any value.
inline void prefetch (const void* p) noexcept { __builtin_prefetch (p, 0, 3); }
inline void prefetchForWrite (void* p) noexcept { __builtin_prefetch (p, 1, 3); }

// Lane k of x in every lane.
template <int k>
inline Float4 laneToAll (const Float4& x) noexcept
{
    return xsimd::swizzle (x, xsimd::batch_constant<xsimd::batch<std::uint32_t, Float4::arch_type>, k, k, k, k>());
}

template <int k>
inline Int4 laneToAll (const Int4& x) noexcept
{
    return xsimd::swizzle (x, xsimd::batch_constant<xsimd::batch<std::uint32_t, Int4::arch_type>, k, k, k, k>());
}
} // namespace simd
