/*
 * Checks the four-band EQ insert by its effect on signals and by the coefficients its bands end up
 * with. Most tests go through configure, which sets the bands and resets the filters, and then run
 * process in place on a left and a right buffer. Exact comparisons are used where the EQ must not
 * touch a sample or must write true zeros; measured sine gains get a tolerance. The tail test
 * follows the activity gate from the first impulse until it shuts, opens again and is reset.
 */
#include "engine/effects/InsertEQ.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using effects::InsertEQ;

namespace
{
ParameterReading eqReading (int row, double value, int intValue = 0)
{
    auto r = ParameterReading::make (139 + row, value, 0.5, intValue, false);
    r.row = row;
    return r;
}

// Sets all four bands directly through the setters, in the order Low, Bell1, the second bell,
// High.
void configure (InsertEQ& eq, const double gains[4], const double freqs[4], const double widths[4])
{
    // A Low band still in bell mode means that no mode was chosen yet, so both outer bands become
    // shelves. A cut mode set beforehand fails this check and survives, which the cut-mode test
    // relies on.
    if (eq.getBand (InsertEQ::Low).getMode() == StateVariableFilter::Mode::bell)
    {
        eq.setLowMode (0);
        eq.setHighMode (0);
    }
    for (int b = 0; b < 4; ++b)
    {
        eq.setGain (b, gains[b]);
        eq.setFrequency (b, freqs[b]);
        eq.setWidth (b, widths[b]);
    }
    // The reset comes after the settings, so a run starts with cleared filters at their new
    // targets. The cut-mode test reads final coefficients after a single sample, which leaves no
    // time for a glide.
    eq.reset();
}

// Plays one second of a sine at amplitude 0.25 and returns the gain of the left channel in
// decibels. An output peak of 0.125 would give 20 log10 (0.5), about -6.02 dB.
double sineGainDb (InsertEQ& eq, double hz, double rate)
{
    const int n = (int) rate;
    std::vector<double> l ((size_t) n), r ((size_t) n);
    for (int i = 0; i < n; ++i)
        l[(size_t) i] = r[(size_t) i] = 0.25 * std::sin (2.0 * 3.141592653589793 * hz * i / rate);
    eq.process (l.data(), r.data(), n);
    double peak = 0.0;
    // The first half second is skipped so that the filters' start-up transient does not count as
    // peak. At 10 Hz the remaining half still holds five full cycles.
    for (int i = n / 2; i < n; ++i)
        peak = std::max (peak, std::abs (l[(size_t) i]));
    return 20.0 * std::log10 (peak / 0.25);
}
} // namespace

TEST (EffectEQ, ZeroDecibelsWithShelvesIsTransparent)
{
    SampleRateConstants rc (44100.0);
    InsertEQ eq (rc, InsertEQ1);
    const double gains[4] { 0, 0, 0, 0 }, freqs[4] { 80, 700, 3000, 9000 }, widths[4] { 1, 2, 0.5, 3 };
    eq.parameterChanged (eqReading (1, 0, 0));
    eq.parameterChanged (eqReading (11, 0, 0));
    configure (eq, gains, freqs, widths);
    std::mt19937 rng (3);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    std::vector<double> l (4096), r (4096), l0, r0;
    for (size_t i = 0; i < l.size(); ++i) { l[i] = u (rng); r[i] = u (rng); }
    l0 = l; r0 = r;
    eq.process (l.data(), r.data(), (int) l.size());
    for (size_t i = 0; i < l.size(); ++i)
    {
        // Bitwise-equal values are wanted here, not close ones: at 0 dB the bands must add no
        // rounding error, whatever their frequencies and widths are.
        ASSERT_EQ (l[i], l0[i]) << i;
        ASSERT_EQ (r[i], r0[i]) << i;
    }
}

