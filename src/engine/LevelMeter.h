#pragma once

#include <cstddef>
#include "engine/SampleRateConstants.h"
#include "engine/dsp/MeterScale.h"

#include <atomic>

// One meter channel: the last scaled sample, a held and decaying peak, and the peak
// published to the editor by atomic exchange.
class LevelMeter
{
public:
    LevelMeter (const SampleRateConstants& constants, const MeterScale& scale)
        : rateConstants (&constants), meterScale (&scale) {}

    void feed (double x) noexcept { feedPosition (meterScale->position (x)); }

    void feedIndex (int index) noexcept { feedPosition (meterScale->table[(size_t) index]); }

    void feedPosition (double v) noexcept
    {
        value = v;
        peak = (peak > v ? peak : v) * (double) rateConstants->slowDecayFactorF;
        if (peak < meterScale->floor)
            peak = 0.0;
    }

    // feed (x[i]) for each sample in turn.
    void feed (const double* x, int n) noexcept
    {
        if (n <= 0)
            return;
        const MeterScale& scale = *meterScale;
        const double decay = (double) rateConstants->slowDecayFactorF, floor = scale.floor;
        double p = peak, v = value;
        for (int i = 0; i < n; ++i)
        {
            v = scale.table[(size_t) scale.indexOf (x[i])];
            p = (p > v ? p : v) * decay;
            if (p < floor)
                p = 0.0;
        }
        value = v;
        peak = p;
    }

    void publish() noexcept { publishedPeak.exchange (peak); }
    double getPublishedPeak() const noexcept { return publishedPeak.load(); }

    double value = 0.0;
    double peak = 0.0;
    std::atomic<double> publishedPeak { 0.0 };
    const SampleRateConstants* rateConstants;
    const MeterScale* meterScale;
};
