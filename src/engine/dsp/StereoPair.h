/*
 * Carries a left and a right sample through arithmetic as one value, so that stereo code is
 * written once for both channels. Values come in from scalars or memory, pass through the
 * operators and leave by store(), left() or right(). Both branches must offer the same functions
 * with the same lane order, or callers would build on one target only.
 */
#pragma once

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

// A left and a right double that go through the same IEEE operations in the same order:
// one SSE2 register where the target has it, two scalars otherwise (the same bits).
// Only plain +, -, * and / lane by lane: nothing fused, nothing re-associated.
struct StereoPair
{
#if defined(__SSE2__)
    // Exists in this branch only, so code that names v directly, as InsertBitCrusher does, depends
    // on SSE2.
    __m128d v;

    // _mm_set_pd takes the high lane first, so left lands in the low lane, matching p[0] in load()
    // and store().
    static StereoPair of (double l, double r) noexcept { return { _mm_set_pd (r, l) }; }
    static StereoPair both (double x) noexcept { return { _mm_set1_pd (x) }; }
    // The unaligned forms here and in store() accept any pointer to two doubles.
    static StereoPair load (const double* p) noexcept { return { _mm_loadu_pd (p) }; }
    static StereoPair loadTwo (const double* l, const double* r) noexcept { return { _mm_loadh_pd (_mm_load_sd (l), r) }; }
    void store (double* p) const noexcept { _mm_storeu_pd (p, v); }
    double left() const noexcept { return _mm_cvtsd_f64 (v); }
    double right() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }

    friend StereoPair operator+ (StereoPair a, StereoPair b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    friend StereoPair operator- (StereoPair a, StereoPair b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    friend StereoPair operator* (StereoPair a, StereoPair b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
    friend StereoPair operator/ (StereoPair a, StereoPair b) noexcept { return { _mm_div_pd (a.v, b.v) }; }
#else
    double l, r;

    static StereoPair of (double left, double right) noexcept { return { left, right }; }
    static StereoPair both (double x) noexcept { return { x, x }; }
    static StereoPair load (const double* p) noexcept { return { p[0], p[1] }; }
    static StereoPair loadTwo (const double* left, const double* right) noexcept { return { *left, *right }; }
    void store (double* p) const noexcept { p[0] = l; p[1] = r; }
    double left() const noexcept { return l; }
    double right() const noexcept { return r; }

    friend StereoPair operator+ (StereoPair a, StereoPair b) noexcept { return { a.l + b.l, a.r + b.r }; }
    friend StereoPair operator- (StereoPair a, StereoPair b) noexcept { return { a.l - b.l, a.r - b.r }; }
    friend StereoPair operator* (StereoPair a, StereoPair b) noexcept { return { a.l * b.l, a.r * b.r }; }
    friend StereoPair operator/ (StereoPair a, StereoPair b) noexcept { return { a.l / b.l, a.r / b.r }; }
#endif

    // This is +0.0 in both lanes, which InsertBitCrusher::sumSteps() relies on when it skips zero
    // products.
    static StereoPair zero() noexcept { return both (0.0); }
};
