#include "engine/effects/TempoModulator.h"
#include "support/SameBits.h"

#include <gtest/gtest.h>

#include <vector>

using effects::TempoModulator;

namespace
{

struct Lane
{
    double phase, increment, offset, offsetTarget;
};

void setUp (TempoModulator& m, const Lane& lane, double outputSmoothing, double offsetCoefficient)
{
    m.setWaveform (TempoModulator::Waveform::Sine);
    m.setOutputSmoothing (outputSmoothing);
    m.updateRate();
    m.setPhase (lane.phase);
    m.setIncrement (lane.increment);
    m.setPhaseOffset (lane.offset);
    m.setPhaseOffsetTarget (lane.offsetTarget);
    m.setOffsetCoefficient (offsetCoefficient);
}
} // namespace

// A pair of sine modulators ticked in lanes gives, tick for tick, the bits of each one
// ticked alone: also through the rare wraps (a phase past 2 pi, offsets that push the
// read phase below 0 or past 2 pi, offsets beyond the gliding range) and with -0.
TEST (TempoModulatorExactness, SinePairTicksLikeTwoSingleModulators)
{
    SampleRateConstants rc (48000.0);
    const Lane plain { 0.0, 0.001, 0.0, 0.0 };
    const Lane cases[][2] {
        { plain, plain },
        { plain, { 0.3, 0.02, 1.5707963267948966, 3.141592653589793 } },
        { { 7.0, 0.01, 0.0, 0.0 }, plain },
        { plain, { 6.27, 0.004, 0.0, 0.0 } },
        { { 6.2, 0.003, 5.9, -6.0 }, { 0.1, 0.05, -5.0, 5.0 } },
        { { 1.0, 0.01, 20.0, 20.0 }, { 2.0, 0.01, -20.0, -19.0 } },
        { { -0.0, 0.0, -0.0, -0.0 }, { 0.0, 0.0, -0.0, 0.0 } },
        { { 40.0, 0.3, -12.0, 13.0 }, { 3.0, 1.7, 6.283185307179586, -6.283185307179586 } },
    };
    int caseIndex = 0;
    for (const auto& c : cases)
    {
        for (double smoothing : { 1.0, 0.01 })
        {
            TempoModulator a (rc), b (rc), soloA (rc), soloB (rc);
            setUp (a, c[0], smoothing, 0.05);
            setUp (soloA, c[0], smoothing, 0.05);
            setUp (b, c[1], smoothing, 0.002);
            setUp (soloB, c[1], smoothing, 0.002);
            TempoModulator::SinePair pair {};
            pair.load (a, b);
            for (int i = 0; i < 3000; ++i)
            {
                if (i == 1500)
                {
                    // New rates and targets mid-run, as the chorus hands them over.
                    for (TempoModulator* m : { &a, &soloA })
                    {
                        m->setIncrement (m->getIncrement() * 3.0);
                        m->setPhaseOffsetTarget (-m->getPhaseOffsetTarget());
                    }
                    for (TempoModulator* m : { &b, &soloB })
                        m->setOutputCoefficient (m->getOutputCoefficient() * 0.5);
                    pair.loadRates (a, b);
                }
                const StereoPair got = pair.tick();
                const double wantA = soloA.tick(), wantB = soloB.tick();
                ASSERT_TRUE (sameBits (got.left(), wantA) && sameBits (got.right(), wantB))
                    << "case " << caseIndex << " smoothing " << smoothing << " tick " << i << ": " << got.left() << " "
                    << wantA << " / " << got.right() << " " << wantB;
            }
            pair.store (a, b);
            EXPECT_TRUE (sameBits (a.getPhase(), soloA.getPhase()) && sameBits (a.getPhaseOffset(), soloA.getPhaseOffset())
                         && sameBits (a.getOutput(), soloA.getOutput()) && sameBits (b.getPhase(), soloB.getPhase())
                         && sameBits (b.getPhaseOffset(), soloB.getPhaseOffset()) && sameBits (b.getOutput(), soloB.getOutput()))
                << "state after case " << caseIndex;
        }
        ++caseIndex;
    }
}

// The pair's sine argument is, lane for lane, the single modulator's wrapped read phase a
// quarter turn back, whatever the other lane holds: through phase wraps, sums below 0 or past
// 2 pi, a tiny negative sum that rounds onto 2 pi when wrapped, offsets beyond the gliding range.
TEST (TempoModulatorExactness, PairArgumentsWrapAsTheSingleModulator)
{
    const double twoPi = 6.283185307179586, quarterPi = 0.7853981633974483;
    const double cases[][2] { { 0.3, 1.0 },   { 7.0, 0.0 },    { twoPi, 0.0 },  { 0.0, -1e-20 },
                              { 6.0, 6.2 },   { 0.5, -6.28 },  { 1.0, 20.0 },   { 2.0, -20.0 },
                              { -0.0, -0.0 }, { 40.0, -12.0 }, { 1e-300, -0.0 } };
    for (const auto& l : cases)
        for (const auto& r : cases)
        {
            simd::Double2 p = StereoPair::of (l[0], r[0]).v;
            const StereoPair got { TempoModulator::SinePair::sineArgument (p, StereoPair::of (l[1], r[1]).v) };
            double wantPhase[2] { l[0], r[0] };
            const double want[2] { TempoModulator::wrappedAngle (wantPhase[0], l[1]) - quarterPi,
                                   TempoModulator::wrappedAngle (wantPhase[1], r[1]) - quarterPi };
            EXPECT_TRUE (sameBits (got.left(), want[0]) && sameBits (got.right(), want[1])
                         && sameBits (p.get (0), wantPhase[0]) && sameBits (p.get (1), wantPhase[1]))
                << "(" << l[0] << ", " << l[1] << ") beside (" << r[0] << ", " << r[1] << "): " << got.left() << " "
                << want[0] << " / " << got.right() << " " << want[1];
        }
}

