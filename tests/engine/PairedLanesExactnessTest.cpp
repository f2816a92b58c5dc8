// Units that run two channels in the lanes of one register must give each channel the bits
// of the one-channel code it stands for: every output and every state word is compared
// byte for byte (signs of zero and NaNs included) with the one-channel result.
#include "engine/Oversampling.h"
#include "engine/Resampler.h"
#include "dsp/SampleRateConstants.h"
#include "dsp/StateVariableFilter.h"

#include "SeededRandom.h"
#include "support/SameBits.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{

// Quiet passages, signed zeros, small and large (saturating) signals.
double testSignal (SeededRandom& rng, int i) noexcept
{
    switch ((i / 64) % 5)
    {
        case 0: return 0.0;
        case 1: return i % 2 == 0 ? -0.0 : 0.0;
        case 2: return 1.0e-6 * (rng.unit() - 0.5);
        case 3: return rng.unit() - 0.5;
        default: return 40.0 * (rng.unit() - 0.5);
    }
}

using Mode = StateVariableFilter::Mode;
const Mode allModes[] { Mode::bypass,   Mode::lowPass, Mode::bandPass, Mode::highPass,  Mode::notch,  Mode::peak,
                        Mode::lowPass2, Mode::bell,    Mode::lowShelf, Mode::highShelf, Mode::allPass };
} // namespace

// The static two-filter entry against the mono saturating form on each filter, with the two
// filters at different cutoffs and dampings that change between chunks of 1 to 9 samples.
TEST (PairedLanesExactness, SaturatingFilterPairMatchesEachMonoFilter)
{
    // With fades on, a mode switch half way fades out over the later blocks.
    struct Case { double rate; bool doubleRate; int stages; bool fades = false; };
    const Case cases[] { { 44100.0, true, 0 }, { 48000.0, false, 1 }, { 96000.0, true, 1 }, { 22050.0, false, 0 },
                         { 48000.0, true, 0, true }, { 44100.0, false, 1, true } };
    for (const auto& c : cases)
        for (auto mode : allModes)
        {
            SampleRateConstants rc (c.rate);
            StateVariableFilter pairL (rc, 48.0, -48.0), pairR (rc, 48.0, -48.0);
            StateVariableFilter monoL (rc, 48.0, -48.0), monoR (rc, 48.0, -48.0);
            for (auto* f : { &pairL, &pairR, &monoL, &monoR })
            {
                f->setDoubleRate (c.doubleRate);
                f->setMode (mode);
                f->setSwitchFades (c.fades); // off as the sweep filter runs them
                f->setCascaded (c.stages == 1);
                f->setAmplitude (1.7, 1.3);
                f->reset();
            }
            SeededRandom rng ((uint64_t) ((int) mode + 2) * 131 + (uint64_t) c.rate);
            double l[9], r[9];
            bool switched = false;
            for (int i = 0; i < 3000;)
            {
                if (c.fades && ! switched && i >= 1500)
                {
                    // A switch mid-signal: a fade that lasts into the later blocks.
                    switched = true;
                    for (auto* f : { &pairL, &pairR, &monoL, &monoR })
                        f->setMode (mode == Mode::bell ? Mode::highPass : Mode::bell);
                }
                const double fL = 20.0 + 20000.0 * rng.unit() * rng.unit(), fR = 20.0 + 20000.0 * rng.unit();
                const double dL = 0.05 + 2.0 * rng.unit(), dR = rng.unit() < 0.3 ? dL : 0.05 + 2.0 * rng.unit();
                pairL.setFrequency (fL, dL);
                monoL.setFrequency (fL, dL);
                pairR.setFrequency (fR, dR);
                monoR.setFrequency (fR, dR);
                const int n = 1 + rng.below (9);
                for (int k = 0; k < n; ++k, ++i)
                {
                    l[k] = testSignal (rng, i);
                    r[k] = testSignal (rng, i + 97);
                }
                double expectedL[9], expectedR[9];
                for (int k = 0; k < n; ++k)
                {
                    expectedL[k] = monoL.processSample<StateVariableFilter::Form::saturating> (l[k]);
                    expectedR[k] = monoR.processSample<StateVariableFilter::Form::saturating> (r[k]);
                }
                StateVariableFilter::processPair<StateVariableFilter::Form::saturating> (pairL, pairR, l, r, n);
                for (int k = 0; k < n; ++k)
                {
                    ASSERT_TRUE (sameBits (l[k], expectedL[k])) << "mode " << (int) mode << " rate " << c.rate << " sample " << i;
                    ASSERT_TRUE (sameBits (r[k], expectedR[k])) << "mode " << (int) mode << " rate " << c.rate << " sample " << i;
                }
            }
            // The states left behind: the same outputs from here on, a step and then silence.
            for (auto [p, m] : { std::pair { &pairL, &monoL }, std::pair { &pairR, &monoR } })
                for (int k = 0; k < 8; ++k)
                {
                    const double x = k < 2 ? 0.25 : 0.0;
                    EXPECT_TRUE (sameBits (p->processSample<StateVariableFilter::Form::saturating> (x),
                                           m->processSample<StateVariableFilter::Form::saturating> (x)))
                        << "mode " << (int) mode << " sample " << k;
                }
        }
}

