/*
 * Drives the dynamics insert through its public calls and checks what process leaves in the two
 * channel buffers, which it overwrites in place. A test feeds settings as parameter readings,
 * calls prepare, then hands over a sidechain or an instrument trigger before the block it should
 * affect. The cases pin the look-ahead delay, the external key, the resting gain and trigger
 * envelope of the VCA, and a bound on the output. Fixed settings have exact or tightly bounded
 * answers, while the random run looks for broken numbers rather than for a right sound.
 */
#include "engine/effects/InsertDynamics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using effects::InsertDynamics;

namespace
{
// Builds a reading under id 213 + row, so row 11 becomes 224, and sets row by hand as well because
// make is given just the id. Which argument counts depends on the row: levels and times come in
// value, mixes in normalised, list choices in intValue and switches in on.
ParameterReading dynamicsReading (int row, double value, double normalised = 0.5, int intValue = 0, bool on = false)
{
    auto r = ParameterReading::make (213 + row, value, normalised, intValue, on);
    r.row = row;
    return r;
}
} // namespace

TEST (EffectDynamics, CompressorDryPathIsDelayedByTheLookAhead)
{
    struct Case { double rate; int choice; int samples; };
    // Choice 0 is 5 ms, choice 1 is 1 ms and choice 2 is none, with the fraction dropped: 5 ms at
    // 44100 Hz is 220.5 samples and gives 220, 1 ms is 44.1 and gives 44.
    const Case cases[] = { { 44100.0, 2, 0 }, { 44100.0, 1, 44 }, { 44100.0, 0, 220 }, { 48000.0, 0, 240 }, { 96000.0, 1, 96 } };
    for (auto c : cases)
    {
        SCOPED_TRACE (c.rate);
        SampleRateConstants rc (44100.0);
        InsertDynamics dyn (rc, InsertDynamics1);
        dyn.parameterChanged (dynamicsReading (1, 1, 1.0, 1));          // Compressor
        dyn.parameterChanged (dynamicsReading (2, 0, 0.0, c.choice));   // look-ahead
        dyn.parameterChanged (dynamicsReading (11, 0, 0.0));            // FX 0: dry only
        rc.setSampleRate (c.rate);                              // the dry path follows a new rate
        dyn.prepare (rc, 512);
        dyn.reset();
        EXPECT_EQ (dyn.getLatencySamples(), c.samples);
        std::vector<double> l (600, 0.0), r (600, 0.0);
        // Opposite signs show that the channels are neither swapped, summed nor inverted. The
        // longest delay puts the impulse at 5 + 240 = 245, well inside the 600 samples.
        l[5] = 1.0;
        r[5] = -1.0;
        dyn.process (l.data(), r.data(), 600);
        for (int i = 0; i < 600; ++i)
        {
            ASSERT_DOUBLE_EQ (l[(size_t) i], i == 5 + c.samples ? 1.0 : 0.0) << i;
            ASSERT_DOUBLE_EQ (r[(size_t) i], i == 5 + c.samples ? -1.0 : 0.0) << i;
        }
    }
}

TEST (EffectDynamics, SidechainKeysTheCompressor)
{
    SampleRateConstants rc (44100.0);
    InsertDynamics dyn (rc, InsertDynamics2);
    dyn.parameterChanged (dynamicsReading (1, 1, 1.0, 1));
    dyn.parameterChanged (dynamicsReading (2, 0, 0.0, 2));      // no look-ahead
    dyn.parameterChanged (dynamicsReading (3, -30.0));         // threshold
    dyn.parameterChanged (dynamicsReading (4, 20.0));          // ratio
    dyn.parameterChanged (dynamicsReading (5, 0, 1.0, 0, true));
    // Row 6 takes the instrument number itself, unlike the trigger rows 12 and 13, which take it
    // plus one.
    dyn.parameterChanged (dynamicsReading (6, 0, 0.0, BRUMVELT::BD));
    dyn.parameterChanged (dynamicsReading (11, 0, 1.0));       // fully wet
    dyn.prepare (rc, 4096);
    EXPECT_EQ (dyn.getSidechainInstrument(), (int) BRUMVELT::BD);

    const int n = 4096;
    // Returns the last left sample, about 93 ms in, so that the attack has time to settle. The bus
    // sits at 0.5, about -6 dB and thus above the threshold, so a detector fed by the bus would
    // show up even with a silent key.
    auto run = [&] (double sideLevel)
    {
        std::vector<double> l ((size_t) n, 0.5), r ((size_t) n, 0.5), side ((size_t) n, sideLevel);
        dyn.setSidechain (side.data());
        dyn.process (l.data(), r.data(), n);
        return l[(size_t) n - 1];
    };
    // The silent key goes first: both runs share dyn, and gain reduction left over from the loud
    // key would pull this result below 0.5.
    EXPECT_NEAR (run (0.0), 0.5, 1e-9);    // the bus alone never compresses
    // A key at 1.0 is 30 dB over the threshold. At ratio 20 the ideal cut is 30 - 30 / 20 = 28.5
    // dB, which takes 0.5 to about 0.019, so the limit of 0.1 leaves room for timing.
    EXPECT_LT (run (1.0), 0.1);            // a loud bass drum ducks the bus
}

