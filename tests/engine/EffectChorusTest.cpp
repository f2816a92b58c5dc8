/*
 * Checks the chorus through its rendered audio and its inner state: smoother targets, modulator
 * phases, delay line storage and the tail flag. The tests send parameter readings by row, process
 * buffers in place and compare the result with numbers worked out for the sample rate or with a
 * second instance. Some strip the effect down to one fixed, fully wet delay first, so that an
 * impulse or a sine shows what the lines do by themselves. Where the first samples matter, reset
 * follows the initial settings.
 */
#include "engine/effects/InsertChorus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using ChorusEffect = effects::InsertChorus;

namespace
{
// Rows 7 to 9 are given by value, in hertz or decibels, and can leave the normalised reading at
// 0.5; the other rows are given by the normalised reading with a value of 0. Both are doubles, so
// swapped arguments would still compile.
ParameterReading chorusReading (int row, double value, double normalised = 0.5)
{
    auto r = ParameterReading::make (192 + row, value, normalised, 0, false);
    r.row = row;
    return r;
}

// Clean single voice: no modulation depth, no cuts, unity gain, fully wet.
void cleanVoice (ChorusEffect& c)
{
    c.parameterChanged (chorusReading (1, 0, 0.0));       // offset 0
    c.parameterChanged (chorusReading (2, 0, 0.0));       // depth 0
    c.parameterChanged (chorusReading (4, 0, 0.0));       // fatness 0
    c.parameterChanged (chorusReading (5, 0, 0.0));       // feedback 0
    c.parameterChanged (chorusReading (7, 0.0));          // low cut at its floor
    c.parameterChanged (chorusReading (8, 1.0e6));        // high cut at Nyquist
    c.parameterChanged (chorusReading (9, 0.0));          // 0 dB
    c.parameterChanged (chorusReading (10, 0, 1.0));      // fully wet
    // The rate (row 3) and the phase spread (row 6) are left alone: at depth 0 the modulators have
    // nothing to move.
    c.reset();
}
} // namespace

TEST (EffectChorus, RateEnds)
{
    SampleRateConstants rc (44100.0);
    ChorusEffect c (rc);
    c.parameterChanged (chorusReading (3, 0, 0.0));
    EXPECT_NEAR (c.getSmoother().getTarget (0), 0.01, 1e-9);
    EXPECT_NEAR (c.getSmoother().getTarget (1), 0.01, 1e-9);
    // The two rates meet at 0.01 at the bottom but part at the top, where target 1 reaches 20 and
    // target 0 stops near 9.57, so each needs its own expectation.
    c.parameterChanged (chorusReading (3, 0, 1.0));
    EXPECT_NEAR (c.getSmoother().getTarget (1), 20.0, 1e-9);
    EXPECT_NEAR (c.getSmoother().getTarget (0), 9.571940790119124, 1e-9);
    EXPECT_EQ (c.getMaxDelay(), 1291);
}

TEST (EffectChorus, ZeroDepthAndOffsetReadAtTheShortestDelayAtEveryRate)
{
    for (double rate : { 22050.0, 44100.0, 96000.0, 192000.0 })
    {
        SampleRateConstants rc (rate);
        ChorusEffect c (rc);
        cleanVoice (c);
        std::vector<double> l (400, 0.0), r (400, 0.0);
        // With the impulse at sample 0, the index of the largest output sample is the delay
        // itself. The 400 samples leave room for the longest case, about 69 samples at 192 kHz.
        l[0] = r[0] = 1.0;
        c.process (l.data(), r.data(), 400);
        size_t peak = 0;
        for (size_t i = 0; i < l.size(); ++i)
            if (std::abs (l[i]) > std::abs (l[peak]))
                peak = i;
        // Half the 32-tap window plus the kernel offset (the same 0.36 ms at every rate); below
        // 44.1 kHz the window never reads ahead of the newest sample.
        const double expected = std::max (15.5, rate * 0.00036281179138321996 - 0.5);
        // At 44.1 kHz the product is 16, giving 15.5; at 96 kHz it is about 34.8, giving 34.3. At
        // 22.05 kHz the formula would give 7.5, so the floor of 15.5 takes over. The peak is a
        // whole index, hence the slack of one sample.
        EXPECT_NEAR ((double) peak, expected, 1.0) << rate;
        double area = 0.0;
        for (double v : l)
            area += v;
        // The interpolator spreads the impulse over several samples, so the peak's height varies
        // with the fractional delay. The sum does not, and shows unity gain.
        EXPECT_NEAR (area, 1.0, 1e-3) << rate;
        EXPECT_NEAR (r[peak], l[peak], 1e-12) << rate;
    }
}

