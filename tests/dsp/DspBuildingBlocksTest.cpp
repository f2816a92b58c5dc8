/*
 * Checks the sound-processing building blocks one at a time, either against known values or by
 * sending one input through several paths that must agree. Where paths must agree exactly, the
 * bytes are compared, which also tells -0.0 from +0.0; elsewhere a tolerance is given. Filters and
 * delays carry state from block to block, so the objects being compared are set up alike and fed
 * the same samples in the same order. Many of the processing calls work in place, which is why
 * expected values and copies are taken before the call that overwrites the input. Pseudo-random
 * input comes from generators with fixed seeds, so a failure repeats.
 */
#include "dsp/SampleRateConstants.h"
#include "dsp/AttackHoldReleaseEnvelope.h"
#include "dsp/CompensationDelay.h"
#include "dsp/GainFade.h"
#include "dsp/InterpolatedDelayLine.h"
#include "dsp/LookAheadCompressor.h"
#include "dsp/LookupTable.h"
#include "dsp/MeterScale.h"
#include "dsp/StateVariableFilter.h"
#include "dsp/ValueSmoother.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// The table covers -6 up to, but not including, 6: 12 / 120000 gives a spacing of 0.0001, so the
// last entry sits at 5.9999. Input at or beyond either end gets the end entry, which is why
// looking up 6.0 gives tanh (5.9999) and not tanh (6).
TEST (DspLookupTable, TanhTableEndsAndInterior)
{
    LookupTable t;
    t.buildTanh();
    EXPECT_EQ (t.getSize(), 120000);
    EXPECT_DOUBLE_EQ (t.lookup (-6.0), std::tanh (-6.0));
    EXPECT_DOUBLE_EQ (t.lookup (-100.0), std::tanh (-6.0));
    EXPECT_DOUBLE_EQ (t.lookup (6.0), t.getLastEntry());
    EXPECT_DOUBLE_EQ (t.lookup (1e9), t.getLastEntry());
    EXPECT_NEAR (t.getLastEntry(), std::tanh (5.9999), 1e-15);
    // The input lies between the entries at 0.1234 and 0.1235. Taking the nearer one would be off
    // by about 4e-5, so this tolerance holds only if the lookup interpolates.
    EXPECT_NEAR (t.lookup (0.123456), std::tanh (0.123456), 1e-8);
}

// The scale mirrors around index 128. The expected numbers fit 1 + 20 * log10 (k / 128) / 30, with
// k the distance from 128 and a floor of 0: k = 127 gives 0.99773, k = 5 gives 0.06117, and k = 4
// lies at -30.1 dB and so reads 0. Index 0 has k = 128 and gives exactly 1, while index 255 stays
// just below it.
TEST (DspMeterScale, CheckEntriesAtSixDb)
{
    MeterScale m (6.0);
    EXPECT_DOUBLE_EQ (m.getEntry (0), 1.0);
    EXPECT_NEAR (m.getEntry (255), 0.99773, 1e-5);
    for (int i = 124; i <= 132; ++i)
        EXPECT_EQ (m.getEntry (i), 0.0) << i;
    EXPECT_NEAR (m.getEntry (123), 0.06117, 1e-5);
    EXPECT_NEAR (m.getEntry (133), 0.06117, 1e-5);
    EXPECT_EQ (m.indexOf (-1e9), 0);
    EXPECT_EQ (m.indexOf (1e9), 255);
    // NaN fails every ordered comparison, so a plain clamp could let it through to the index
    // conversion; it has to land on a valid index, here 0.
    EXPECT_EQ (m.indexOf (std::nan ("")), 0);
}

// At 44100 Hz a change of 1.0 takes 500 steps of 0.002. A step moves the value by one step size
// towards its target, while snap puts it on the target at once, with exact equality.
TEST (DspValueSmoother, StepIsTwoThousandthsAtReferenceRate)
{
    SampleRateConstants c (44100.0);
    ValueSmoother s (c, 2);
    EXPECT_NEAR (s.getStepSize(), 0.002, 1e-9);
    s.setTarget (0, 1.0);
    s.step();
    EXPECT_NEAR (s.get (0), s.getStepSize(), 1e-15);
    s.snap();
    EXPECT_EQ (s.get (0), 1.0);
}

TEST (DspEnvelope, ZeroAttackReachesPeakInOneSample)
{
    SampleRateConstants c (44100.0);
    AttackHoldReleaseEnvelope e (c);
    e.setAttackTime (0.0);
    e.setReleaseTime (10.0);
    // The hold time is in milliseconds; this is the length of three samples at 44100 Hz.
    e.setHoldTime (3.0 * 1000.0 / 44100.0);
    e.trigger();
    // The peak lies above 1. The tolerance is tight enough to tell this constant from 1 / 0.99,
    // which differs from it by about 1e-10.
    EXPECT_NEAR (e.processSample(), 1.01010101, 1e-12);
    EXPECT_EQ (e.getState(), AttackHoldReleaseEnvelope::State::decay);
    double out = 0.0;
    // The bound turns an envelope that does not come to rest into a failed expectation instead of
    // an endless loop. At rest the value has to be exactly 0, not merely small.
    for (int i = 0; i < 100000 && e.getState() != AttackHoldReleaseEnvelope::State::idle; ++i)
        e.process (out);
    EXPECT_EQ (e.getState(), AttackHoldReleaseEnvelope::State::idle);
    EXPECT_EQ (e.getValue(), 0.0);
}

TEST (DspCompressor, RatioOneNeverReducesAndOffLookAheadIsUndelayed)
{
    SampleRateConstants c (44100.0);
    LookAheadCompressor comp (c);
    comp.setRatio (1.0);
    // With the threshold this low nearly all of the sine lies above it, so the unchanged output
    // comes from the ratio of 1 and not from a signal too quiet to be reduced.
    comp.setThreshold (-60.0);
    comp.setLookAhead (0.0);
    comp.reset();
    for (int i = 0; i < 1000; ++i)
    {
        const double x = std::sin (i * 0.1) * 0.9;
        EXPECT_DOUBLE_EQ (comp.processMono (x, x), x);
    }
}

TEST (DspCompressor, LookAheadDelaysAndGrowsRing)
{
    SampleRateConstants c (192000.0);
    LookAheadCompressor comp (c);
    comp.setRatio (1.0);
    comp.setLookAhead (0.01);   // 1920 samples: more than the construction ring's half
    comp.reset();
    EXPECT_EQ (comp.getLookAheadSamples(), 1920);
    EXPECT_GT (comp.getRingLength(), 1920);
    std::vector<double> out;
    // A single impulse at sample 10 is followed until well after it must come out. With a ratio of
    // 1 the gain stays at exactly 1, so the impulse returns unscaled at 10 + 1920 and can be
    // compared for equality.
    for (int i = 0; i < 4000; ++i)
        out.push_back (comp.processMono (i == 10 ? 1.0 : 0.0, 0.0));
    EXPECT_EQ (out[10 + 1920], 1.0);
}

