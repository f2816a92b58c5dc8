/*
 * Sends single hits through the whole core and checks when, where and how strongly they come out.
 * The voices and effects are test doubles with known latencies and gains, so an impulse must
 * arrive exactly at the latency the core reports, whichever route it takes. Rig builds such a
 * core, the tests change its routes through parameter readings, and the output buffers are read
 * after process. Settings go in before the hit, because the path and the reported latency depend
 * on them.
 */
#include "CoreTestDoubles.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace BRUMVELT;

namespace
{
// Effect latencies by InsertEffectType, chosen so that every slot position matters.
constexpr int effectLatency[numInsertEffects] { 5, 0, 3, 0, 13, 7, 91, 44, 21, 2 };

// Holds a core filled with impulse voices and latency effects. The raw pointers in voices and
// effects point to objects handed over to the core, so they must not be used after core is gone.
struct Rig
{
    explicit Rig (double rate, int block = 64) : constants (44100.0)
    {
        core = std::make_unique<BrumveltCore> (constants);
        for (int k = 0; k < numInstruments; ++k)
        {
            auto v = std::make_unique<ImpulseVoice> (constants);
            voices[k] = v.get();
            core->setVoice (k, std::move (v));
        }
        for (int t = 0; t < numInsertEffects; ++t)
        {
            auto e = std::make_unique<LatencyEffect> (constants, t, effectLatency[t]);
            effects[t] = e.get();
            core->setInsertEffect (t, std::move (e));
        }
        constants.setSampleRate (rate);
        core->setBlockSize (block);
        core->prepare (true, true);

        // Effects 0 to 4 sit on Bus 1, whose leading zero is dropped, and 5 to 9 on Bus 2. By
        // effectLatency the whole of Bus 1 takes 5 + 0 + 3 + 0 + 13 = 21 samples and Bus 2 takes 7
        // + 91 + 44 + 21 + 2 = 165.
        set (intReading (120, 1234));
        set (intReading (125, 56789));
        for (int t = 0; t < numInsertEffects; ++t)
            set (boolReading (getInsertEffectFirstId (t), true));
        set (normReading (122, 0.0));   // Bus 1 send amount off
        set (normReading (124, 0.5));   // Bus levels 0 dB
        set (normReading (126, 0.5));
        set (normReading (87, 0.5));    // master volume 0 dB
        for (int k = 0; k < numInstruments; ++k)
        {
            set (normReading (stripId (k, 25), 0.5));   // strip level 0 dB
            set (normReading (stripId (k, 23), 0.5));   // centre
            set (normReading (stripId (k, 28), 0.5));
            voices[k]->setEnabled (true);
        }
        // The preset load and the snaps settle the values set above, so that a hit is not measured
        // while a level is still gliding.
        core->beginPresetLoad (1);
        core->endPresetLoad (1);
        core->snapBusSmoothing();
        core->snapMasterSmoothing();
    }

    void set (const ParameterReading& r) { core->parameterChanged (r); }

    // Runs `total` samples after striking `instrument` and returns the first index at which
    // the watched buffer (read after every block) exceeds 0.1, or -1.
    int arrival (int instrument, const std::function<const juce::AudioBuffer<double>& ()>& watch, int channel = 0, int total = 4096)
    {
        core->triggerInstrument (instrument, 1.0);
        const int block = core->getBlockSize();
        for (int done = 0; done < total; done += block)
        {
            // The watched buffer holds one block at a time, so the index is counted from the hit:
            // a peak at index 7 of the third 64-sample block returns 128 + 7 = 135.
            core->process (block, false);
            const auto& b = watch();
            for (int i = 0; i < block; ++i)
                if (std::abs (b.getSample (channel, i)) > 0.1)
                    return done + i;
        }
        return -1;
    }

    // Declared before core, so that it is built first and outlives the core constructed from it.
    SampleRateConstants constants;
    std::unique_ptr<BrumveltCore> core;
    ImpulseVoice* voices[numInstruments] {};
    LatencyEffect* effects[numInsertEffects] {};
};

class CoreRouting : public ::testing::TestWithParam<double>
{
};
} // namespace

