/*
 * Tests the tempo modulator on its own first, then the filter insert that exposes two of them
 * through getLfo. The modulator is read through its wave values, frequency and phase. The filter
 * is judged mainly by the coefficient g of its left and right filters after a block, since g tells
 * which cutoff was in force at the end. Settings arrive as parameter readings before prepare, and
 * triggers are given between process calls. The last tests compare the Off setting with a bare
 * half-band pair and run random settings for stability.
 */
#include "engine/effects/InsertFilter.h"
#include "engine/effects/TempoModulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using FilterEffect = effects::InsertFilter;
using effects::TempoModulator;

namespace
{
constexpr double pi = 3.141592653589793;

// Builds a reading under id 253 + row. Frequencies and times are read from value, amounts from
// normalised, where 0.5 is the middle, and list choices from intValue.
ParameterReading filterReading (int row, double value, double normalised = 0.5, int intValue = 0)
{
    auto r = ParameterReading::make (253 + row, value, normalised, intValue, false);
    r.row = row;
    return r;
}
} // namespace

TEST (EffectTempoModulator, WaveformValues)
{
    SampleRateConstants rc (44100.0);
    TempoModulator m (rc);
    struct Case { TempoModulator::Waveform wave; double w; double value; };
    // Phases are in radians over one cycle of 2 pi. The sine is shifted by an eighth of a cycle:
    // it crosses zero at pi / 4 and peaks at 3 pi / 4. The hyper triangle is already at 0.5 at pi
    // / 2, where the plain triangle would be at 0.
    const Case cases[] = {
        { TempoModulator::Waveform::Triangle, 0.0, -1.0 }, { TempoModulator::Waveform::Triangle, pi, 1.0 }, { TempoModulator::Waveform::Triangle, 1.5 * pi, 0.0 },
        { TempoModulator::Waveform::Sine, pi / 4, 0.0 }, { TempoModulator::Waveform::Sine, 3 * pi / 4, 1.0 },
        { TempoModulator::Waveform::Square, 1.0, 1.0 }, { TempoModulator::Waveform::Square, 4.0, -1.0 },
        { TempoModulator::Waveform::RampDown, 0.0, 1.0 }, { TempoModulator::Waveform::RampDown, pi, 0.0 },
        { TempoModulator::Waveform::HyperTriangle, 0.0, -1.0 }, { TempoModulator::Waveform::HyperTriangle, pi / 2, 0.5 },
    };
    for (auto c : cases)
    {
        m.setWaveform (c.wave);
        EXPECT_NEAR (m.waveValue (c.w), c.value, 1e-6) << (int) c.wave << " at " << c.w;
    }
}

TEST (EffectTempoModulator, SyncedRateFollowsTheHostTempo)
{
    SampleRateConstants rc (44100.0);
    TempoModulator m (rc);
    m.setSynced (true);
    // 120 bpm is two quarter notes a second, and a quarter holds four sixteenths: 2 x 4 = 8 Hz.
    // These are the modulator's starting values, as neither tempo nor note value was set.
    EXPECT_DOUBLE_EQ (m.getFrequency(), 8.0);   // 1/16 at 120 bpm
    m.setTempo (90.0);
    EXPECT_DOUBLE_EQ (m.getFrequency(), 6.0);
    m.setNoteValue (8);                    // 1/4
    // One cycle per quarter at 90 bpm is 90 / 60 = 1.5 Hz. The triplet then runs half as fast
    // again, 1.5 x 1.5 = 2.25 Hz.
    EXPECT_DOUBLE_EQ (m.getFrequency(), 1.5);
    m.setModifier (2);                     // triplet
    EXPECT_DOUBLE_EQ (m.getFrequency(), 2.25);
    m.setSynced (false);
    m.setFreeFrequency (3.0);
    EXPECT_DOUBLE_EQ (m.getFrequency(), 3.0);
}