TEST (DspCompressor, ReducesAboveThresholdAndAutoMakeUpIsUnityAtZeroDb)
{
    SampleRateConstants c (44100.0);
    LookAheadCompressor comp (c);
    comp.setThreshold (-20.0);
    comp.setRatio (4.0);
    comp.setAttack (0.1);
    comp.setLookAhead (0.0);
    comp.reset();
    double y = 0.0;
    // About 0.45 seconds of constant full-scale input, enough for the gain to settle; only the
    // last output is looked at.
    for (int i = 0; i < 20000; ++i)
        y = comp.processMono (1.0, 1.0);
    EXPECT_NEAR (20.0 * std::log10 (y), -15.0, 0.1);   // 20 dB over, ratio 4: 15 dB of reduction

    comp.setAutoMakeUp (true);
    // The automatic make-up equals the reduction that a 0 dB input gets: 20 dB over the threshold
    // times (1 - 1 / 4) is 15 dB, a factor of about 5.62. It follows a new threshold without a
    // reset; at 0 dB nothing is over, so the factor is 1.
    EXPECT_NEAR (comp.getMakeUp(), std::pow (10.0, 15.0 / 20.0), 1e-12);
    comp.setThreshold (0.0);
    EXPECT_DOUBLE_EQ (comp.getMakeUp(), 1.0);
}

// A constant input tells the two modes apart: the low-pass settles at the input value and the
// high-pass at 0. Right after the switch the output must still be where the low-pass left it, and
// only then fall towards 0, so that changing the mode makes no jump.
TEST (DspStateVariableFilter, ModeSwitchContinuesFromSameOutput)
{
    SampleRateConstants c (44100.0);
    StateVariableFilter f (c, 48.0, -48.0);
    constexpr auto linear = StateVariableFilter::Form::linear;
    f.setMode (StateVariableFilter::Mode::lowPass);
    // Puts the first mode fully in place before any sample runs. The later setMode has no such
    // call after it, which leaves its transition to be heard in the samples that follow.
    f.settleMode();
    f.reset();
    f.setFrequency (1000.0, 0.5);
    double last = 0.0;
    for (int i = 0; i < 2000; ++i)
        last = f.processSample<linear> (0.5);
    EXPECT_NEAR (last, 0.5, 1e-6);
    f.setMode (StateVariableFilter::Mode::highPass);
    f.setFrequency (1000.0, 0.5);
    const double first = f.processSample<linear> (0.5);
    EXPECT_NEAR (first, last, 1e-9);
    double y = first;
    // About 4.5 seconds, for both the transition and the high-pass's own response to die away.
    for (int i = 0; i < 200000; ++i)
        y = f.processSample<linear> (0.5);
    EXPECT_NEAR (y, 0.0, 1e-3);
}

TEST (DspStateVariableFilter, BellAtUnityGainIsTransparent)
{
    SampleRateConstants c (48000.0);
    StateVariableFilter f (c, 48.0, -48.0);
    f.setMode (StateVariableFilter::Mode::bell);
    f.settleMode();
    f.reset();
    // The second argument is the square root of the first, as in the other filter tests. The
    // bell's output is x + (A * A - 1) * twoR * bp, so with an amplitude of 1 the band-pass part
    // drops out and x remains, apart from rounding.
    f.setAmplitude (1.0, 1.0);
    f.setFrequency (1000.0, 0.7);
    for (int i = 0; i < 500; ++i)
    {
        const double x = std::sin (i * 0.3);
        EXPECT_NEAR (f.processSample<StateVariableFilter::Form::linear> (x), x, 1e-12);
    }
}

// Two filters tuned at once get the coefficients each gets alone, bit for bit, wherever
// the two frequencies lie (either side of a quarter of the rate, at the limits, repeated).
TEST (DspStateVariableFilter, TuningTwoAtOnceMatchesEachAlone)
{
    using Mode = StateVariableFilter::Mode;
    // The rows place a and b on purpose: the third asks for 0 and for far more than the rate, the
    // fourth gives both filters 44100 / 4 = 11025, and the last straddles 22050 / 4 = 5512.5.
    struct Case { double rate; bool doubled; Mode mode; double a, b; };
    const Case cases[] { { 44100.0, true, Mode::lowPass, 1000.0, 30000.0 },
                         { 48000.0, false, Mode::highShelf, 23999.5, 3.0 },
                         { 96000.0, true, Mode::bell, 0.0, 1e9 },
                         { 44100.0, false, Mode::lowShelf, 11025.0, 11025.0 },
                         { 22050.0, true, Mode::bandPass, 5512.4, 5512.6 } };
    for (const auto& c : cases)
    {
        SampleRateConstants rc (c.rate);
        // Filters 0 and 1 are tuned together, 2 and 3 alone, so filter k is compared with filter k
        // + 2. All four start as copies of one filter and get the same settings.
        std::vector<StateVariableFilter> f (4, StateVariableFilter (rc, 48.0, -48.0));
        for (auto& filter : f)
        {
            filter.setDoubleRate (c.doubled);
            filter.setMode (c.mode);
            filter.setAmplitude (1.4, std::sqrt (1.4));
            filter.reset();
        }
        // Tuning again to unchanged values must leave the same coefficients, whether or not a call
        // does the calculation afresh.
        for (int round = 0; round < 2; ++round) // the second repeats the inputs
        {
            StateVariableFilter::setFrequencies (f[0], c.a, f[1], c.b, 0.6);
            f[2].setFrequency (c.a, 0.6);
            f[3].setFrequency (c.b, 0.6);
            for (int k = 0; k < 2; ++k)
            {
                const auto together = f[k].getCoefficients(), alone = f[k + 2].getCoefficients();
                EXPECT_EQ (std::memcmp (&together, &alone, sizeof together), 0) << c.rate << " Hz, filter " << k;
            }
        }
    }
}

