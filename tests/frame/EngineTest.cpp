/*
 * Drives the plug-in through its processor and engine and checks what parameters, MIDI and
 * rendering mode do to the core, the drum map, the sequencer link and the pattern banks. The
 * fixture tests swap in a recording core, set parameters by name and text, and read the result
 * back from the engine or that core. Some settings arrive at once, others only when a block is
 * processed, so the place of each runBlock call matters. The closing tests build their own
 * processor and keep its default core, because they judge real audio.
 */
#include <gtest/gtest.h>
#include "frame/PluginAudioProcessor.h"
#include "parameters/MessagePump.h"
#include "parameters/DrumMachineParameterManager.h"

namespace
{
// Counts start/stop requests so that a test can tell one request from none or several; mode, link
// and enabled state come from the base class.
struct CountingSequencer : SequencerLink
{
    int startStopRequests = 0;
    void requestStartStop() override { ++startStopRequests; }
};

// Members initialise in declaration order, and each needs the one before it: the engine belongs to
// the processor, and the core is installed through the engine. Reordering them would use a
// reference before it is bound.
class Engine : public ::testing::Test
{
protected:
    ParameterManager& manager() { return engine.getParameterManager(); }
    void setText (const char* name, const juce::String& text) { manager().setText (manager().getIndexOf (name), text); }
    juce::String text (const char* name) { return manager().getText (manager().getIndexOf (name)); }

    // The MIDI buffer goes in by reference, so a caller can inspect what processBlock left in it.
    // The default of 64 samples equals the block size the callers pass to prepareToPlay.
    void runBlock (juce::MidiBuffer& midi, int numSamples = 64)
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), numSamples);
        processor.processBlock (buffer, midi);
    }

    PluginAudioProcessor processor;
    Brumvelt& engine = processor.getEngine();
    StandInCore& core = engine.useStandInCore();
};

TEST_F (Engine, FactoryDrumMap)
{
    auto& map = engine.getDrumMap();
    const std::pair<int, int> firstNotes[] = { { 0, 35 }, { 1, 38 }, { 2, 41 }, { 3, 48 }, { 4, 42 }, { 5, 46 }, { 6, 49 } };

    for (auto [instrument, note] : firstNotes)
        EXPECT_EQ (map.getFirstNote (instrument), note) << instrument;

    // Counts distinct notes, not pairs: a note holds one instrument, so sixteen pairs with note 51
    // listed twice give 15.
    int assigned = 0;
    for (int note = 0; note < 128; ++note)
        assigned += map.getInstrumentForNote (note) >= 0 ? 1 : 0;

    EXPECT_EQ (assigned, 15); // sixteen pairs, note 51 twice
    EXPECT_EQ (map.getInstrumentForNote (51), BRUMVELT::CY);
    EXPECT_EQ (map.getInstrumentForNote (59), BRUMVELT::CY);
    EXPECT_EQ (map.getInstrumentForNote (37), -1);
    EXPECT_EQ (map.getInstrumentForNote (500), -1); // clamped to 127
}

TEST_F (Engine, AReplacedCoreHearsEveryValueAndTheMirrors)
{
    // These values and the prepare are set before the swap, so the new core can know them only if
    // the engine replays them during useStandInCore.
    setText ("HT Mute", "on");
    setText ("Trigger 1 Out Routing Enabled", "off");
    processor.prepareToPlay (48000.0, 128);

    auto& fresh = engine.useStandInCore();
    EXPECT_NE (&fresh, &core);
    EXPECT_EQ (engine.getCore(), &fresh);
    // A lower bound: the replay must cover at least as many calls as there are parameters, and
    // extra calls are allowed.
    EXPECT_GE (fresh.getParameterCalls(), engine.getParameterManager().getNumParameters());
    EXPECT_FALSE (fresh.isInstrumentEnabled (BRUMVELT::HT));
    EXPECT_FALSE (fresh.isRoutingEnabled (EngineCore::Trigger1Source));
    EXPECT_EQ (fresh.getNumPrepares(), 1);
    EXPECT_EQ (fresh.getCapacity(), 128);
}

