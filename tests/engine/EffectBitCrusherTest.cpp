#include "engine/effects/InsertBitCrusher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using Crusher = effects::InsertBitCrusher;

namespace
{
ParameterReading crusherReading (int row, double value, double normalised = 0.5, int intValue = 0, bool on = false)
{
    auto r = ParameterReading::make (203 + row, value, normalised, intValue, on);
    r.row = row;
    return r;
}

// "--" bits, top frequency, no jitter, dither, AF or IF; fully wet.
std::unique_ptr<Crusher> make (SampleRateConstants& rc, double fx = 1.0)
{
    auto b = std::make_unique<Crusher> (rc);
    b->parameterChanged (crusherReading (1, 0, 1.0, 16));
    b->parameterChanged (crusherReading (2, 0, 0.0));
    b->parameterChanged (crusherReading (3, 0, 0.0, 0, false));
    b->parameterChanged (crusherReading (5, 0, 1.0));
    b->parameterChanged (crusherReading (6, 0, 0.0));
    b->parameterChanged (crusherReading (7, 0, 0.0, 0, false));
    b->parameterChanged (crusherReading (9, 0, fx));
    b->prepare (rc, 512);
    return b;
}

void render (Crusher& b, std::vector<double>& l, std::vector<double>& r)
{
    for (size_t s = 0; s < l.size(); s += 512)
        b.process (l.data() + s, r.data() + s, (int) std::min<size_t> (512, l.size() - s));
}
} // namespace

TEST (EffectBitCrusher, StepResidualMeetsItsCheckValues)
{
    const auto& R = Crusher::stepResidualTable();
    ASSERT_EQ ((int) R.size(), 4228);
    for (int i = 0; i <= 134; ++i)
        ASSERT_EQ (R[(size_t) i], -1.0) << i;
    for (int i = 4223; i < 4228; ++i)
        ASSERT_EQ (R[(size_t) i], 0.0) << i;
    struct Case { int index; double value; };
    const Case cases[] = { { 256, -0.9999589428966356 }, { 640, -0.867455246982614 }, { 768, -0.4711970017599679 },
                           { 976, 0.21258325725736515 }, { 1024, 0.16777178849937213 }, { 2048, 0.0236767488454781 },
                           { 4096, 1.8911821672018547e-05 } };
    for (auto c : cases)
        EXPECT_NEAR (R[(size_t) c.index], c.value, 0.012) << c.index;
    int crossing = 0, peak = 0;
    for (int i = 300; i < 2000; ++i)
    {
        if (crossing == 0 && R[(size_t) i] < 0.0 && R[(size_t) i + 1] >= 0.0)
            crossing = i;
        if (R[(size_t) i] > R[(size_t) peak])
            peak = i;
    }
    EXPECT_NEAR (crossing, 874, 8);
    EXPECT_NEAR (peak, 976, 8);
    EXPECT_NEAR (R[(size_t) peak], 0.21258325725736515, 0.01);
    // Read past the end gives 0, never an index beyond the table.
    EXPECT_EQ (Crusher::residualAt (4227.0), 0.0);
    EXPECT_EQ (Crusher::residualAt (1.0e9), 0.0);
}

TEST (EffectBitCrusher, RateCurveAndLatencies)
{
    EXPECT_NEAR (Crusher::rateCurve (0.0), 0.001, 1e-12);
    EXPECT_NEAR (Crusher::rateCurve (0.2), 2756.25 / 44100.0, 1e-9);
    EXPECT_NEAR (Crusher::rateCurve (0.19999999), 2756.25 / 44100.0, 1e-5);
    EXPECT_NEAR (Crusher::rateCurve (1.0), 1.0, 1e-12);
    const std::pair<double, int> cases[] = { { 44100.0, 22 }, { 48000.0, 91 }, { 88200.0, 140 }, { 96000.0, 150 } };
    for (auto [rate, latency] : cases)
    {
        SampleRateConstants rc (rate);
        Crusher b (rc);
        EXPECT_EQ (b.getLatencySamples(), latency) << rate;
    }
}