TEST_P (CoreRouting, EveryRouteArrivesAtTheReportedLatency)
{
    const double rate = GetParam();
    struct Case { const char* name; std::function<void (Rig&)> setup; std::function<const juce::AudioBuffer<double>& (Rig&)> watch; };
    std::vector<Case> cases;

    // The return types are spelled out because a deduced one would drop the reference, and the
    // std::function in Case would then return a reference to a temporary copy.
    auto direct = [] (Rig& r) -> const juce::AudioBuffer<double>& { return r.voices[BD]->strip.directOutput; };
    auto master = [] (Rig& r) -> const juce::AudioBuffer<double>& { return r.core->getMasterBuffer(); };
    auto bus1 = [] (Rig& r) -> const juce::AudioBuffer<double>& { return r.core->getBus (0).getOutput(); };
    auto bus2 = [] (Rig& r) -> const juce::AudioBuffer<double>& { return r.core->getBus (1).getOutput(); };

    cases.push_back ({ "direct", [] (Rig&) {}, direct });
    cases.push_back ({ "master route", [] (Rig&) {}, master });
    // Each entry slot leaves out a different part of the chain. Entering Bus 1 at slot 4 passes 0
    // + 13 = 13 samples of effect latency instead of 21, and alignment must make up the other 8
    // for the arrival to match.
    for (int slot = 1; slot <= 5; ++slot)
    {
        // Route 1 leads to Bus 1 and route 0 to Bus 2, the reverse of the index getBus takes.
        for (int route : { 0, 1 })
        {
            auto setup = [slot, route] (Rig& r)
            {
                r.set (intReading (stripId (BD, 21), route));
                r.set (intReading (stripId (BD, 22), slot));
            };
            cases.push_back ({ "bus output", setup, route == 1 ? bus1 : bus2 });
            cases.push_back ({ "bus into master", setup, master });
        }
        // The instrument send into Bus 1, and Bus 1's send into Bus 2 at every slot.
        auto sendSetup = [slot] (Rig& r)
        {
            r.set (normReading (stripId (BD, 31), 0.5));
            r.set (intReading (stripId (BD, 26), 1));
            r.set (intReading (stripId (BD, 27), slot));
            r.set (normReading (122, 0.5));
            // The two entry slots run in opposite directions: entering Bus 1 at slot 2 goes with
            // entering Bus 2 at slot 4.
            r.set (intReading (123, 6 - slot));
            // The constructor snapped the levels it had set itself; the send level changed here
            // needs the same again.
            r.core->snapBusSmoothing();
            r.core->beginPresetLoad (1);
            r.core->endPresetLoad (1);
        };
        cases.push_back ({ "send to bus 1", sendSetup, bus1 });
        cases.push_back ({ "bus 1 send into bus 2", sendSetup, bus2 });
    }
    // Strip look-ahead on another instrument and master look-aheads (MB and limiter).
    auto lookAhead = [] (Rig& r)
    {
        // HT gets the look-ahead but BD is struck, so BD has to be held back for a delay that is
        // not its own.
        r.set (boolReading (stripId (HT, 14), true));
        r.set (reading (stripId (HT, 20), 1.0));
        r.set (intReading (stripId (HT, 15), 0));
        r.set (boolReading (57, true));
        r.set (intReading (58, 0));
        r.set (boolReading (82, true));
    };
    cases.push_back ({ "direct with look-aheads", lookAhead, direct });
    cases.push_back ({ "bus 2 with look-aheads", [lookAhead] (Rig& r) { lookAhead (r); r.set (intReading (stripId (BD, 21), 0)); r.set (intReading (stripId (BD, 22), 3)); }, bus2 });
    cases.push_back ({ "bus 1 with look-aheads", [lookAhead] (Rig& r) { lookAhead (r); r.set (intReading (stripId (BD, 21), 1)); r.set (intReading (stripId (BD, 22), 4)); }, bus1 });
    cases.push_back ({ "master with strip look-ahead", [] (Rig& r) {
        r.set (boolReading (stripId (CY, 14), true));
        r.set (reading (stripId (CY, 20), 1.0));
        r.set (intReading (stripId (CY, 15), 1)); }, master });

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig (rate);
        c.setup (rig);
        // Read after setup, since the settings can change the latency the arrival is compared
        // with.
        const int latency = rig.core->getLatencySamples();
        EXPECT_GT (latency, InstrumentStrip::spreadLatency);
        EXPECT_EQ (rig.arrival (BD, [&] () -> const juce::AudioBuffer<double>& { return c.watch (rig); }), latency)
            << "route " << (int) rig.voices[BD]->strip.getRoute() << " slot " << rig.voices[BD]->strip.getBusSlot();
    }
}