TEST_F (Engine, QualityCopiesExistAndFollowTheRenderingMode)
{
    ASSERT_NE (manager().getParameter (BasePlugin::realtimeQualityIndex), nullptr);
    ASSERT_NE (manager().getParameter (BasePlugin::offlineQualityIndex), nullptr);
    EXPECT_EQ (manager().getName (BasePlugin::realtimeQualityIndex), "Real-time Processing Quality");
    EXPECT_EQ (manager().getName (BasePlugin::offlineQualityIndex), "Offline Processing Quality");

    // Starts from real-time mode, in which the real-time copy is written through to "Processing
    // Quality" straight away.
    engine.offline = 0;
    setText ("Real-time Processing Quality", "High");
    EXPECT_EQ (text ("Processing Quality"), "High");

    setText ("Offline Processing Quality", "Ultra");
    EXPECT_EQ (text ("Processing Quality"), "High"); // takes effect at the next switch

    processor.prepareToPlay (44100.0, 64);
    // The switch is picked up by the next processed block, which sets the engine's flag and copies
    // the offline quality, here High to Ultra.
    processor.setNonRealtime (true);
    juce::MidiBuffer midi;
    runBlock (midi);
    EXPECT_EQ (engine.offline.load(), 1);
    EXPECT_EQ (text ("Processing Quality"), "Ultra");

    setText ("Real-time Processing Quality", "Draft");
    EXPECT_EQ (text ("Processing Quality"), "Ultra"); // the offline value stays in force

    // Going back brings in "Draft", which was stored while the offline value was in force.
    processor.setNonRealtime (false);
    runBlock (midi);
    EXPECT_EQ (text ("Processing Quality"), "Draft");
}

TEST_F (Engine, MuteAndSoloDecideWhoIsAudible)
{
    setText ("SD Mute", "on");
    EXPECT_FALSE (core.isInstrumentEnabled (BRUMVELT::SD));
    EXPECT_TRUE (core.isInstrumentEnabled (BRUMVELT::BD));

    setText ("CY Solo", "on");
    // One solo silences the six other instruments, whether or not they are muted.
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ (core.isInstrumentEnabled (k), k == BRUMVELT::CY) << k;

    setText ("SD Solo", "on"); // a soloed instrument is heard even when muted
    EXPECT_TRUE (core.isInstrumentEnabled (BRUMVELT::SD));

    // With no solo left the mutes decide again: SD was never unmuted, so it falls silent, and CY
    // returns.
    setText ("CY Solo", "off");
    setText ("SD Solo", "off");
    EXPECT_FALSE (core.isInstrumentEnabled (BRUMVELT::SD));
    EXPECT_TRUE (core.isInstrumentEnabled (BRUMVELT::CY));
}

TEST_F (Engine, RoutingParametersReachTheAudioThreadMirrors)
{
    EXPECT_EQ (engine.getOutputRouting (EngineCore::MasterSource), 1); // "Master Out" starts on Output 1

    // Output numbers in the mirrors count from 1, as in the text: "Output 3" reads back as 3.
    setText ("Master Out", "Output 3");
    setText ("Trigger 2 Out", "Output 16");
    setText ("BD Out", "Output 2");
    EXPECT_EQ (engine.getOutputRouting (EngineCore::MasterSource), 3);
    EXPECT_EQ (engine.getOutputRouting (EngineCore::Trigger2Source), 16);
    EXPECT_EQ (engine.getOutputRouting (EngineCore::FirstInstrumentSource + BRUMVELT::BD), 2);

    auto* dm = dynamic_cast<DrumMachineParameterManager*> (&manager());
    ASSERT_NE (dm, nullptr);
    // Triggers and buses count from 0 here while the source names count from 1, so index 2 is
    // Trigger3Source and bus 1 is Bus2Source.
    dm->getInstrumentRoutingEnabled (BRUMVELT::HT)->setBoolValue (false, true);
    dm->getTriggerRoutingEnabled (2)->setBoolValue (false, true);
    dm->getBusRoutingEnabled (1)->setBoolValue (false, true);
    EXPECT_FALSE (core.isRoutingEnabled (EngineCore::FirstInstrumentSource + BRUMVELT::HT));
    EXPECT_FALSE (core.isRoutingEnabled (EngineCore::Trigger3Source));
    EXPECT_FALSE (core.isRoutingEnabled (EngineCore::Bus2Source));
    EXPECT_TRUE (core.isRoutingEnabled (EngineCore::Bus1Source));
}

