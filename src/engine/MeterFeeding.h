#pragma once

#include "engine/LevelMeter.h"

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
inline void feedSamples (LevelMeter& meter, const double* x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        if (x[i] != 0.0)
        {
            meter.feed (x, n);
            return;
        }
    feedRepeatedly (meter, meter.meterScale->indexOf (0.0), n);
}
} // namespace meter_feeding
