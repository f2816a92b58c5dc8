#include <gtest/gtest.h>
#include "frame/PluginAudioProcessor.h"
#include "sequencer/Clock.h"
#include "sequencer/StepFlags.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#if JUCE_INTEL
 #include <xmmintrin.h>
#endif

namespace
{
// Emits given MIDI messages at given sample counts and records what it is told.
struct ScriptedSequencer : SequencerLink
{
    std::vector<std::pair<juce::int64, juce::MidiMessage>> script;
    juce::int64 samples = 0;
    int stops = 0, starts = 0;
    juce::StringArray received;

    bool processSample() override
    {
        events.clearQuick();

        for (auto& [at, message] : script)
            if (at == samples)
                events.add (message);

        ++samples;
        return ! events.isEmpty();
    }

    void stop() override { ++stops; }
    void start (double) override { ++starts; }
    void handleMidiMessage (const juce::MidiMessage& m) override { received.add (m.getDescription()); }
};

struct FixedPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> info;
    juce::Optional<PositionInfo> getPosition() const override { return info; }
};

// Plays one block that the host reports as info and adds its note-ons to hits, as samples from
// the block's start.
void playBlockNotingHits (PluginAudioProcessor& processor, juce::AudioBuffer<float>& buffer, FixedPlayHead& head,
                          const juce::AudioPlayHead::PositionInfo& info, juce::int64 start, std::vector<juce::int64>& hits)
{
    head.info = info;
    juce::MidiBuffer midi;
    buffer.clear();
    processor.processBlock (buffer, midi);

    for (const auto meta : midi)
        if (meta.getMessage().isNoteOn())
            hits.push_back (start + meta.samplePosition);
}

// The stand-in core (or the sound core, with its latency), the internal sequencer on, following
// the host (Host Link), and a bass drum on every step of the first pattern, nothing else.
void followTheHostWithABassDrumOnEveryStep (PluginAudioProcessor& processor, bool soundCore = false)
{
    auto& engine = processor.getEngine();
    if (! soundCore)
        engine.useStandInCore();
    engine.getParameterManager().setText (273, "on");
    engine.requestHostLink (true);
    auto& pattern = engine.getPatternBank().pattern (0);

    for (int row = 0; row < BRUMVELT::numInstruments; ++row)
        for (int step = 0; step < pattern.getLength(); ++step)
            pattern.track (row).setStep (step, row == BRUMVELT::BD ? 1 : 0);
}

class AudioBlock : public ::testing::Test
{
protected:
    // These cases drive the internal sequencer, which the factory default state leaves off.
    AudioBlock() { engine.getParameterManager().setText (273, "on"); }

    void prepare (int blockSize)
    {
        processor.prepareToPlay (48000.0, blockSize);
        buffer.setSize (processor.getTotalNumOutputChannels(), blockSize);
    }

    void run (juce::MidiBuffer& midi, int numSamples)
    {
        buffer.setSize (processor.getTotalNumOutputChannels(), numSamples, false, false, true);
        buffer.clear();
        processor.processBlock (buffer, midi);
    }

    ScriptedSequencer& attachSequencer()
    {
        auto seq = std::make_unique<ScriptedSequencer>();
        auto* raw = seq.get();
        engine.setSequencer (std::move (seq));
        return *raw;
    }

    PluginAudioProcessor processor;
    Brumvelt& engine = processor.getEngine();
    StandInCore& core = engine.useStandInCore();
    juce::AudioBuffer<float> buffer;
};

TEST_F (AudioBlock, NoteOnTriggersAtItsSampleForManyBlockSizes)
{
    engine.requestIntSeq (false);

    for (int blockSize : { 1, 2, 7, 64, 333, 512 })
    {
        prepare (blockSize);
        const std::vector<int> offsets { 0, blockSize / 2, blockSize - 1 };

        for (int k : offsets)
        {
            core.clearRecord();
            const auto before = core.getRenderedSamples();
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (10, 38, (juce::uint8) 127), k);
            run (midi, blockSize);

            ASSERT_EQ (core.getNumTriggers(), 1) << blockSize << " at " << k;
            EXPECT_EQ (core.getTrigger (0).instrument, BRUMVELT::SD);
            EXPECT_EQ (core.getTrigger (0).position - before, k) << blockSize;
            EXPECT_DOUBLE_EQ (core.getTrigger (0).velocity, 1.0);
            EXPECT_EQ (core.getRenderedSamples() - before, blockSize);
        }
    }
}