TEST_F (Engine, SequencerParametersApplyAtTheNextBlock)
{
    auto seq = std::make_unique<CountingSequencer>();
    // The engine takes ownership in the next line, so this plain pointer is valid only while the
    // engine keeps that sequencer.
    auto* counting = seq.get();
    engine.setSequencer (std::move (seq));
    processor.prepareToPlay (44100.0, 64);

    // The parameter alone changes nothing yet; an empty block is enough to apply it to the engine
    // and the sequencer.
    setText ("Int Seq", "off");
    EXPECT_TRUE (engine.isIntSeqOn());
    juce::MidiBuffer midi;
    runBlock (midi);
    EXPECT_FALSE (engine.isIntSeqOn());
    EXPECT_FALSE (counting->isEnabled());

    setText ("Sequencer Mode", "Host");
    setText ("Host Link", "on");
    runBlock (midi);
    EXPECT_EQ (counting->getMode(), 1);
    EXPECT_TRUE (counting->isHostLinked());

    // Unlike the settings above, the request reaches the sequencer without another block.
    setText ("Sequencer Start/Stop", "on");
    EXPECT_EQ (counting->startStopRequests, 1);
}

TEST_F (Engine, EnableMidiOutParameterEmptiesTheHostBuffer)
{
    processor.prepareToPlay (44100.0, 64);
    setText ("Int Seq", "off");
    setText ("Enable Midi Out", "off");

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 3);
    runBlock (midi);
    // Only the outgoing buffer is emptied: the incoming note was read first and still triggered
    // the core once.
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_EQ (core.getNumTriggers(), 1);
}

TEST_F (Engine, DrumMapLearnFromMidiAndFromTheKeyboard)
{
    processor.prepareToPlay (44100.0, 64);
    setText ("Int Seq", "off");
    setText ("Selected Instrument Drum Map", "HT");
    setText ("Drum Map Midi Learn", "on");

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    runBlock (midi);
    EXPECT_EQ (engine.getDrumMap().getInstrumentForNote (60), BRUMVELT::HT);
    ASSERT_EQ (core.getNumTriggers(), 1); // the learnt note plays, no extra audition
    EXPECT_EQ (core.getTrigger (0).instrument, BRUMVELT::HT);

    setText ("Drum Map Midi Learn", "off");
    // Clears the learnt note's trigger so that index 0 below can only be the audition of note 61,
    // which sounds in the next block at velocity 0.5.
    core.clearRecord();
    engine.assignDrumMapNote (61, true);
    juce::MidiBuffer none;
    runBlock (none);
    ASSERT_EQ (core.getNumTriggers(), 1);
    EXPECT_EQ (core.getTrigger (0).velocity, 0.5);

    // Clicking a key that already names the instrument takes it away when it has others.
    core.clearRecord();
    // HT still has note 60, so 61 can be released; a removal plays no audition.
    engine.assignDrumMapNote (61, true);
    EXPECT_EQ (engine.getDrumMap().getInstrumentForNote (61), -1);
    runBlock (none);
    EXPECT_EQ (core.getNumTriggers(), 0);
}

