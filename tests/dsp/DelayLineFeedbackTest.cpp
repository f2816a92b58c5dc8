// The double line's block reads against the same steps taken one at a time: a feedback loop
// run as a block gives the bits of writing and reading sample by sample, whichever way it
// takes (reads ahead of the block's writes, or step by step), and the block read refuses
// delays whose windows would reach the block's own writes.
#include "dsp/InterpolatedDelayLine.h"
#include "dsp/SampleRateConstants.h"
#include "support/SameBits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{
using Line = BasicInterpolatedDelayLine<double>;

struct Lcg
{
    uint32_t state;
    double unit()
    {
        state = state * 1664525u + 1013904223u;
        return (double) (state >> 8) / 16777216.0;
    }
};


// How a case picks its delays: from lo to hi samples, gliding or at random.
struct FeedbackCase
{
    const char* name;
    int taps, phases;   // 0 phases: the line's own 4 x 16 table
    double lo, hi;
    bool glide;
    int block;
};

const FeedbackCase feedbackCases[] = {
    { "long delays, block reads", 32, 512, 70.0, 90.0, true, 64 },
    { "short delays, step by step", 32, 512, 0.0, 3.0, false, 64 },
    { "delays crossing the block length", 32, 512, 1.0, 130.0, true, 48 },
    { "delays under the block: runs of reads first", 32, 512, 1.0, 40.0, false, 64 },
    { "a whole delay under the block: a run ends where it would read its own first write", 32, 512, 5.0, 5.0, true, 64 },
    { "up to the ring's end", 32, 512, 60.0, 96.0 - 32.0, false, 37 },
    { "single steps", 32, 512, 0.5, 40.0, false, 1 },
    { "the line's own table", 0, 0, 0.0, 60.0, true, 16 },
    { "slow glide: most rows read twice in a row", 32, 512, 70.0, 70.05, true, 63 },
    { "one delay: every row read twice in a row", 32, 512, 80.25, 80.25, true, 64 },
    { "slow glide, 12 taps", 12, 64, 50.0, 50.2, true, 33 },
    { "slow glide, 4 taps", 4, 64, 50.0, 50.2, true, 33 },
};
} // namespace

TEST (DspDelayLineFeedback, BlockLoopMatchesWritingAndReadingEachSample)
{
    for (const auto& fc : feedbackCases)
    {
        SampleRateConstants c (48000.0);
        Line block (c, 0.002f, false), single (c, 0.002f, false);   // 96 samples
        std::vector<double> table;
        if (fc.phases > 0)
        {
            table = Line::buildTable (fc.phases, fc.taps);
            block.setTable (table.data(), fc.taps, fc.phases);
            single.setTable (table.data(), fc.taps, fc.phases);
        }
        Lcg rng { 11u };
        double lastBlock = 0.0, last[2] { 0.0, 0.0 };
        double phase = 0.0;
        for (int round = 0; round < 60; ++round)
        {
            const int n = fc.block - (round % 3 == 2 ? (int) (rng.unit() * fc.block * 0.5) : 0);
            std::vector<double> x ((size_t) n), feedback ((size_t) n), first ((size_t) n), second ((size_t) n);
            for (int i = 0; i < n; ++i)
            {
                x[(size_t) i] = 2.0 * rng.unit() - 1.0;
                feedback[(size_t) i] = round % 2 == 0 ? 0.7 : 0.9 * rng.unit();
                phase += 0.01;
                const double u = fc.glide ? 0.5 + 0.5 * std::sin (phase) : rng.unit();
                first[(size_t) i] = fc.lo + (fc.hi - fc.lo) * u;
                second[(size_t) i] = fc.lo + (fc.hi - fc.lo) * (fc.glide ? 1.0 - u : rng.unit());
            }
            std::vector<double> gotFirst ((size_t) n), gotSecond ((size_t) n);
            block.runFeedbackLoop (x.data(), feedback.data(), first.data(), second.data(), gotFirst.data(), gotSecond.data(), n, lastBlock);
            for (int i = 0; i < n; ++i)
            {
                single.write (x[(size_t) i] + feedback[(size_t) i] * last[0]);
                const double at[2] { first[(size_t) i], second[(size_t) i] };
                single.readEach (at, last, 2);
                ASSERT_TRUE (sameBits (gotFirst[(size_t) i], last[0]) && sameBits (gotSecond[(size_t) i], last[1]))
                    << fc.name << " round " << round << " step " << i;
            }
            ASSERT_TRUE (sameBits (lastBlock, last[0])) << fc.name;
            ASSERT_TRUE (block.holdsTheSameAs (single)) << fc.name << " round " << round;
        }
    }
}

