/*
 * Sends single parameter readings, hits and preset loads into a core fitted with test doubles and
 * checks where they land: in strips, trigger outputs, buses, the master stage, voices or effects.
 * A rig builds the core, hands it one voice per instrument and one effect per insert slot, and
 * prepares it before a test sends anything. Tests then read the core's getters and the values the
 * doubles keep, often comparing them with a state taken earlier in the same test. The conversion
 * formulas are checked directly at the end, without a rig.
 */
#include "CoreTestDoubles.h"
#include "engine/DispatchConversions.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace BRUMVELT;

namespace
{
// The core takes ownership of the doubles; the rig keeps plain pointers to look inside them, which
// hold only while the core keeps those objects.
struct DispatchRig
{
    DispatchRig() : constants (44100.0), core (constants)
    {
        for (int k = 0; k < numInstruments; ++k)
        {
            auto v = std::make_unique<ImpulseVoice> (constants);
            voices[k] = v.get();
            core.setVoice (k, std::move (v));
        }
        for (int t = 0; t < numInsertEffects; ++t)
        {
            // Only the reverb is given a latency, so a change of 13 samples can be traced to it.
            auto e = std::make_unique<LatencyEffect> (constants, t, t == InsertReverb ? 13 : 0);
            effects[t] = e.get();
            core.setInsertEffect (t, std::move (e));
        }
        core.setBlockSize (256);
        core.prepare (true, true);
    }

    // Every setting the dispatch can write, as text.
    std::string fingerprint()
    {
        // Numbers are written with the stream's default six significant digits, so two
        // fingerprints compare settings to that precision. Smoothers give their targets, which do
        // not depend on how far a glide has run.
        std::ostringstream s;
        auto strip = [&s] (const InstrumentStrip& st)
        {
            s << (int) st.getRoute() << (int) st.getSendRoute() << st.getBusSlot() << st.getSendSlot() << (int) st.getLookAheadMode() << st.isFilterEqActive() << st.isLoCutActive()
              << st.isHiCutActive() << st.isPeak1Active() << st.isPeak2Active() << st.isCompressorActive() << st.isCompressorPreEq() << st.isSendPreLevel()
              << st.isAlignmentActive() << st.getAlignmentDelay() << ' ' << st.getSpreadSamples() << ' ' << st.getSendSpreadSamples() << ' '
              << st.getCompressor().getThreshold() << st.getCompressor().getInverseRatio() << st.getCompressor().getAttackTime() << st.getCompressor().getReleaseTime();
            for (int i = 0; i < InstrumentStrip::numSmoothed; ++i)
                s << ' ' << st.getSmoother().getTarget (i);
            s << '|';
        };
        for (auto* v : voices)
            strip (v->strip);
        for (int i = 0; i < numTriggers; ++i)
        {
            const auto& t = core.getTrigger (i);
            strip (t.strip);
            s << t.source << t.enabled;
        }
        for (int i = 0; i < 2; ++i)
        {
            const auto& b = core.getBus (i);
            s << b.getChainOrder() << b.getSendSlot() << b.isSendPreLevel() << b.getLatency() << b.getSmoother().getTarget (0) << b.getSmoother().getTarget (1);
        }
        for (int t = 0; t < numInsertEffects; ++t)
            s << core.isEffectEnabled (t);
        const auto& master = core.getMasterStage();
        s << core.getLatencySamples() << (int) master.getQuality() << master.isLimiterActive() << master.isMultibandActive();
        for (auto* e : effects)
            s << e->parameterCalls;
        return s.str();
    }

    // Must stay declared before core: members are built in this order, and core is constructed
    // from constants.
    SampleRateConstants constants;
    BrumveltCore core;
    ImpulseVoice* voices[numInstruments] {};
    LatencyEffect* effects[numInsertEffects] {};
};
} // namespace

