// The reverb's and the interpolated delay line's output for settings, rates and table shapes
// the reference scenes do not reach, compared with recordings of the output.
#include "dsp/InterpolatedDelayLine.h"
#include "engine/effects/InsertReverb.h"
#include "dsp/SampleRateConstants.h"
#include "support/RecordedOutput.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
ParameterReading exactReverbReading (int row, double value, double normalised)
{
    auto r = ParameterReading::make (179 + row, value, normalised, 0, false);
    r.row = row;
    return r;
}

struct ReverbCase
{
    double rate;
    uint32_t seed;
    double modulation;     // early and late, normalised
    double feedback;       // normalised
    double lateSize;       // normalised
    double preDelay;       // normalised
    int block;
    bool changesSettings;  // random settings every few blocks
};

RecordedOutput renderReverb (const ReverbCase& c)
{
    SampleRateConstants rc (c.rate);
    auto rv = std::make_unique<effects::InsertReverb> (rc);
    rv->setSeed (c.seed);
    rv->parameterChanged (exactReverbReading (1, 0.0, c.preDelay));
    rv->parameterChanged (exactReverbReading (2, 3.5, 0.1));
    rv->parameterChanged (exactReverbReading (3, 0.0, 0.6));
    rv->parameterChanged (exactReverbReading (4, 9000.0, 0.8));
    rv->parameterChanged (exactReverbReading (5, 0.0, c.modulation));
    rv->parameterChanged (exactReverbReading (6, 5.1 + 46.0 * c.lateSize, c.lateSize));
    rv->parameterChanged (exactReverbReading (7, 0.0, 0.7));
    rv->parameterChanged (exactReverbReading (8, 0.0, c.feedback));
    rv->parameterChanged (exactReverbReading (9, 6000.0, 0.7));
    rv->parameterChanged (exactReverbReading (10, 0.0, c.modulation));
    rv->parameterChanged (exactReverbReading (11, 0.0, 0.6));
    rv->parameterChanged (exactReverbReading (12, 0.0, 0.7));
    rv->prepare (rc, c.block);

    std::mt19937 rng (c.seed + 99);
    std::uniform_real_distribution<double> u (0.0, 1.0);
    RecordedOutput output;
    const int total = (int) (c.rate * 1.5);
    std::vector<double> l ((size_t) c.block), r ((size_t) c.block);
    int blockIndex = 0;
    for (int start = 0; start < total; start += c.block, ++blockIndex)
    {
        if (c.changesSettings && blockIndex % 7 == 3)
        {
            rv->parameterChanged (exactReverbReading (1, 0.0, 0.05 * u (rng)));
            rv->parameterChanged (exactReverbReading (2, 1.1 + 19.4 * u (rng), 0.0));
            rv->parameterChanged (exactReverbReading (3, 0.0, u (rng)));
            rv->parameterChanged (exactReverbReading (4, 20.0 + 21980.0 * u (rng), 0.0));
            rv->parameterChanged (exactReverbReading (5, 0.0, u (rng)));
            const double late = u (rng);
            rv->parameterChanged (exactReverbReading (6, 5.1 + 46.0 * late, late));
            rv->parameterChanged (exactReverbReading (7, 0.0, u (rng)));
            rv->parameterChanged (exactReverbReading (8, 0.0, u (rng)));
            rv->parameterChanged (exactReverbReading (9, 20.0 + 21980.0 * u (rng), 0.0));
            rv->parameterChanged (exactReverbReading (10, 0.0, u (rng)));
            rv->parameterChanged (exactReverbReading (11, 0.0, u (rng)));
            rv->parameterChanged (exactReverbReading (12, 0.0, u (rng)));
        }
        const int n = std::min (c.block, total - start);
        // Noise bursts, a lone impulse, then silence long enough for the idle mode.
        for (int i = 0; i < n; ++i)
        {
            const int t = start + i;
            const bool burst = t < (int) (0.1 * c.rate) || (t > (int) (0.4 * c.rate) && t < (int) (0.45 * c.rate));
            l[(size_t) i] = burst ? 2.0 * u (rng) - 1.0 : (t == (int) (0.7 * c.rate) ? 0.8 : 0.0);
            r[(size_t) i] = burst ? 2.0 * u (rng) - 1.0 : 0.0;
        }
        rv->process (l.data(), r.data(), n);
        for (int i = 0; i < n; ++i)
        {
            output.add (l[(size_t) i]);
            output.add (r[(size_t) i]);
        }
    }
    return output;
}