// A pair tuned and run step by step over a stretch gives the bits of setFrequencies and
// processPair per step: outputs, coefficients left in place and the state (the samples after
// the stretch). Sweeps cross a quarter of the rate and the limits, or hold still; the pairs
// that cannot share a register (modes differ, a switch is pending) take the calls' path.
TEST (DspStateVariableFilter, GlidingPairMatchesStepByStepCalls)
{
    using Mode = StateVariableFilter::Mode;
    using Form = StateVariableFilter::Form;
    // The mode named before is the one the filters warm up in; left and right are set afterwards.
    // Each tuning step covers perStep samples, and from and to are the ends of the frequency sweep
    // in Hz.
    struct Case { double rate; bool doubled, cascaded, fades; Mode left, right, before; Form form; int perStep; double from, to; };
    const Case cases[] {
        { 44100.0, true, false, false, Mode::lowPass, Mode::lowPass, Mode::lowPass, Form::saturating, 2, 20.0, 40000.0 },
        { 48000.0, true, false, false, Mode::highPass, Mode::highPass, Mode::highPass, Form::saturating, 2, 0.0, 1e9 },
        { 96000.0, false, true, false, Mode::bandPass, Mode::bandPass, Mode::bandPass, Form::saturating, 1, 9000.0, 30000.0 },
        { 44100.0, false, false, false, Mode::bell, Mode::bell, Mode::bell, Form::linear, 3, 100.0, 20000.0 },
        { 48000.0, true, true, false, Mode::highShelf, Mode::highShelf, Mode::highShelf, Form::linear, 2, 50.0, 5000.0 },
        { 48000.0, true, false, false, Mode::lowShelf, Mode::lowShelf, Mode::lowShelf, Form::saturating, 2, 300.0, 300.0 },
        { 44100.0, true, false, false, Mode::bypass, Mode::bypass, Mode::bypass, Form::saturating, 2, 100.0, 8000.0 },
        { 44100.0, true, false, false, Mode::lowPass, Mode::bandPass, Mode::lowPass, Form::saturating, 2, 200.0, 12000.0 },
        { 48000.0, true, false, true, Mode::highPass, Mode::highPass, Mode::lowPass, Form::saturating, 2, 500.0, 2000.0 },
    };
    for (const auto& c : cases)
    {
        SampleRateConstants rc (c.rate);
        std::vector<StateVariableFilter> f (4, StateVariableFilter (rc, 48.0, -48.0));
        // Filters 0 and 1 take the gliding call, 2 and 3 the step-by-step calls; an even index is
        // the left channel and an odd one the right.
        for (int k = 0; k < 4; ++k)
        {
            f[k].setDoubleRate (c.doubled);
            f[k].setCascaded (c.cascaded);
            f[k].setSwitchFades (c.fades);
            f[k].setAmplitude (1.4, std::sqrt (1.4));
            f[k].reset();
            f[k].setMode (c.before);
            f[k].setFrequency (1000.0, 0.5);
            // A few samples before the comparison give the filters a state other than zero, so a
            // path that loses or swaps state shows up from the first sample.
            double warm[8] { 0.9, -0.4, 0.7, 0.1, -0.8, 0.3, 0.5, -0.2 };
            f[k].process<StateVariableFilter::Form::saturating> (warm, 8);
            // Set after the warm-up and without settling, so where the mode differs from the
            // earlier one the switch is still pending when the stretch begins. In the row with a
            // low-pass on the left and a band-pass on the right, only the right filter has to
            // switch.
            f[k].setMode (k % 2 == 0 ? c.left : c.right);
        }
        constexpr int steps = 40;
        double hzLeft[steps], hzRight[steps], damping[steps];
        std::vector<StereoPair> x (steps * c.perStep), expected (x.size());
        for (int i = 0; i < steps; ++i)
        {
            // Runs from 0 at the first step to exactly 1 at the last, so both ends of the sweep
            // are reached.
            const double t = i / (steps - 1.0);
            hzLeft[i] = c.from + (c.to - c.from) * t;
            // The square bends the right channel's sweep away from the left's, while every fifth
            // step gives both the same frequency. Shared and separate tunings thus alternate
            // within one stretch.
            hzRight[i] = i % 5 == 0 ? hzLeft[i] : c.from + (c.to - c.from) * t * t;
            // Integer division makes four levels of ten steps each: 0.2, 0.6, 1.0 and 1.4.
            damping[i] = 0.2 + 0.4 * (i / 10); // held over runs of steps
        }
        // Both amplitudes go beyond 1, which takes the saturating form well into the curved part
        // of tanh.
        for (size_t j = 0; j < x.size(); ++j)
            x[j] = StereoPair::of (std::sin (0.37 * j) * 1.7, std::cos (0.11 * j) * 2.3);
        // The reference is one tuning per step, then the step's samples one call at a time. With
        // three samples per step, step 2 covers samples 6, 7 and 8. The samples are copied out to
        // l and r, so x keeps its input.
        for (int i = 0; i < steps; ++i)
        {
            StateVariableFilter::setFrequencies (f[2], hzLeft[i], f[3], hzRight[i], damping[i]);
            for (int j = i * c.perStep; j < (i + 1) * c.perStep; ++j)
            {
                double l = x[j].left(), r = x[j].right();
                if (c.form == Form::linear)
                    StateVariableFilter::processPair<Form::linear> (f[2], f[3], &l, &r, 1);
                else
                    StateVariableFilter::processPair<Form::saturating> (f[2], f[3], &l, &r, 1);
                expected[j] = StereoPair::of (l, r);
            }
        }
        // Must come after the reference loop, because it overwrites x, from which that loop reads
        // its input. The form is a template argument and so needs a branch rather than a
        // parameter.
        if (c.form == Form::linear)
            StateVariableFilter::processPairGliding<Form::linear> (f[0], f[1], hzLeft, hzRight, damping, x.data(), steps, c.perStep);
        else
            StateVariableFilter::processPairGliding<Form::saturating> (f[0], f[1], hzLeft, hzRight, damping, x.data(), steps, c.perStep);
        for (size_t j = 0; j < x.size(); ++j)
            ASSERT_TRUE (std::memcmp (&x[j], &expected[j], sizeof x[j]) == 0) << c.rate << " Hz, sample " << j;
        for (int k = 0; k < 2; ++k)
        {
            const auto gliding = f[k].getCoefficients(), stepped = f[k + 2].getCoefficients();
            EXPECT_EQ (std::memcmp (&gliding, &stepped, sizeof gliding), 0) << c.rate << " Hz, filter " << k;
            // The state is not compared directly; four more samples through each filter bring out
            // any difference in what the stretch left behind.
            double a[4] { 0.5, -0.25, 0.125, 0.0 }, b[4] { 0.5, -0.25, 0.125, 0.0 };
            f[k].process<StateVariableFilter::Form::saturating> (a, 4);
            f[k + 2].process<StateVariableFilter::Form::saturating> (b, 4);
            EXPECT_EQ (std::memcmp (a, b, sizeof a), 0) << c.rate << " Hz, filter " << k;
        }
    }
}

// setDelay returns true only when it changes the delay. Asking for the present delay, for the full
// length or for a negative one returns false and leaves the 3 in place, so the longest delay is
// one less than the length given at construction.
TEST (DspCompensationDelay, AlignmentRule)
{
    CompensationDelay d (4608);
    EXPECT_TRUE (d.setDelay (3));
    EXPECT_FALSE (d.setDelay (3));
    EXPECT_FALSE (d.setDelay (4608));
    EXPECT_FALSE (d.setDelay (-1));
    EXPECT_EQ (d.getDelay(), 3);
    double l[8] { 1, 2, 3, 4, 5, 6, 7, 8 }, r[8] { -1, -2, -3, -4, -5, -6, -7, -8 };
    d.process (l, r, 8);
    // A delay of 3 gives three zeros and then the input from its start; the last three inputs stay
    // in the ring.
    const double expectL[8] { 0, 0, 0, 1, 2, 3, 4, 5 };
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (l[i], expectL[i]);
        EXPECT_EQ (r[i], -expectL[i]);
    }
}

