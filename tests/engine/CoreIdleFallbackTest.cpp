/*
 * Checks on the reference scene that parts of the engine stop rendering once they have nothing to
 * sound, and start again on the next hit. Each test strikes instruments, runs blocks until the
 * sound has died away, and then demands exact zeros or an unmoved oscillator phase, not merely
 * small values. The steps share one rig and must keep their order, since each starts from the
 * state the last one left.
 */
#include "ReferenceScene.h"
#include "engine/voices/OscillatorBank.h"

#include <gtest/gtest.h>

using namespace reference_scene;

namespace
{
bool anyTriggerActive (BrumveltCore& core)
{
    for (int t = 0; t < numTriggers; ++t)
        if (core.getTrigger (t).active)
            return true;
    return false;
}

// Largest sample any trigger strip wrote to its bus, master or direct output.
double peakOfTriggerOutputs (BrumveltCore& core, int n)
{
    double peak = 0.0;
    for (int t = 0; t < numTriggers; ++t)
    {
        const auto& st = core.getTrigger (t).strip;
        for (const auto* b : { &st.busOutput, &st.masterOutput, &st.directOutput })
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    peak = std::max (peak, std::abs (b->getSample (c, i)));
    }
    return peak;
}
} // namespace

// A trigger whose pulse has settled stops rendering, and the next hit still sounds.
TEST (CoreIdleFallback, TriggersFallIdleAfterTheirPulseAndWakeOnTheNextHit)
{
    Rig rig (48000.0, 512, 0, Setup::WorstCase);
    auto& core = rig.getCore();
    for (int k = 0; k < numInstruments; ++k)
        core.triggerInstrument (k, 1.0);
    core.process (512, false);
    EXPECT_TRUE (anyTriggerActive (core));
    EXPECT_GT (peakOfTriggerOutputs (core, 512), 1e-3);

    // 48000 * 8 / 512 is 750 blocks, or 8 s of audio without a new hit.
    for (int b = 0; b < 48000 * 8 / 512; ++b)
        core.process (512, false);
    EXPECT_FALSE (anyTriggerActive (core));
    // Exact zero is required, so samples left in the buffers from the last active block would fail
    // here.
    EXPECT_EQ (peakOfTriggerOutputs (core, 512), 0.0);
    // Resting strips behind alignment delays leave silence, not the rings' last contents.
    for (int k = 0; k < numInstruments; ++k)
    {
        const auto& st = core.getInstrument (k)->strip;
        for (const auto* b : { &st.busOutput, &st.sendOutput, &st.masterOutput, &st.directOutput })
            EXPECT_EQ (b->getMagnitude (0, 512), 0.0) << k;
    }

    core.triggerInstrument (BD, 1.0);
    core.process (512, false);
    EXPECT_TRUE (core.getTrigger (0).active);
    EXPECT_GT (peakOfTriggerOutputs (core, 512), 1e-3);
}

// The oscillator bank only runs while a hat or the cymbal sounds.
TEST (CoreIdleFallback, OscillatorBankRestsWhileNoMetalVoiceSounds)
{
    Rig rig (48000.0, 512, 0, Setup::Idle);
    auto& core = rig.getCore();
    auto* bank = dynamic_cast<OscillatorBank*> (core.getSharedSource (BrumveltCore::oscillatorBankSlot));
    ASSERT_NE (bank, nullptr);
    // The test takes a moving phase as the sign that the bank has run, so it is read before and
    // after the blocks in question.
    auto phase = [bank] { return bank->oscillators[0].phase; };

    const double start = phase();
    core.triggerInstrument (BD, 1.0);
    for (int b = 0; b < 20; ++b)
        core.process (512, false);
    EXPECT_EQ (phase(), start);

    for (int metal : { CH, OH, CY })
    {
        const double before = phase();
        core.triggerInstrument (metal, 1.0);
        core.process (512, false);
        EXPECT_NE (phase(), before) << metal;
        EXPECT_TRUE (core.getInstrument (metal)->active);
        // The wait ends as soon as the voice goes idle. The cap of 2812 blocks, about 30 s, makes
        // a voice that never rests fail the next check instead of hanging the test.
        for (int b = 0; b < 48000 * 30 / 512 && core.getInstrument (metal)->active; ++b)
            core.process (512, false);
        EXPECT_FALSE (core.getInstrument (metal)->active) << metal;
        const double resting = phase();
        core.process (512, false);
        EXPECT_EQ (phase(), resting) << metal;
    }
}
