#include "engine/Resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST (ResamplerCore, PhasesAndOutputCounts)
{
    struct Case { int from, to, phases; bool up; };
    for (auto k : { Case { 88200, 44100, 1, false }, Case { 22050, 44100, 2, true }, Case { 48000, 44100, 147, false },
                    Case { 96000, 44100, 147, false }, Case { 44100, 48000, 160, true }, Case { 44100, 44100, 1, false } })
    {
        auto r = Resampler::create (k.from, k.to);
        EXPECT_EQ (r->getPhaseCount(), k.phases) << k.from << "->" << k.to;
        EXPECT_EQ (dynamic_cast<Resampler::Upsampler*> (r.get()) != nullptr, k.up);
        for (int p = 0; p < r->getPhaseCount(); ++p)
        {
            double sum = 0.0;
            for (int i = 0; i < 65; ++i)
                sum += r->getCoefficients (p)[i];
            EXPECT_NEAR (sum, 1.0, 0.01) << p;
        }
        double out[16];
        long total = 0;
        const int inputs = k.from;   // one second
        for (int i = 0; i < inputs; ++i)
        {
            const int n = r->process (0.0, out);
            EXPECT_LE (n, r->getMaxOutputsPerInput());
            total += n;
        }
        EXPECT_NEAR ((double) total, (double) k.to, 2.0);
    }
    auto half = Resampler::create (88200, 44100);
    double out[4];
    int pattern = 0;
    for (int i = 0; i < 6; ++i)
        pattern = pattern * 10 + half->process (0.0, out);
    EXPECT_EQ (pattern, 101010);
    auto dbl = Resampler::create (22050, 44100);
    EXPECT_EQ (dbl->process (0.0, out), 2);
}

TEST (ResamplerCore, EqualRatesDelayByThirtyTwo)
{
    auto r = Resampler::create (44100, 44100);
    std::vector<double> y;
    double out[4];
    for (int i = 0; i < 100; ++i)
        if (r->process (i == 0 ? 1.0 : 0.0, out) == 1)
            y.push_back (out[0]);
    ASSERT_GT (y.size(), 40u);
    EXPECT_NEAR (y[32], 1.0, 1e-12);
    EXPECT_NEAR (y[31], 0.0, 1e-12);
}

TEST (ResamplerCore, SineRoundTripKeepsAmplitude)
{
    auto down = Resampler::create (48000, 44100);
    auto up = Resampler::create (44100, 48000);
    const double pi = 3.141592653589793;
    std::vector<double> back;
    double mid[16], out[16];
    for (int i = 0; i < 48000; ++i)
    {
        const int n = down->process (std::sin (2.0 * pi * 1000.0 * i / 48000.0), mid);
        for (int j = 0; j < n; ++j)
        {
            const int m = up->process (mid[j], out);
            for (int k = 0; k < m; ++k)
                back.push_back (out[k]);
        }
    }
    ASSERT_GT (back.size(), 40000u);
    double peak = 0.0;
    for (size_t i = 10000; i < back.size(); ++i)
        peak = std::max (peak, std::abs (back[i]));
    EXPECT_NEAR (peak, 1.0, 0.01);
    // Delay: 32 samples at 48 kHz plus 32 at 44.1 kHz (about 66.8 samples at 48 kHz).
    const double delay = 32.0 + 32.0 * 48000.0 / 44100.0;
    double err = 0.0;
    for (size_t i = 10000; i < 20000; ++i)
        err = std::max (err, std::abs (back[i] - std::sin (2.0 * pi * 1000.0 * ((double) i - delay) / 48000.0)));
    EXPECT_LT (err, 0.05);
}

TEST (ResamplerCore, SkipCountsLikeProcess)
{
    for (auto rates : { std::pair<int, int> { 44100, 48000 }, { 96000, 44100 }, { 22050, 44100 } })
    {
        auto a = Resampler::create (rates.first, rates.second);
        auto b = Resampler::create (rates.first, rates.second);
        double out[16];
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (a->process (0.5, out), b->skip()) << i;
    }
}
