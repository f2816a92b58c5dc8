/*
 * Builds saved states with chosen view values, restores them into a processor and reports what
 * that processor does as short text. Data runs from a default processor's XML, edited in place,
 * through a binary chunk into the instance under test, and then to a probe that renders audio or
 * presses command parameters. Probes return strings such as "pattern 5 sounds", so one equality
 * check covers several facts at once. Rendering happens directly in the calling thread, while
 * commands and pattern edits need the message queue pumped, so probes wait for an edit to land
 * before they render, save or press again.
 */
#pragma once

// A restored state's "Editor" settings, checked in the parameters and in what the instance
// plays. Shared by the frame's tests (no editor ever made) and the drum-machine editor's tests
// (an editor opened and closed first), which must come to the same results.
#include <gtest/gtest.h>

#include "frame/PluginAudioProcessor.h"
#include "support/TestHelpers.h"

#include <functional>
#include <utility>
#include <vector>

namespace restored_view
{
// One block lasts 512 / 48000 s, about 10.7 ms, which is the granularity of every duration passed
// to render.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Runs the message thread's work until the condition holds; false after a generous while.
inline bool pumpUntil (const std::function<bool()>& condition, int limitMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;

    // The condition is tested before anything is pumped, so one that already holds returns at once
    // and leaves pending messages queued.
    while (! condition())
    {
        // The deadline is looked at only after the condition has failed, so even a limit of 0
        // tests the condition at least once.
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        testing_support::pumpMessages (10);
    }

    return true;
}

// Changes an existing entry and never adds one, so a misspelt name fails the test instead of being
// carried along unnoticed. The ASSERT and FAIL macros need a void function and return only from
// this one: the caller goes on after a failure.
inline void setParam (juce::XmlElement* preset, const juce::String& name, const juce::String& value)
{
    ASSERT_NE (preset, nullptr);
    auto* params = preset->getChildByName ("Parameters");
    ASSERT_NE (params, nullptr);

    for (auto* p : params->getChildWithTagNameIterator ("param"))
    {
        if (p->getStringAttribute ("name") == name)
        {
            p->setAttribute ("value", value);
            return;
        }
    }

    FAIL() << "no " << name;
}

// The result points into the given state, which stays the owner, so it is valid only while that
// document lives. It is null when either the "Editor" element or its "Preset" child is absent.
inline juce::XmlElement* viewPreset (juce::XmlElement& state)
{
    auto* editor = state.getChildByName ("Editor");
    return editor != nullptr ? editor->getChildByName ("Preset") : nullptr;
}

// The source of every restored state: the factory default with the internal sequencer on and,
// for telling patterns apart, the first (full) pattern copied into slot 5. Slot 1 stays empty.
inline std::unique_ptr<juce::XmlElement> baseState (const std::vector<std::pair<juce::String, juce::String>>& view,
                                                    bool copyBeatToSlot5 = true)
{
    // This instance serves only to produce the document and is gone on return; the XML handed back
    // is owned by the caller.
    PluginAudioProcessor source;
    auto& bank = source.getEngine().getPatternBank();

    // Slots count from 0. With the same beat in slots 0 and 5 both sound alike, so the pattern
    // number in a probe's answer has to tell them apart.
    if (copyBeatToSlot5)
        bank.pattern (5).copyFrom (bank.pattern (0));

    auto state = source.getEngine().createStateXml (0);
    // "Int Seq" is a scene parameter and sits under "ParametersState", whereas the view values
    // below go into the "Editor" element. Both are edited in the XML, so the source processor
    // never takes them on.
    setParam (state->getChildByName ("ParametersState")->getChildByName ("Preset"), "Int Seq", "On");

    for (const auto& [name, value] : view)
        setParam (viewPreset (*state), name, value);

    return state;
}

inline juce::MemoryBlock chunkOf (const juce::XmlElement& state)
{
    juce::MemoryBlock block;
    // Uses JUCE's own binary wrapping of XML, which getXmlFromBinary reads back.
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}

// Runs wholly on the calling thread and pumps nothing, so a check straight after it sees just what
// the restore did by itself.
inline void restore (juce::AudioProcessor& p, const juce::MemoryBlock& chunk)
{
    p.setStateInformation (chunk.getData(), (int) chunk.getSize());
}

inline juce::MemoryBlock save (juce::AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// A play head that reports whatever was last written into its info; render rewrites the fields
// before each block.
struct Transport : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};

// Renders the given time in blocks, the host's transport playing from the start of the bar at
// 120 bpm or stopped; the MIDI goes into the first block. The loudest sample of any output.
inline float render (PluginAudioProcessor& p, double seconds, bool playing, juce::MidiBuffer firstBlock = {})
{
    Transport transport;
    p.setPlayHead (&transport);

    // Prepared only on first use, so several renders on one instance continue from the state the
    // previous one left, as a probe needs when it renders before and after a note.
    if (! p.getEngine().isPrepared())
        p.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), blockSize);
    float peak = 0.0f;
    // Rounded up to whole blocks: 2.0 s gives 187.5, so 188 blocks, and 0.01 s still gives one.
    const int blocks = (int) std::ceil (seconds * sampleRate / blockSize);

    for (int b = 0; b < blocks; ++b)
    {
        transport.info.setBpm (120.0);
        transport.info.setIsPlaying (playing);
        // At 120 bpm a quarter note lasts half a second, 24000 samples, so block 1 starts at 512 /
        // 24000, about 0.021 quarters. The position starts from 0 again in every call and advances
        // even when the transport is reported as stopped.
        transport.info.setPpqPosition ((double) (b * blockSize) / (sampleRate * 0.5));
        transport.info.setTimeInSamples ((juce::int64) b * blockSize);

        // A new buffer for each block: the swap hands the caller's events to block 0, and later
        // blocks start with no MIDI.
        juce::MidiBuffer midi;
        if (b == 0)
            midi.swapWith (firstBlock);

        // The buffer is input as well as output, so without this the previous block's sound would
        // be fed back in.
        buffer.clear();
        p.processBlock (buffer, midi);
        peak = juce::jmax (peak, buffer.getMagnitude (0, blockSize));
    }

    // The transport lives on this function's stack, so the processor must let go of it before the
    // return.
    p.setPlayHead (nullptr);
    return peak;
}