TEST (DspDelayLineFeedback, BlockReadRefusesWindowsThatReachTheBlocksWrites)
{
    SampleRateConstants c (48000.0);
    Line line (c, 0.002f, false);
    const auto table = Line::buildTable (512, 32);
    line.setTable (table.data(), 32, 512);
    const int n = 16, length = line.getLength();
    struct Refusal
    {
        const char* name;
        double delay;
        bool reads;
    };
    const Refusal cases[] {
        { "as long as the block", (double) n, true },
        { "just under the block", n - 0.001, false },
        { "the ring's end less the window", (double) (length - 32), true },
        { "past it", length - 31.5, false },
        { "not a number", std::numeric_limits<double>::quiet_NaN(), false },
    };
    for (const auto& r : cases)
    {
        std::vector<double> delays ((size_t) n, 40.0), out ((size_t) n, -7.0);
        delays[(size_t) n / 2] = r.delay;
        EXPECT_EQ (line.readAfterWrites (delays.data(), out.data(), n), r.reads) << r.name;
        if (! r.reads)
            EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (double v) { return v == -7.0; })) << r.name;
    }
}

// A block read of more steps than any feedback run takes, its delays sweeping across many
// table rows while the ring wraps, against the same steps taken one at a time.
TEST (DspDelayLineFeedback, LongBlockReadMatchesEachStep)
{
    SampleRateConstants c (48000.0);
    Line block (c, 0.01f, false), single (c, 0.01f, false);   // 480 samples
    const auto table = Line::buildTable (512, 32);
    block.setTable (table.data(), 32, 512);
    single.setTable (table.data(), 32, 512);
    Lcg rng { 5u };
    for (int i = 0; i < block.getLength(); ++i)   // every read finds signal, not the cleared ring
    {
        const double v = 2.0 * rng.unit() - 1.0;
        block.write (v);
        single.write (v);
    }
    for (int round = 0; round < 6; ++round)
    {
        const int n = 150 + 7 * round;
        std::vector<double> x ((size_t) n), delays ((size_t) n), out ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            x[(size_t) i] = 2.0 * rng.unit() - 1.0;
            delays[(size_t) i] = 300.0 + 60.0 * std::sin (0.01 * (round * n + i));
        }
        ASSERT_TRUE (block.readAfterWrites (delays.data(), out.data(), n));
        block.writeBlock (x.data(), n);
        for (int i = 0; i < n; ++i)
        {
            single.write (x[(size_t) i]);
            double expected = 0.0;
            single.readEach (&delays[(size_t) i], &expected, 1);
            ASSERT_TRUE (sameBits (out[(size_t) i], expected)) << "round " << round << " step " << i;
        }
    }
}

// Windows of zeros read +0, never -0, whatever the signs of the zeros and of the
// coefficients (a -0 would reach the outputs through the mix), in every way a double line
// reads: with the built tables and with a table of averages, where -0 samples give only -0
// products.
TEST (DspDelayLineFeedback, ZeroWindowsReadPositiveZero)
{
    SampleRateConstants c (48000.0);
    struct Shape
    {
        int taps, phases;
        bool averages;
    };
    for (const Shape shape : { Shape { 32, 512, false }, Shape { 12, 64, false }, Shape { 0, 0, false }, Shape { 32, 4, true },
                               Shape { 12, 4, true }, Shape { 4, 4, true } })
        for (const double zero : { 0.0, -0.0 })
        {
            Line line (c, 0.002f, false);
            std::vector<double> table;
            if (shape.phases > 0)
            {
                table = shape.averages ? std::vector<double> ((size_t) (shape.taps * shape.phases), 1.0 / shape.taps)
                                       : Line::buildTable (shape.phases, shape.taps);
                line.setTable (table.data(), shape.taps, shape.phases);
            }
            for (int i = 0; i < 2 * line.getLength(); ++i)
                line.write (zero);
            const int n = 8;
            std::vector<double> delays ((size_t) n), x ((size_t) n, zero), feedback ((size_t) n, 0.5), out ((size_t) n, 1.0),
                second ((size_t) n, 1.0);
            for (int i = 0; i < n; ++i)
                delays[(size_t) i] = 20.0 + 0.37 * i;
            const std::string name = std::to_string (shape.taps) + " taps" + (shape.averages ? " averaging" : "")
                                   + (std::signbit (zero) ? ", -0" : ", +0");
            ASSERT_TRUE (line.readAfterWrites (delays.data(), out.data(), n));
            for (double v : out)
                EXPECT_TRUE (sameBits (v, 0.0)) << name << ": block read " << v;
            line.readEach (delays.data(), out.data(), n);
            for (double v : out)
                EXPECT_TRUE (sameBits (v, 0.0)) << name << ": read each " << v;
            EXPECT_TRUE (sameBits (line.read (33.3), 0.0)) << name;
            double last = zero;
            line.runFeedbackLoop (x.data(), feedback.data(), delays.data(), delays.data(), out.data(), second.data(), n, last);
            for (int i = 0; i < n; ++i)
                EXPECT_TRUE (sameBits (out[(size_t) i], 0.0) && sameBits (second[(size_t) i], 0.0))
                    << name << ": feedback loop " << out[(size_t) i] << " " << second[(size_t) i];
        }
}
