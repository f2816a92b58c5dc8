#include "engine/Resampler.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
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

namespace
{
// The conversion as written out, one output at a time: the taps of each output computed from
// its exact fraction (phase j at j M / L input samples), no table at all.
struct DirectResampler
{
    DirectResampler (int from, int to)
    {
        const int g = std::gcd (from, to);
        M = from / g;
        L = to / g;
        cutoff = std::min ((double) to / (double) from, 1.0);
    }

    static long long floorDiv (long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
    int advanceAt (int j) const { return (int) (floorDiv ((long long) j * M, L) - floorDiv ((long long) (j - 1) * M, L)); }

    double tap (int i, double frac) const
    {
        const double pi = 3.141592653589793;
        const double x = i - 32 - frac;
        const double t = x == 0.0 ? cutoff : std::sin (pi * cutoff * x) / (pi * x);
        const double y = (i - frac) / 64.0;
        return (y >= 0.0 && y <= 1.0) ? t * (0.42 - 0.5 * std::cos (2.0 * pi * y) + 0.08 * std::cos (4.0 * pi * y)) : 0.0;
    }

    int process (double x, double* outputs)
    {
        history.push_back (x);
        if (--counter >= 1)
            return 0;
        int count = 0;
        do
        {
            const double frac = (double) ((long long) phase * M % L) / (double) L;
            double sum = 0.0;
            for (int i = 0; i < 65; ++i)
            {
                const long long at = (long long) history.size() - 65 + i;
                sum += (at >= 0 ? history[(size_t) at] : 0.0) * tap (i, frac);
            }
            outputs[count++] = sum;
            phase = phase + 1 < L ? phase + 1 : 0;
        } while (advanceAt (phase) == 0);
        counter = advanceAt (phase);
        return count;
    }

    int L = 1, M = 1, phase = 0, counter = 0;
    double cutoff = 1.0;
    std::vector<double> history;
};
} // namespace

// What a conversion's tables take follows the rates themselves, not their common divisor: a
// rate one hertz away from a common one (44101 Hz has 44101 phases to 44100 Hz) or just below
// the highest one (767999 Hz) costs no more than the common rates do. Both directions, as the
// Bit Crusher makes them, with the process's resident memory as the measure.
TEST (ResamplerCore, TablesStayBoundedWhateverTheRatesCommonDivisor)
{
    for (int rate : { 44101, 47999, 96001, 192001, 352799, 705601, 767999, 8001, 11024, 48000, 768000 })
    {
        SCOPED_TRACE (rate);
        const long long before = testing_support::residentBytes();
        Resampler::StereoResampler in (rate, 44100), out (44100, rate);
        const long long after = testing_support::residentBytes();
        if (before > 0 && after > 0)
            EXPECT_LT (after - before, 12LL << 20);

        EXPECT_LE (Resampler::create (rate, 44100)->getTableBytes(), (size_t) 3 << 20);
        EXPECT_LE (Resampler::create (44100, rate)->getTableBytes(), (size_t) 3 << 20);
    }
}

// The conversions that blend their taps from the bounded table stay within 1e-6 (-120 dB) of
// the exact design at every output, with the same number of outputs for every input; those
// with a row per phase (the common rates) match the exact design to rounding.
TEST (ResamplerCore, BlendedTapsStayWithinAMillionthOfTheExactDesign)
{
    struct Case { int from, to; bool blended; double bound; };
    for (auto k : { Case { 44101, 44100, true, 1e-6 }, Case { 44100, 44101, true, 1e-6 },
                    Case { 767999, 44100, true, 1e-6 }, Case { 44100, 767999, true, 1e-6 },
                    Case { 8009, 44100, true, 1e-6 }, Case { 44100, 96001, true, 1e-6 },
                    Case { 48000, 44100, false, 1e-12 }, Case { 44100, 768000, false, 1e-12 } })
    {
        SCOPED_TRACE (testing::Message() << k.from << " -> " << k.to);
        auto r = Resampler::create (k.from, k.to);
        EXPECT_EQ (r->isInterpolated(), k.blended);
        DirectResampler direct (k.from, k.to);

        // Full-scale noise and a loud sine near the top of the band: the taps' errors add up most.
        std::mt19937 random (7);
        std::uniform_real_distribution<double> noise (-1.0, 1.0);
        double got[64], want[64], worst = 0.0;
        long long outputs = 0;
        const int inputs = std::max (8000, k.from / 5);
        for (int i = 0; i < inputs; ++i)
        {
            const double x = i < inputs / 2 ? noise (random) : std::sin (2.0 * 3.141592653589793 * 0.45 * i);
            const int n = r->process (x, got);
            ASSERT_EQ (n, direct.process (x, want)) << i;
            for (int o = 0; o < n; ++o)
                worst = std::max (worst, std::abs (got[o] - want[o]));
            outputs += n;
        }
        EXPECT_NEAR ((double) outputs, (double) inputs * k.to / k.from, 2.0);
        EXPECT_LT (worst, k.bound);
    }
}