TEST (EffectBitCrusher, DryPathIsDelayedByTheLatency)
{
    for (double rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        SampleRateConstants rc (rate);
        auto b = make (rc, 0.0);
        std::vector<double> l (1000, 0.0), r (1000, 0.0);
        l[100] = r[100] = 0.5;
        render (*b, l, r);
        size_t peak = 0;
        for (size_t i = 0; i < l.size(); ++i)
            if (std::abs (l[i]) > std::abs (l[peak]))
                peak = i;
        EXPECT_EQ ((int) peak - 100, b->getLatencySamples()) << rate;
        // Odd block sizes and a long run: the output FIFO never runs dry.
        std::vector<double> longL ((size_t) rate, 0.25), longR = longL;
        for (size_t s = 0, n = 1; s < longL.size(); s += n, n = n % 997 + 13)
            b->process (longL.data() + s, longR.data() + s, (int) std::min (n, longL.size() - s));
        EXPECT_EQ (b->getFifoUnderruns(), 0) << rate;
        if (rate == 44100.0)
            for (size_t i = 0; i < l.size(); ++i)
                ASSERT_EQ (l[i], i == 122 ? 0.5 : 0.0) << i;
    }
}

TEST (EffectBitCrusher, CleanSettingsGiveTheDelayedInput)
{
    // Full rate, no quantisation: the wet path is the input rendered through the step
    // residuals, arriving with the dry path's 22 samples.
    SampleRateConstants rc (44100.0);
    auto b = make (rc);
    const int n = 8192;
    std::vector<double> l ((size_t) n), r ((size_t) n), x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = l[(size_t) i] = r[(size_t) i] = 0.5 * std::sin (2.0 * 3.141592653589793 * 200.0 * i / 44100.0);
    render (*b, l, r);
    int bestLag = 0;
    double bestError = 1e9;
    for (int lag = 15; lag < 30; ++lag)
    {
        double e = 0.0;
        for (int i = 4000; i < n; ++i)
            e = std::max (e, std::abs (l[(size_t) i] - x[(size_t) (i - lag)]));
        if (e < bestError) { bestError = e; bestLag = lag; }
    }
    EXPECT_NEAR (bestLag, 22, 1);
    EXPECT_LT (bestError, 0.03);
}

TEST (EffectBitCrusher, OneBitQuantisesToMinusOneAndZero)
{
    SampleRateConstants rc (44100.0);
    auto b = make (rc);
    b->parameterChanged (crusherReading (1, 0, 0.0, 0));
    for (auto [in, q] : { std::pair { 0.7, 0.0 }, std::pair { 0.3, 0.0 }, std::pair { -0.4, 0.0 }, std::pair { -0.6, -1.0 } })
    {
        double l = in, r = in;
        b->process (&l, &r, 1);
        const int newest = (b->getRingPosition() + 127) & 127;
        EXPECT_EQ (b->getQuantised (0, newest), q) << in;
    }
}

TEST (EffectBitCrusher, LowestFrequencyHoldsAThousandSamples)
{
    SampleRateConstants rc (44100.0);
    auto b = make (rc);
    b->parameterChanged (crusherReading (5, 0, 0.0));
    b->prepare (rc, 512);
    int changes = 0;
    double last = b->getHeld (0);
    for (int i = 0; i < 10000; ++i)
    {
        double l = 0.3 + 0.5 * std::sin (i * 0.001), r = l;
        b->process (&l, &r, 1);
        if (b->getHeld (0) != last) { ++changes; last = b->getHeld (0); }
    }
    EXPECT_NEAR (changes, 10, 1);
}