struct LineCase
{
    double rate;
    int phases, taps;   // 0 phases: the line's own table
    bool centred;
    int mode;           // 0 gliding tick, 1 random raw delays, 2 gliding setRawDelay targets
};

RecordedOutput renderLine (const LineCase& c)
{
    SampleRateConstants rc (c.rate);
    InterpolatedDelayLine line (rc, 0.02f, c.centred);
    std::vector<float> shared;
    if (c.phases > 0)
    {
        shared = InterpolatedDelayLine::buildTable (c.phases, c.taps);
        line.setTable (shared.data(), c.taps, c.phases);
    }
    line.prepare();
    const int length = line.getLength();
    std::mt19937 rng ((uint32_t) (c.phases * 131 + c.taps * 7 + c.mode + (c.centred ? 1000 : 0)));
    std::uniform_real_distribution<float> u (0.0f, 1.0f);
    RecordedOutput output;
    for (int i = 0; i < 12000; ++i)
    {
        const float x = (i / 700) % 3 == 2 ? 0.0f : 2.0f * u (rng) - 1.0f;
        float y = 0.0f;
        if (c.mode == 1)
        {
            // Whole range and beyond, small delays with fine fractions, exact integers.
            const float pick = u (rng);
            float d = pick < 0.3f ? -2.0f + (float) (length + 4) * u (rng)
                    : pick < 0.5f ? -0.75f + 2.0f * u (rng) * u (rng) * u (rng)
                    : pick < 0.7f ? (float) (int) ((float) length * u (rng))
                    : pick < 0.8f ? (float) (length - 1) - 0.001f * u (rng)
                                  : 1.0f + 40.0f * u (rng);
            y = line.readAndWrite (x, d);
        }
        else
        {
            if (i % 1500 == 0)
            {
                const float target = -3.0f + (float) (length + 6) * u (rng);
                if (c.mode == 0)
                    line.setDelay (target);
                else
                    line.setRawDelay (target);
                if (i % 4500 == 0)
                    line.snapDelay();
            }
            y = line.tick (x);
        }
        output.add (y);
    }
    return output;
}
} // namespace

TEST (ReverbExactness, OutputsMatchTheRecordings)
{
    const ReverbCase cases[] {
        { 44100.0, 1, 0.0, 0.3, 0.5, 0.0, 512, false },
        { 44100.0, 7, 0.5, 0.8, 0.2, 0.01, 256, false },
        { 48000.0, 3, 1.0, 0.95, 0.9, 0.02, 64, false },
        { 96000.0, 5, 0.7, 0.6, 0.6, 0.0, 512, true },
        { 22050.0, 9, 0.3, 0.99, 1.0, 0.03, 37, true },
        { 192000.0, 2, 1.0, 0.5, 0.0, 0.001, 1, false },
    };
    int index = 0;
    for (const auto& c : cases)
        EXPECT_TRUE (matchesRecording (renderReverb (c), "reverb-" + std::to_string (index++)))
            << c.rate << " seed " << c.seed << " block " << c.block;
}

TEST (ReverbExactness, DelayLineOutputsMatchTheRecordings)
{
    const LineCase cases[] {
        { 44100.0, 0, 16, false, 0 },
        { 44100.0, 0, 16, true, 0 },
        { 48000.0, 0, 16, false, 1 },
        { 96000.0, 0, 16, false, 2 },
        { 44100.0, 512, 8, false, 0 },
        { 48000.0, 512, 8, false, 1 },
        { 22050.0, 512, 8, true, 2 },
        { 44100.0, 64, 12, false, 1 },
        { 48000.0, 32, 16, true, 0 },
    };
    int index = 0;
    for (const auto& c : cases)
        EXPECT_TRUE (matchesRecording (renderLine (c), "delay-line-" + std::to_string (index++)))
            << c.phases << "x" << c.taps << " mode " << c.mode;
}

