/*
 * Runs a single trigger or impulse voice without the core around it and compares its state and
 * output with numbers that hold at 44100 Hz. Counters, fade and activity carry over from one
 * render to the next, so the order of hits, mutes and renders within a test matters.
 */
#include "CoreTestDoubles.h"

#include <gtest/gtest.h>

TEST (CoreTrigger, PulseConstantsAtReferenceRate)
{
    SampleRateConstants c (44100.0);
    DrumMachineTrigger t (c);
    t.prepare();
    // 44100 / 1.1 gives 40090.909; the harmonics value below equals that figure rounded to a whole
    // number.
    EXPECT_NEAR (t.pulsePeriod, 40090.909090909, 1e-6);
    EXPECT_EQ (t.pulseHarmonics, 40091.0);
    EXPECT_EQ (t.pulseWidthOffset, 39369.0);
    EXPECT_EQ (t.pulseCounter, t.pulsePeriod);
}

TEST (CoreTrigger, PulseIsAboutSixteenMillisecondsAndRetriggerKeepsIntegrator)
{
    SampleRateConstants c (44100.0);
    DrumMachineTrigger t (c);
    t.prepare();
    t.setBlockSize (4096);
    t.noteOn (0.0);
    EXPECT_EQ (t.pulseCounter, -60.1);
    EXPECT_EQ (t.triggeredFlag.exchange (0), 1);
    t.render (4096);
    const double* x = t.voiceBuffer.getReadPointer (0);
    int rise = 0, fall = 0;
    double up = 0.0, down = 0.0;
    for (int i = 1; i < 4096; ++i)
    {
        const double d = x[i] - x[i - 1];
        if (d > up) { up = d; rise = i; }
        if (d < down) { down = d; fall = i; }
    }
    // A counter that starts at -60.1 and gains one per sample reaches zero about 60 samples in,
    // close to the expected rise. The width of 722.9 samples is 16.4 ms at 44100 Hz.
    EXPECT_NEAR (rise, 59, 2);
    EXPECT_NEAR (fall - rise, 722.9, 2.0);
    EXPECT_GT (up, 0.1);

    const double integrator = t.pulseIntegrator, baseline = t.pulseBaseline;
    t.noteOn (0.0);
    EXPECT_EQ (t.pulseCounter, -60.1);
    EXPECT_EQ (t.pulseIntegrator, integrator);
    EXPECT_EQ (t.pulseBaseline, baseline);
}

TEST (CoreInstrument, GoesIdleAboutSixTenthsOfASecondAfterItsLastLoudSample)
{
    SampleRateConstants c (44100.0);
    ImpulseVoice v (c);
    v.prepare();
    v.setBlockSize (1);
    v.noteOn (1.0);
    int samples = 0;
    // One-sample blocks make the count exact: 27720 / 44100 is 0.63 s. The cap ends the loop if
    // the voice never goes idle.
    while (v.active && samples < 100000)
    {
        v.render (1);
        ++samples;
    }
    EXPECT_NEAR (samples, 27720, 30);
}

TEST (CoreInstrument, MutedSidechainSourceKeepsItsCopyWhileFadingOut)
{
    SampleRateConstants c (44100.0);
    ImpulseVoice v (c);
    v.prepare();
    v.setBlockSize (4410);
    v.feedsSidechain = true;
    v.setEnabled (true);
    v.setEnabled (false);
    EXPECT_EQ (v.fade.getState(), GainFade::State::fadingOut);
    v.render (4410);   // the 100 ms fade
    // Struck once the fade has run out. The sidechain copy must hold the full 1.0 while the direct
    // output is exactly zero, so the copy must not carry the fade's gain.
    v.noteOn (1.0);
    v.render (4410);
    EXPECT_EQ (v.sidechainBuffer.getSample (0, 0), 1.0);
    EXPECT_EQ (v.strip.directOutput.getMagnitude (0, 4410), 0.0);

    v.setEnabled (true);   // hold, then fade back in
    v.render (4410);
    v.noteOn (1.0);
    v.render (4410);
    EXPECT_GT (v.strip.directOutput.getMagnitude (0, 4410), 0.5);
}

TEST (CoreInstrument, EnablingDuringAFadeOutTurnsItRound)
{
    SampleRateConstants c (44100.0);
    ImpulseVoice v (c);
    v.prepare();
    v.setBlockSize (100);
    v.feedsSidechain = true;
    v.setEnabled (false);
    // 100 samples are a small part of the 4410-sample fade, so the gain is still on its way down
    // when enabling reverses it.
    v.render (100);
    const double gain = v.fade.getGain();
    EXPECT_LT (gain, 1.0);
    v.setEnabled (true);
    v.render (100);
    EXPECT_GT (v.fade.getGain(), gain);
    v.setBlockSize (8000);
    v.render (8000);
    EXPECT_EQ (v.fade.getGain(), 1.0);
    EXPECT_FALSE (v.fade.isActive());
}

TEST (CoreInstrument, RenderWithoutSamplesOnlyRunsTheStrip)
{
    SampleRateConstants c (44100.0);
    ImpulseVoice v (c);
    v.prepare();
    v.render (0);
    // A negative count must be accepted like zero and must not wake the voice.
    v.render (-5);
    EXPECT_FALSE (v.active);
}