TEST (EffectTempoModulator, BlockResyncAtHostTempoHasNoPhaseJump)
{
    const double rate = 48000.0, bpm = 133.0;
    SampleRateConstants rc (rate);
    // Both modulators get the same settings, but one is synced at the start of each block and the
    // other runs freely. Any difference is thus an error brought in by the sync.
    TempoModulator synced (rc), reference (rc);
    for (auto* m : { &synced, &reference })
    {
        m->setWaveform (TempoModulator::Waveform::Sine);
        m->setSynced (true);
        m->setNoteValue (9);   // 1/8
        m->setTempo (bpm);
        m->prepare();
    }
    const int block = 480;
    double ppq = 16.0;  // a whole number of cycles: both start at phase 0
    double worst = 0.0;
    for (int b = 0; b < 200; ++b)
    {
        synced.syncToPosition (ppq);
        for (int i = 0; i < block; ++i)
            worst = std::max (worst, std::abs (synced.tick() - reference.tick()));
        // Advances the position by exactly the length of the block, 480 x 133 / 60 / 48000 =
        // 0.0222 quarter notes, as a playing host would report it.
        ppq += block * bpm / 60.0 / rate;
    }
    EXPECT_LT (worst, 1e-5);

    // A stopped transport keeps reporting the same position: the LFO keeps running.
    const double before = synced.getPhase();
    // The first call continues the playback; the second, after the block, repeats the same
    // position. Following it again would throw the phase back to where it was and stop the LFO
    // from moving.
    synced.syncToPosition (ppq);
    for (int i = 0; i < block; ++i)
        synced.tick();
    synced.syncToPosition (ppq);
    EXPECT_NE (synced.getPhase(), before);
    // Adding 4 pi keeps the difference positive, since fmod keeps the sign of its argument and the
    // phase may have wrapped. One block at 4.43 Hz is about 0.0443 cycles or 0.279 radians.
    EXPECT_NEAR (std::fmod (synced.getPhase() - before + 4 * pi, 2 * pi), std::fmod (synced.getIncrement() * block, 2 * pi), 1e-9);
}

TEST (EffectTempoModulator, SampleAndHoldDrawsOncePerCycle)
{
    SampleRateConstants rc (44100.0);
    TempoModulator m (rc);
    m.setWaveform (TempoModulator::Waveform::SampleHold);
    m.setFreeFrequency (441.0);   // 100 samples per cycle
    m.prepare();
    int changes = 0;
    double last = m.tick();
    for (int i = 1; i < 1000; ++i)
    {
        const double v = m.tick();
        if (v != last)
            ++changes;
        last = v;
    }
    // 1000 samples are ten cycles of 100. The first value is the starting point, so there are nine
    // changes between them.
    EXPECT_EQ (changes, 9);
}