TEST_F (AudioBlock, BurstsAreCutOnlyByEvents)
{
    engine.requestIntSeq (false);
    prepare (512);

    juce::MidiBuffer none;
    run (none, 512);
    ASSERT_EQ (core.getNumBursts(), 1);
    EXPECT_EQ (core.getBurst (0), 512);

    core.clearRecord();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 64), 100);
    midi.addEvent (juce::MidiMessage::noteOn (1, 42, (juce::uint8) 64), 100);
    midi.addEvent (juce::MidiMessage::noteOn (1, 49, (juce::uint8) 64), 511);
    run (midi, 512);

    ASSERT_EQ (core.getNumBursts(), 3);
    EXPECT_EQ (core.getBurst (0), 100);
    EXPECT_EQ (core.getBurst (1), 411);
    EXPECT_EQ (core.getBurst (2), 1); // the last-sample note sounds in a one-sample burst
    ASSERT_EQ (core.getNumTriggers(), 3);
    EXPECT_EQ (core.getTrigger (0).instrument, BRUMVELT::BD);
    EXPECT_EQ (core.getTrigger (1).instrument, BRUMVELT::CH);
    EXPECT_EQ (core.getTrigger (0).position, core.getTrigger (1).position);
    EXPECT_NEAR (core.getTrigger (0).velocity, 64.0 / 127.0, 1e-6);
}

TEST_F (AudioBlock, EventsBeyondTheBlockPlayInTheNextAndPrepareDropsThem)
{
    engine.requestIntSeq (false);
    prepare (64);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 64 + 10);
    midi.addEvent (juce::MidiMessage::noteOn (1, 38, (juce::uint8) 100), -3);
    const auto start = core.getRenderedSamples();
    run (midi, 64);
    EXPECT_EQ (core.getNumTriggers(), 0);

    juce::MidiBuffer empty;
    run (empty, 64);
    ASSERT_EQ (core.getNumTriggers(), 1);
    EXPECT_EQ (core.getTrigger (0).position - start, 64 + 10);

    core.clearRecord();
    juce::MidiBuffer later;
    later.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 200);
    run (later, 64);
    processor.prepareToPlay (48000.0, 64);
    run (empty, 64);
    run (empty, 64);
    run (empty, 64);
    EXPECT_EQ (core.getNumTriggers(), 0);
}

TEST_F (AudioBlock, NoteOffsUnmappedNotesAndZeroVelocityTriggerNothing)
{
    engine.requestIntSeq (false);
    prepare (32);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOff (1, 36), 1);
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 0), 2);
    midi.addEvent (juce::MidiMessage::noteOn (1, 100, (juce::uint8) 90), 3);
    run (midi, 32);
    EXPECT_EQ (core.getNumTriggers(), 0);
    EXPECT_TRUE (engine.exchangeNoteSeen (100));
    EXPECT_FALSE (engine.exchangeNoteSeen (100));
    EXPECT_FALSE (engine.exchangeNoteSeen (36));
}

TEST_F (AudioBlock, SequencerNotesTriggerAtTheirSampleAndOnlyThoseGoOut)
{
    auto& seq = attachSequencer();
    prepare (128);
    seq.script = { { 5, juce::MidiMessage::noteOn (10, 36, (juce::uint8) 127) },
                   { 5, juce::MidiMessage::noteOff (10, 36) },
                   { 77, juce::MidiMessage::noteOn (10, 127, (juce::uint8) 50) } };

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 38, (juce::uint8) 100), 20);
    run (midi, 128);

    // Incoming notes do not play while the sequencer runs; they reach it instead.
    ASSERT_EQ (core.getNumTriggers(), 1);
    EXPECT_EQ (core.getTrigger (0).instrument, BRUMVELT::BD);
    EXPECT_EQ (core.getTrigger (0).position, 5);
    EXPECT_NEAR (core.getTrigger (0).velocity, (double) (127.0f * 0.007874016f), 1e-12);
    EXPECT_EQ (seq.received.size(), 1);

    std::vector<std::pair<int, juce::String>> out;
    for (const auto meta : midi)
        out.emplace_back (meta.samplePosition, meta.getMessage().getDescription());

    ASSERT_EQ (out.size(), 3u);
    EXPECT_EQ (out[0].first, 5);
    EXPECT_EQ (out[2].first, 77); // an unmapped note still goes out
}

TEST_F (AudioBlock, MidiOutRules)
{
    struct Case
    {
        const char* name;
        bool intSeq, midiOut;
        int expectedEvents;
    };

    const Case cases[] = {
        { "sequencer off passes input through", false, true, 2 },
        { "sequencer on sends only its events", true, true, 1 },
        { "midi out off empties", true, false, 0 },
        { "midi out off empties, sequencer off", false, false, 0 },
    };

    for (auto& c : cases)
    {
        PluginAudioProcessor p;
        auto& e = p.getEngine();
        auto seq = std::make_unique<ScriptedSequencer>();
        seq->script = { { 64 + 3, juce::MidiMessage::noteOn (10, 42, (juce::uint8) 100) } };
        e.setSequencer (std::move (seq));
        e.requestIntSeq (c.intSeq);
        e.setMidiOutEnabled (c.midiOut);
        p.prepareToPlay (44100.0, 64);

        // First block applies the request; the second is the one checked.
        juce::AudioBuffer<float> buf (32, 64);
        juce::MidiBuffer first;
        p.processBlock (buf, first);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 1);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 9);
        p.processBlock (buf, midi);
        EXPECT_EQ (midi.getNumEvents(), c.expectedEvents) << c.name;
    }
}