// Block processing against a plain per-sample delay, through stretches of signal, of +0.0
// (long enough for the ring to fall silent) and of -0.0, whose sign must come through. A
// second delay writes its blocks to other buffers; a third takes the left signal alone, in
// mono blocks and, every third block, sample by sample. Both feeds give the same delay.
TEST (DspCompensationDelay, BlocksMatchSampleBySampleDelay)
{
    // The rows put the delay below, at and above the block length. With a length of 979, a delay
    // of 700 and blocks of 512, the two add up to 1212, more than the ring's length. A delay of 99
    // in a length of 100 is the longest allowed.
    struct Case { int length, delay, block; };
    const Case cases[] { { 979, 1, 64 }, { 979, 7, 257 }, { 979, 300, 64 }, { 979, 300, 512 },
                         { 979, 700, 512 }, { 100, 99, 64 }, { 4608, 512, 512 }, { 4608, 3, 1 },
                         { 4608, 200, 1000 }, { 4608, 600, 1500 }, { 4608, 1100, 512 } };
    const auto feeds = { CompensationDelay::Feed::mixed, CompensationDelay::Feed::uniform };
    for (auto feed : feeds)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (feed == CompensationDelay::Feed::mixed ? "mixed feed" : "uniform feed");
            CompensationDelay d (c.length, feed), into (c.length, feed), mono (c.length, feed);
            ASSERT_TRUE (d.setDelay (c.delay));
            ASSERT_TRUE (into.setDelay (c.delay));
            ASSERT_TRUE (mono.setDelay (c.delay));
            // The reference holds exactly the last delay samples, oldest first, and starts as
            // zeros. Each step appends the new sample and then takes the front: with a delay of 1,
            // the first output is the initial 0 and the second is the first input.
            std::vector<double> historyL ((size_t) c.delay, 0.0), historyR ((size_t) c.delay, 0.0);
            uint32_t seed = 12345u + (uint32_t) c.delay;
            // The top 24 bits of the state are divided by 2^23 and shifted down by 1, which gives
            // values from -1 up to just under 1.
            auto noise = [&seed] { seed = seed * 1664525u + 1013904223u; return (double) (seed >> 8) / 8388608.0 - 1.0; };
            std::vector<double> l ((size_t) c.block), r ((size_t) c.block);
            for (int start = 0; start < 12000; start += c.block)
            {
                for (int i = 0; i < c.block; ++i)
                {
                    const int t = start + i;
                    // A stretch of 1500 samples outlasts even the longest delay of 1100, so in
                    // each +0.0 stretch that runs its full length the ring gets to hold nothing
                    // else.
                    const int stretch = (t / 1500) % 4;   // signal, +0.0, signal on the left only, -0.0
                    l[(size_t) i] = stretch == 0 || stretch == 2 ? noise() : (stretch == 3 ? -0.0 : 0.0);
                    r[(size_t) i] = stretch == 0 ? noise() : (stretch == 3 ? -0.0 : 0.0);
                }
                // These start as copies of the input and are turned into the expected output in
                // place, before any delay overwrites l and r.
                std::vector<double> wantL (l), wantR (r);
                for (size_t i = 0; i < wantL.size(); ++i)
                {
                    historyL.push_back (wantL[i]);
                    historyR.push_back (wantR[i]);
                    wantL[i] = historyL.front();
                    wantR[i] = historyR.front();
                    historyL.erase (historyL.begin());
                    historyR.erase (historyR.begin());
                }
                std::vector<double> monoL (l);
                // Block and single-sample calls take turns on one object, so each must leave the
                // ring and its position as the other expects them.
                if ((start / c.block) % 3 == 2)
                    for (auto& x : monoL)
                        x = mono.processSample (x);
                else
                    mono.processMono (monoL.data(), c.block);
                // Filled with 1.0 so that a sample the delay fails to write does not pass for a
                // zero.
                std::vector<double> intoL ((size_t) c.block, 1.0), intoR ((size_t) c.block, 1.0);
                // Has to run before the next call, which replaces its own input with the output.
                into.processInto (l.data(), r.data(), intoL.data(), intoR.data(), c.block);
                d.process (l.data(), r.data(), c.block);
                for (int i = 0; i < c.block; ++i)
                {
                    // Compares bytes, since == would take -0.0 and +0.0 for the same value.
                    ASSERT_EQ (std::memcmp (&intoL[(size_t) i], &wantL[(size_t) i], sizeof (double)), 0)
                        << "into: length " << c.length << " delay " << c.delay << " block " << c.block << " at " << start + i;
                    ASSERT_EQ (std::memcmp (&intoR[(size_t) i], &wantR[(size_t) i], sizeof (double)), 0)
                        << "into: length " << c.length << " delay " << c.delay << " block " << c.block << " at " << start + i;
                    ASSERT_EQ (std::memcmp (&monoL[(size_t) i], &wantL[(size_t) i], sizeof (double)), 0)
                        << "mono: length " << c.length << " delay " << c.delay << " block " << c.block << " at " << start + i;
                    ASSERT_EQ (std::memcmp (&l[(size_t) i], &wantL[(size_t) i], sizeof (double)), 0)
                        << "length " << c.length << " delay " << c.delay << " block " << c.block << " at " << start + i;
                    ASSERT_EQ (std::memcmp (&r[(size_t) i], &wantR[(size_t) i], sizeof (double)), 0)
                        << "length " << c.length << " delay " << c.delay << " block " << c.block << " at " << start + i;
                }
            }
        }
}