TEST (ReverbExactness, IdleZeroRunsMatchSingleWrites)
{
    // The idle mode writes its zeros in runs; ring, mirror, guard and write index must end
    // up as after one write per sample, across the wrap and for runs longer than the ring.
    SampleRateConstants rc (44100.0);
    auto table = InterpolatedDelayLine::buildTable (512, 8);
    struct Case { int prefill, count; };
    for (auto c : { Case { 0, 1 }, Case { 5, 30 }, Case { 400, 41 }, Case { 430, 3 }, Case { 436, 20 }, Case { 100, 1000 } })
    {
        InterpolatedDelayLine a (rc, 0.01f, false), b (rc, 0.01f, false);   // 441 samples
        a.setTable (table.data(), 8, 512);
        b.setTable (table.data(), 8, 512);
        std::mt19937 rng (3);
        std::uniform_real_distribution<float> u (-1.0f, 1.0f);
        for (int i = 0; i < a.getLength() + c.prefill; ++i)
        {
            const float x = u (rng);
            a.write (x);
            b.write (x);
        }
        a.writeZeros (c.count);
        for (int i = 0; i < c.count; ++i)
            b.write (0.0f);
        EXPECT_TRUE (a.holdsTheSameAs (b)) << c.prefill << " " << c.count;
    }
}

TEST (ReverbExactness, ChunkedPathMatchesSampleBySample)
{
    // The lines read a chunk ahead of its writes; one-sample blocks take every line a step
    // at a time, and both must give the same bits. Some cases first move a line's write
    // position, so the lines no longer share one.
    struct Case { double rate; bool unshared; int block; };
    for (auto c : { Case { 44100.0, false, 512 }, Case { 96000.0, true, 100 }, Case { 22050.0, true, 7 } })
    {
        SampleRateConstants rc (c.rate);
        auto lanes = std::make_unique<effects::InsertReverb> (rc);
        auto plain = std::make_unique<effects::InsertReverb> (rc);
        std::mt19937 rng (11);
        std::uniform_real_distribution<double> u (0.0, 1.0);
        for (auto* rv : { lanes.get(), plain.get() })
        {
            rv->setSeed (5);
            rv->parameterChanged (exactReverbReading (5, 0.0, 1.0));
            rv->parameterChanged (exactReverbReading (10, 0.0, 0.8));
            rv->parameterChanged (exactReverbReading (8, 0.0, 0.9));
            rv->parameterChanged (exactReverbReading (12, 0.0, 0.6));
            rv->prepare (rc, c.block);
            if (c.unshared)
            {
                rv->getEarlyLine (3).write (0.25f);
                rv->getLateLine (9).write (-0.5f);
            }
        }
        std::vector<double> l1 ((size_t) c.block), r1 ((size_t) c.block), l2, r2;
        for (int start = 0; start < (int) (0.6 * c.rate); start += c.block)
        {
            for (int i = 0; i < c.block; ++i)
            {
                l1[(size_t) i] = start < 4000 ? 2.0 * u (rng) - 1.0 : 0.0;
                r1[(size_t) i] = start < 4000 ? 2.0 * u (rng) - 1.0 : 0.0;
            }
            l2 = l1;
            r2 = r1;
            lanes->process (l1.data(), r1.data(), c.block);
            for (int i = 0; i < c.block; ++i)
                plain->process (&l2[(size_t) i], &r2[(size_t) i], 1);
            for (int i = 0; i < c.block; ++i)
            {
                ASSERT_EQ (std::memcmp (&l1[(size_t) i], &l2[(size_t) i], sizeof (double)), 0) << c.rate << " at " << start + i;
                ASSERT_EQ (std::memcmp (&r1[(size_t) i], &r2[(size_t) i], sizeof (double)), 0) << c.rate << " at " << start + i;
            }
        }
    }
}