TEST_F (AudioBlock, SwitchingIntSeqOffStopsAndSendsAllNotesOff)
{
    auto& seq = attachSequencer();
    prepare (64);
    juce::MidiBuffer midi;
    run (midi, 64);
    const int stopsBefore = seq.stops;

    engine.requestIntSeq (false);
    juce::MidiBuffer next;
    next.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 10);
    run (next, 64);

    EXPECT_EQ (seq.stops, stopsBefore + 1);
    EXPECT_FALSE (seq.isEnabled());
    EXPECT_FALSE (engine.isIntSeqOn());

    bool allNotesOff = false, noteThrough = false;
    for (const auto meta : next)
    {
        const auto m = meta.getMessage();
        allNotesOff = allNotesOff || (m.isControllerOfType (123) && meta.samplePosition == 0);
        noteThrough = noteThrough || m.isNoteOn();
    }

    EXPECT_TRUE (allNotesOff);
    EXPECT_TRUE (noteThrough);

    // Only the switching block carries it.
    juce::MidiBuffer after;
    run (after, 64);
    EXPECT_TRUE (after.isEmpty());
}

TEST_F (AudioBlock, SwitchingTheStepSequencerOffEndsItsNotesDownstream)
{
    engine.getPatternBank().pattern (0).track (BRUMVELT::BD).setStep (0, 1);
    FixedPlayHead head;
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm (120.0);
    info.setPpqPosition (0.0);
    info.setIsPlaying (true);
    head.info = info;
    processor.setPlayHead (&head);
    prepare (64);

    juce::MidiBuffer midi;
    run (midi, 64);
    bool played = false;
    for (const auto meta : midi)
        played = played || meta.getMessage().isNoteOn();
    ASSERT_TRUE (played);

    engine.requestIntSeq (false);
    juce::MidiBuffer next;
    run (next, 64);

    bool noteOff = false, allNotesOff = false;
    for (const auto meta : next)
    {
        noteOff = noteOff || meta.getMessage().isNoteOff();
        allNotesOff = allNotesOff || meta.getMessage().isControllerOfType (123);
    }

    EXPECT_TRUE (allNotesOff);
    EXPECT_TRUE (noteOff);
    EXPECT_FALSE (engine.getStepSequencer().isRunning());
    processor.setPlayHead (nullptr);
}

TEST_F (AudioBlock, RoutingSumsSourcesIntoTheirOutputBus)
{
    engine.requestIntSeq (false);
    prepare (16);
    core.setConstantOutput (EngineCore::MasterSource, 0.5);
    core.setConstantOutput (EngineCore::FirstInstrumentSource + BRUMVELT::SD, 0.25);
    core.setConstantOutput (EngineCore::Trigger2Source, 0.125);

    engine.setOutputRouting (EngineCore::MasterSource, 1);
    engine.setOutputRouting (EngineCore::FirstInstrumentSource + BRUMVELT::SD, 1);
    engine.setOutputRouting (EngineCore::Trigger2Source, 16);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 7); // splits the block
    run (midi, 16);

    for (int ch = 0; ch < 32; ++ch)
    {
        const float expected = ch < 2 ? 0.75f : (ch >= 30 ? 0.125f : 0.0f);

        for (int s = 0; s < 16; ++s)
            ASSERT_EQ (buffer.getSample (ch, s), expected) << "channel " << ch << " sample " << s;
    }

    for (int source = 0; source < EngineCore::numSources; ++source)
        engine.setOutputRouting (source, 0);

    run (midi, 16);
    EXPECT_EQ (buffer.getMagnitude (0, 16), 0.0f);
}

TEST_F (AudioBlock, DisabledOutputBusGetsNothingAndOthersKeepTheirChannels)
{
    engine.requestIntSeq (false);
    auto layout = processor.getBusesLayout();
    layout.outputBuses.getReference (1) = juce::AudioChannelSet::disabled();
    ASSERT_TRUE (processor.setBusesLayout (layout));
    prepare (8);

    core.setConstantOutput (EngineCore::Bus1Source, 0.5);
    core.setConstantOutput (EngineCore::Bus2Source, 0.25);
    engine.setOutputRouting (EngineCore::Bus1Source, 2); // disabled
    engine.setOutputRouting (EngineCore::Bus2Source, 3);

    ASSERT_EQ (processor.getTotalNumOutputChannels(), 30);
    juce::MidiBuffer midi;
    run (midi, 8);

    // Bus 3 now starts at channel 2.
    EXPECT_EQ (buffer.getSample (2, 0), 0.25f);
    EXPECT_EQ (buffer.getSample (3, 7), 0.25f);
    EXPECT_EQ (buffer.getMagnitude (0, 0, 8), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (4, 0, 8), 0.0f);
}