TEST_P (CoreRouting, TriggerOutputDoesNotLeadItsInstrument)
{
    const double rate = GetParam();
    // The raw pulse's steepest rise, from a trigger rendered on its own.
    SampleRateConstants c (rate);
    DrumMachineTrigger alone (c);
    alone.prepare();
    alone.setBlockSize (4096);
    alone.noteOn (0.0);
    alone.render (4096);
    // The trigger's pulse is not a one-sample impulse, so its place is taken from the largest step
    // between neighbouring samples instead of a threshold.
    auto steepest = [] (const double* x, int n)
    {
        int best = 0;
        double slope = 0.0;
        for (int i = 1; i < n; ++i)
            if (x[i] - x[i - 1] > slope) { slope = x[i] - x[i - 1]; best = i; }
        return best;
    };
    const int edge = steepest (alone.voiceBuffer.getReadPointer (0), 4096);

    for (int route : { 0, 1, 2 })
    {
        Rig rig (rate, 4096);
        rig.set (boolReading (stripId (HT, 14), true));   // a strip look-ahead the trigger must wait for
        rig.set (reading (stripId (HT, 20), 1.0));
        rig.set (intReading (stripId (HT, 15), 0));
        rig.set (boolReading (39, true));
        rig.set (intReading (40, route));
        rig.set (intReading (41, 2));
        rig.set (intReading (42, SD));
        rig.set (normReading (44, 0.5));
        rig.core->beginPresetLoad (1);
        rig.core->endPresetLoad (1);
        rig.voices[SD]->strip.setMixEnabled (false);   // only the trigger reaches the mix
        rig.core->triggerInstrument (SD, 1.0);
        rig.core->process (4096, false);
        const auto& out = rig.core->getTrigger (0).strip.directOutput;
        // edge is the pulse's own delay after the hit, so the output must show it moved by the
        // core's latency and nothing else.
        EXPECT_EQ (steepest (out.getReadPointer (0), 4096), edge + rig.core->getLatencySamples()) << route;
        const auto& m = route == 2 ? rig.core->getMasterBuffer() : rig.core->getBus (route == 1 ? 0 : 1).getOutput();
        EXPECT_EQ (steepest (m.getReadPointer (0), 4096), edge + rig.core->getLatencySamples()) << route;
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, CoreRouting, ::testing::Values (44100.0, 48000.0, 96000.0));

TEST (CoreRouting, SilentBlockLeavesSilenceOnBusOutputs)
{
    Rig rig (44100.0, 512);
    rig.set (intReading (stripId (SD, 21), 1));
    rig.core->triggerInstrument (SD, 1.0);
    rig.core->process (512, false);
    bool sawSignal = rig.core->getBus (0).getOutput().getMagnitude (0, 512) > 0.1;
    EXPECT_TRUE (sawSignal);
    // Let every voice go idle (about 0.63 s), then look at one more block.
    for (int i = 0; i < 80; ++i)
        rig.core->process (512, false);
    // The 80 blocks are 40960 samples or 0.93 s. A voice still running here would make the silence
    // checks below meaningless.
    ASSERT_FALSE (rig.voices[SD]->active);
    rig.core->process (512, false);
    EXPECT_EQ (rig.core->getBus (0).getOutput().getMagnitude (0, 512), 0.0);
    EXPECT_EQ (rig.core->getBus (1).getOutput().getMagnitude (0, 512), 0.0);
    EXPECT_EQ (rig.core->getMasterBuffer().getMagnitude (0, 512), 0.0);
}

TEST (CoreRouting, EntrySlotDecidesWhichEffectsRun)
{
    Rig rig (44100.0, 256);
    for (auto* e : rig.effects)
        e->gain = 0.5;   // each effect on the path halves the signal
    rig.set (intReading (stripId (LT, 21), 1));
    // Entering at slot 3 leaves three effects, 0.5 * 0.5 * 0.5 = 0.125. One effect more would give
    // 0.0625 and one fewer 0.25, so the peak tells how many ran.
    rig.set (intReading (stripId (LT, 22), 3));
    rig.core->triggerInstrument (LT, 1.0);
    double peak = 0.0;
    for (int i = 0; i < 8; ++i)
    {
        rig.core->process (256, false);
        peak = std::max (peak, rig.core->getBus (0).getOutput().getMagnitude (0, 256));
    }
    // Bus 1 slots 3, 4 and 5 only; the spread line's centre tap costs 0.14 %.
    EXPECT_NEAR (peak, 0.125, 0.001);
}

TEST (CoreRouting, RoutingDisabledReachesOnlyTheDirectOutput)
{
    Rig rig (44100.0, 1024);
    rig.voices[BD]->strip.setMixEnabled (false);
    rig.core->triggerInstrument (BD, 1.0);
    rig.core->process (1024, false);
    EXPECT_EQ (rig.core->getMasterBuffer().getMagnitude (0, 1024), 0.0);
    // This also shows that the impulse arrived within the block, so the master is not silent
    // merely because it was read too early.
    EXPECT_GT (rig.voices[BD]->strip.directOutput.getMagnitude (0, 1024), 0.9);
}

TEST (CoreRouting, DisabledEffectFeedsItsMetersSilence)
{
    Rig rig (44100.0, 512);
    rig.set (intReading (stripId (BD, 21), 1));
    rig.core->triggerInstrument (BD, 1.0);
    rig.core->process (512, false);
    EXPECT_GT (rig.core->getEffectMeter (InsertDistortion, 0).getPublishedPeak(), 0.0);
    rig.set (boolReading (127, false));
    const int before = rig.effects[InsertDistortion]->processCalls;
    // Hits go on through all 200 blocks, about 2.3 s, so the meter cannot fall to zero for want of
    // signal on the bus. The unchanged call count shows that the effect is skipped from the first
    // block after it is switched off.
    for (int i = 0; i < 200; ++i)
    {
        rig.core->triggerInstrument (BD, 1.0);
        rig.core->process (512, false);
    }
    EXPECT_EQ (rig.effects[InsertDistortion]->processCalls, before);
    EXPECT_EQ (rig.core->getEffectMeter (InsertDistortion, 0).getPublishedPeak(), 0.0);
}