TEST (ReverbExactness, RepeatedDelayRequestsMatchFreshReads)
{
    // A line asked for the same delay sample after sample reuses its window position; a
    // twin whose every read is preceded by another request computes it anew each time.
    SampleRateConstants rc (48000.0);
    for (int shape : { 0, 1 })
        for (float request : { -1.0f, -0.75f, -0.0f, 0.0f, 0.01f, 0.5f, 1.0f, 1.5f, 100.25f, 263.0f, 500.0f })
        {
            InterpolatedDelayLine a (rc, 0.0055f, false), b (rc, 0.0055f, false);   // 264 samples
            std::vector<float> table;
            if (shape == 1)
            {
                table = InterpolatedDelayLine::buildTable (512, 8);
                a.setTable (table.data(), 8, 512);
                b.setTable (table.data(), 8, 512);
            }
            std::mt19937 rng (9);
            std::uniform_real_distribution<float> u (-1.0f, 1.0f);
            for (int i = 0; i < 700; ++i)
            {
                const float x = u (rng);
                b.read (request == 7.0f ? 8.0f : 7.0f);
                const float expected = b.readAndWrite (x, request);
                const float got = a.readAndWrite (x, request);
                ASSERT_EQ (std::memcmp (&got, &expected, sizeof (float)), 0) << shape << " " << request << " at " << i;
            }
        }
}

TEST (ReverbExactness, BlockReadsMatchSingleSteps)
{
    // readBlock then writeBlock over a block the line may read ahead of gives, bit for bit,
    // what read-then-write sample by sample gives: for every table shape, delays short and
    // long, fractional and whole, below one sample and at the end of the ring, across the
    // ring's wrap; each delay of a block its own or (steady) one delay for the whole block.
    SampleRateConstants rc (48000.0);
    struct Shape { int phases, taps; };   // 0 phases: the line's own table
    std::mt19937 rng (21);
    std::uniform_real_distribution<float> u (0.0f, 1.0f);
    for (bool steady : { false, true })
    for (auto shape : { Shape { 0, 16 }, Shape { 512, 8 }, Shape { 64, 12 }, Shape { 32, 16 } })
        for (int block : { 1, 3, 4, 7, 16, 64 })
        {
            InterpolatedDelayLine a (rc, 0.002f, false), b (rc, 0.002f, false);   // 96 samples
            std::vector<float> table;
            if (shape.phases > 0)
            {
                table = InterpolatedDelayLine::buildTable (shape.phases, shape.taps);
                a.setTable (table.data(), shape.taps, shape.phases);
                b.setTable (table.data(), shape.taps, shape.phases);
            }
            const int length = a.getLength();
            std::vector<float> x ((size_t) block), delays ((size_t) block), got ((size_t) block);
            for (int start = 0; start < 40 * length; start += block)
            {
                // Either one delay range for the block that lets it read ahead, or (one block
                // in three) a single step with a delay anywhere, down to below one sample.
                const bool anywhere = (start / block) % 3 == 2;
                const int n = anywhere ? 1 : block;
                const float lowest = (float) (n - 1), highest = (float) (length - shape.taps);
                for (int i = 0; i < n; ++i)
                {
                    x[(size_t) i] = 2.0f * u (rng) - 1.0f;
                    const float pick = u (rng);
                    delays[(size_t) i] = anywhere ? -1.0f + (float) (length + 1) * u (rng)
                                       : pick < 0.2f ? (float) (int) (lowest + (highest - lowest) * u (rng))
                                       : pick < 0.3f ? highest
                                                     : lowest + (highest - lowest) * u (rng);
                    if (steady && ! anywhere)
                        delays[(size_t) i] = delays[0];
                }
                ASSERT_TRUE (a.readsAhead (lowest, highest, n));
                a.readBlock (delays.data(), got.data(), n);
                a.writeBlock (x.data(), n);
                for (int i = 0; i < n; ++i)
                {
                    const float expected = b.readAndWrite (x[(size_t) i], delays[(size_t) i]);
                    ASSERT_EQ (std::memcmp (&got[(size_t) i], &expected, sizeof (float)), 0)
                        << shape.phases << "x" << shape.taps << (steady ? " steady" : "") << " block " << block << " at "
                        << start + i << " delay "
                        << delays[(size_t) i];
                }
            }
            EXPECT_TRUE (a.holdsTheSameAs (b));
        }
}