TEST (EffectDynamics, VcaModulationLaw)
{
    SampleRateConstants rc (44100.0);
    struct Case { double modulationN; double idleGain; };
    // With depth m = 2n - 1, a positive depth lowers the resting gain to 1 - m: n = 0.75 gives m =
    // 0.5 and a gain of 0.5, and n = 1 rests at silence. Zero and negative depths rest at unity.
    for (auto c : { Case { 1.0, 0.0 }, Case { 0.0, 1.0 }, Case { 0.5, 1.0 }, Case { 0.75, 0.5 } })
    {
        InsertDynamics dyn (rc, InsertDynamics1);
        dyn.parameterChanged (dynamicsReading (18, 0, c.modulationN));
        dyn.parameterChanged (dynamicsReading (19, 0, 0.5));   // VCA gain 4 n^2 = 1
        dyn.prepare (rc, 512);
        std::vector<double> l (256, 0.5), r (256, -0.5);
        dyn.process (l.data(), r.data(), 256);
        EXPECT_NEAR (l.back(), 0.5 * c.idleGain, 1e-12) << c.modulationN;
        EXPECT_NEAR (r.back(), -0.5 * c.idleGain, 1e-12) << c.modulationN;
    }
}

TEST (EffectDynamics, VcaTriggerDucksAndRecovers)
{
    SampleRateConstants rc (44100.0);
    InsertDynamics dyn (rc, InsertDynamics1);
    dyn.parameterChanged (dynamicsReading (12, 0, 0.0, 1 + BRUMVELT::SD));  // trigger 1 = SD
    dyn.parameterChanged (dynamicsReading (13, 0, 0.0, 1 + BRUMVELT::SD));  // twice: one restart per hit
    dyn.parameterChanged (dynamicsReading (15, 0.0));                       // attack 0 ms
    dyn.parameterChanged (dynamicsReading (16, 10.0));                      // hold 10 ms
    dyn.parameterChanged (dynamicsReading (17, 20.0));                      // release 20 ms
    dyn.parameterChanged (dynamicsReading (18, 0, 0.0));                    // -100 %
    dyn.parameterChanged (dynamicsReading (19, 0, 0.5));
    dyn.prepare (rc, 512);
    dyn.instrumentTriggered (BRUMVELT::BD);                         // not a trigger
    std::vector<double> l (8820, 1.0), r (8820, 1.0);
    dyn.process (l.data(), r.data(), 100);
    EXPECT_DOUBLE_EQ (l[99], 1.0);
    // The trigger falls between two process calls, so it lands on sample 100. The hold lasts 441
    // samples, to about sample 541, which puts index 300 well inside it. More than nine times the
    // 882-sample release remains after that.
    dyn.instrumentTriggered (BRUMVELT::SD);
    dyn.process (l.data() + 100, r.data() + 100, 8720);
    EXPECT_NEAR (l[101], 0.0, 0.02);     // silenced at the envelope's peak (held)
    EXPECT_NEAR (l[300], 0.0, 1e-9);
    EXPECT_NEAR (l.back(), 1.0, 1e-3);   // released back to unity
}

TEST (EffectDynamics, RandomSettingsStayFiniteAndBounded)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> u (0.0, 1.0);
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SampleRateConstants rc (rate);
        InsertDynamics dyn (rc, InsertDynamics1);
        dyn.prepare (rc, 2048);
        std::vector<double> l (1024), r (1024), side (1024);
        // One instance lives through all the trials at a rate, so its state carries over from one
        // random setting into the next.
        for (int trial = 0; trial < 1000; ++trial)
        {
            dyn.parameterChanged (dynamicsReading (1, 0, 0, (int) (u (rng) * 2)));
            dyn.parameterChanged (dynamicsReading (2, 0, 0, (int) (u (rng) * 3)));
            dyn.parameterChanged (dynamicsReading (3, -48.0 * u (rng)));
            dyn.parameterChanged (dynamicsReading (4, 1.0 + 39.0 * u (rng)));
            dyn.parameterChanged (dynamicsReading (5, 0, 0, 0, u (rng) > 0.5));
            dyn.parameterChanged (dynamicsReading (7, 0.1 + 100.0 * u (rng)));
            dyn.parameterChanged (dynamicsReading (9, 1.0 + 1000.0 * u (rng)));
            dyn.parameterChanged (dynamicsReading (10, -24.0 + 48.0 * u (rng)));
            dyn.parameterChanged (dynamicsReading (11, 0, u (rng)));
            dyn.parameterChanged (dynamicsReading (15, 100.0 * u (rng)));
            dyn.parameterChanged (dynamicsReading (16, 100.0 * u (rng)));
            dyn.parameterChanged (dynamicsReading (17, 1000.0 * u (rng)));
            dyn.parameterChanged (dynamicsReading (18, 0, u (rng)));
            dyn.parameterChanged (dynamicsReading (19, 0, u (rng)));
            if (u (rng) < 0.2)
                dyn.instrumentTriggered (0);
            // Gives 1 to 1023 samples: no empty block, and none beyond the 1024-sample buffers or
            // the 2048 given to prepare.
            const int n = 1 + (int) (u (rng) * 1023);
            for (int i = 0; i < n; ++i)
            {
                l[(size_t) i] = 2.0 * u (rng) - 1.0;
                r[(size_t) i] = 2.0 * u (rng) - 1.0;
                side[(size_t) i] = 2.0 * u (rng) - 1.0;
            }
            dyn.setSidechain (side.data());
            dyn.process (l.data(), r.data(), n);
            // The comparison is also false for NaN and infinity, so one check covers both finite
            // and bounded.
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::abs (l[(size_t) i]) < 100.0 && std::abs (r[(size_t) i]) < 100.0) << rate << " " << trial;
        }
    }
}