// Blocks of changing size, as bursts split at notes give them, against a per-sample delay,
// for either feed; each new delay starts from an empty ring, and a cleared delay passes
// samples unchanged.
TEST (DspCompensationDelay, BlocksOfChangingSizeAcrossDelayChanges)
{
    struct Case { int length; int delays[3]; };
    // A cleared delay comes last in the first row and between two delays in the second, so the way
    // into and out of that state is covered. The third has a length of only 64, which many of the
    // blocks exceed.
    const Case cases[] { { 979, { 13, 551, 0 } }, { 4608, { 700, 0, 40 } }, { 64, { 63, 1, 31 } } };
    const int blocks[] { 1, 37, 512, 5, 300, 64, 129, 2 };
    const auto feeds = { CompensationDelay::Feed::mixed, CompensationDelay::Feed::uniform };
    for (auto feed : feeds)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (feed == CompensationDelay::Feed::mixed ? "mixed feed" : "uniform feed");
            CompensationDelay inPlace (c.length, feed), into (c.length, feed);
            uint32_t seed = 777u;
            auto noise = [&seed] { seed = seed * 1664525u + 1013904223u; return (double) (seed >> 8) / 8388608.0 - 1.0; };
            for (int delay : c.delays)
            {
                // No delay at all is reached through clearDelay here, not by setting a delay of 0.
                if (delay == 0)
                {
                    inPlace.clearDelay();
                    into.clearDelay();
                }
                else
                {
                    ASSERT_TRUE (inPlace.setDelay (delay));
                    ASSERT_TRUE (into.setDelay (delay));
                }
                // Starts again as zeros for each delay, so any sample left in a ring from the
                // delay before would show as a mismatch.
                std::vector<double> history ((size_t) (2 * delay), 0.0);   // left then right, oldest first
                // The comma evaluates from left to right: done grows by the size of the block just
                // handled before b moves on to the next size.
                for (int done = 0, b = 0; done < 5000; done += blocks[b % 8], ++b)
                {
                    const int n = blocks[b % 8];
                    std::vector<double> l ((size_t) n), r ((size_t) n), wantL ((size_t) n), wantR ((size_t) n);
                    for (int i = 0; i < n; ++i)
                    {
                        l[(size_t) i] = noise();
                        // The right channel is the negative of the left, so exchanged or mixed
                        // channels cannot match.
                        r[(size_t) i] = -l[(size_t) i];
                        wantL[(size_t) i] = delay == 0 ? l[(size_t) i] : history[0];
                        wantR[(size_t) i] = delay == 0 ? r[(size_t) i] : history[(size_t) delay];
                        if (delay > 0)
                        {
                            // The right channel's oldest sample goes first, while it is still at
                            // index delay; erasing the left's first would shift it. With a delay
                            // of 2, L0 L1 R0 R1 becomes L0 L1 R1, then L1 R1, then L1 L2 R1, and
                            // finally L1 L2 R1 R2.
                            history.erase (history.begin() + delay);
                            history.erase (history.begin());
                            history.insert (history.begin() + (delay - 1), l[(size_t) i]);
                            history.push_back (r[(size_t) i]);
                        }
                    }
                    std::vector<double> intoL ((size_t) n), intoR ((size_t) n);
                    // Reads l and r while they still hold the input; the in-place call after it
                    // replaces them.
                    into.processInto (l.data(), r.data(), intoL.data(), intoR.data(), n);
                    inPlace.process (l.data(), r.data(), n);
                    ASSERT_EQ (l, wantL) << "length " << c.length << " delay " << delay << " at " << done;
                    ASSERT_EQ (r, wantR) << "length " << c.length << " delay " << delay << " at " << done;
                    ASSERT_EQ (intoL, wantL) << "length " << c.length << " delay " << delay << " at " << done;
                    ASSERT_EQ (intoR, wantR) << "length " << c.length << " delay " << delay << " at " << done;
                }
            }
        }
}

// Blocks only recorded (an output nobody reads) leave the rings as delaying them would:
// the blocks read afterwards match a delay that delayed every block, through signal, +0.0
// long enough for the rings to fall silent, and -0.0.
TEST (DspCompensationDelay, RecordedBlocksLeaveTheRingsAsDelayedOnes)
{
    struct Case { int length, delay; };
    const Case cases[] { { 979, 13 }, { 979, 152 }, { 979, 551 }, { 4608, 600 }, { 64, 63 } };
    const int blocks[] { 512, 1, 37, 300, 64, 129, 2, 700 };
    const auto feeds = { CompensationDelay::Feed::mixed, CompensationDelay::Feed::uniform };
    for (auto feed : feeds)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (feed == CompensationDelay::Feed::mixed ? "mixed feed" : "uniform feed");
            // One delay processes each block, the other only records two blocks out of three. Both
            // see the same input, so at each third block their outputs must agree.
            CompensationDelay every (c.length, feed), recording (c.length, feed);
            ASSERT_TRUE (every.setDelay (c.delay));
            ASSERT_TRUE (recording.setDelay (c.delay));
            uint32_t seed = 4242u;
            auto noise = [&seed] { seed = seed * 1664525u + 1013904223u; return (double) (seed >> 8) / 8388608.0 - 1.0; };
            for (int done = 0, b = 0; done < 9000; done += blocks[b % 8], ++b)
            {
                const int n = blocks[b % 8];
                std::vector<double> l ((size_t) n), r ((size_t) n);
                for (int i = 0; i < n; ++i)
                {
                    // Stretches of 1300 samples are longer than the longest delay of 600, so the
                    // rings have time to fill with zeros and to take up signal again.
                    const int stretch = ((done + i) / 1300) % 4;   // signal, +0.0, signal, -0.0
                    l[(size_t) i] = stretch % 2 == 0 ? noise() : (stretch == 3 ? -0.0 : 0.0);
                    r[(size_t) i] = stretch % 2 == 0 ? noise() : (stretch == 3 ? -0.0 : 0.0);
                }
                // Checked before each block, so the two must agree on being silent after recorded
                // blocks as well as after delayed ones.
                ASSERT_EQ (recording.holdsOnlyZeros(), every.holdsOnlyZeros()) << "delay " << c.delay << " at " << done;
                // The noise stays within -1 and 1, so a 9.0 left in the output can only be a
                // sample that was not written.
                std::vector<double> wantL ((size_t) n), wantR ((size_t) n), gotL ((size_t) n, 9.0), gotR ((size_t) n, 9.0);
                every.processInto (l.data(), r.data(), wantL.data(), wantR.data(), n);
                // Blocks 2, 5, 8 and so on are read, the others just recorded. There are eight
                // block sizes, and 3 and 8 share no factor, so each size comes up both ways during
                // the run.
                if (b % 3 != 2)
                {
                    recording.record (l.data(), r.data(), n);
                    continue;
                }
                recording.processInto (l.data(), r.data(), gotL.data(), gotR.data(), n);
                ASSERT_EQ (std::memcmp (gotL.data(), wantL.data(), sizeof (double) * (size_t) n), 0)
                    << "length " << c.length << " delay " << c.delay << " block " << n << " at " << done;
                ASSERT_EQ (std::memcmp (gotR.data(), wantR.data(), sizeof (double) * (size_t) n), 0)
                    << "length " << c.length << " delay " << c.delay << " block " << n << " at " << done;
            }
        }
}

// A fade out takes 4410 samples, a tenth of a second at 44100 Hz, and ends in the held state with
// a gain of exactly 0. Being held does not count as active, which is what ends the first loop. The
// fade in may differ by a sample or so but must end on exactly 1. The limit of 10000 keeps a fade
// that does not finish from hanging the test.
TEST (DspGainFade, FadesOutHoldsAndFadesIn)
{
    SampleRateConstants c (44100.0);
    GainFade f (c);
    f.startFadeOut();
    int n = 0;
    while (f.isActive() && n < 10000) { f.processSample(); ++n; }
    EXPECT_EQ (n, 4410);
    EXPECT_EQ (f.getState(), GainFade::State::held);
    EXPECT_EQ (f.getGain(), 0.0);
    f.startFadeIn();
    n = 0;
    while (f.isActive() && n < 10000) { f.processSample(); ++n; }
    EXPECT_NEAR (n, 4411, 1);
    EXPECT_EQ (f.getGain(), 1.0);
}