TEST_F (Engine, SelectedPatternBeyondTheBankLeavesBothBanksAlone)
{
    Pattern source;
    source.setLength (12);
    source.name = "Groove";

    // Parameter 286 selects the pattern. Index 5 lies inside the bank, so the load succeeds and
    // writes to both the bank and its backup.
    manager().setIntValue (286, 5);
    EXPECT_EQ (engine.getSelectedPatternIndex(), 5);
    EXPECT_TRUE (engine.loadPatternIntoCurrentSlot (source));
    EXPECT_EQ (engine.getPatternBank().pattern (5).name, "Groove");
    EXPECT_EQ (engine.getPatternsBackup().pattern (5).name, "Groove");

    source.name = "Beyond";
    // These indices lie past the bank: the selection reads as -1 and the load is refused.
    for (int index : { 48, 64 })
    {
        manager().setIntValue (286, index);
        EXPECT_EQ (engine.getSelectedPatternIndex(), -1);
        EXPECT_FALSE (engine.loadPatternIntoCurrentSlot (source));
    }

    // Looks through all slots, since an index clamped or wrapped into range would have overwritten
    // some other pattern.
    for (int i = 0; i < PatternBank::numPatterns; ++i)
    {
        EXPECT_NE (engine.getPatternBank().pattern (i).name, "Beyond") << i;
        EXPECT_NE (engine.getPatternsBackup().pattern (i).name, "Beyond") << i;
    }
}

TEST_F (Engine, DefaultsReportedToTheHostAreTheStartUpValues)
{
    auto* tune = manager().getParameterByName ("SD Tune");
    // Moves the value away from its start before the slot is assigned, so a default taken from the
    // current value would read 0.9 instead of 0.5.
    tune->setNormalisedValue (0.9f, true);
    ASSERT_TRUE (engine.assignHostAutomationSlot (0, tune, false));
    EXPECT_FLOAT_EQ (processor.getParameters()[0]->getDefaultValue(), 0.5f);
}
} // namespace

namespace
{
TEST (EngineSound, ANoteSoundsOnOutputOneFromItsSample)
{
    PluginAudioProcessor processor;
    auto& manager = processor.getEngine().getParameterManager();
    manager.setText (manager.getIndexOf ("Int Seq"), "off");
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 256);

    juce::MidiBuffer none;
    // A block without notes must be exactly silent; otherwise the search for the first sounding
    // sample would prove nothing.
    processor.processBlock (buffer, none);
    EXPECT_EQ (buffer.getMagnitude (0, 0, 256), 0.0f);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (10, 38, (juce::uint8) 120), 100);
    processor.processBlock (buffer, midi);

    // Stays -1 if both channels are silent, so the check below fails for a missing note as well as
    // for an early one.
    int first = -1;
    for (int s = 0; s < 256 && first < 0; ++s)
        if (buffer.getSample (0, s) != 0.0f || buffer.getSample (1, s) != 0.0f)
            first = s;

    ASSERT_GE (first, 100); // nothing before the note's sample
    // Covers samples 100 to 255, the rest of the block from the note on.
    EXPECT_GT (buffer.getMagnitude (0, 100, 156), 0.01f);
}

TEST (EngineSound, TheProductCoreIsTheDefaultAndRendersFinite)
{
    PluginAudioProcessor processor;
    auto& engine = processor.getEngine();
    auto& manager = engine.getParameterManager();
    manager.setText (manager.getIndexOf ("Int Seq"), "off");
    EXPECT_EQ (dynamic_cast<StandInCore*> (engine.getCore()), nullptr);
    EXPECT_NE (dynamic_cast<BrumveltEngineCore*> (engine.getCore()), nullptr);

    processor.prepareToPlay (48000.0, 256);
    EXPECT_EQ (processor.getLatencySamples(), engine.getLatencySamples());
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 256);

    // Block 0 runs before any note, block 1 starts one at sample 17, and the other 18 let it ring
    // on, so silence, onset and tail are all checked for finite output.
    for (int block = 0; block < 20; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 1)
            midi.addEvent (juce::MidiMessage::noteOn (10, 38, (juce::uint8) 120), 17);

        processor.processBlock (buffer, midi);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            ASSERT_TRUE (std::isfinite (buffer.getMagnitude (ch, 0, 256)));

        // Only "Master Out" (Output 1) is routed by default.
        for (int ch = 2; ch < buffer.getNumChannels(); ++ch)
            ASSERT_EQ (buffer.getMagnitude (ch, 0, 256), 0.0f);
    }
}
} // namespace