TEST (CoreDispatch, IdsOutsideTheTablesChangeNothing)
{
    DispatchRig rig;
    const auto before = rig.fingerprint();
    // 1120, 7120 and 1087 end in the digits of 120 and 87, which are real ids, so a dispatch that
    // looked only at the last digits would fail here. With the two ranges below, 48 ids are sent
    // with three values each.
    std::vector<int> ids { 1120, 1087, 7120, 8088, 0, 1, 32, 38, 276, 1000, -5 };
    for (int id = 88; id <= 119; ++id)
        ids.push_back (id);
    for (int id = 270; id <= 274; ++id)
        ids.push_back (id);
    for (int id : ids)
        for (double v : { 0.0, 1.0, 5.0 })
            rig.core.parameterChanged (reading (id, v, v, (int) v, v != 0.0));
    EXPECT_EQ (rig.fingerprint(), before);
}

TEST (CoreDispatch, TriggerIdsReachTheirOutputs)
{
    DispatchRig rig;
    rig.core.parameterChanged (intReading (46, 1));   // "Trigger 2 Route"
    EXPECT_EQ (rig.core.getTrigger (1).strip.getRoute(), InstrumentStrip::Route::Bus1);
    EXPECT_EQ (rig.core.getTrigger (0).strip.getRoute(), InstrumentStrip::Route::Master);
    // The law is 16 times the fourth power: 0.5 gives 16 * 0.0625 = 1, and 1.0 gives 16.
    rig.core.parameterChanged (normReading (56, 0.5));   // "Trigger 3 Level": strip law
    EXPECT_DOUBLE_EQ (rig.core.getTrigger (2).strip.getSmoother().getTarget (InstrumentStrip::Level), 1.0);
    rig.core.parameterChanged (normReading (56, 1.0));
    EXPECT_DOUBLE_EQ (rig.core.getTrigger (2).strip.getSmoother().getTarget (InstrumentStrip::Level), 16.0);
    // Ids repeat every six per trigger: source is 42 for the first and 48 for the second, active
    // is 39 for the first and 51 for the third.
    rig.core.parameterChanged (intReading (48, CY));   // "Trigger 2 Source"
    EXPECT_EQ (rig.core.getTrigger (1).source, CY);
    rig.core.parameterChanged (boolReading (51, true));   // "Trigger 3 Active"
    EXPECT_TRUE (rig.core.getTrigger (2).enabled);
}

// The code's five decimal digits name the effects of slots 1 to 5, with leading zeros counted:
// 1234 reads as 0, 1, 2, 3, 4. Codes out of range end at the nearest limit, so -3 gives all zeros
// and 1234567 gives all nines.
TEST (CoreDispatch, ChainOrderCodes)
{
    DispatchRig rig;
    struct Case { int code; int chain[5]; };
    for (const auto& c : { Case { 1234, { 0, 1, 2, 3, 4 } }, Case { 98765, { 9, 8, 7, 6, 5 } }, Case { 56789, { 5, 6, 7, 8, 9 } },
                           Case { -3, { 0, 0, 0, 0, 0 } }, Case { 1234567, { 9, 9, 9, 9, 9 } } })
    {
        rig.core.parameterChanged (intReading (120, c.code));
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (rig.core.getBus (0).getSlotEffect (i + 1), c.chain[i]) << c.code;
    }
    // A core that has received no readings shows the default chains.
    BrumveltCore fresh (rig.constants);
    const int bus1[5] { 0, 0, 6, 6, 8 }, bus2[5] { 5, 6, 7, 8, 9 };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (fresh.getBus (0).getSlotEffect (i + 1), bus1[i]);
        EXPECT_EQ (fresh.getBus (1).getSlotEffect (i + 1), bus2[i]);
    }
}

TEST (CoreDispatch, ReverbOnBusOneCountsWithoutARoutedInstrument)
{
    DispatchRig rig;
    rig.core.parameterChanged (intReading (120, 1234));
    rig.core.parameterChanged (intReading (125, 56789));
    // Taken after both chains are set, so the difference below comes from switching the reverb on
    // alone. Its slot is in the second chain, hence the latency on bus index 1.
    const int base = rig.core.getLatencySamples();
    rig.core.parameterChanged (boolReading (179, true));
    EXPECT_EQ (rig.core.getLatencySamples(), base + 13);
    EXPECT_EQ (rig.core.getBus (1).getLatency(), 13);
}

