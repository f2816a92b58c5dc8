#pragma once

#include "dsp/Simd.h"

// Two channels' histories as pairs (x[t - 1], x[t]) in a ring of `size` slots, each written at
// slot p and p + size: a window of up to `size` pairs is contiguous from any start, and a pair
// load reads one store (one spanning two stores in flight waits for the cache).
template <int size>
struct StereoPairRing
{
    alignas (16) double pairs[2][2 * size][2] {};

    // The frame (left, right) at slot `at`, paired with the newest values of slot at - 1.
    void write (int at, simd::Double2 frame) noexcept
    {
        const simd::Double2 earlier { pairs[0][at + size - 1][1], pairs[1][at + size - 1][1] };
        for (int slot : { at, at + size })
        {
            xsimd::zip_lo (earlier, frame).store_aligned (pairs[0][slot]);
            xsimd::zip_hi (earlier, frame).store_aligned (pairs[1][slot]);
        }
    }

    // Moves past slot `at` without a new frame: it keeps its newest values, paired now with
    // those of slot at - 1.
    void keep (int at) noexcept
    {
        for (auto& channel : pairs)
            channel[at][0] = channel[at + size][0] = channel[at + size - 1][1];
    }
};