TEST (ReverbExactness, SlowlyGlidingBlockReadsMatchSingleSteps)
{
    // Delays that move by less than a table row per sample, as the reverb's modulation moves
    // them, give groups of four reads that share one row and windows in a row: they match
    // read-then-write sample by sample bit for bit, also where a group crosses a whole sample
    // (the windows jump) or the ring's wrap, where the glide turns, and over blocks longer
    // than the reads place their windows at a time.
    SampleRateConstants rc (48000.0);
    struct Case { int phases, taps; float slope; int n; };   // 0 phases: the line's own table
    const Case cases[] { { 512, 8, 3e-4f, 64 },  { 512, 8, -7e-4f, 64 }, { 512, 8, 2e-3f, 64 }, { 512, 8, 0.05f, 64 },
                         { 0, 16, 1e-3f, 64 },   { 64, 12, -4e-3f, 64 }, { 32, 16, 9e-3f, 64 }, { 512, 8, 2e-3f, 150 },
                         { 0, 16, -0.3f, 71 } };
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> u (0.0f, 1.0f);
    for (const auto& c : cases)
    {
        InterpolatedDelayLine a (rc, 0.02f, false), b (rc, 0.02f, false);   // 960 samples
        std::vector<float> table;
        if (c.phases > 0)
        {
            table = InterpolatedDelayLine::buildTable (c.phases, c.taps);
            a.setTable (table.data(), c.taps, c.phases);
            b.setTable (table.data(), c.taps, c.phases);
        }
        const int length = a.getLength(), n = c.n;
        const float lowest = (float) (n - 1), highest = (float) (length - c.taps);
        std::vector<float> x ((size_t) n), delays ((size_t) n), got ((size_t) n);
        float delay = lowest + 0.5f * (highest - lowest), slope = c.slope;
        for (int start = 0; start < 30 * length; start += n)
        {
            for (int i = 0; i < n; ++i)
            {
                x[(size_t) i] = 2.0f * u (rng) - 1.0f;
                if ((delay + slope < lowest || delay + slope > highest) || u (rng) < 0.002f)
                    slope = -slope;
                delays[(size_t) i] = delay += slope;
            }
            ASSERT_TRUE (a.readsAhead (lowest, highest, n));
            a.readBlock (delays.data(), got.data(), n);
            a.writeBlock (x.data(), n);
            for (int i = 0; i < n; ++i)
            {
                const float expected = b.readAndWrite (x[(size_t) i], delays[(size_t) i]);
                ASSERT_EQ (std::memcmp (&got[(size_t) i], &expected, sizeof (float)), 0)
                    << c.phases << "x" << c.taps << " slope " << c.slope << " at " << start + i << " delay "
                    << delays[(size_t) i];
            }
        }
        EXPECT_TRUE (a.holdsTheSameAs (b));
    }
}

TEST (ReverbExactness, WritesStraightIntoTheRingMatchWriteBlock)
{
    // Blocks written where writeFront allows, the rest through writeBlock, leave the ring and
    // its guard as writeBlock alone does, through every wrap of the ring.
    SampleRateConstants rc (48000.0);
    std::mt19937 rng (8);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    for (int block : { 1, 5, 8, 64 })
    {
        InterpolatedDelayLine a (rc, 0.002f, false), b (rc, 0.002f, false);   // 96 samples, 16 taps
        std::vector<float> x ((size_t) block);
        int straight = 0;
        for (int start = 0; start < 20 * a.getLength(); start += block)
        {
            for (auto& v : x)
                v = u (rng);
            if (float* front = a.writeFront (block))
            {
                std::copy (x.begin(), x.end(), front);
                a.wroteFront (block);
                ++straight;
            }
            else
                a.writeBlock (x.data(), block);
            b.writeBlock (x.data(), block);
            ASSERT_TRUE (a.holdsTheSameAs (b)) << "block " << block << " at " << start;
        }
        EXPECT_GT (straight, 0) << "block " << block;
    }
}