TEST (CoreDispatch, StripLookAheadOffGivesNoStripLatency)
{
    DispatchRig rig;
    rig.core.parameterChanged (boolReading (stripId (SD, 14), true));
    EXPECT_EQ (rig.core.getStripLatency(), 0);   // every strip still "Off"
    // 5 ms at 44100 Hz is 220.5 samples, cut to 220. SD has the look-ahead itself and gets no
    // alignment delay; the other strips are held back by 220 to stay level with it.
    rig.core.parameterChanged (intReading (stripId (SD, 15), 0));   // 5 ms
    EXPECT_EQ (rig.core.getStripLatency(), 220);
    for (int k = 0; k < numInstruments; ++k)
    {
        EXPECT_EQ (rig.voices[k]->strip.getAlignmentDelay(), k == SD ? 0 : 220) << k;
        EXPECT_EQ (rig.voices[k]->strip.isAlignmentActive(), k != SD);
    }
    rig.core.parameterChanged (intReading (stripId (SD, 15), 2));   // back to "Off"
    EXPECT_EQ (rig.core.getStripLatency(), 0);
    EXPECT_FALSE (rig.voices[BD]->strip.isAlignmentActive());
}

TEST (CoreDispatch, SidechainSourceFadesInsteadOfMuting)
{
    DispatchRig rig;
    for (auto* v : rig.voices)
        v->setEnabled (true);
    // Set before the switch, because the reading that follows is what leads the core to mark SD as
    // a sidechain feed.
    rig.effects[InsertDynamics1]->sidechainInstrument = SD;
    rig.core.parameterChanged (boolReading (213, true));   // "Dyn 1 Active"
    EXPECT_TRUE (rig.voices[SD]->feedsSidechain);
    EXPECT_FALSE (rig.voices[BD]->feedsSidechain);

    rig.voices[SD]->setEnabled (false);
    EXPECT_EQ (rig.voices[SD]->fade.getState(), GainFade::State::fadingOut);
    rig.core.triggerInstrument (SD, 1.0);
    EXPECT_EQ (rig.voices[SD]->hits, 1);

    // BD feeds no sidechain: disabling it starts no fade, its gain stays at 1, and its hits are
    // dropped, whereas SD above still took one.
    rig.voices[BD]->setEnabled (false);
    EXPECT_EQ (rig.voices[BD]->fade.getGain(), 1.0);
    rig.core.triggerInstrument (BD, 1.0);
    EXPECT_EQ (rig.voices[BD]->hits, 0);
}

TEST (CoreDispatch, TriggerFollowsOnlyAnEnabledSource)
{
    DispatchRig rig;
    rig.core.parameterChanged (boolReading (39, true));
    rig.core.parameterChanged (intReading (42, LT));
    rig.voices[LT]->setEnabled (false);
    rig.core.triggerInstrument (LT, 1.0);
    EXPECT_FALSE (rig.core.getTrigger (0).active);
    rig.voices[LT]->setEnabled (true);
    rig.core.triggerInstrument (LT, 1.0);
    EXPECT_TRUE (rig.core.getTrigger (0).active);
    // A hit of 1.0 arrives at the voice as 1.377, so the velocity is scaled on the way.
    EXPECT_DOUBLE_EQ (rig.voices[LT]->lastVelocity, 1.377);
    EXPECT_EQ (rig.effects[InsertFilter]->lastTriggered, LT);
}

TEST (CoreDispatch, VoiceControlsAndChokes)
{
    DispatchRig rig;
    rig.core.parameterChanged (normReading (8, 0.25));   // "SD Tone"
    EXPECT_EQ (rig.voices[SD]->lastId, 8);
    EXPECT_DOUBLE_EQ (rig.voices[SD]->lastValue, 0.25);
    // lastId staying at 8 shows that the voice never saw id 5.
    rig.core.parameterChanged (normReading (5, 1.0));    // Solo: not a voice control
    EXPECT_EQ (rig.voices[SD]->lastId, 8);

    // Without the switch at id 31 a hit on one tom leaves the other alone; id 30 does the same job
    // for the hats below.
    rig.core.triggerInstrument (LT, 1.0);
    EXPECT_EQ (rig.voices[HT]->chokes, 0);
    rig.core.parameterChanged (boolReading (31, true));
    rig.core.triggerInstrument (LT, 1.0);   // muted or not, the other tom chokes
    EXPECT_EQ (rig.voices[HT]->chokes, 1);
    rig.core.parameterChanged (boolReading (30, true));
    rig.core.triggerInstrument (OH, 1.0);
    EXPECT_EQ (rig.voices[CH]->chokes, 1);
    EXPECT_EQ (rig.core.getInstrument (7), nullptr);
    EXPECT_EQ (rig.core.getInstrument (-1), nullptr);
}