TEST (EffectBitCrusher, ExactSilenceAfterTheGate)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        SampleRateConstants rc (rate);
        auto b = make (rc);
        b->parameterChanged (crusherReading (1, 0, 0.0, 3));
        std::mt19937 rng (3);
        std::uniform_real_distribution<double> u (-1.0, 1.0);
        std::vector<double> l (4410), r (4410);
        for (auto& v : l) v = u (rng);
        r = l;
        render (*b, l, r);
        std::vector<double> sl ((size_t) (rate * 2.5), 0.0), sr = sl;
        render (*b, sl, sr);
        for (size_t i = (size_t) (rate * 2.0); i < sl.size(); ++i)
            ASSERT_EQ (sl[i], 0.0) << rate << " " << i;
    }
}

TEST (EffectBitCrusher, JitterIsSeededByItsOwner)
{
    SampleRateConstants rc (44100.0);
    auto run = [&] (uint32_t seed)
    {
        auto b = make (rc);
        b->setSeed (seed);
        b->parameterChanged (crusherReading (5, 0, 0.5));
        b->parameterChanged (crusherReading (6, 0, 1.0));
        std::vector<double> l (4096), r (4096);
        for (size_t i = 0; i < l.size(); ++i)
            l[i] = r[i] = 0.5 * std::sin (0.01 * (double) i);
        render (*b, l, r);
        return l;
    };
    EXPECT_EQ (run (5), run (5));
    EXPECT_NE (run (5), run (6));
}

TEST (EffectBitCrusher, RandomSettingsStayFiniteAndBounded)
{
    std::mt19937 rng (41);
    std::uniform_real_distribution<double> u (0.0, 1.0);
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SampleRateConstants rc (rate);
        Crusher b (rc);
        b.prepare (rc, 1024);
        std::vector<double> l (1024), r (1024);
        for (int trial = 0; trial < 1000; ++trial)
        {
            b.parameterChanged (crusherReading (1, 0, 0, (int) (u (rng) * 17)));
            b.parameterChanged (crusherReading (2, 0, u (rng)));
            b.parameterChanged (crusherReading (3, 0, 0, 0, u (rng) > 0.5));
            b.parameterChanged (crusherReading (4, 0, u (rng)));
            b.parameterChanged (crusherReading (5, 0, u (rng) < 0.1 ? 1.0 : u (rng)));
            b.parameterChanged (crusherReading (6, 0, u (rng)));
            b.parameterChanged (crusherReading (7, 0, 0, 0, u (rng) > 0.5));
            b.parameterChanged (crusherReading (8, 0, u (rng)));
            b.parameterChanged (crusherReading (9, 0, u (rng)));
            const int n = 1 + (int) (u (rng) * 1023);
            for (int i = 0; i < n; ++i) { l[(size_t) i] = 2.0 * u (rng) - 1.0; r[(size_t) i] = 2.0 * u (rng) - 1.0; }
            b.process (l.data(), r.data(), n);
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::abs (l[(size_t) i]) < 10.0 && std::abs (r[(size_t) i]) < 10.0) << rate << " " << trial;
        }
    }
}