TEST_F (AudioBlock, BypassIsSilentButMidiStillPlays)
{
    engine.requestIntSeq (false);
    prepare (32);
    core.setConstantOutput (EngineCore::MasterSource, 0.5);
    engine.setOutputRouting (EngineCore::MasterSource, 1);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 4);
    buffer.setSample (0, 0, 1.0f);
    processor.processBlockBypassed (buffer, midi);

    EXPECT_EQ (buffer.getMagnitude (0, 32), 0.0f);
    EXPECT_TRUE (core.wasLastBlockBypassed());
    EXPECT_EQ (core.getNumTriggers(), 1);
}

TEST_F (AudioBlock, LongerBlockThanPreparedIsRenderedInPieces)
{
    engine.requestIntSeq (false);
    prepare (64);
    core.setConstantOutput (EngineCore::MasterSource, 0.5);
    engine.setOutputRouting (EngineCore::MasterSource, 1);

    juce::MidiBuffer midi;
    run (midi, 200);
    EXPECT_EQ (core.getRenderedSamples(), 200);
    EXPECT_EQ (buffer.getSample (0, 199), 0.5f);
}

TEST_F (AudioBlock, PadHitsTriggerAtHalfVelocity)
{
    engine.requestIntSeq (false);
    prepare (16);
    engine.requestPadTrigger (BRUMVELT::OH);
    engine.requestPadTrigger (42); // ignored

    juce::MidiBuffer midi;
    run (midi, 16);
    ASSERT_EQ (core.getNumTriggers(), 1);
    EXPECT_EQ (core.getTrigger (0).instrument, BRUMVELT::OH);
    EXPECT_EQ (core.getTrigger (0).velocity, 0.5);
    EXPECT_EQ (core.getTrigger (0).position, 0);

    run (midi, 16);
    EXPECT_EQ (core.getNumTriggers(), 1);
}

TEST_F (AudioBlock, FloatingPointModeIsSetDuringRenderAndRestoredAfter)
{
    engine.requestIntSeq (false);
    prepare (16);

#if JUCE_INTEL
    const auto saved = _mm_getcsr();
    _mm_setcsr (saved & ~0x8040u);
    const auto before = _mm_getcsr();
#endif
    ASSERT_FALSE (StandInCore::isFlushingDenormals());

    juce::MidiBuffer midi;
    run (midi, 16);
    EXPECT_TRUE (core.wasFlushingDenormals());
    EXPECT_FALSE (StandInCore::isFlushingDenormals());

#if JUCE_INTEL
    EXPECT_EQ (_mm_getcsr(), before);
    _mm_setcsr (saved);
#endif
}


TEST_F (AudioBlock, HostTransportStartsAndStopsTheSequencerOnlyWithPpq)
{
    auto& seq = attachSequencer();
    FixedPlayHead head;
    processor.setPlayHead (&head);
    prepare (32);

    juce::AudioPlayHead::PositionInfo info;
    info.setIsPlaying (true);
    info.setBpm (128.0);
    head.info = info;
    juce::MidiBuffer midi;
    run (midi, 32);
    EXPECT_EQ (seq.starts, 0); // no PPQ position, no transport following
    EXPECT_EQ (seq.stops, 0);
    EXPECT_EQ (core.getTempo(), 128.0);

    info.setIsPlaying (false);
    info.setPpqPosition (4.0);
    head.info = info;
    run (midi, 32);
    EXPECT_EQ (core.getPpqPosition(), 4.0);

    info.setIsPlaying (true);
    head.info = info;
    run (midi, 32);
    EXPECT_EQ (seq.starts, 1);
    EXPECT_TRUE (seq.isHostPlaying());

    info.setIsPlaying (false);
    head.info = info;
    const int stops = seq.stops;
    run (midi, 32);
    EXPECT_EQ (seq.stops, stops + 1);
    EXPECT_EQ (seq.starts, 1);
    processor.setPlayHead (nullptr);
}

TEST_F (AudioBlock, ControllersMoveTheirMappedParameter)
{
    engine.requestIntSeq (false);
    prepare (32);
    auto* tune = engine.getParameterManager().getParameterByName ("BD Tune");
    engine.getMidiControlMap().assign (tune, 74);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (3, 74, 127), 5);
    run (midi, 32);
    EXPECT_FLOAT_EQ (tune->getNormalisedValue(), 1.0f);
}

TEST_F (AudioBlock, StepSequencerNotesPlayAtTheirSample)
{
    auto& pattern = engine.getPatternBank().pattern (0);
    pattern.track (BRUMVELT::BD).setStep (0, 1);
    pattern.track (BRUMVELT::SD).setStep (4, 1);

    FixedPlayHead head;
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm (120.0);
    info.setPpqPosition (0.0);
    info.setIsPlaying (true);
    head.info = info;
    processor.setPlayHead (&head);
    prepare (512);

    juce::MidiBuffer midi;
    run (midi, 512);

    int sequencerNotes = 0;
    for (const auto meta : midi)
        sequencerNotes += meta.getMessage().isNoteOn() ? 1 : 0;

    ASSERT_GE (core.getNumTriggers(), 1);
    EXPECT_EQ (core.getTrigger (0).instrument, BRUMVELT::BD);
    EXPECT_EQ (core.getTrigger (0).position, 0);
    EXPECT_EQ (sequencerNotes, core.getNumTriggers());
    processor.setPlayHead (nullptr);
}