TEST (EffectChorus, SpatialZeroCopiesThePhasesAndFullOffsetsByPi)
{
    SampleRateConstants rc (44100.0);
    ChorusEffect c (rc);
    // Modulator 1 follows 0, and 3 follows 2. The distinct phases show that each copies from its
    // own partner. They have to be set before the row 6 reading, because the copy is checked
    // straight after it with no audio processed in between.
    c.getModulator (0).setPhase (1.0);
    c.getModulator (2).setPhase (2.0);
    c.parameterChanged (chorusReading (6, 0, 0.0));
    EXPECT_EQ (c.getModulator (1).getPhase(), 1.0);
    EXPECT_EQ (c.getModulator (3).getPhase(), 2.0);
    c.parameterChanged (chorusReading (6, 0, 1.0));
    c.parameterChanged (chorusReading (10, 0, 1.0));
    c.parameterChanged (chorusReading (9, 0.0));
    std::vector<double> l (44100, 0.1), r (44100, 0.1);
    c.process (l.data(), r.data(), 44100);
    // The offset is read after one second of processed audio, not straight after the reading, and
    // with 1e-3 of slack.
    EXPECT_NEAR (c.getModulator (1).getPhaseOffset(), 3.141592653589793, 1e-3);
}

// Three stages run on the same instance: a sine makes channel 0 active, one second of silence
// turns both channels idle, and 8000 further silent samples must leave the line storage at exactly
// 0.0, not merely below a threshold.
TEST (EffectChorus, GoesIdleAfterSilenceAndFlushesItsLines)
{
    SampleRateConstants rc (44100.0);
    ChorusEffect c (rc);
    cleanVoice (c);
    c.parameterChanged (chorusReading (7, 20.0));
    std::vector<double> l (1000, 0.0), r (1000, 0.0);
    for (size_t i = 0; i < l.size(); ++i)
        l[i] = r[i] = 0.5 * std::sin (0.05 * (double) i);
    c.process (l.data(), r.data(), 1000);
    EXPECT_TRUE (c.isActive (0));
    std::vector<double> sl (44100, 0.0), sr (44100, 0.0);
    c.process (sl.data(), sr.data(), 44100);
    EXPECT_FALSE (c.isActive (0) || c.isActive (1));
    std::vector<double> q (8000, 0.0), qr (8000, 0.0);
    c.process (q.data(), qr.data(), 8000);
    for (int channel = 0; channel < 2; ++channel)
        for (double v : c.getLine (channel).getStorage())
            ASSERT_EQ (v, 0.0);
}

