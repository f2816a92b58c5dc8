#pragma once

#include <cstddef>
#include "dsp/SampleRateConstants.h"
#include "dsp/MeterScale.h"

#include <atomic>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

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

    // feed (x[i]) for each sample in turn. The table indices do not depend on the peak,
    // so they are found a run at a time (two lanes with SSE2), then the peak follows them.
    void feed (const double* x, int n) noexcept
    {
        if (n <= 0)
            return;
        const MeterScale& scale = *meterScale;
        const double* table = scale.table.data();
        const double decay = (double) rateConstants->slowDecayFactorF, floor = scale.floor;
        double p = peak;
        constexpr int run = 64;
        int index[run];
        int count = 0;
        for (int start = 0; start < n; start += run)
        {
            count = n - start < run ? n - start : run;
            indicesOf (scale, x + start, count, index);
            for (int i = 0; i < count; ++i)
            {
                const double v = table[index[i]];
                p = (p > v ? p : v) * decay;
                if (p < floor)
                    p = 0.0;
            }
        }
        value = table[index[count - 1]];
        peak = p;
    }

    // feed (x) n times: once a step leaves the peak where it was, so do all later ones.
    void feedRepeated (double x, int n) noexcept
    {
        if (n <= 0)
            return;
        const double v = meterScale->position (x);
        const double decay = (double) rateConstants->slowDecayFactorF, floor = meterScale->floor;
        double p = peak;
        for (int i = 0; i < n; ++i)
        {
            double next = (p > v ? p : v) * decay;
            if (next < floor)
                next = 0.0;
            if (next == p)
                break;
            p = next;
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

private:
    // MeterScale::indexOf for each of x[0..count).
    static void indicesOf (const MeterScale& scale, const double* x, int count, int* index) noexcept
    {
        int i = 0;
#if defined(__SSE2__)
        // The same product, quotient and sum per lane; max against 0 first sends NaN to 0
        // (maxpd returns its second operand when unordered), then truncation as the cast.
        const __m128d centre = _mm_set1_pd (scale.centre), gain = _mm_set1_pd (scale.maximumGain);
        const __m128d zero = _mm_setzero_pd(), top = _mm_set1_pd (255.0);
        for (; i + 2 <= count; i += 2)
        {
            __m128d p = _mm_add_pd (_mm_div_pd (_mm_mul_pd (_mm_loadu_pd (x + i), centre), gain), centre);
            p = _mm_min_pd (_mm_max_pd (p, zero), top);
            _mm_storel_epi64 (reinterpret_cast<__m128i*> (index + i), _mm_cvttpd_epi32 (p));
        }
#endif
        for (; i < count; ++i)
            index[i] = scale.indexOf (x[i]);
    }
};