TEST (AudioBlockUnprepared, ABlockBeforePrepareIsSilentAndSafe)
{
    PluginAudioProcessor processor;
    juce::AudioBuffer<float> buffer (32, 100);
    buffer.applyGain (0.0f);
    buffer.setSample (0, 5, 1.0f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 50);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 100), 0.0f);

    // A buffer with fewer channels than the buses is filled as far as it goes.
    juce::AudioBuffer<float> narrow (3, 64);
    juce::MidiBuffer none;
    processor.prepareToPlay (44100.0, 64);
    processor.processBlock (narrow, none);
    EXPECT_EQ (narrow.getMagnitude (0, 64), 0.0f);
}

TEST (AudioBlockHelpers, AddDoubleStereoToFloatRoundsThenAdds)
{
    std::vector<double> l { 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7 }, r (7, -1.0);
    std::vector<float> outL (7, 1.0f), outR (7, 0.0f);
    DrumMachine::addDoubleStereoToFloat (outL.data(), outR.data(), l.data(), r.data(), 7);

    for (size_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ (outL[i], (float) l[i] + 1.0f);
        EXPECT_EQ (outR[i], -1.0f);
    }

    DrumMachine::addDoubleStereoToFloat (nullptr, outR.data(), l.data(), r.data(), 7);
    EXPECT_EQ (outR[0], -1.0f);
}
} // namespace

// Positions and tempi no session reaches: a position a step cannot resolve (or not a number)
// is no position, a tempo beyond the clocks' range runs at its nearest end, and whatever the host
// sends, the sequencer plays the steps its running reaches and, where the host's position jumps
// (a position that stays put while the tempo runs the clocks on counts), the step it lands in,
// at most once per block. A bass drum on every 1/16 step, Host Link on (the host's position
// reaches the clocks at every block): ten blocks of a sane transport, then the case's values for
// as long as the run lasts. Sane values play every step on its grid sample (they run steadily
// from the first block); without jumps no two steps come closer than 7/8 of the shortest step any
// tempo gives; with them no block has more note-ons than the steps its length holds and one.
TEST (AudioBlockHostPositions, NoPositionOrTempoFloodsTheSequencer)
{
    constexpr double rate = 48000.0;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* name;
        int blockSize;
        double ppq, bpm;       // from block 10 on; ppq is where that block starts
        bool moves;            // the position then runs on with the tempo
        double jumpPerBlock;   // beats the host adds at every block beyond the tempo's advance
        bool onGrid;           // sane: every step on its own grid sample
        bool jumps = false;    // the host's position jumps at every block
    };

    const Case cases[] = {
        { "sane", 512, 40.0, 120.0, true, 0.0, true },
        { "sane far out", 512, 1.0e6, 120.0, true, 0.0, true },
        { "sane further out", 512, 4.0e6, 90.0, true, 0.0, true },
        { "sane fast", 64, 8.0, 960.0, true, 0.0, true },
        { "ppq 1e18", 512, 1.0e18, 120.0, false, 0.0, false },
        { "ppq -1e18", 512, -1.0e18, 120.0, false, 0.0, false },
        { "ppq 1e10 running", 512, 1.0e10, 120.0, true, 0.0, false },
        { "ppq 1e8 running", 512, 1.0e8, 120.0, true, 0.0, false },
        { "ppq 1e300", 512, 1.0e300, 120.0, false, 0.0, false },
        { "ppq NaN", 512, nan, 120.0, false, 0.0, false },
        { "ppq infinite", 512, inf, 120.0, false, 0.0, false },
        { "bpm 1e12", 512, 40.0, 1.0e12, true, 0.0, false },
        { "bpm 1e30", 512, 40.0, 1.0e30, false, 0.0, false, true },
        { "bpm infinite", 512, 40.0, inf, false, 0.0, false, true },
        { "bpm NaN", 512, 40.0, nan, false, 0.0, false },
        { "bpm 1e-30", 512, 40.0, 1.0e-30, false, 0.0, false },
        { "a step ahead at every block", 16, 40.0, 120.0, true, 0.25, false, true },
        { "back and forth", 1, 40.0, 120.0, false, 0.0, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PluginAudioProcessor processor;
        followTheHostWithABassDrumOnEveryStep (processor);

        FixedPlayHead head;
        processor.setPlayHead (&head);
        processor.prepareToPlay (rate, c.blockSize);
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), c.blockSize);

        const int saneBlocks = 10 * 512 / c.blockSize;
        const juce::int64 saneSamples = (juce::int64) saneBlocks * c.blockSize;
        const juce::int64 total = saneSamples + (juce::int64) rate; // a second of the case
        std::vector<juce::int64> hits;
        int mostEventsInABlock = 0, mostNoteOnsInABlock = 0;

        for (juce::int64 start = 0; start < total; start += c.blockSize)
        {
            juce::AudioPlayHead::PositionInfo info;
            info.setIsPlaying (true);

            if (c.onGrid)
            {
                // A sane case runs steadily from its position.
                info.setBpm (c.bpm);
                info.setPpqPosition (c.ppq + (double) start * c.bpm / (60.0 * rate));
            }
            else if (start < saneSamples)
            {
                info.setBpm (120.0);
                info.setPpqPosition ((double) start * 120.0 / (60.0 * rate));
            }
            else
            {
                const auto blocks = (start - saneSamples) / c.blockSize;
                double ppq = c.ppq;

                if (c.moves)
                    ppq += (double) (start - saneSamples) * c.bpm / (60.0 * rate) + (double) blocks * c.jumpPerBlock;

                if (std::string (c.name) == "back and forth")
                    ppq += (blocks % 2) * 0.125;

                info.setBpm (c.bpm);
                info.setPpqPosition (ppq);
            }

            head.info = info;
            buffer.clear();
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
            mostEventsInABlock = juce::jmax (mostEventsInABlock, midi.getNumEvents());
            const auto before = hits.size();

            for (const auto meta : midi)
                if (meta.getMessage().isNoteOn())
                    hits.push_back (start + meta.samplePosition);

            mostNoteOnsInABlock = juce::jmax (mostNoteOnsInABlock, (int) (hits.size() - before));
        }

        processor.setPlayHead (nullptr);
        ASSERT_FALSE (hits.empty());

        // The shortest step any case may play: a 1/16 at the fastest tempo a clock runs at,
        // less the eighth of a step a host's rounded positions may bring a step early.
        const double shortestStep = rate * 60.0 / (Clock::maxTempo * 4.0);
        const double step = c.onGrid ? rate * 60.0 / (c.bpm * 4.0) : shortestStep * 0.875;

        // The steps a block's length holds, and the one a jump lands in.
        const int perBlock = (int) (c.blockSize / step) + 1 + (c.jumps ? 1 : 0);
        EXPECT_LE (mostNoteOnsInABlock, perBlock);

        // One note-on and one note-off per step at most.
        EXPECT_LE (mostEventsInABlock, 2 * (perBlock + 1));

        if (! c.jumps)
            for (size_t i = 1; i < hits.size(); ++i)
                ASSERT_GE ((double) (hits[i] - hits[i - 1]), step - 2.0)
                    << "hits at " << hits[i - 1] << " and " << hits[i];

        if (c.onGrid)
        {
            // Every step on the sample where the host's position reaches it, from the first.
            const double samplesPerBeat = rate * 60.0 / c.bpm;
            std::vector<juce::int64> expected;

            for (double t = 0.0; t < (double) total; t += samplesPerBeat / 4.0)
                expected.push_back ((juce::int64) std::ceil (t - 1.0e-6));

            // Rounding may move a point by a sample.
            ASSERT_EQ (hits.size(), expected.size());

            for (size_t i = 0; i < hits.size(); ++i)
                EXPECT_NEAR ((double) hits[i], (double) expected[i], 1.0) << "step " << i;
        }
    }
}