TEST (EffectEQ, GainsAreClampedAndShelvesReachTheirGain)
{
    SampleRateConstants rc (44100.0);
    const double freqs[4] { 200, 1000, 3000, 8000 }, widths[4] { 1, 1, 1, 1 };
    InsertEQ a (rc, InsertEQ1), b (rc, InsertEQ2);
    const double g30[4] { -30, 0, 0, 0 }, g24[4] { -24, 0, 0, 0 };
    configure (a, g30, freqs, widths);
    configure (b, g24, freqs, widths);
    EXPECT_EQ (a.amplitudeFor (-30.0), a.amplitudeFor (-24.0));
    // A request of -30 dB must act like -24 dB. The 10 Hz probe lies at a twentieth of the 200 Hz
    // shelf frequency, far down on the flat part where the full gain is reached.
    EXPECT_NEAR (sineGainDb (a, 10.0, 44100.0), sineGainDb (b, 10.0, 44100.0), 1e-12);
    EXPECT_NEAR (sineGainDb (b, 10.0, 44100.0), -24.0, 0.2);

    InsertEQ c (rc, InsertEQ1);
    const double g12[4] { 0, 0, 0, 12 }, highFreqs[4] { 200, 1000, 3000, 1500 };
    configure (c, g12, highFreqs, widths);
    // The probe is ten times the shelf frequency. 15000 Hz at 44100 Hz falls on 147 different
    // phases, so the sampled peak comes very close to the true one.
    EXPECT_NEAR (sineGainDb (c, 15000.0, 44100.0), 12.0, 0.2);
}

TEST (EffectEQ, CutModesAndTableCoefficients)
{
    SampleRateConstants rc (48000.0);
    InsertEQ eq (rc, InsertEQ1);
    eq.setLowMode (1);
    eq.setHighMode (1);
    const double gains[4] { 0, 6, -6, 0 }, freqs[4] { 100, 16000, 1000, 12000 }, widths[4] { 0.5, 1, 1, 4 };
    configure (eq, gains, freqs, widths);
    double l = 0.5, r = 0.5;
    eq.process (&l, &r, 1);
    EXPECT_EQ (eq.getBand (InsertEQ::Low).getMode(), StateVariableFilter::Mode::highPass);
    EXPECT_EQ (eq.getBand (InsertEQ::High).getMode(), StateVariableFilter::Mode::lowPass);
    // The inverse of twoR is the Q. Both expected values fit 4 divided by the width in octaves: 4
    // / 0.5 = 8 and 4 / 4 = 1.
    EXPECT_NEAR (1.0 / eq.getBand (InsertEQ::Low).getCoefficients().twoR, 8.0, 1e-6);   // Q 8 at half an octave
    EXPECT_NEAR (1.0 / eq.getBand (InsertEQ::High).getCoefficients().twoR, 1.0, 1e-6);  // Q 1 at four octaves
    // 16000 Hz at 48 kHz uses the 44.1 kHz table entry.
    EXPECT_NEAR (eq.getBand (InsertEQ::Bell1).getCoefficients().g, 44100.0 * std::tan (3.141592653589793 * 16000.0 / 44100.0) / 48000.0, 1e-12);
}

TEST (EffectEQ, SilentInputAfterTheGateRunsOutIsExactZero)
{
    SampleRateConstants rc (44100.0);
    InsertEQ eq (rc, InsertEQ1);
    const double gains[4] { 12, 12, 12, 12 }, freqs[4] { 100, 1000, 3000, 9000 }, widths[4] { 1, 1, 1, 1 };
    configure (eq, gains, freqs, widths);
    std::vector<double> l (44100, 0.0), r (44100, 0.0);
    l[0] = 1.0;
    eq.process (l.data(), r.data(), (int) l.size());
    // The preceding second of near silence has shut the gate. This input is tiny but not zero, so
    // exact zeros at the output show that a shut gate writes silence instead of passing the signal
    // on.
    std::vector<double> q (512, 1e-6), qr (512, -1e-6);
    eq.process (q.data(), qr.data(), 512);
    for (size_t i = 0; i < q.size(); ++i)
        ASSERT_EQ (q[i], 0.0);
}

