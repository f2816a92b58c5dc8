/*
 * Checks the distortion's static curve, its dry path, its band split and its stability under
 * random settings. A shared setup builds a neutral, fully wet instance, and each test then changes
 * just the rows it is about. Levels are mostly measured by feeding a constant until the output has
 * settled, which gives one point of the curve without any filter transient. Noise and a low sine
 * cover the exact bypass and the split.
 */
#include "engine/effects/OverloadDistortion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using effects::OverloadDistortion;

namespace
{
// Rows 4, 5, 9 and 10 are varied through value, rows 2, 6 to 8 and 11 through normalised, row 1
// through the integer and row 3 through the switch.
ParameterReading distortionReading (int row, double value, double normalised = 0.5, int intValue = 0, bool on = false)
{
    auto r = ParameterReading::make (127 + row, value, normalised, intValue, on);
    r.row = row;
    return r;
}

// Split off, no compression, 0 dB drive, threshold 0 dB, knee 0 %, unity outputs, fully wet.
std::unique_ptr<OverloadDistortion> make (SampleRateConstants& rc)
{
    auto d = std::make_unique<OverloadDistortion> (rc);
    d->parameterChanged (distortionReading (2, 0.0, 0.0));          // dynamics amount 0: 0 dB
    d->parameterChanged (distortionReading (6, 0.0, 0.0));          // preamp 0 dB
    d->parameterChanged (distortionReading (7, 0.0, 1.0));          // threshold 0 dB
    d->parameterChanged (distortionReading (8, 0.0, 0.0));          // knee 0 %
    d->parameterChanged (distortionReading (9, 0.0));               // low out 0 dB
    d->parameterChanged (distortionReading (10, 0.0));              // clip out 0 dB
    d->parameterChanged (distortionReading (11, 100.0, 1.0));       // fully wet
    // The tests go on to pass up to 44100 samples in one process call, so they rely on the 512
    // given here not being a limit for a call.
    d->prepare (rc, 512);
    return d;
}

// The right side gets the negated input, so each call also checks that the curve is odd. State
// stays in d, so a second call starts from where the first one settled.
double settle (OverloadDistortion& d, double x, int n = 4000)
{
    std::vector<double> l ((size_t) n, x), r ((size_t) n, -x);
    d.process (l.data(), r.data(), n);
    EXPECT_NEAR (r.back(), -l.back(), 1e-7);
    return l.back();
}
} // namespace

TEST (EffectDistortion, DriveFollowsTheDisplayedDecibels)
{
    SampleRateConstants rc (44100.0);
    struct Case { double n; double dB; };
    for (auto c : { Case { 0.0, 0.0 }, Case { 0.5, 24.0 }, Case { 1.0, 48.0 } })
    {
        auto d = make (rc);
        d->setProcessingQuality (0);
        d->parameterChanged (distortionReading (6, 48.0 * c.n, c.n));
        d->prepare (rc, 512);
        // Small enough to stay linear at full drive: 48 dB multiplies it by about 251, giving
        // 0.25, well below the threshold of 1.0.
        const double x = 0.001;
        EXPECT_NEAR (20.0 * std::log10 (settle (*d, x) / x), c.dB, 1e-9) << c.n;
    }
}

TEST (EffectDistortion, KneeEndsAtEveryQuality)
{
    SampleRateConstants rc (44100.0);
    for (int q = 0; q < 4; ++q)
    {
        auto soft = make (rc);
        soft->setProcessingQuality (q);
        // A threshold of 0 dB makes t = 1. An input of 10 lies far enough up the curve for the
        // output to have reached its end, here 1 + 1 = 2.
        EXPECT_NEAR (settle (*soft, 10.0), 2.0, 1e-4) << q;               // t + 1 at knee 0 %
        EXPECT_NEAR (settle (*soft, 0.5), 0.5, 1e-9) << q;                // linear below t

        auto hard = make (rc);
        hard->setProcessingQuality (q);
        hard->parameterChanged (distortionReading (8, 100.0, 1.0));
        hard->prepare (rc, 512);
        // The same input now ends at about 1.0244, so a knee of 100 % leaves very little room
        // above the threshold.
        EXPECT_NEAR (settle (*hard, 10.0), 1.0 + 1.0 / 41.0, 1e-4) << q;  // t + 1/41 at 100 %
    }
}

TEST (EffectDistortion, FxZeroIsExactlyTheInput)
{
    SampleRateConstants rc (48000.0);
    auto d = make (rc);
    // Full drive and an active split would both show in the output if even a trace of the wet path
    // were mixed in.
    d->parameterChanged (distortionReading (6, 48.0, 1.0));
    d->parameterChanged (distortionReading (11, 0.0, 0.0));
    d->parameterChanged (distortionReading (3, 0, 1.0, 0, true));
    d->parameterChanged (distortionReading (4, 500.0));
    d->parameterChanged (distortionReading (5, 1.0));
    d->prepare (rc, 512);
    std::mt19937 rng (2);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    std::vector<double> l (2048), r (2048);
    for (auto& v : l) v = u (rng);
    for (auto& v : r) v = u (rng);
    // process works in place, so the input is copied first. The vectors are then compared for
    // exact equality, with no tolerance.
    const auto l0 = l, r0 = r;
    d->process (l.data(), r.data(), 2048);
    EXPECT_EQ (l, l0);
    EXPECT_EQ (r, r0);
}