// Through the processor, Host Link on, a bass drum on every step: a host that reports the same
// position in three blocks in a row every 37 blocks, then goes on where it is (no loop), plays
// every step once, on its sample, as the same host reporting every block's own position does,
// under Ardour's rule (the position of the output) and the input's, at blocks of 16 to 1024.
TEST (AudioBlockHostPositions, AHeldPositionPlaysEveryStepOnceOnItsSample)
{
    constexpr double rate = 48000.0;

    const auto play = [rate] (int rule, int blockSize, bool held)
    {
        PluginAudioProcessor processor;
        processor.getEngine().setHostTimingRule (rule);
        followTheHostWithABassDrumOnEveryStep (processor);

        FixedPlayHead head;
        processor.setPlayHead (&head);
        processor.prepareToPlay (rate, blockSize);
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
        std::vector<juce::int64> hits;
        juce::int64 reported = 0;

        for (juce::int64 start = 0, block = 0; start < (juce::int64) (2.5 * rate); start += blockSize, ++block)
        {
            if (! held || (block % 37 != 1 && block % 37 != 2))
                reported = start;

            juce::AudioPlayHead::PositionInfo info;
            info.setIsPlaying (true);
            info.setBpm (120.0);
            info.setPpqPosition (1.0 + (double) reported * 120.0 / (60.0 * rate));
            info.setTimeInSamples (24000 + reported);
            playBlockNotingHits (processor, buffer, head, info, start, hits);
        }

        processor.setPlayHead (nullptr);
        return hits;
    };

    for (const int rule : { 0, 1 })
        for (const int blockSize : { 16, 64, 256, 1024 })
        {
            SCOPED_TRACE (testing::Message() << (rule == 1 ? "the output's position" : "the input's position") << ", blocks of " << blockSize);
            const auto steady = play (rule, blockSize, false);
            ASSERT_GE (steady.size(), 19u);
            EXPECT_EQ (play (rule, blockSize, true), steady);
        }
}