TEST (EffectFilter, ZeroAmountKeepsTheCutoffAndLimitsHold)
{
    SampleRateConstants rc (44100.0);
    FilterEffect f (rc);
    f.parameterChanged (filterReading (1, 0, 0, 1));         // LP
    f.parameterChanged (filterReading (2, 1000.0));
    f.parameterChanged (filterReading (5, 0, 0.5));           // 0 octaves
    f.prepare (rc, 512);
    std::vector<double> l (64, 0.3), r (64, 0.3);
    f.process (l.data(), r.data(), 64);
    // The filters run at twice the sample rate, so prewarping uses pi f / (2 x 44100), which is
    // where 88200 comes from.
    EXPECT_NEAR (f.getFilter (0).getCoefficients().g, std::tan (pi * 1000.0 / 88200.0), 1e-6);
    EXPECT_NEAR (f.getFilter (1).getCoefficients().g, std::tan (pi * 1000.0 / 88200.0), 1e-6);

    // Envelope at +8 octaves from 22 kHz: limited to fs - 1 before prewarping.
    f.parameterChanged (filterReading (2, 22000.0));
    // In envelope mode the cutoff follows the trigger envelope instead of the LFO.
    f.parameterChanged (filterReading (4, 0, 0, 0));          // ENV
    f.parameterChanged (filterReading (5, 0, 1.0));
    f.parameterChanged (filterReading (6, 0, 0, 1 + BRUMVELT::CY));
    f.parameterChanged (filterReading (9, 0.0));
    f.parameterChanged (filterReading (10, 50.0));
    f.prepare (rc, 512);
    f.instrumentTriggered (BRUMVELT::CY);
    f.process (l.data(), r.data(), 64);
    // The full amount would ask for 22000 x 256 Hz, over 5 MHz, which the limit brings down to
    // 44099. The long constant is 2 pi rounded to single precision. So close to the tangent's pole
    // the rounding moves g by about 34, so it has to match the one in the filter.
    EXPECT_NEAR (f.getFilter (0).getCoefficients().g, std::tan (44099.0 * 6.2831854820251465 / (4.0 * 44100.0)), 1e-6);
    for (double v : l)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (EffectFilter, EnvelopeRaisesTheCutoffByTheAmountDuringHold)
{
    SampleRateConstants rc (44100.0);
    FilterEffect f (rc);
    f.parameterChanged (filterReading (1, 0, 0, 1));          // LP
    f.parameterChanged (filterReading (2, 50.0));
    f.parameterChanged (filterReading (4, 0, 0, 0));          // ENV
    f.parameterChanged (filterReading (5, 0, 1.0));           // +8 octaves
    f.parameterChanged (filterReading (7, 0, 0, 1 + BRUMVELT::HT));
    f.parameterChanged (filterReading (9, 0.0));              // attack 0 ms
    f.parameterChanged (filterReading (10, 20.0));            // hold 20 ms
    f.parameterChanged (filterReading (11, 10.0));
    f.prepare (rc, 512);
    std::vector<double> l (2000, 0.3), r (2000, 0.3);
    // An untriggered envelope contributes nothing, even with the amount at its maximum.
    f.process (l.data(), r.data(), 100);
    EXPECT_NEAR (f.getFilter (0).getCoefficients().g, std::tan (50.0 * 6.2831854820251465 / (4.0 * 44100.0)), 1e-9);   // idle: the base cutoff
    f.instrumentTriggered (BRUMVELT::LT);   // not one of its triggers
    f.process (l.data() + 100, r.data() + 100, 10);
    EXPECT_NEAR (f.getFilter (0).getCoefficients().g, std::tan (50.0 * 6.2831854820251465 / (4.0 * 44100.0)), 1e-9);
    f.instrumentTriggered (BRUMVELT::HT);
    f.process (l.data() + 110, r.data() + 110, 1);      // the attack sample: 2^(8 x 1.0101)
    // With no attack time the first sample overshoots: 1.0101 times 8 octaves is a factor of about
    // 271, and 50 Hz becomes roughly 13540 Hz. From the next sample on the envelope holds at
    // exactly 1.
    EXPECT_NEAR (f.getFilter (0).getCoefficients().g, std::tan (50.0 * std::exp2 (8.0 * 1.0101010101) * 6.2831854820251465 / (4.0 * 44100.0)), 1e-6);
    f.process (l.data() + 111, r.data() + 111, 400);    // holding: 256 times the cutoff
    // 50 x 2^8 = 12800 Hz. By now 401 samples have passed since the trigger, within the 882 of the
    // 20 ms hold.
    EXPECT_NEAR (f.getFilter (0).getCoefficients().g, std::tan (12800.0 * 6.2831854820251465 / (4.0 * 44100.0)), 1e-9);
    // Equality is exact because one envelope moves both channels by the same amount.
    EXPECT_EQ (f.getFilter (0).getCoefficients().g, f.getFilter (1).getCoefficients().g);
}

TEST (EffectFilter, OffStillPassesTheHalfBandPair)
{
    SampleRateConstants rc (44100.0);
    FilterEffect f (rc);
    f.prepare (rc, 512);
    // Two separate stages, because each keeps its own history: one doubles the rate, the other
    // halves it again. No mode is set on the effect, so it stays Off.
    HalfBandStage up, down;
    std::mt19937 rng (1);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    std::vector<double> l (512), r (512);
    for (auto& v : l) v = u (rng);
    r = l;
    std::vector<double> expected (512);
    for (size_t i = 0; i < l.size(); ++i)
    {
        double a, b;
        // One input sample becomes two at the doubled rate, and both go straight into the other
        // stage with no filter between them. Off must sound the same, not like the untouched
        // input.
        up.up (l[i], a, b);
        expected[i] = down.down (a, b);
    }
    f.process (l.data(), r.data(), 512);
    for (size_t i = 0; i < l.size(); ++i)
        ASSERT_DOUBLE_EQ (l[i], expected[i]) << i;
}

TEST (EffectFilter, StereoSpreadAndHostSyncedLfo)
{
    SampleRateConstants rc (44100.0);
    FilterEffect f (rc);
    f.parameterChanged (filterReading (1, 0, 0, 2));          // BP
    f.parameterChanged (filterReading (2, 500.0));
    f.parameterChanged (filterReading (5, 0, 1.0));           // +8 octaves
    f.parameterChanged (filterReading (15, 0, 0, 4));         // Square
    f.parameterChanged (filterReading (16, 180.0, 1.0));      // 180 degrees
    f.parameterChanged (filterReading (12, 2.0));
    f.prepare (rc, 512);
    std::vector<double> l (2000, 0.2), r (2000, 0.2);
    f.process (l.data(), r.data(), 2000);
    // Square LFO in opposition: one side near the top cutoff, the other near the bottom.
    EXPECT_GT (std::max (f.getFilter (0).getCoefficients().g, f.getFilter (1).getCoefficients().g), 10.0 * std::min (f.getFilter (0).getCoefficients().g, f.getFilter (1).getCoefficients().g));

    // List items here are not the modulator's own numbers: triplet is item 0 but setModifier (2),
    // and item 8 is a sixteenth while setNoteValue (8) is a quarter.
    f.parameterChanged (filterReading (13, 0, 0, 0));         // Triplet
    f.parameterChanged (filterReading (14, 0, 0, 8));         // 1/16
    f.setTempo (150.0);
    // Four sixteenths per quarter, half as fast again for the triplet, at 2.5 quarters a second:
    // 15 Hz.
    EXPECT_DOUBLE_EQ (f.getLfo (0).getFrequency(), 4.0 * 1.5 * 150.0 / 60.0);
    f.parameterChanged (filterReading (13, 0, 0, 3));         // Off: back to the free rate
    EXPECT_DOUBLE_EQ (f.getLfo (0).getFrequency(), 2.0);
    EXPECT_DOUBLE_EQ (f.getLfo (1).getFrequency(), 2.0);
}

TEST (EffectFilter, RandomSettingsStayFiniteAndBounded)
{
    std::mt19937 rng (99);
    std::uniform_real_distribution<double> u (0.0, 1.0);
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SampleRateConstants rc (rate);
        FilterEffect f (rc);
        f.prepare (rc, 2048);
        std::vector<double> l (1024), r (1024);
        // The filter is not reset between trials, so energy stored at one resonance meets the next
        // random setting.
        for (int trial = 0; trial < 1000; ++trial)
        {
            f.parameterChanged (filterReading (1, 0, 0, (int) (u (rng) * 4)));
            f.parameterChanged (filterReading (2, 2.0 + 21998.0 * u (rng)));
            f.parameterChanged (filterReading (3, 0, u (rng)));
            f.parameterChanged (filterReading (4, 0, 0, (int) (u (rng) * 2)));
            f.parameterChanged (filterReading (5, 0, u (rng)));
            f.parameterChanged (filterReading (6, 0, 0, (int) (u (rng) * 8)));
            f.parameterChanged (filterReading (9, 200.0 * u (rng)));
            f.parameterChanged (filterReading (10, 200.0 * u (rng)));
            f.parameterChanged (filterReading (11, 2000.0 * u (rng)));
            f.parameterChanged (filterReading (12, 0.01 + 20.0 * u (rng)));
            f.parameterChanged (filterReading (13, 0, 0, (int) (u (rng) * 4)));
            f.parameterChanged (filterReading (14, 0, 0, (int) (u (rng) * 10)));
            f.parameterChanged (filterReading (15, 0, 0, (int) (u (rng) * 6)));
            f.parameterChanged (filterReading (16, 0, u (rng)));
            f.setTempo (20.0 + 979.0 * u (rng));
            // A random position in each trial makes the synced LFO phase jump, which a playing
            // host would do only when it relocates.
            f.syncToPosition (1000.0 * u (rng));
            if (u (rng) < 0.3)
                f.instrumentTriggered ((int) (u (rng) * 7));
            const int n = 1 + (int) (u (rng) * 1023);
            for (int i = 0; i < n; ++i) { l[(size_t) i] = 2.0 * u (rng) - 1.0; r[(size_t) i] = 2.0 * u (rng) - 1.0; }
            f.process (l.data(), r.data(), n);
            // NaN and infinity fail this comparison too, so no separate test for finite values is
            // needed.
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::abs (l[(size_t) i]) < 100.0 && std::abs (r[(size_t) i]) < 100.0) << rate << " " << trial;
        }
    }
}