// The threshold of 0.01 is about -40 dB below full scale, so faint residue still counts as
// silence.
inline juce::String sounds (float peak) { return peak > 0.01f ? "sounds" : "silent"; }

inline juce::String playedPattern (PluginAudioProcessor& p)
{
    // Two seconds at 120 bpm are four quarters, one 4/4 bar. The pattern number is read after the
    // render, so it names the pattern the sequencer ended up on.
    const float peak = render (p, 2.0, true);
    return "pattern " + juce::String (p.getEngine().getStepSequencer().getCurrentPattern()) + " " + sounds (peak);
}

// A momentary button of the skin, or automation, pressing a command: on and off again before the
// message thread runs, which must still count as a press.
inline void press (PluginAudioProcessor& p, int index)
{
    // The index is the parameter's position in the manager, the same numbering that getIndexOf
    // returns.
    auto* parameter = p.getEngine().getParameterManager().getParameter (index);
    parameter->setBoolValue (true, true);
    parameter->setBoolValue (false, true);
}

// Counts over the full step capacity and not the pattern's current length, so steps beyond the end
// of a short pattern are included.
inline int stepsOn (const PatternTrack& track)
{
    int n = 0;
    for (int s = 0; s < PatternRows::maxSteps; ++s)
        n += track.getStep (s) != 0 ? 1 : 0;
    return n;
}

// The two marks sit at opposite ends: a changed pattern's name ends with an asterisk, a changed
// scene's name starts with one.
inline juce::String modifiedMarks (PluginAudioProcessor& p, int pattern)
{
    auto& engine = p.getEngine();
    const bool patternMarked = engine.getPatternBank().pattern (pattern).name.endsWithChar ('*');
    const bool sceneMarked = engine.getPresetName (0).startsWithChar ('*');
    return juce::String (patternMarked ? "pattern marked" : "pattern unmarked") + (sceneMarked ? ", scene marked" : ", scene unmarked");
}

// One row: the "Editor" values a state brings, the texts the parameters must show after the
// restore, and a probe of what the restored instance then does, with its expected answer.
struct Case
{
    const char* what;
    // Parameter names with their values as text. The same strings are written into the XML and
    // later compared with getText, so a value must be spelt exactly as its parameter displays it.
    std::vector<std::pair<juce::String, juce::String>> view;
    // Runs after the restore and may change the instance freely; null means that checking the
    // parameters is enough.
    std::function<juce::String (PluginAudioProcessor&)> probe;
    const char* expected;
};