TEST (EffectEQ, RandomSettingsStayFiniteAndBounded)
{
    std::mt19937 rng (11);
    std::uniform_real_distribution<double> u (0.0, 1.0);
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SampleRateConstants rc (rate);
        InsertEQ eq (rc, InsertEQ2);
        eq.prepare (rc, 2048);
        std::vector<double> l (1024), r (1024);
        for (int trial = 0; trial < 1000; ++trial)
        {
            eq.parameterChanged (eqReading (1, 0, (int) (u (rng) * 2)));
            eq.parameterChanged (eqReading (11, 0, (int) (u (rng) * 2)));
            for (int b = 0; b < 4; ++b)
            {
                // The gain range of 30 dB either way goes past the -24 dB limit on purpose, so
                // clamping is exercised along with the filters.
                eq.setGain (b, -30.0 + 60.0 * u (rng));
                eq.setFrequency (b, 20.0 + 15980.0 * u (rng));
                eq.setWidth (b, 0.5 + 3.5 * u (rng));
            }
            const int n = 1 + (int) (u (rng) * 1023);
            for (int i = 0; i < n; ++i) { l[(size_t) i] = 2.0 * u (rng) - 1.0; r[(size_t) i] = 2.0 * u (rng) - 1.0; }
            eq.process (l.data(), r.data(), n);
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::abs (l[(size_t) i]) < 1000.0 && std::abs (r[(size_t) i]) < 1000.0) << rate << " " << trial;
        }
    }
}

// The EQ reports a tail while its bands ring: the bus keeps running until the ringing has
// stayed below the silence threshold for the gate's hold (about 0.6 s), and no longer;
// a reset clears the tail with the filters.
TEST (EffectEQ, TailLastsWhileTheBandsRing)
{
    struct Case
    {
        double rate;
        double gains[4], freqs[4], widths[4];
        double shortestSeconds;   // the hold at least, longer while the bands ring
    };
    const Case cases[] {
        { 44100.0, { 24, 24, 24, 24 }, { 60, 1000, 1010, 9000 }, { 0.5, 0.2, 0.2, 0.5 }, 0.8 },   // long ringing
        { 48000.0, { -6, 3, 0, 2 }, { 100, 500, 3000, 8000 }, { 2, 2, 2, 2 }, 0.6 },               // short
        { 96000.0, { 0, 0, 0, 0 }, { 100, 500, 3000, 8000 }, { 1, 1, 1, 1 }, 0.6 },                // transparent
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        SampleRateConstants rc (c.rate);
        InsertEQ eq (rc, InsertEQ1);
        eq.prepare (rc, 512);
        configure (eq, c.gains, c.freqs, c.widths);
        EXPECT_FALSE (eq.hasTail());

        std::vector<double> l (512, 0.0), r (512, 0.0);
        l[0] = 0.9;
        r[3] = -0.5;
        eq.process (l.data(), r.data(), 512);
        EXPECT_TRUE (eq.hasTail());

        // The allowed hold is 0.7 s, a little above the nominal 0.6 s; at 44100 Hz that is 30870
        // samples.
        const int block = 512, hold = (int) (0.7 * c.rate);
        long sinceLoud = 0, done = 512;
        // The ten-second cap ends the loop even if the gate stays open, and the check after it
        // then fails instead of the test hanging.
        while (eq.hasTail() && done < (long) (10.0 * c.rate))
        {
            std::fill (l.begin(), l.end(), 0.0);
            std::fill (r.begin(), r.end(), 0.0);
            eq.process (l.data(), r.data(), block);
            done += block;
            bool loud = false;
            for (int i = 0; i < block; ++i)
                loud = loud || std::abs (l[(size_t) i]) > SignalActivityGate::threshold
                       || std::abs (r[(size_t) i]) > SignalActivityGate::threshold;
            // Quiet time is counted in whole blocks and starts again at any loud sample in either
            // channel. This coarse count is why the upper limit below allows one extra block.
            sinceLoud = loud ? 0 : sinceLoud + block;
            if (loud)
                ASSERT_TRUE (eq.hasTail()) << "ringing above the threshold at " << done;
        }
        EXPECT_FALSE (eq.hasTail());
        EXPECT_LE (sinceLoud, hold + block);
        EXPECT_GE (done, (long) (c.shortestSeconds * c.rate));
        // Shut: silence stays exact zeros.
        eq.process (l.data(), r.data(), block);
        EXPECT_EQ (*std::max_element (l.begin(), l.end()), 0.0);

        // A shut gate must open again on a new signal, and reset must shut it at once without
        // waiting for the hold.
        l[0] = 0.9;
        eq.process (l.data(), r.data(), 64);
        EXPECT_TRUE (eq.hasTail());
        eq.reset();
        EXPECT_FALSE (eq.hasTail());
    }
}