// Ticking a block at once gives the bits of tick() tick for tick, for every waveform, block
// lengths odd and even, through phase wraps and a gliding offset, and leaves the same state.
TEST (TempoModulatorExactness, BlockTicksLikeSingleTicks)
{
    using Waveform = TempoModulator::Waveform;
    SampleRateConstants rc (44100.0);
    const Lane lanes[] {
        { 0.0, 0.001, 0.0, 0.0 },
        { 6.2, 0.003, 5.9, -6.0 },
        { 40.0, 0.3, -12.0, 13.0 },
        { -0.0, 0.0, -0.0, -0.0 },
    };
    for (const Waveform w : { Waveform::Sine, Waveform::Triangle, Waveform::Square, Waveform::RampDown,
                              Waveform::SampleHold, Waveform::HyperTriangle })
        for (const Lane& lane : lanes)
            for (const int block : { 1, 2, 3, 64, 511 })
            {
                TempoModulator blocked (rc), single (rc);
                for (TempoModulator* m : { &blocked, &single })
                {
                    setUp (*m, lane, 0.01, 0.05);
                    m->setWaveform (w);
                }
                std::vector<double> got ((size_t) block);
                for (int done = 0; done < 3000; done += block)
                {
                    blocked.tickBlock (got.data(), block);
                    for (int k = 0; k < block; ++k)
                    {
                        const double want = single.tick();
                        ASSERT_TRUE (sameBits (got[(size_t) k], want))
                            << "waveform " << (int) w << " phase " << lane.phase << " block " << block << " tick "
                            << done + k << ": " << got[(size_t) k] << " " << want;
                    }
                }
                EXPECT_TRUE (blocked.ticksLike (single)) << "waveform " << (int) w << " block " << block;
            }
}

// Two pairs ticked a block at once give, tick for tick, the bits of each pair's own ticks:
// with gliding and resting offsets, through the wraps, for blocks shorter and longer than
// the stretch the phases are gathered in; the caller's work beside them sees each sample once.
TEST (TempoModulatorExactness, TwoPairsTickedByBlocksTickLikeTheirOwnTicks)
{
    SampleRateConstants rc (48000.0);
    const Lane resting { 1.0, 0.002, 0.5, 0.5 };
    const Lane cases[][4] {
        { resting, resting, resting, resting },
        { resting, { 0.3, 0.02, 1.5707963267948966, 3.141592653589793 }, resting, resting },
        { { 6.2, 0.003, 5.9, -6.0 }, { 0.1, 0.05, -5.0, 5.0 }, { 7.0, 0.01, 0.0, 0.0 }, { 6.27, 0.004, 0.0, 0.0 } },
        { { 40.0, 0.3, -12.0, 13.0 }, { 3.0, 1.7, 6.283185307179586, -6.283185307179586 }, resting, resting },
        { { -0.0, 0.0, -0.0, 0.0 }, { 0.0, 0.0, -0.0, -0.0 }, { 1.0, 0.01, 20.0, 20.0 }, { 2.0, 0.01, -20.0, -19.0 } },
    };
    int caseIndex = 0;
    for (const auto& c : cases)
    {
        for (const int block : { 1, 7, 64, 150 })
        {
            TempoModulator mb[4] { TempoModulator (rc), TempoModulator (rc), TempoModulator (rc), TempoModulator (rc) };
            TempoModulator ms[4] { TempoModulator (rc), TempoModulator (rc), TempoModulator (rc), TempoModulator (rc) };
            for (int k = 0; k < 4; ++k)
                for (TempoModulator* m : { &mb[k], &ms[k] })
                    setUp (*m, c[k], k % 2 == 0 ? 1.0 : 0.01, k < 2 ? 0.05 : 0.002);
            TempoModulator::SinePair blockA {}, blockB {}, singleA {}, singleB {};
            blockA.load (mb[0], mb[1]);
            blockB.load (mb[2], mb[3]);
            singleA.load (ms[0], ms[1]);
            singleB.load (ms[2], ms[3]);
            std::vector<StereoPair> gotA ((size_t) block), gotB ((size_t) block);
            for (int done = 0; done < 1200; done += block)
            {
                // The work beside the ticks sees every sample of the block once, in order.
                std::vector<int> besides;
                besides.reserve ((size_t) block);
                TempoModulator::SinePair::tickBoth (blockA, blockB, gotA.data(), gotB.data(), block,
                                                    [&besides] (int i) { besides.push_back (i); });
                ASSERT_EQ ((int) besides.size(), block) << "case " << caseIndex << " block " << block;
                for (int k = 0; k < block; ++k)
                {
                    ASSERT_EQ (besides[(size_t) k], k) << "case " << caseIndex << " block " << block;
                    const StereoPair wantA = singleA.tick(), wantB = singleB.tick();
                    const StereoPair& a = gotA[(size_t) k];
                    const StereoPair& b = gotB[(size_t) k];
                    ASSERT_TRUE (sameBits (a.left(), wantA.left()) && sameBits (a.right(), wantA.right())
                                 && sameBits (b.left(), wantB.left()) && sameBits (b.right(), wantB.right()))
                        << "case " << caseIndex << " block " << block << " tick " << done + k;
                }
            }
            blockA.store (mb[0], mb[1]);
            blockB.store (mb[2], mb[3]);
            singleA.store (ms[0], ms[1]);
            singleB.store (ms[2], ms[3]);
            for (int k = 0; k < 4; ++k)
                EXPECT_TRUE (mb[k].ticksLike (ms[k])) << "state after case " << caseIndex << " block " << block;
        }
        ++caseIndex;
    }
}