TEST (ReverbExactness, ReadingAheadNeedsTheDelaysToCoverTheBlock)
{
    SampleRateConstants rc (48000.0);
    InterpolatedDelayLine line (rc, 0.002f, false);   // 96 samples, 16 taps
    struct Case { float lowest, highest; int n; bool ahead; };
    const Case cases[] {
        { -0.75f, 95.0f, 1, true },      // a single step reads before it writes
        { 63.0f, 80.0f, 64, true },
        { 62.9f, 80.0f, 64, false },     // the last step would read the block's first sample
        { 63.0f, 80.01f, 64, false },    // the window's far end would reach the block's writes
        { 3.0f, 80.0f, 4, true },
        { 0.0f, 0.0f, 2, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (line.readsAhead (c.lowest, c.highest, c.n), c.ahead) << c.lowest << " " << c.highest << " " << c.n;
}

TEST (ReverbExactness, TickBlocksMatchSingleTicks)
{
    // readTicks, glide and writeBlock over a block give the bits of tick sample by sample,
    // the block's own inputs read by its later ticks included, while the delay rests or
    // glides (short delays, across the ring's wrap, targets near either end), with room to
    // spare or the least scratch a read needs (the straddling windows alone).
    SampleRateConstants rc (48000.0);
    auto table = InterpolatedDelayLine::buildTable (512, 8);
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> u (0.0f, 1.0f);
    for (bool leastScratch : { false, true })
    for (bool shared : { false, true })
        for (int block : { 1, 5, 64, 300 })
        {
            InterpolatedDelayLine a (rc, 0.0055f, false), b (rc, 0.0055f, false);   // 264 samples
            if (shared)
            {
                a.setTable (table.data(), 8, 512);
                b.setTable (table.data(), 8, 512);
            }
            std::vector<float> history ((size_t) (a.getLength() + 2 * block + 8)), delays ((size_t) block);
            std::vector<int> runs ((size_t) (3 * block));
            const int historySize = leastScratch ? 2 * (a.getTaps() - 1) : (int) history.size();
            const InterpolatedDelayLine::TickScratch scratch { history.data(), historySize, runs.data(), (int) runs.size() };
            std::vector<float> x ((size_t) block);
            std::vector<double> got ((size_t) block);
            int blocksRead = 0;
            for (int start = 0; start < 6000; start += block)
            {
                if ((start / block) % 4 == 0)
                {
                    const float target = -0.75f + (float) (a.getLength() - 10) * u (rng) * u (rng);
                    a.setRawDelay (target);
                    b.setRawDelay (target);
                }
                for (auto& v : x)
                    v = 2.0f * u (rng) - 1.0f;
                const bool resting = a.isResting();
                if (! resting)
                    a.glideDelays (delays.data(), block);
                const bool read = a.readTicks (x.data(), resting ? nullptr : delays.data(), block, got.data(), scratch);
                if (! read)
                    for (int i = 0; i < block; ++i)
                        got[(size_t) i] = a.tick (x[(size_t) i]);
                else
                {
                    a.glide (block);
                    a.writeBlock (x.data(), block);
                    ++blocksRead;
                }
                for (int i = 0; i < block; ++i)
                {
                    const float expected = b.tick (x[(size_t) i]);
                    ASSERT_EQ ((float) got[(size_t) i], expected) << shared << " block " << block << " at " << start + i;
                    ASSERT_EQ (std::signbit (got[(size_t) i]), std::signbit (expected));
                }
                ASSERT_EQ (a.getCurrentDelay(), b.getCurrentDelay());
            }
            EXPECT_GT (blocksRead, 0) << block;
            EXPECT_TRUE (a.holdsTheSameAs (b));
        }
}
