#pragma once

#include "engine/LevelMeter.h"

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace meter_feeding
{
// A meter fed the same index n times. Each feed is a function of the meter's peak and the
// index alone, so once a feed leaves value and peak unchanged the remaining ones would too.
inline void feedRepeatedly (LevelMeter& meter, int index, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const double value = meter.value, peak = meter.peak;
        meter.feedIndex (index);
        if (meter.value == value && meter.peak == peak)
            break;
    }
}

// meter.feed (x, n), taking the repeated feed above when every sample is zero (either
// sign: both give the centre index).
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

inline void feedSamples (LevelMeter& meter, const double* x, int n) noexcept
{
    if (allZero (x, n))
        feedRepeatedly (meter, meter.meterScale->indexOf (0.0), n);
    else
        meter.feed (x, n);
}
} // namespace meter_feeding