TEST (EffectChorus, RandomSettingsStayFiniteAndBounded)
{
    std::mt19937 rng (17);
    std::uniform_real_distribution<double> u (0.0, 1.0);
    for (double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SampleRateConstants rc (rate);
        ChorusEffect c (rc);
        std::vector<double> l (1024), r (1024);
        // Nothing is reset between trials, so each new setting meets lines that still hold audio
        // from the one before.
        for (int trial = 0; trial < 1000; ++trial)
        {
            for (int row = 1; row <= 6; ++row)
                c.parameterChanged (chorusReading (row, 0, u (rng)));
            c.parameterChanged (chorusReading (7, 20.0 + 2000.0 * u (rng)));
            c.parameterChanged (chorusReading (8, 200.0 + 22000.0 * u (rng)));
            c.parameterChanged (chorusReading (9, -24.0 + 48.0 * u (rng)));
            c.parameterChanged (chorusReading (10, 0, u (rng)));
            // As u stays below 1, lengths run from 1 to 1023 and fit the buffers of 1024.
            const int n = 1 + (int) (u (rng) * 1023);
            for (int i = 0; i < n; ++i) { l[(size_t) i] = 2.0 * u (rng) - 1.0; r[(size_t) i] = 2.0 * u (rng) - 1.0; }
            c.process (l.data(), r.data(), n);
            // The output gain alone can reach +24 dB, a factor of about 15.8, so the limit has to
            // be wide. A NaN fails these comparisons too, which makes this a check for finite
            // output as well.
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::abs (l[(size_t) i]) < 200.0 && std::abs (r[(size_t) i]) < 200.0) << rate << " " << trial;
        }
    }
}

// The tail flag holds exactly while a line keeps a sample above the silence threshold: set by a
// burst into ringing feedback (or by a plain run through the lines), cleared once silence has
// flushed them, and never while the feedback still rings, whatever the block size.
TEST (EffectChorus, TailLastsWhileTheLinesHoldSignal)
{
    struct TailCase
    {
        const char* name;
        double feedback, mix;
        int block;
    };
    // The dry case matters because at mix 0 the output no longer shows what the lines hold, yet
    // the flag must still follow them.
    const TailCase cases[] {
        { "ringing feedback, wet", 1.0, 1.0, 64 },
        { "ringing feedback, dry", 1.0, 0.0, 512 },
        { "no feedback, odd blocks", 0.0, 0.5, 7 },
    };
    // About -96.3 dB relative to 1.0.
    constexpr double threshold = 1.5258699932019226e-05;
    for (const auto& tc : cases)
    {
        SampleRateConstants rc (48000.0);
        ChorusEffect c (rc);
        c.parameterChanged (chorusReading (5, 0, tc.feedback));
        c.parameterChanged (chorusReading (10, 0, tc.mix));
        c.reset();
        EXPECT_FALSE (c.hasTail()) << tc.name;
        auto linesHoldSignal = [&c]
        {
            for (int channel = 0; channel < 2; ++channel)
                for (double v : c.getLine (channel).getStorage())
                    if (std::abs (v) > threshold)
                        return true;
            return false;
        };
        std::vector<double> l ((size_t) tc.block), r ((size_t) tc.block);
        bool ended = false;
        long samples = 0;
        // The cap of 20 seconds makes a tail that won't end fail the check after the loop instead
        // of hanging the test.
        for (int b = 0; samples < 48000 * 20 && ! ended; ++b)
        {
            for (int i = 0; i < tc.block; ++i, ++samples)
            {
                const double burst = samples < 2000 ? 0.5 * std::sin (0.03 * (double) samples) : 0.0;
                l[(size_t) i] = burst;
                r[(size_t) i] = -burst;
            }
            c.process (l.data(), r.data(), tc.block);
            ASSERT_EQ (c.hasTail(), linesHoldSignal()) << tc.name << " after " << samples;
            // By now the 2000-sample burst is well over: without feedback the lines must already
            // be flushed, with feedback they must still ring.
            if (samples > 4000 && samples < 8000)
                EXPECT_EQ (c.hasTail(), tc.feedback > 0.0) << tc.name << " after " << samples;
            ended = samples > 2000 && ! c.hasTail();
        }
        EXPECT_TRUE (ended) << tc.name;
    }
}