// Load code 1 resets every voice, 4 + k only voice k, and 2 none. Strip processing is off from
// begin to end of a load, so the two calls must come in pairs.
TEST (CoreDispatch, PresetLoadsResetTheVoicesTheyName)
{
    DispatchRig rig;
    // The rig's first prepare (a new rate) has reset each voice once already.
    int before[numInstruments] {};
    for (int k = 0; k < numInstruments; ++k)
        before[k] = rig.voices[k]->resets;
    rig.core.beginPresetLoad (1);
    for (int k = 0; k < numInstruments; ++k)
        EXPECT_EQ (rig.voices[k]->resets - before[k], 1);
    EXPECT_FALSE (rig.voices[BD]->strip.isProcessingEnabled());
    rig.core.endPresetLoad (1);
    EXPECT_TRUE (rig.voices[BD]->strip.isProcessingEnabled());

    rig.core.beginPresetLoad (4 + OH);
    for (int k = 0; k < numInstruments; ++k)
        EXPECT_EQ (rig.voices[k]->resets - before[k], k == OH ? 2 : 1);
    rig.core.parameterChanged (intReading (stripId (OH, 21), 0));   // stored, paths wait
    EXPECT_EQ (rig.voices[OH]->strip.getRoute(), InstrumentStrip::Route::Bus2);
    rig.core.endPresetLoad (4 + OH);
    EXPECT_TRUE (rig.voices[OH]->strip.isProcessingEnabled());

    rig.core.beginPresetLoad (2);
    rig.core.endPresetLoad (2);
    for (int k = 0; k < numInstruments; ++k)
        EXPECT_EQ (rig.voices[k]->resets - before[k], k == OH ? 2 : 1);
}

TEST (CoreDispatch, UpdateAllParametersPassesEveryParameterOnce)
{
    struct Source : ParameterSource
    {
        int getNumParameters() const override { return 3; }
        bool readByPosition (int i, ParameterReading& r) const override
        {
            static const int ids[3] { 120, 125, 87 };
            r = intReading (ids[i], i == 0 ? 1234 : 98765);
            return true;
        }
        // Refuses every lookup by id, so the values checked below can only have come through
        // readByPosition.
        bool readById (int, ParameterReading&) const override { return false; }
    } source;
    DispatchRig rig;
    rig.core.updateAllParameters (source);
    EXPECT_EQ (rig.core.getBus (0).getChainOrder(), 1234);
    EXPECT_EQ (rig.core.getBus (1).getChainOrder(), 98765);
}

TEST (CoreDispatch, Conversions)
{
    using namespace DispatchConversions;
    EXPECT_NEAR (chorusRate (0.0), 0.01, 1e-9);
    EXPECT_NEAR (chorusRate (1.0), 20.0, 1e-6);
    // The float 0.9f widened to double is slightly below 0.9, and the tolerance of 1e-15 is tight
    // enough to tell them apart.
    EXPECT_NEAR (chorusRateSlow (1.0), chorusRate ((double) 0.9f), 1e-15);
    EXPECT_EQ (delayRateFactor (3, 1.5), 1.5);
    // Choice 1 divides where choice 3 multiplies: 1 / 1.5 is two thirds, compared exactly.
    EXPECT_EQ (delayRateFactor (1, 1.5), 0.6666666666666666);
    EXPECT_EQ (squareLevel (0.5), 1.0);
    EXPECT_EQ (stripLevel (0.5), 1.0);
    // Near the bottom the level is about 1e-16, not zero, so the fourth power must hold without a
    // cut-off.
    EXPECT_NEAR (stripLevel (0.00005), 16.0 * std::pow (0.00005, 4.0), 1e-30);
    EXPECT_EQ (instrumentWithNone (0), -1);
    EXPECT_EQ (lookAheadSeconds (2), 0.0);
}
