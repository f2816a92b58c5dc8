#pragma once

#include <xsimd/xsimd.hpp>

#include <cstdint>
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

using Int64x2 = xsimd::make_sized_batch_t<std::int64_t, 2>;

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
    const Int64x2 oddSign = xsimd::bitwise_cast<Int64x2> (shifted) << 63;
    return sine ^ xsimd::bitwise_cast<Double2> (oddSign);
}

// Bit i set where lane i of a comparison holds.
inline unsigned laneBits (const Double2::batch_bool_type& b) noexcept
{
    return (b.get (0) ? 1u : 0u) | (b.get (1) ? 2u : 0u);
}
} // namespace simd