// Through the processor, Host Link on, a bass drum on every step, hosts that give no loop points:
// a loop of a step played into and looped one pass a block (each block repeats the position the
// host landed on), under the input's rule; a loop of a fifth of a step at 44.1 kHz whose landings
// fall on a sample and half a sample past its start by turns, one pass a block, under Ardour's
// rule; and a position off by whole samples at every block (the time in samples given), under
// Ardour's rule at blocks of 1, 7 and 16 (the sound core's latency, 8 samples). Each pass from the
// fourth has its one hit at its start (the latency early, within a sample), and the wobbling host
// gets every step once, within the wobble.
TEST (AudioBlockHostPositions, LoopsOfABlockAndWholeSampleWobblesPlayEachHitOnce)
{
    struct Case
    {
        const char* name;
        int rule;
        double rate;
        int block;
        double loopSamples; // 0: no loop, a wobble
        int wobble = 0;     // whole samples either way
    };

    const Case cases[] = {
        { "a loop of a step, one block long, the input's position", 0, 48000.0, 8192, 6000.0 },
        { "a loop of a fifth of a step landing half a sample apart", 1, 44100.0, 4096, 1102.5 },
        { "whole-sample wobble, blocks of 1", 1, 48000.0, 1, 0.0, 20 },
        { "whole-sample wobble, blocks of 7", 1, 48000.0, 7, 0.0, 20 },
        { "whole-sample wobble, blocks of 16", 1, 48000.0, 16, 0.0, 20 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PluginAudioProcessor processor;
        processor.getEngine().setHostTimingRule (c.rule);
        followTheHostWithABassDrumOnEveryStep (processor, c.rule == 1);
        const double bps = 120.0 / (60.0 * c.rate);
        const double stepSamples = c.rate / 8.0;

        // A loop of a step: only its step sounds, so a sequencer that runs on past it is heard.
        if (c.loopSamples >= stepSamples)
            for (int step = 0; step < 16; ++step)
                processor.getEngine().getPatternBank().pattern (0).track (BRUMVELT::BD).setStep (step, step == 4 ? 1 : 0);

        FixedPlayHead head;
        processor.setPlayHead (&head);
        processor.prepareToPlay (c.rate, c.block);
        const int lead = c.rule == 1 ? processor.getLatencySamples() : 0;
        ASSERT_TRUE (c.rule == 0 || lead > 0);

        // The loop starts on step 4, entered from half a step before it; passes start on whole samples.
        const double loopStart = 1.0, into = 0.5 * stepSamples;
        const int passes = 10;
        std::vector<juce::int64> passStarts;
        for (int k = 0; k <= passes; ++k)
            passStarts.push_back ((juce::int64) std::ceil (into + (double) k * c.loopSamples - 1.0e-9));

        // A wobbling host plays half a step past its last step: no hit within the wobble of the end.
        const juce::int64 total = c.loopSamples > 0.0 ? passStarts.back() : (juce::int64) (2.0 * c.rate + 0.5 * stepSamples);
        const auto outputAt = [&] (juce::int64 t)
        {
            if (c.loopSamples <= 0.0)
                return 1.0 + (double) t * bps;
            if (t < passStarts[0])
                return loopStart - ((double) into - (double) t) * bps;
            const auto k = (size_t) (std::upper_bound (passStarts.begin(), passStarts.end(), t) - passStarts.begin() - 1);
            return loopStart + ((double) t - into - (double) k * c.loopSamples) * bps;
        };

        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), c.block);
        juce::Random random (c.block);
        std::vector<juce::int64> hits;

        for (juce::int64 start = 0; start < total;)
        {
            int length = 1;
            while (length < c.block && start + length < total
                   && std::abs (outputAt (start + length) - outputAt (start + length - 1) - bps) < 1.0e-9)
                ++length;

            juce::AudioPlayHead::PositionInfo info;
            info.setIsPlaying (true);
            info.setBpm (120.0);

            if (c.wobble > 0)
            {
                const juce::int64 samples = 24000 + start + random.nextInt (2 * c.wobble + 1) - c.wobble;
                info.setPpqPosition ((double) samples * bps);
                info.setTimeInSamples (samples);
            }
            else
            {
                info.setPpqPosition (outputAt (start));
            }

            head.info = info;
            juce::MidiBuffer midi;
            buffer.clear();
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), length);
            processor.processBlock (block, midi);

            for (const auto meta : midi)
                if (meta.getMessage().isNoteOn())
                    hits.push_back (start + meta.samplePosition);

            start += length;
        }

        processor.setPlayHead (nullptr);

        if (c.loopSamples > 0.0)
        {
            for (int k = 3; k < passes; ++k)
            {
                const auto from = passStarts[(size_t) k] - lead;
                std::vector<juce::int64> inPass;
                for (const auto h : hits)
                    if (h >= from - 1 && h < passStarts[(size_t) k + 1] - lead - 1)
                        inPass.push_back (h - from);
                EXPECT_EQ (inPass.size(), 1u) << "pass " << k + 1;
                if (inPass.size() == 1)
                    EXPECT_LE (std::abs (inPass[0]), 1) << "pass " << k + 1;
            }
        }
        else
        {
            // Every step once, each within the wobble of its grid sample (the first from the start on).
            EXPECT_EQ (hits.size(), (size_t) ((double) (total + lead) / stepSamples) + 1);
            for (size_t i = 1; i < hits.size() && hits.size() == (size_t) ((double) (total + lead) / stepSamples) + 1; ++i)
                EXPECT_NEAR ((double) hits[i], (double) i * stepSamples - lead, 2.0 * c.wobble + 1.0) << "step " << i;
        }
    }
}

