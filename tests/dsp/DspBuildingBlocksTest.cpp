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

#include <cmath>
#include <vector>

TEST (DspLookupTable, TanhTableEndsAndInterior)
{
    LookupTable t;
    t.buildTanh();
    EXPECT_EQ (t.size, 120000);
    EXPECT_DOUBLE_EQ (t.lookup (-6.0), std::tanh (-6.0));
    EXPECT_DOUBLE_EQ (t.lookup (-100.0), std::tanh (-6.0));
    EXPECT_DOUBLE_EQ (t.lookup (6.0), t.data.back());
    EXPECT_DOUBLE_EQ (t.lookup (1e9), t.data.back());
    EXPECT_NEAR (t.data.back(), std::tanh (5.9999), 1e-15);
    EXPECT_NEAR (t.lookup (0.123456), std::tanh (0.123456), 1e-8);
}

TEST (DspMeterScale, CheckEntriesAtSixDb)
{
    MeterScale m (6.0);
    EXPECT_DOUBLE_EQ (m.table[0], 1.0);
    EXPECT_NEAR (m.table[255], 0.99773, 1e-5);
    for (int i = 124; i <= 132; ++i)
        EXPECT_EQ (m.table[(size_t) i], 0.0) << i;
    EXPECT_NEAR (m.table[123], 0.06117, 1e-5);
    EXPECT_NEAR (m.table[133], 0.06117, 1e-5);
    EXPECT_EQ (m.indexOf (-1e9), 0);
    EXPECT_EQ (m.indexOf (1e9), 255);
    EXPECT_EQ (m.indexOf (std::nan ("")), 0);
}

TEST (DspValueSmoother, StepIsTwoThousandthsAtReferenceRate)
{
    SampleRateConstants c (44100.0);
    ValueSmoother s (c, 2);
    EXPECT_NEAR (s.stepSize, 0.002, 1e-9);
    s.setTarget (0, 1.0);
    s.step();
    EXPECT_NEAR (s.get (0), s.stepSize, 1e-15);
    s.snap();
    EXPECT_EQ (s.get (0), 1.0);
}

TEST (DspEnvelope, ZeroAttackReachesPeakInOneSample)
{
    SampleRateConstants c (44100.0);
    AttackHoldReleaseEnvelope e (c);
    e.setAttackTime (0.0);
    e.setReleaseTime (10.0);
    e.holdLength = 3;
    e.trigger();
    EXPECT_NEAR (e.process(), 1.01010101, 1e-12);
    EXPECT_EQ (e.state, AttackHoldReleaseEnvelope::Decay);
    double out = 0.0;
    for (int i = 0; i < 100000 && e.state != AttackHoldReleaseEnvelope::Idle; ++i)
        e.process (out);
    EXPECT_EQ (e.state, AttackHoldReleaseEnvelope::Idle);
    EXPECT_EQ (e.value, 0.0);
}

TEST (DspCompressor, RatioOneNeverReducesAndOffLookAheadIsUndelayed)
{
    SampleRateConstants c (44100.0);
    LookAheadCompressor comp (c);
    comp.setRatio (1.0);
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
    EXPECT_GT (comp.halfLength, 1920);
    std::vector<double> out;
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
    for (int i = 0; i < 20000; ++i)
        y = comp.processMono (1.0, 1.0);
    EXPECT_NEAR (20.0 * std::log10 (y), -15.0, 0.1);   // 20 dB over, ratio 4: 15 dB of reduction

    comp.setAutoMakeUp (true);
    EXPECT_NEAR (comp.makeUpTarget, std::pow (10.0, 15.0 / 20.0), 1e-12);
    comp.setThreshold (0.0);
    EXPECT_DOUBLE_EQ (comp.makeUpTarget, 1.0);
}

TEST (DspStateVariableFilter, ModeSwitchContinuesFromSameOutput)
{
    SampleRateConstants c (44100.0);
    StateVariableFilter f (c, 48.0, -48.0);
    f.setMode (StateVariableFilter::LowPass);
    f.previousMode = StateVariableFilter::LowPass;
    f.reset();
    f.setFrequency (1000.0, 0.5);
    double last = 0.0;
    for (int i = 0; i < 2000; ++i)
        last = f.processMonoLinear (0.5);
    EXPECT_NEAR (last, 0.5, 1e-6);
    f.setMode (StateVariableFilter::HighPass);
    f.setFrequency (1000.0, 0.5);
    const double first = f.processMonoLinear (0.5);
    EXPECT_NEAR (first, last, 1e-9);
    double y = first;
    for (int i = 0; i < 200000; ++i)
        y = f.processMonoLinear (0.5);
    EXPECT_NEAR (y, 0.0, 1e-3);
}

TEST (DspStateVariableFilter, BellAtUnityGainIsTransparent)
{
    SampleRateConstants c (48000.0);
    StateVariableFilter f (c, 48.0, -48.0);
    f.setMode (StateVariableFilter::Bell);
    f.previousMode = StateVariableFilter::Bell;
    f.reset();
    f.setAmplitude (1.0, 1.0);
    f.setFrequency (1000.0, 0.7);
    for (int i = 0; i < 500; ++i)
    {
        const double x = std::sin (i * 0.3);
        EXPECT_NEAR (f.processMonoLinear (x), x, 1e-12);
    }
}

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
    const double expectL[8] { 0, 0, 0, 1, 2, 3, 4, 5 };
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (l[i], expectL[i]);
        EXPECT_EQ (r[i], -expectL[i]);
    }
}

TEST (DspGainFade, FadesOutHoldsAndFadesIn)
{
    SampleRateConstants c (44100.0);
    GainFade f (c);
    f.startFadeOut();
    int n = 0;
    while (f.fadeActive && n < 10000) { f.next(); ++n; }
    EXPECT_EQ (n, 4410);
    EXPECT_EQ (f.fadeState, GainFade::Held);
    EXPECT_EQ (f.fadeGain, 0.0);
    f.startFadeIn();
    n = 0;
    while (f.fadeActive && n < 10000) { f.next(); ++n; }
    EXPECT_NEAR (n, 4411, 1);
    EXPECT_EQ (f.fadeGain, 1.0);
}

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
        line.setRawDelay (InterpolatedDelayLine::minimumRawDelay + d);
        line.snapDelay();
        std::vector<float> out;
        for (int i = 0; i < 300; ++i)
            out.push_back (line.tick (i == 5 ? 1.0f : 0.0f));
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
    line.setDelay (1e6f);
    line.snapDelay();
    EXPECT_EQ (line.getTargetDelay(), (float) (length - 1));
    // Run long enough to pass every write position; ASan guards the reads.
    float peak = 0.0f;
    for (int i = 0; i < 10 * length; ++i)
        peak = std::max (peak, std::abs (line.tick (std::sin ((float) i))));
    EXPECT_LT (peak, 2.0f);
}