// The centred line's targets fit a subtraction of 9 followed by limits of 16 and 44099: 100
// becomes 91, 20 would become 11 and is raised to 16, and a huge request ends one sample short of
// the 44100 that one second takes. The plain line has the same upper limit but subtracts nothing,
// or 44100 would give 44091.
TEST (DspInterpolatedDelayLine, CentredTargets)
{
    SampleRateConstants c (44100.0);
    InterpolatedDelayLine line (c, 1.0f, true);
    struct Case { float asked, target; };
    for (auto k : { Case { 0.0f, 16.0f }, Case { 20.0f, 16.0f }, Case { 100.0f, 91.0f }, Case { 1e9f, 44099.0f } })
    {
        line.setDelay (k.asked);
        EXPECT_EQ (line.getTargetDelay(), k.target) << k.asked;
    }
    InterpolatedDelayLine plain (c, 1.0f, false);
    plain.setDelay (44100.0f);
    EXPECT_EQ (plain.getTargetDelay(), 44099.0f);
}

TEST (DspInterpolatedDelayLine, IntegerDelaysAreExactTapsFromTheWindowCentre)
{
    SampleRateConstants c (48000.0);
    for (float d : { 0.0f, 1.0f, 96.0f })
    {
        InterpolatedDelayLine line (c, 0.01f, false);
        // The raw delay counts from the smallest one the line allows, and snapping puts it in
        // force at once, so no glide blurs the impulse.
        line.setRawDelay (InterpolatedDelayLine::minimumRawDelay + d);
        line.snapDelay();
        std::vector<float> out;
        for (int i = 0; i < 300; ++i)
            out.push_back (line.tick (i == 5 ? 1.0f : 0.0f));
        // For a whole-sample delay only the window's centre tap carries weight, so the impulse fed
        // in at sample 5 comes out once. With d = 96 that is at 101 plus the window centre.
        const int expected = 5 + InterpolatedDelayLine::windowCentre + (int) d;
        for (int i = 0; i < 300; ++i)
        {
            if (i == expected)
                EXPECT_NEAR (out[(size_t) i], 1.0f, 2e-3f);   // the window's value at its centre tap
            else
                EXPECT_NEAR (out[(size_t) i], 0.0f, 1e-6f) << "d " << d << " at " << i;
        }
    }
}

TEST (DspInterpolatedDelayLine, LongestDelayKeepsWindowInsideBuffer)
{
    SampleRateConstants c (44100.0);
    InterpolatedDelayLine line (c, 0.001f, false);   // 44 samples
    const int length = line.getLength();
    // Asks for far more than the line holds; the target has to stop at one less than its length.
    line.setDelay (1e6f);
    line.snapDelay();
    EXPECT_EQ (line.getTargetDelay(), (float) (length - 1));
    // Run long enough to pass every write position; ASan guards the reads.
    float peak = 0.0f;
    for (int i = 0; i < 10 * length; ++i)
        peak = std::max (peak, std::abs (line.tick (std::sin ((float) i))));
    EXPECT_LT (peak, 2.0f);
}

namespace
{
// Every read of a line, in both sample types and several table shapes, against a direct
// sum over all the samples written so far: windows that wrap around the ring's end, delays
// up to the longest, below one sample and whole, after single writes, block writes and zeros.
template <typename Sample>
void checkReadsAgainstHistory (int phases, int taps, uint32_t seed)
{
    SampleRateConstants c (48000.0);
    BasicInterpolatedDelayLine<Sample> line (c, 0.002f, false);   // 96 samples
    std::vector<Sample> table;
    if (phases > 0)
    {
        // The argument orders differ: buildTable takes the phases first, setTable the taps first.
        table = BasicInterpolatedDelayLine<Sample>::buildTable (phases, taps);
        line.setTable (table.data(), taps, phases);
    }
    const int length = line.getLength(), n = line.getTaps(), p = line.getPhases();
    // Taken from the line itself, so the direct sum uses the same coefficients even when the line
    // runs on its own table.
    const Sample* rows = line.getTable();
    std::vector<Sample> history;   // everything written, oldest first
    uint32_t state = seed;
    auto unit = [&state]
    {
        state = state * 1664525u + 1013904223u;
        return (double) (state >> 8) / 16777216.0;
    };
    const double tolerance = sizeof (Sample) == 4 ? 1e-5 : 1e-13;
    for (int step = 0; step < 40 * length; ++step)
    {
        // One read in five has a whole delay, one in ten lies within 0.01 of the longest, one in
        // ten runs from -0.75 up to 1, and the rest spread over the full range.
        const double pick = unit();
        const Sample d = pick < 0.2 ? (Sample) (int) (unit() * length)
                       : pick < 0.3 ? (Sample) (length - 1) - (Sample) (0.01 * unit())
                       : pick < 0.4 ? (Sample) (-0.75 + 1.75 * unit())
                                    : (Sample) ((length - 1) * unit());
        // Where the window lies, from the whole history: tap j reads the sample `back` behind
        // the newest one, counted around the ring (the longest delays' windows reach past
        // the ring's oldest sample into its newest ones).
        const double pos = (double) length - (double) d - n;
        // With a length of 96, 16 taps, 4 phases and a delay of 10.25, pos is 69.75, so i0 is 69
        // and the fraction 0.75 picks row 3. Tap 0 then reads the sample 26 behind the newest and
        // tap 15 the one 11 behind.
        const int i0 = (int) std::floor (pos);
        // For a position just below a whole number the fraction can round up to 1, which would
        // pick a row past the last one.
        const int row = std::min ((int) ((pos - i0) * p), p - 1);
        double expected = 0.0, scale = 0.0;
        for (int j = 0; j < n; ++j)
        {
            // A delay of 95 in the same shape gives i0 = -15. Tap 0 then reads 110 % 96 = 14
            // behind the newest, tap 14 the newest itself, and tap 15 wraps to the oldest, 95
            // behind.
            const long back = (((long) length - 1 - i0 - j) % length + length) % length;
            // Samples from before the first write count as zeros, as in a cleared ring.
            const double x = back < (long) history.size() ? (double) history[history.size() - 1 - (size_t) back] : 0.0;
            expected += (double) rows[n * row + j] * x;
            // Sums the sizes of the products, so the tolerance follows the terms added up and not
            // a result that may nearly cancel.
            scale += std::abs ((double) rows[n * row + j] * x);
        }
        Sample got[2];
        got[0] = line.read (d);
        line.readEach (&d, got + 1, 1);
        for (Sample g : got)
            ASSERT_NEAR ((double) g, expected, tolerance * (scale + 1e-30)) << p << "x" << n << " step " << step << " delay " << d;

        // The write comes after the reads, so the first step reads a line that nothing was written
        // to. Every seventh step writes a block of 1 to 192 samples for a ring of 96, so some
        // blocks replace the whole ring in one call.
        const int kind = step % 7;
        const int count = kind == 0 ? 1 + (int) (unit() * 2 * length) : 1;
        std::vector<Sample> x ((size_t) count);
        for (auto& v : x)
            v = (Sample) (2.0 * unit() - 1.0);
        if (kind == 1 && unit() < 0.3)
        {
            // The random values already drawn are replaced by zeros too, so the history records
            // what the line was given.
            line.writeZeros (count);
            std::fill (x.begin(), x.end(), Sample (0));
        }
        else if (kind == 0)
            line.writeBlock (x.data(), count);
        else
            line.write (x[0]);
        history.insert (history.end(), x.begin(), x.end());
    }
}
} // namespace

