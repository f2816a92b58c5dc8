#pragma once

#include "dsp/Simd.h"

// A left and a right double that go through the same IEEE operations in the same order,
// lane by lane: plain +, -, * and /, nothing fused, nothing re-associated.
struct StereoPair
{
    simd::Double2 v;

    static StereoPair of (double l, double r) noexcept { return { simd::Double2 { l, r } }; }
    static StereoPair both (double x) noexcept { return { simd::Double2 (x) }; }
    static StereoPair load (const double* p) noexcept { return { simd::Double2::load_unaligned (p) }; }
    static StereoPair loadTwo (const double* l, const double* r) noexcept { return of (*l, *r); }
    void store (double* p) const noexcept { v.store_unaligned (p); }
    double left() const noexcept { return v.get (0); }
    double right() const noexcept { return v.get (1); }

    friend StereoPair operator+ (StereoPair a, StereoPair b) noexcept { return { a.v + b.v }; }
    friend StereoPair operator- (StereoPair a, StereoPair b) noexcept { return { a.v - b.v }; }
    friend StereoPair operator* (StereoPair a, StereoPair b) noexcept { return { a.v * b.v }; }
    friend StereoPair operator/ (StereoPair a, StereoPair b) noexcept { return { a.v / b.v }; }

    static StereoPair zero() noexcept { return both (0.0); }
};

