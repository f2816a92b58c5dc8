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
} // namespace simd
