#pragma once

#include "engine/LevelMeter.h"
#include "dsp/Simd.h"

namespace meter_feeding
{
// Whether every sample is zero, of either sign (both give the meter's centre index).
inline bool allZero (const double* x, int n) noexcept
{
    // Eight at a time without a branch per sample. NaN is not zero either way.
    int i = 0;
    const simd::Double2 zero (0.0);
    auto differs = [x, zero] (int at) { return simd::Double2::load_unaligned (x + at) != zero; };
    for (; i + 8 <= n; i += 8)
        if (xsimd::any (differs (i) | differs (i + 2) | differs (i + 4) | differs (i + 6)))
            return false;
    for (; i < n; ++i)
        if (x[i] != 0.0)
            return false;
    return true;
}

// Two meters fed n samples each, side by side when both have signal; a silent one (every
// sample zero) takes the repeated feed, which stops once the meter rests.
inline void feedPairKnowingSilence (LevelMeter& a, const double* xa, bool silentA,
                                    LevelMeter& b, const double* xb, bool silentB, int n) noexcept
{
    if (! silentA && ! silentB)
        return LevelMeter::feedPair (a, xa, b, xb, n);
    auto feedOne = [n] (LevelMeter& m, const double* x, bool silent) { silent ? m.feedRepeated (0.0, n) : m.feed (x, n); };
    feedOne (a, xa, silentA);
    feedOne (b, xb, silentB);
}

// feedPairKnowingSilence, finding which side is silent.
inline void feedSamplesPair (LevelMeter& a, const double* xa, LevelMeter& b, const double* xb, int n) noexcept
{
    feedPairKnowingSilence (a, xa, allZero (xa, n), b, xb, allZero (xb, n), n);
}
} // namespace meter_feeding