inline std::vector<Case> cases()
{
    return {
        { "the empty second pattern is silence", { { "Selected Pattern", "1" } }, playedPattern, "pattern 1 silent" },
        { "the first pattern plays", { { "Selected Pattern", "0" } }, playedPattern, "pattern 0 sounds" },
        { "a later pattern plays from the first bar", { { "Selected Pattern", "5" } }, playedPattern, "pattern 5 sounds" },
        { "Host mode waits for a pattern note",
          { { "Sequencer Mode", "Host" }, { "Selected Pattern", "1" } },
          [] (PluginAudioProcessor& p)
          {
              const auto transportOnly = sounds (render (p, 1.0, true));
              juce::MidiBuffer note;
              // Pattern notes start at 24 for pattern 0, so 24 + 5 = 29 calls up pattern 5. The
              // state selects pattern 1, so an answer of 5 shows that the note made the choice.
              note.addEvent (juce::MidiMessage::noteOn (1, 24 + 5, (juce::uint8) 100), 0);
              const auto afterNote = sounds (render (p, 2.0, true, note));
              return "transport " + transportOnly + ", note 29: pattern "
                     + juce::String (p.getEngine().getStepSequencer().getCurrentPattern()) + " " + afterNote;
          },
          "transport silent, note 29: pattern 5 sounds" },
        { "Host Link follows the host's position", { { "Host Link", "On" } },
          [] (PluginAudioProcessor& p)
          {
              render (p, 0.1, true);
              return juce::String (p.getEngine().getSequencer().isHostLinked() ? "linked" : "free");
          },
          "linked" },
        { "Pattern Follow off keeps the selection in Host mode",
          { { "Sequencer Mode", "Host" }, { "Pattern Follow", "Off" } },
          [] (PluginAudioProcessor& p)
          {
              auto& engine = p.getEngine();
              bool switched = false;
              // The existing handler is kept and called from the replacement, so the engine's
              // normal reaction to the switch still takes place while the test listens in.
              auto previous = engine.onPlayingPatternSwitched;
              engine.onPlayingPatternSwitched = [&] { switched = true; if (previous) previous(); };
              juce::MidiBuffer note;
              note.addEvent (juce::MidiMessage::noteOn (1, 24 + 5, (juce::uint8) 100), 0);
              render (p, 0.2, true, note);
              // The expected selection, 0, is also the value before the note, so reading it early
              // would prove nothing. Waiting for the notice makes sure the switch has been
              // delivered and has left the selection alone.
              const bool delivered = pumpUntil ([&] { return switched; });
              // The replacement refers to locals of this probe and must not outlive it.
              engine.onPlayingPatternSwitched = previous;
              return juce::String (delivered ? "selected " : "no notice, selected ") + engine.getParameterManager().getText (286);
          },
          "selected 0" },
        { "Pattern Follow on follows in Host mode",
          { { "Sequencer Mode", "Host" }, { "Pattern Follow", "On" } },
          [] (PluginAudioProcessor& p)
          {
              juce::MidiBuffer note;
              note.addEvent (juce::MidiMessage::noteOn (1, 24 + 5, (juce::uint8) 100), 0);
              render (p, 0.2, true, note);
              auto& manager = p.getEngine().getParameterManager();
              // The result is not checked here: if the wait times out, the old selection appears
              // in the answer and fails the comparison.
              pumpUntil ([&] { return manager.getIntValue (286) == 5; });
              return "selected " + manager.getText (286);
          },
          "selected 5" },
        { "Tap mode plays and records incoming notes", { { "Pattern Edit Mode", "Tap" } },
          [] (PluginAudioProcessor& p)
          {
              juce::MidiBuffer note;
              note.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 0);
              // The transport is stopped, so what is heard comes from the incoming note.
              const auto heard = sounds (render (p, 0.3, false, note));
              return "note 36 " + heard + (p.getEngine().getStepSequencer().isTapRecording() ? ", recording taps" : "");
          },
          "note 36 sounds, recording taps" },
        { "Draw mode leaves incoming notes to the sequencer", { { "Pattern Edit Mode", "Draw" } },
          [] (PluginAudioProcessor& p)
          {
              juce::MidiBuffer note;
              note.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 0);
              return "note 36 " + sounds (render (p, 0.3, false, note));
          },
          "note 36 silent" },
        { "a learnt note goes to the restored drum-map instrument", { { "Selected Instrument Drum Map", "SD" } },
          [] (PluginAudioProcessor& p)
          {
              auto& engine = p.getEngine();
              engine.getParameterManager().getParameter (292)->setBoolValue (true, true); // "Drum Map Midi Learn"
              juce::MidiBuffer note;
              note.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
              // The note is learnt while the block is processed, so the map can be read right
              // after the render without pumping.
              render (p, 0.05, false, note);
              return "note 60 -> " + DrumMachine::getInstrumentCode (engine.getDrumMap().getInstrumentForNote (60));
          },
          "note 60 -> SD" },
        { "the drum map's keyboard starts at the restored note", { { "Drum Map First Note", "36" } },
          [] (PluginAudioProcessor& p) { return "first key " + juce::String (p.getEngine().getDrumMapFirstNote()); },
          "first key 36" },
        { "the strip and view selections", { { "Selected Instrument Strip", "HT" }, { "View Mode", "Master Bus" } },
          nullptr, "" },
        // The pattern parameters edit the selected pattern as automation, a learnt controller or
        // a preset sets them, and what plays and what is saved follow.
        { "Pattern Clear silences the selected pattern", { { "Selected Pattern", "5" } },
          [] (PluginAudioProcessor& p)
          {
              auto& pattern = p.getEngine().getPatternBank().pattern (5);
              press (p, 338); // "Pattern Clear"
              // The press is carried out on the message thread, so playing before this wait could
              // still sound the old steps. Row 0 had steps from the copied beat, so its count
              // reaching zero shows that the clear arrived.
              pumpUntil ([&] { return stepsOn (pattern.track (0)) == 0; });
              return playedPattern (p) + ", " + modifiedMarks (p, 5);
          },
          "pattern 5 silent, pattern marked, scene marked" },
        { "a settings parameter reaches the pattern and the saved state", { { "Selected Pattern", "5" } },
          [] (PluginAudioProcessor& p)
          {
              auto& manager = p.getEngine().getParameterManager();
              manager.setText (manager.getIndexOf ("Pattern Length"), "24");
              manager.setText (manager.getIndexOf ("Pattern Shuffle"), "40");
              auto& pattern = p.getEngine().getPatternBank().pattern (5);
              // The parameters reach the pattern through the message thread; saving before both
              // values have landed could store the old ones.
              pumpUntil ([&] { return pattern.length.load() == 24 && pattern.shuffle.load() == 40; });

              // A separate instance reads the saved chunk, so the second pair of numbers comes
              // from the stored pattern and not from this instance's memory.
              PluginAudioProcessor reopened;
              restore (reopened, save (p));
              const auto& kept = reopened.getEngine().getPatternBank().pattern (5);
              return "length " + juce::String (pattern.length.load()) + ", shuffle " + juce::String (pattern.shuffle.load())
                     + "; saved " + juce::String (kept.length.load()) + ", " + juce::String (kept.shuffle.load());
          },
          "length 24, shuffle 40; saved 24, 40" },
        { "a newly selected pattern's settings show in the parameters", { { "Selected Pattern", "0" } },
          [] (PluginAudioProcessor& p)
          {
              auto& engine = p.getEngine();
              auto& manager = engine.getParameterManager();
              // Written straight into pattern 5 while pattern 0 is selected, so the parameters can
              // show 48 and 25 only by taking them from the newly selected pattern.
              engine.getPatternBank().pattern (5).setLength (48);
              engine.getPatternBank().pattern (5).shuffle.store (25);
              manager.setText (286, "5");
              pumpUntil ([&] { return manager.getIntValue (319) == 48; });
              return "length " + manager.getText (319) + ", shuffle " + manager.getText (318);
          },
          "length 48, shuffle 25" },
        { "track commands act on the selected rows", { { "Selected Pattern", "5" } },
          [] (PluginAudioProcessor& p)
          {
              auto& editing = p.getEngine().getPatternEditing();
              auto& pattern = p.getEngine().getPatternBank().pattern (5);
              // Taken before the command, so the answer can show that clearing row 0 left row 1
              // with as many steps as it had.
              const int sd = stepsOn (pattern.track (1));
              editing.selectRow (0, true); // the bass drum
              press (p, 329);              // "Clear Track"
              pumpUntil ([&] { return stepsOn (pattern.track (0)) == 0; });
              editing.selectRow (0, true);
              return "BD " + juce::String (stepsOn (pattern.track (0))) + ", SD kept " + juce::String (stepsOn (pattern.track (1)) == sd ? "yes" : "no");
          },
          "BD 0, SD kept yes" },
        { "a track paste reaches the scene but leaves the pattern's name unmarked", { { "Selected Pattern", "5" } },
          [] (PluginAudioProcessor& p)
          {
              auto& editing = p.getEngine().getPatternEditing();
              auto& pattern = p.getEngine().getPatternBank().pattern (5);
              // Both rows are emptied and row 1 gets two steps, so row 3 can go from 0 to 2 only
              // through the paste. These direct edits leave the pattern's name unmarked, as the
              // expected answer requires.
              pattern.track (1).clearAll();
              pattern.track (3).clearAll();
              pattern.track (1).setStep (2, StepFlags::On);
              pattern.track (1).setStep (6, StepFlags::On);
              const int sd = stepsOn (pattern.track (1));
              editing.selectRow (1, true);
              press (p, 327); // "Copy Track"
              // The copy must have reached the clipboard before the selection moves to row 3, or
              // it could take the wrong row.
              pumpUntil ([&] { return editing.getClipboardCount() == 1; });
              editing.selectRow (3, true);
              press (p, 328); // "Paste Track"
              pumpUntil ([&] { return stepsOn (pattern.track (3)) == sd; });
              editing.selectRow (3, true);
              return "HT " + juce::String (stepsOn (pattern.track (3)) == sd ? "holds SD's steps" : "differs") + ", "
                     + modifiedMarks (p, 5);
          },
          "HT holds SD's steps, pattern unmarked, scene marked" },
        { "the randomizer draws into the empty pattern and steps back", { { "Selected Pattern", "1" } },
          [] (PluginAudioProcessor& p)
          {
              auto& engine = p.getEngine();
              auto& pattern = engine.getPatternBank().pattern (1);
              // The amount is turned fully up before the first draw, so that the bass drum row,
              // empty until now, receives steps the next wait can detect.
              engine.getParameterManager().getParameter (32)->setNormalisedValue (1.0f, true); // "BD Random Amount"
              press (p, 342); // next draw
              pumpUntil ([&] { return stepsOn (pattern.track (0)) > 0; });
              Pattern first;
              // A copy and not a reference, because the second draw rewrites pattern 1 in place.
              first.copyFrom (pattern);
              press (p, 342);
              // The first draw is history position 0 and the second position 1. Each wait lets one
              // command finish before the next is pressed, so stepping back starts from 1 and ends
              // at 0.
              pumpUntil ([&] { return engine.getPatternEditing().getRandomizer().getHistoryPosition() == 1; });
              press (p, 343); // previous draw
              pumpUntil ([&] { return engine.getPatternEditing().getRandomizer().getHistoryPosition() == 0; });

              // Compares the flags of every step in every row, so a difference in one cell is
              // enough to report that the first draw was not recovered.
              bool same = true;
              for (int row = 0; row < PatternRows::numRows; ++row)
                  for (int s = 0; s < PatternRows::maxSteps; ++s)
                      same = same && pattern.track (row).getStep (s) == first.track (row).getStep (s);
              // Cutting twice after the first space turns "pattern 1 sounds" into "1 sounds" and
              // then "sounds".
              return juce::String (stepsOn (pattern.track (0)) > 0 ? "BD drawn" : "BD empty")
                     + (same ? ", back to the first draw" : ", not the first draw")
                     + ", " + playedPattern (p).fromFirstOccurrenceOf (" ", false, false).fromFirstOccurrenceOf (" ", false, false);
          },
          "BD drawn, back to the first draw, sounds" },
    };
}

// Restores the row's state into the instance; every restored value must show in its parameter.
// The probe's answer (empty without a probe).
inline juce::String restoreAndProbe (PluginAudioProcessor& p, const Case& c)
{
    // The default copy into slot 5 applies, which the rows that select pattern 5 rely on for their
    // sound and steps.
    auto state = baseState (c.view);
    restore (p, chunkOf (*state));

    auto& manager = p.getEngine().getParameterManager();
    // Nothing has been pumped since the restore, so this value and the view values below must
    // already be in place when setStateInformation returns. A mismatch is recorded without
    // stopping, and the probe still runs.
    EXPECT_EQ (manager.getText (manager.getIndexOf ("Int Seq")), "On") << c.what;

    for (const auto& [name, value] : c.view)
        EXPECT_EQ (manager.getText (manager.getIndexOf (name)), value) << c.what << ": " << name;

    return c.probe != nullptr ? c.probe (p) : juce::String();
}
} // namespace restored_view