// The chunk path (smoother, modulators and cuts over a chunk, then the lines' loops, then the
// mix) gives the bits of the sample-by-sample path. A rate set again to the value it has
// sends every chunk of the second chorus down the sample-by-sample path without changing a
// value; both take the same glides of the depths, offsets and levels, their rests, and a
// quiet stretch that ends the run.
TEST (EffectChorus, ChunksRenderTheBitsOfSingleSamples)
{
    struct Change
    {
        int atBlock, row;
        double value, normalised;
    };
    struct ChunkCase
    {
        const char* name;
        double rate;
        std::vector<Change> changes;
    };
    // A change reads as block, row, value, normalised: { 200, 9, 6.0, 0 } sets row 9 to 6 dB
    // before block 200, which starts at sample 12800.
    const ChunkCase cases[] {
        { "settled throughout", 48000.0, {} },
        { "depth and offset glide", 48000.0, { { 40, 2, 0, 0.9 }, { 40, 1, 0, 0.05 }, { 300, 1, 0, 0.0 } } },
        { "offset alone glides", 48000.0, { { 40, 1, 0, 0.9 } } },
        { "levels glide", 44100.0, { { 40, 5, 0, 0.8 }, { 200, 10, 0, 0.3 }, { 200, 9, 6.0, 0 }, { 500, 4, 0, 0.2 } } },
        { "everything at once", 96000.0, { { 10, 2, 0, 0.1 }, { 10, 5, 0, 0.9 }, { 10, 4, 0, 0.7 }, { 10, 9, -12.0, 0 } } },
    };
    for (const auto& cc : cases)
    {
        SampleRateConstants rc (cc.rate);
        ChorusEffect chunked (rc), single (rc);
        for (ChorusEffect* c : { &chunked, &single })
        {
            c->parameterChanged (chorusReading (1, 0, 0.4));
            c->parameterChanged (chorusReading (2, 0, 0.6));
            c->parameterChanged (chorusReading (3, 0, 0.7));
            c->parameterChanged (chorusReading (4, 0, 1.0));
            c->parameterChanged (chorusReading (5, 0, 0.5));
            c->parameterChanged (chorusReading (6, 0, 0.5));
            c->parameterChanged (chorusReading (7, 40.0));
            c->parameterChanged (chorusReading (8, 9000.0));
            c->parameterChanged (chorusReading (9, -3.0));
            c->parameterChanged (chorusReading (10, 0, 0.5));
            c->reset();
        }
        std::mt19937 rng (23);
        std::uniform_real_distribution<double> u (-0.5, 0.5);
        constexpr int block = 64;
        std::vector<double> l (block), r (block), l2 (block), r2 (block);
        for (int b = 0; b < 1200; ++b)
        {
            for (const auto& change : cc.changes)
                if (change.atBlock == b)
                    for (ChorusEffect* c : { &chunked, &single })
                        c->parameterChanged (chorusReading (change.row, change.value, change.normalised));
            // Blocks 800 to 999 are 12800 silent samples. Noise returns for the last 200 blocks,
            // so the way back from quiet is compared as well.
            const bool quiet = b >= 800 && b < 1000;
            for (int i = 0; i < block; ++i)
            {
                l[(size_t) i] = l2[(size_t) i] = quiet ? 0.0 : u (rng);
                r[(size_t) i] = r2[(size_t) i] = quiet ? 0.0 : u (rng);
            }
            // This must equal the 0.7 that row 3 was given above; another number would make the
            // two choruses sound different instead of just taking different paths.
            single.setRate (0.7);
            chunked.process (l.data(), r.data(), block);
            single.process (l2.data(), r2.data(), block);
            // memcmp compares bits, so 0.0 and -0.0 count as different where == would accept them.
            for (int i = 0; i < block; ++i)
                ASSERT_TRUE (std::memcmp (&l[(size_t) i], &l2[(size_t) i], sizeof (double)) == 0
                             && std::memcmp (&r[(size_t) i], &r2[(size_t) i], sizeof (double)) == 0)
                    << cc.name << " block " << b << " sample " << i << ": " << l[(size_t) i] << " " << l2[(size_t) i];
        }
    }
}
