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

// Bit i set where lane i of a comparison holds.
inline unsigned laneBits (const Double2::batch_bool_type& b) noexcept
{
    return (b.get (0) ? 1u : 0u) | (b.get (1) ? 2u : 0u);
}
} // namespace simd
