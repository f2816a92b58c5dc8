#pragma once

#include "engine/LevelMeter.h"

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace meter_feeding
{
// Whether every sample is zero, of either sign (both give the meter's centre index).
inline bool allZero (const double* x, int n) noexcept
{
    // Eight at a time without a branch per sample. NaN is not zero either way.
    int i = 0;
#if defined(__SSE2__)
    const __m128d zero = _mm_setzero_pd();
    for (; i + 8 <= n; i += 8)
    {
        const __m128d a = _mm_or_pd (_mm_cmpneq_pd (_mm_loadu_pd (x + i), zero), _mm_cmpneq_pd (_mm_loadu_pd (x + i + 2), zero));
        const __m128d b = _mm_or_pd (_mm_cmpneq_pd (_mm_loadu_pd (x + i + 4), zero), _mm_cmpneq_pd (_mm_loadu_pd (x + i + 6), zero));
        if (_mm_movemask_pd (_mm_or_pd (a, b)) != 0)
            return false;
    }
#endif
    for (; i < n; ++i)
        if (x[i] != 0.0)
            return false;
    return true;
}

// meter.feed (x, n), taking the repeated feed, which stops once the meter rests, for silence.
inline void feedSamples (LevelMeter& meter, const double* x, int n) noexcept
{
    if (allZero (x, n))
        meter.feedRepeated (0.0, n);
    else
        meter.feed (x, n);
}
} // namespace meter_feeding