// The stereo resampler against one mono resampler per channel, up and down and at equal
// rates, over signals that start and stop.
TEST (PairedLanesExactness, StereoResamplerMatchesTwoMonoOnes)
{
    struct Case { int from, to; };
    const Case cases[] { { 48000, 44100 }, { 44100, 48000 }, { 96000, 44100 }, { 44100, 96000 },
                         { 22050, 44100 }, { 88200, 44100 }, { 44100, 44100 } };
    for (const auto& c : cases)
    {
        Resampler::StereoResampler stereo (c.from, c.to);
        auto monoL = Resampler::create (c.from, c.to), monoR = Resampler::create (c.from, c.to);
        SeededRandom rng ((uint64_t) c.from * 3 + (uint64_t) c.to);
        alignas (16) double frames[32];
        double outL[16], outR[16];
        long outputs = 0;
        for (int i = 0; i < 6000; ++i)
        {
            if (i == 4000)
            {
                stereo.reset();
                monoL->reset();
                monoR->reset();
            }
            const double a = testSignal (rng, i), b = testSignal (rng, i + 160);
            const int n = stereo.process (a, b, frames);
            ASSERT_EQ (monoL->process (a, outL), n) << c.from << "->" << c.to;
            ASSERT_EQ (monoR->process (b, outR), n) << c.from << "->" << c.to;
            for (int k = 0; k < n; ++k)
            {
                ASSERT_TRUE (sameBits (frames[2 * k], outL[k])) << c.from << "->" << c.to << " input " << i;
                ASSERT_TRUE (sameBits (frames[2 * k + 1], outR[k])) << c.from << "->" << c.to << " input " << i;
            }
            outputs += n;
        }
        EXPECT_GT (outputs, 0);
    }
}

// The stereo soft clipper runs its two channels through one tree of stages (and halves once
// at the end instead of at every down stage): each channel must come out as its own mono
// clipper's, for every factor.
TEST (PairedLanesExactness, StereoClipperMatchesTwoMonoOnes)
{
    using Clip = SoftClip<double>;
    auto check = [] (auto stereo, auto monoL, auto monoR, const char* name)
    {
        SeededRandom rng (29);
        for (int i = 0; i < 6000; ++i)
        {
            double l = testSignal (rng, i), r = testSignal (rng, i + 160);
            double a = l, b = r;
            stereo.processStereo (l, r);
            monoL.processMono (a);
            monoR.processMono (b);
            ASSERT_TRUE (sameBits (l, a)) << name << " left, input " << i;
            ASSERT_TRUE (sameBits (r, b)) << name << " right, input " << i;
        }
    };
    check (Clip::OverdriveStereo4x(), Clip::OverdriveMono4x(), Clip::OverdriveMono4x(), "4x");
    check (Clip::OverdriveStereo8x(), Clip::OverdriveMono8x(), Clip::OverdriveMono8x(), "8x");
    check (Clip::OverdriveStereo16x(), Clip::OverdriveMono16x(), Clip::OverdriveMono16x(), "16x");
}