TEST (DspInterpolatedDelayLine, ReadsMatchADirectSumOverTheHistory)
{
    struct Shape { int phases, taps; };   // 0 phases: the line's own table
    for (auto s : { Shape { 0, 16 }, Shape { 512, 8 }, Shape { 64, 12 } })
        checkReadsAgainstHistory<float> (s.phases, s.taps, 3);
    for (auto s : { Shape { 0, 16 }, Shape { 512, 32 }, Shape { 512, 8 }, Shape { 64, 12 }, Shape { 64, 4 } })
        checkReadsAgainstHistory<double> (s.phases, s.taps, 5);
}

// A series of filters run together gives the bits of each filter over the whole block in
// turn, and of sample-by-sample calls, for any mix of modes, stage counts, mode switches
// and more filters than run side by side (four one-stage filters take a path of their own).
TEST (DspStateVariableFilter, SeriesMatchesEachFilterInTurn)
{
    using M = StateVariableFilter;
    using Mode = M::Mode;
    constexpr auto linear = M::Form::linear;
    struct Setting
    {
        // Only the first count modes are used; the rest fill up the array.
        Mode modes[5];
        int count;
        bool switchMidway;
        // Gives filters 1 and 3 a second stage. The last two settings turn it off, which makes all
        // four of their filters one-stage.
        bool everyOtherCascaded = true;
    };
    const Setting settings[] = {
        { { Mode::highPass, Mode::lowPass, Mode::bell, Mode::bell, Mode::bypass }, 4, false },
        { { Mode::lowShelf, Mode::highShelf, Mode::notch, Mode::allPass, Mode::bypass }, 4, true },
        { { Mode::bypass, Mode::peak, Mode::bandPass, Mode::bypass, Mode::bypass }, 3, true },
        { { Mode::lowPass2, Mode::bell, Mode::highPass, Mode::lowShelf, Mode::highShelf }, 5, true },
        { { Mode::bell, Mode::bypass, Mode::bypass, Mode::bypass, Mode::bypass }, 1, false },
        { { Mode::highPass, Mode::lowPass, Mode::bell, Mode::bell, Mode::bypass }, 4, false, false },
        { { Mode::notch, Mode::peak, Mode::lowShelf, Mode::allPass, Mode::bypass }, 4, true, false },
    };
    SampleRateConstants c (48000.0);
    for (const auto& s : settings)
    {
        // Each call builds a set with equal settings and empty state, so the three ways of running
        // start from the same point.
        auto makeFilters = [&]
        {
            std::vector<M> filters;
            for (int f = 0; f < s.count; ++f)
            {
                filters.emplace_back (c, 48.0, -48.0);
                auto& filter = filters.back();
                filter.setDoubleRate (true);
                filter.setMode (s.modes[f]);
                filter.settleMode();
                filter.setCascaded (s.everyOtherCascaded && f % 2 == 1);
                filter.reset();
                filter.setAmplitude (1.5 + 0.25 * f, std::sqrt (1.5 + 0.25 * f));
                filter.setFrequency (200.0 + 900.0 * f, 0.4);
            }
            return filters;
        };
        auto series = makeFilters(), inTurn = makeFilters(), perSample = makeFilters();
        std::vector<double> a (400), b (400), d (400);
        for (int i = 0; i < 400; ++i)
            a[(size_t) i] = b[(size_t) i] = d[(size_t) i] = std::sin (0.37 * i) + 0.3 * std::sin (2.9 * i);
        bool switched = false;
        // The first 30 blocks add up to 115 samples and the long one then reaches 215. The mode
        // switch therefore happens at sample 215, the first block start at or after 200.
        for (int start = 0, k = 0; start < 400; ++k)
        {
            // Blocks of 1 to 7 samples (about what a series needs to start and end) and a long one.
            const int block = std::min (k == 30 ? 100 : k % 7 + 1, 400 - start);
            if (s.switchMidway && ! switched && start >= 200)
            {
                switched = true;
                // Only the first filter switches, in all three sets at the same sample. It is not
                // settled, so its transition runs through the blocks that follow.
                for (auto* set : { &series, &inTurn, &perSample })
                    (*set)[0].setMode (Mode::lowPass);
            }
            std::vector<M*> pointers;
            for (auto& f : series)
                pointers.push_back (&f);
            M::processSeries<linear> (pointers.data(), s.count, a.data() + start, block);
            for (auto& f : inTurn)
                f.process<linear> (b.data() + start, block);
            // Here each sample passes through all the filters before the next one starts, while
            // the loop above takes a whole block through one filter at a time. Each filter depends
            // only on its own input and state, so both orders must give the same result.
            for (int i = start; i < start + block; ++i)
                for (auto& f : perSample)
                    d[(size_t) i] = f.processSample<linear> (d[(size_t) i]);
            start += block;
        }
        EXPECT_EQ (std::memcmp (a.data(), b.data(), sizeof (double) * a.size()), 0) << s.count << " filters";
        EXPECT_EQ (std::memcmp (a.data(), d.data(), sizeof (double) * a.size()), 0) << s.count << " filters";
        EXPECT_TRUE (std::isfinite (a.back()));
        EXPECT_NE (a.back(), b.front()); // the filters did something
    }
}