// Through the processor, the sound core (its latency, 8 samples), a host that starts on the second
// of two sub-steps of step 4 (or a quarter of a sample past it): the point sounds at once, the
// latency late under Ardour's rule, on its sample under the input's, with Host Link and without.
TEST (AudioBlockHostPositions, AStartOnASubStepsPointSoundsIt)
{
    constexpr double rate = 48000.0;
    const double bps = 120.0 / (60.0 * rate);

    for (const int rule : { 0, 1 })
        for (const bool link : { true, false })
            for (const double past : { 0.0, 0.25 })
            {
                SCOPED_TRACE (testing::Message() << (rule == 1 ? "the output's position" : "the input's position")
                              << (link ? ", Host Link" : ", on its own") << ", " << past << " of a sample past the point");
                PluginAudioProcessor processor;
                auto& engine = processor.getEngine();
                engine.setHostTimingRule (rule);
                followTheHostWithABassDrumOnEveryStep (processor, true);
                engine.requestHostLink (link);
                auto& pattern = engine.getPatternBank().pattern (0);
                for (int step = 0; step < pattern.getLength(); ++step)
                    pattern.track (BRUMVELT::BD).setStep (step, step == 4 ? (StepFlags::On | StepFlags::SubSteps2) : 0);

                FixedPlayHead head;
                processor.setPlayHead (&head);
                processor.prepareToPlay (rate, 64);
                juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 64);
                const juce::int64 from = 27000; // step 4's half: its second sub-step
                std::vector<juce::int64> hits;

                for (juce::int64 start = 0; start < 2048; start += 64)
                {
                    juce::AudioPlayHead::PositionInfo info;
                    info.setIsPlaying (true);
                    info.setBpm (120.0);
                    info.setPpqPosition (((double) (from + start) + past) * bps);
                    playBlockNotingHits (processor, buffer, head, info, start, hits);
                }

                processor.setPlayHead (nullptr);
                EXPECT_EQ (hits, std::vector<juce::int64> { 0 });
            }
}

// A block of no samples, or of fewer than none (as a wrapper hands on a validator's count of
// -50000 unchecked), renders nothing, touches no sample of the host's channels, sends no MIDI
// and leaves the instance as it was: the next block plays as usual. Before, the outputs were
// cleared with the negative count.
TEST_F (AudioBlock, ABlockOfNoSamplesOrFewerRendersNothingAndReturns)
{
    engine.requestIntSeq (false);
    prepare (64);
    constexpr float untouched = 7.0f;

    for (int numSamples : { 0, -1, -64, -50000 })
    {
        for (bool bypassed : { false, true })
        {
            const int channels = processor.getTotalNumOutputChannels();
            std::vector<std::vector<float>> memory ((size_t) channels, std::vector<float> (64, untouched));
            std::vector<float*> pointers;

            for (auto& channel : memory)
                pointers.push_back (channel.data());

            juce::AudioBuffer<float> hostBuffer (pointers.data(), channels, numSamples);
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (10, 38, (juce::uint8) 127), 0);
            core.clearRecord();
            const auto before = core.getRenderedSamples();

            if (bypassed)
                processor.processBlockBypassed (hostBuffer, midi);
            else
                processor.processBlock (hostBuffer, midi);

            const auto what = std::to_string (numSamples) + (bypassed ? " bypassed" : "");
            EXPECT_EQ (core.getRenderedSamples(), before) << what;
            EXPECT_EQ (core.getNumTriggers(), 0) << what;
            EXPECT_TRUE (midi.isEmpty()) << what;

            for (const auto& channel : memory)
                for (float sample : channel)
                    ASSERT_EQ (sample, untouched) << what;

            // The next block plays as usual.
            juce::MidiBuffer next;
            next.addEvent (juce::MidiMessage::noteOn (10, 38, (juce::uint8) 127), 5);
            run (next, 64);
            ASSERT_EQ (core.getNumTriggers(), 1) << what;
            EXPECT_EQ (core.getTrigger (0).position - before, 5) << what;
            EXPECT_EQ (core.getRenderedSamples() - before, 64) << what;
        }
    }
}
