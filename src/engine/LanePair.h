#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Two doubles (left and right, or any two identical lines) as the lanes of one SSE2 register
// where there is one. Each lane gets exactly the IEEE operations the scalar fallback does,
// in the same order, so both give the same bits.
struct LanePair
{
#if defined(__SSE2__)
    __m128d v;

    static LanePair of (double a, double b) noexcept { return { _mm_set_pd (b, a) }; }
    static LanePair all (double x) noexcept { return { _mm_set1_pd (x) }; }
    static LanePair zero() noexcept { return { _mm_setzero_pd() }; }
    // p 16-byte aligned.
    static LanePair load (const double* p) noexcept { return { _mm_load_pd (p) }; }
    void store (double* p) const noexcept { _mm_store_pd (p, v); }
    double first() const noexcept { return _mm_cvtsd_f64 (v); }
    double second() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }

    friend LanePair operator+ (LanePair a, LanePair b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    friend LanePair operator- (LanePair a, LanePair b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    friend LanePair operator* (LanePair a, LanePair b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
#else
    double a, b;

    static LanePair of (double x, double y) noexcept { return { x, y }; }
    static LanePair all (double x) noexcept { return { x, x }; }
    static LanePair zero() noexcept { return { 0.0, 0.0 }; }
    static LanePair load (const double* p) noexcept { return { p[0], p[1] }; }
    void store (double* p) const noexcept { p[0] = a; p[1] = b; }
    double first() const noexcept { return a; }
    double second() const noexcept { return b; }

    friend LanePair operator+ (LanePair x, LanePair y) noexcept { return { x.a + y.a, x.b + y.b }; }
    friend LanePair operator- (LanePair x, LanePair y) noexcept { return { x.a - y.a, x.b - y.b }; }
    friend LanePair operator* (LanePair x, LanePair y) noexcept { return { x.a * y.a, x.b * y.b }; }
#endif
};