// The EQ's saturating bands run together give the bits of each band over the block in turn
// and of per-sample calls, both channels at once, across a mode switch, with and without a
// two-stage band among them.
TEST (DspStateVariableFilter, SaturatingStereoSeriesMatchesEachFilterInTurn)
{
    using M = StateVariableFilter;
    using Mode = M::Mode;
    constexpr auto saturating = M::Form::saturating;
    struct Set
    {
        Mode modes[4];
        bool thirdCascaded;
    };
    // The last set repeats the modes of the first without the two-stage band, so both kinds of
    // series are run on the same modes.
    const Set modeSets[] = { { { Mode::lowShelf, Mode::bell, Mode::bell, Mode::highShelf }, true },
                             { { Mode::highPass, Mode::notch, Mode::allPass, Mode::lowPass }, true },
                             { { Mode::bypass, Mode::peak, Mode::bandPass, Mode::lowPass2 }, true },
                             { { Mode::lowShelf, Mode::bell, Mode::bell, Mode::highShelf }, false } };
    SampleRateConstants c (44100.0);
    for (const auto& setting : modeSets)
    {
        const auto& modes = setting.modes;
        auto makeFilters = [&]
        {
            std::vector<M> filters;
            for (int f = 0; f < 4; ++f)
            {
                filters.emplace_back (c, 48.0, -48.0);
                auto& filter = filters.back();
                filter.setMode (modes[f]);
                filter.settleMode();
                filter.setCascaded (setting.thirdCascaded && f == 2);
                filter.reset();
                filter.setAmplitude (2.0 - 0.3 * f, std::sqrt (2.0 - 0.3 * f));
                filter.setFrequency (150.0 + 2500.0 * f, 0.3);
            }
            return filters;
        };
        auto series = makeFilters(), inTurn = makeFilters(), perSample = makeFilters();
        // Index 0 goes through the series, 1 through each filter in turn and 2 sample by sample.
        std::vector<double> l[3], r[3];
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 300; ++i)
            {
                l[k].push_back (3.0 * std::sin (0.21 * i));  // loud enough to saturate
                // Quieter than the left and of another frequency, so the two channels need
                // different saturation and cannot be exchanged unnoticed.
                r[k].push_back (0.5 * std::cos (1.7 * i));
            }
        for (int start = 0; start < 300; start += 75)
        {
            // The switch falls between the second and third of four blocks and is left unsettled,
            // so the transition has to carry through the series call.
            if (start == 150)
                for (auto* set : { &series, &inTurn, &perSample })
                    (*set)[1].setMode (Mode::highShelf);
            M* pointers[4] = { &series[0], &series[1], &series[2], &series[3] };
            M::processSeries<saturating> (pointers, 4, l[0].data() + start, r[0].data() + start, 75);
            for (auto& f : inTurn)
                f.process<saturating> (l[1].data() + start, r[1].data() + start, 75);
            for (int i = start; i < start + 75; ++i)
                for (auto& f : perSample)
                    f.processSample<saturating> (l[2][(size_t) i], r[2][(size_t) i]);
        }
        for (int k = 1; k < 3; ++k)
        {
            EXPECT_EQ (std::memcmp (l[0].data(), l[k].data(), sizeof (double) * 300), 0) << (int) modes[0] << " way " << k;
            EXPECT_EQ (std::memcmp (r[0].data(), r[k].data(), sizeof (double) * 300), 0) << (int) modes[0] << " way " << k;
        }
    }
}

// Both forms against the trapezoidal state-variable equations worked in long double (hp,
// bp and lp from the two states, tanh on the band-pass state in the saturating form, the
// mode's mix of x, hp, bp and lp as output): quiet, loud enough to saturate and beyond
// where tanh is flat, one and two stages, over the block and the per-sample calls.
TEST (DspStateVariableFilter, FormsFollowTheTrapezoidalEquations)
{
    using M = StateVariableFilter;
    using Mode = M::Mode;
    using Form = M::Form;
    struct Case
    {
        Form form;
        Mode mode;
        bool cascaded;
        double level;
    };
    const Case cases[] = {
        { Form::linear, Mode::lowPass, false, 1.0 },     { Form::linear, Mode::highPass, true, 1.0 },
        { Form::linear, Mode::notch, false, 1.0 },       { Form::linear, Mode::lowShelf, false, 1.0 },
        { Form::saturating, Mode::bandPass, false, 1e-6 }, { Form::saturating, Mode::bell, false, 0.5 },
        { Form::saturating, Mode::lowPass, true, 4.0 },  { Form::saturating, Mode::highShelf, false, 4.0 },
        { Form::saturating, Mode::allPass, false, 4.0 }, { Form::saturating, Mode::peak, true, 60.0 },
    };
    SampleRateConstants c (48000.0);
    for (const auto& tc : cases)
    {
        M blockwise (c, 48.0, -48.0), perSample (c, 48.0, -48.0);
        for (M* f : { &blockwise, &perSample })
        {
            f->setDoubleRate (true);
            f->setMode (tc.mode);
            f->settleMode();
            f->setCascaded (tc.cascaded);
            f->reset();
            f->setAmplitude (1.8, std::sqrt (1.8));
            f->setFrequency (700.0, 0.3);
        }
        // The reference takes its coefficients from the filter, so this test covers the recursion
        // and the output mix but not the tuning from frequency to coefficients.
        const auto k = blockwise.getCoefficients();
        const long double g = k.g, twoR = k.twoR, h = k.h, A = k.A;
        const bool saturating = tc.form == Form::saturating;
        // First index the stage, second the state within it; both stages start at zero, like the
        // filters after reset.
        long double z[2][2] {};
        auto stage = [&] (long double x, long double (&s)[2])
        {
            // All three outputs come from the states as they were before this sample, so they must
            // be worked out before either state is updated.
            const long double hp = (x - (g + twoR) * s[0] - s[1]) * h, bp = g * hp + s[0], lp = g * bp + s[1];
            // The tanh bends only what is carried into the next sample; the bp used in this
            // sample's lp and output stays unbent.
            s[0] = (saturating ? tanhl (bp) : bp) + g * hp;
            s[1] = g * bp + lp;
            switch (tc.mode)
            {
                case Mode::lowPass:   return lp;
                case Mode::bandPass:  return bp;
                case Mode::highPass:  return hp;
                case Mode::notch:     return x - twoR * bp;
                case Mode::peak:      return lp - hp;
                case Mode::bell:      return x + (A * A - 1) * twoR * bp;
                // For a constant input lp equals x and bp is 0, so the low shelf gives A * A * x;
                // the high shelf below gives A * A * x + (1 - A * A) * x = x.
                case Mode::lowShelf:  return x + (A * A - 1) * lp + (A - 1) * twoR * bp;
                case Mode::highShelf: return A * A * x + (1 - A * A) * lp + (1 - A) * A * twoR * bp;
                case Mode::allPass:   return x - 2 * twoR * bp;
                default:              return x;
            }
        };
        std::vector<double> x (3000), a, b;
        for (int i = 0; i < 3000; ++i)
            x[(size_t) i] = tc.level * (std::sin (0.051 * i) + 0.4 * std::sin (0.73 * i));
        a = b = x;
        if (saturating)
            blockwise.process<Form::saturating> (a.data(), 3000);
        else
            blockwise.process<Form::linear> (a.data(), 3000);
        double worst = 0.0, peak = 0.0;
        for (int i = 0; i < 3000; ++i)
        {
            b[(size_t) i] = saturating ? perSample.processSample<Form::saturating> (b[(size_t) i])
                                       : perSample.processSample<Form::linear> (b[(size_t) i]);
            // The reference reads the untouched x, since a has been filtered already and b is
            // being overwritten as the loop goes. A second stage takes the first one's output and
            // keeps its own states.
            long double y = stage (x[(size_t) i], z[0]);
            if (tc.cascaded)
                y = stage (y, z[1]);
            worst = std::max ({ worst, std::abs ((double) (a[(size_t) i] - y)), std::abs ((double) (b[(size_t) i] - y)) });
            peak = std::max (peak, std::abs ((double) y));
        }
        // The error is measured against the loudest reference output, so the test is equally
        // strict for an input of 1e-6 and one of 60.
        EXPECT_LE (worst, 1e-12 * peak) << (int) tc.mode << (saturating ? " saturating" : " linear") << " at " << tc.level;
        // Makes sure the reference itself has a clear output, so that agreement is not just two
        // near-silent signals.
        EXPECT_GT (peak, 0.1 * tc.level) << (int) tc.mode;
    }
}