TEST (EffectDistortion, SplitKeepsTheLowBandClean)
{
    SampleRateConstants rc (44100.0);
    auto d = make (rc);
    d->parameterChanged (distortionReading (3, 0, 1.0, 0, true));
    d->parameterChanged (distortionReading (4, 2000.0));
    d->parameterChanged (distortionReading (5, 1.0));
    d->parameterChanged (distortionReading (6, 48.0, 1.0));          // heavy drive on the high band
    // -320 dB is a factor of 1e-16, which leaves only the low band in the measured output.
    d->parameterChanged (distortionReading (10, -320.0));            // clip out at its minimum
    d->prepare (rc, 512);
    // An assert, because the level check below would say nothing about the low band if the split
    // were off.
    ASSERT_TRUE (d->isSplitActive());
    // A 50 Hz sine lives in the low band: it comes back clean at unity.
    const int n = 44100;
    std::vector<double> l ((size_t) n), r ((size_t) n);
    for (int i = 0; i < n; ++i)
        l[(size_t) i] = r[(size_t) i] = 0.5 * std::sin (2.0 * 3.141592653589793 * 50.0 * i / 44100.0);
    d->process (l.data(), r.data(), n);
    double peak = 0.0;
    // Only the second half second is searched, so the filters' start-up does not count towards the
    // peak.
    for (int i = n / 2; i < n; ++i)
        peak = std::max (peak, std::abs (l[(size_t) i]));
    EXPECT_NEAR (peak, 0.5, 0.01);

    // Split off: "Dist. Low Out" changes nothing.
    auto a = make (rc), b = make (rc);
    b->parameterChanged (distortionReading (9, -24.0));
    b->prepare (rc, 512);
    // Exact equality is meant here: with the split off, the -24 dB on row 9 may not alter even the
    // last bit.
    EXPECT_EQ (settle (*a, 0.7), settle (*b, 0.7));
    // A split below 2 Hz stays off.
    a->parameterChanged (distortionReading (4, 1.5));
    // The switch is turned on after the frequency, so it is the 1.5 Hz that keeps the split
    // inactive, not a missing switch.
    a->parameterChanged (distortionReading (3, 0, 1.0, 0, true));
    EXPECT_FALSE (a->isSplitActive());
}

TEST (EffectDistortion, ZeroDynamicsAmountPassesBelowFullScale)
{
    SampleRateConstants rc (44100.0);
    auto d = make (rc);
    d->setProcessingQuality (0);
    d->parameterChanged (distortionReading (7, 0.0, 1.0));
    d->prepare (rc, 512);
    // Both settings of row 1 have to pass 0.9 unchanged. It lies below the threshold of 1.0, so
    // the clipping stage has no part in the result.
    for (int order : { 0, 1 })
    {
        d->parameterChanged (distortionReading (1, 0, 0, order));
        EXPECT_NEAR (settle (*d, 0.9), 0.9, 1e-9) << order;
    }
}

TEST (EffectDistortion, RandomSettingsStayFiniteAndBounded)
{
    std::mt19937 rng (31);
    std::uniform_real_distribution<double> u (0.0, 1.0);
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SampleRateConstants rc (rate);
        OverloadDistortion d (rc);
        // Prepared just once: the parameter and quality changes in the loop reach an effect that
        // is already running and still holds state from the trial before.
        d.prepare (rc, 1024);
        std::vector<double> l (1024), r (1024);
        for (int trial = 0; trial < 1000; ++trial)
        {
            d.parameterChanged (distortionReading (1, 0, 0, (int) (u (rng) * 2)));
            d.parameterChanged (distortionReading (2, 0, u (rng)));
            d.parameterChanged (distortionReading (3, 0, 0, 0, u (rng) > 0.5));
            d.parameterChanged (distortionReading (4, 20.0 + 19980.0 * u (rng)));
            d.parameterChanged (distortionReading (5, 0.125 + 7.875 * u (rng)));
            for (int row = 6; row <= 8; ++row)
                d.parameterChanged (distortionReading (row, 0, u (rng)));
            // Both output levels run from -48 to +12 dB, so each can raise its band by a factor of
            // about 4.
            d.parameterChanged (distortionReading (9, -48.0 + 60.0 * u (rng)));
            d.parameterChanged (distortionReading (10, -48.0 + 60.0 * u (rng)));
            d.parameterChanged (distortionReading (11, 0, u (rng)));
            d.setProcessingQuality ((int) (u (rng) * 4));
            const int n = 1 + (int) (u (rng) * 1023);
            for (int i = 0; i < n; ++i) { l[(size_t) i] = 2.0 * u (rng) - 1.0; r[(size_t) i] = 2.0 * u (rng) - 1.0; }
            d.process (l.data(), r.data(), n);
            // Only the first n samples were written and processed in this trial. NaN fails the
            // comparison as well, so finite output is covered too.
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::abs (l[(size_t) i]) < 100.0 && std::abs (r[(size_t) i]) < 100.0) << rate << " " << trial;
        }
    }
}