// Long blocks go through in runs of internal frames and single samples at the gate's edges:
// one block of the whole signal renders the bits that sample-by-sample calls render, with the
// anti-alias cutoff moving, the gate closing and opening again, and at rates that fill a run
// with one, two or a varying number of internal frames per sample.
TEST (EffectBitCrusher, LongBlocksRenderTheBitsOfSingleSamples)
{
    for (double rate : { 22050.0, 44100.0, 48000.0 })
    {
        SampleRateConstants rc (rate);
        std::mt19937 rng (9);
        std::uniform_real_distribution<double> u (-1.0, 1.0);
        const size_t n = (size_t) (rate * 3.0);
        std::vector<double> l (n, 0.0), r (n, 0.0);
        for (size_t i = 0; i < n; ++i)
            if (i < 6000 || i > (size_t) (rate * 2.0))   // quiet long enough for the gate to close
            {
                l[i] = 0.7 * u (rng);
                r[i] = 0.5 * std::sin (0.02 * (double) i);
            }
        auto rendered = [&] (int block)
        {
            auto b = make (rc);
            b->parameterChanged (crusherReading (1, 0, 0.0, 9));
            b->parameterChanged (crusherReading (3, 0, 0.0, 0, true));
            b->parameterChanged (crusherReading (4, 0, 0.9));   // a cutoff held at its top
            b->prepare (rc, 512);
            std::vector<double> outL = l, outR = r;
            for (size_t s = 0; s < n; s += (size_t) block)
            {
                // The deviation glides down from here: the cutoff leaves its top part way
                // into a run and keeps moving.
                if (s >= 2000 && s < 2000 + (size_t) block)
                    b->parameterChanged (crusherReading (4, 0, 0.1));
                b->process (outL.data() + s, outR.data() + s, (int) std::min<size_t> ((size_t) block, n - s));
            }
            outL.insert (outL.end(), outR.begin(), outR.end());
            return outL;
        };
        const auto single = rendered (1);
        const auto whole = rendered (2000);
        ASSERT_EQ (single.size(), whole.size());
        size_t firstDifference = single.size();
        for (size_t i = 0; i < single.size() && firstDifference == single.size(); ++i)
            if (std::memcmp (&single[i], &whole[i], sizeof (double)) != 0)
                firstDifference = i;
        EXPECT_EQ (firstDifference, single.size()) << rate;
    }
}

// A closed gate skips ring slots, which keep their values: the first step after it opens again
// interpolates the ring as it is, wherever the gap ended.
TEST (EffectBitCrusher, ReopenedGateInterpolatesTheRingAsItIs)
{
    SampleRateConstants rc (44100.0);
    // A loud sample, then samples below the gate's threshold.
    auto input = [] (int c, int t)
    {
        if (t == 0)
            return c == 0 ? 0.5 : -0.5;
        return c == 0 ? 1.0e-6 * std::sin (0.2 * t) : -2.0e-6 * std::sin (0.13 * t);
    };
    auto afterQuiet = [&rc, &input] (int quiet)
    {
        auto b = make (rc);
        std::vector<double> l ((size_t) quiet + 1), r ((size_t) quiet + 1);
        for (int t = 0; t <= quiet; ++t)
        {
            l[(size_t) t] = input (0, t);
            r[(size_t) t] = input (1, t);
        }
        render (*b, l, r);
        return std::make_pair (std::move (b), l.back() == 0.0 && r.back() == 0.0);
    };
    int open = 0, closed = 200000;   // the gate closes after `closed` quiet samples
    while (closed - open > 1)
        (afterQuiet ((open + closed) / 2).second ? closed : open) = (open + closed) / 2;
    ASSERT_TRUE (afterQuiet (closed).second) << "the gate never closed, so no case below reads a closed ring";
    // What the ring holds for sample t: with "--" bits the input itself, zero below the input
    // floor (2^-24); the gate opened through sample closed - 1, and a slot it skipped from there
    // on still holds the sample 128 before.
    auto ringValue = [&input, closed] (int c, int t)
    {
        const double x = input (c, t < closed ? t : t - 128);
        return std::abs (x) < 5.960464478e-8 ? 0.0 : x;
    };
    const double* phaseZero = Crusher::interpolationRows().data();   // a new step each sample at fraction 1
    for (int skipped = 0; skipped < 34; ++skipped)
    {
        auto b = afterQuiet (closed + skipped).first;
        double l = 0.3, r = -0.2;
        b->process (&l, &r, 1);
        const int now = closed + skipped + 1;   // the window ends at the sample before this one
        for (int c = 0; c < 2; ++c)
        {
            double expected = 0.0;
            for (int j = 0; j < 32; ++j)
                expected += phaseZero[j] * ringValue (c, now - 32 + j);
            EXPECT_NEAR (b->getHeld (c), expected, 1.0e-18) << skipped << " channel " << c;
        }
    }
}
