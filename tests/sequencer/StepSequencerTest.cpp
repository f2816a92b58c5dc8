/*
 * Checks what the sequencer plays by filling pattern steps, starting it by request, host transport
 * or MIDI note, rendering through a Rig, and comparing note numbers, velocities and sample
 * positions. The expected positions rest on the Rig defaults: at 120 bpm and 44100 Hz a step lasts
 * 5512.5 samples, so step k of a run from sample 0 strikes at ceil (k * 5512.5). Requests and mode
 * changes are followed by a render, because their effect is read from the blocks that come after.
 * A few tests leave the Rig out and call the sequencer or the MIDI reader directly.
 */
#include <gtest/gtest.h>

#include "SequencerTestSupport.h"

#include <functional>

using namespace seqtest;

namespace
{
// Looks up the current pattern at the time of the call, so a reference kept across a pattern
// switch still means the earlier pattern.
Pattern& current (Rig& r) { return r.seq.getBank().pattern (r.seq.getCurrentPattern()); }

// Step value 1 plays at the normal velocity and 3 at the accented one; the boost is added after
// that choice, and the sum is capped at 127, the highest MIDI velocity.
TEST (SequencerVelocity, AccentAndGlobalAccentClampTo127)
{
    struct Case { int normal, accented, boost; int step; int expected; };
    const Case cases[] = {
        { 64, 96, 32, 3, 127 },  // accent + global accent: 128 -> 127
        { 100, 96, 40, 1, 127 }, // no accent + global accent: 140 -> 127
        { 64, 96, 32, 1, 96 },   // 64 + 32
        { 64, 96, 0, 3, 96 },
    };

    for (auto& c : cases)
    {
        Rig r;
        auto& p = current (r);
        p.setNormalVelocity (c.normal);
        p.setAccentedVelocity (c.accented);
        p.setGlobalAccentBoost (c.boost);
        p.track (0).setStep (0, c.step);
        // The global accent row is set in all cases, so with a boost of 0 the accented step must
        // stay at plain 96.
        p.globalAccent().setStep (0, 1);
        r.seq.requestStartStop();
        r.render (100);
        const auto ons = r.noteOns();
        ASSERT_EQ (ons.size(), 1u);
        EXPECT_EQ (ons[0].sample, 0);
        EXPECT_EQ (ons[0].msg.getVelocity(), c.expected) << c.normal << " " << c.boost;
        EXPECT_EQ (ons[0].msg.getChannel(), 1);
        EXPECT_EQ (ons[0].msg.getNoteNumber(), BD);
    }
}

// Step value 5 is a flam: a grace note at half the velocity (100 gives 50) on the step, then the
// main note at full velocity.
TEST (SequencerVelocity, FlamGraceThenMainNote)
{
    Rig r;
    auto& p = current (r);
    p.setNormalVelocity (100);
    p.track (1).setStep (0, 5);
    r.seq.requestStartStop();
    // Ends before step 1 would begin at 5513, so both note-ons come from the one flam step.
    r.render (5000);
    const auto ons = r.noteOns();
    ASSERT_EQ (ons.size(), 2u);
    EXPECT_EQ (ons[0].sample, 0);
    EXPECT_EQ (ons[0].msg.getVelocity(), 50);
    // 0.05 + 0.0045 * 25 = 16.25 % of 5512.5 samples = 895.78
    EXPECT_EQ (ons[1].sample, 896);
    EXPECT_EQ (ons[1].msg.getVelocity(), 100);
    // The grace note is released right before the main note.
    const auto offs = r.noteOffs();
    ASSERT_FALSE (offs.empty());
    EXPECT_EQ (offs[0].sample, 896);
}

// Values 33, 17 and 9 split a step into 4, 3 and 2 strikes, whose volume runs evenly from 100 % to
// 40 %. Four strikes of 90 give 90, 72, 54 and 36 on paper, yet 71 and 53 are expected: rounding
// to nearest would fail here. Strike times are rounded up: 5512.5 / 4 = 1378.125 gives 1379.
TEST (SequencerVelocity, SubStepsFollowSinglePrecisionReading)
{
    struct Case { int step; std::vector<int> velocities; std::vector<int> samples; };
    const Case cases[] = {
        { 33, { 90, 71, 53, 36 }, { 0, 1379, 2757, 4135 } },
        { 17, { 90, 63, 36 }, { 0, 1838, 3675 } },
        { 9, { 90, 36 }, { 0, 2757 } },
    };

    for (auto& c : cases)
    {
        Rig r;
        auto& p = current (r);
        p.setNormalVelocity (90);
        p.setStartVolume (100);
        p.setEndVolume (40);
        p.track (4).setStep (0, c.step);
        r.seq.requestStartStop();
        r.render (5000);
        const auto ons = r.noteOns (CH);
        ASSERT_EQ (ons.size(), c.velocities.size()) << c.step;
        for (size_t i = 0; i < ons.size(); ++i)
        {
            EXPECT_EQ (ons[i].msg.getVelocity(), c.velocities[i]) << c.step << " #" << i;
            EXPECT_EQ (ons[i].sample, c.samples[i]) << c.step << " #" << i;
        }
    }
}

TEST (SequencerPlayback, PlaysSixteenStepsInTwoSecondsAndRepeats)
{
    Rig r;
    for (int i = 0; i < 16; ++i)
        current (r).track (0).setStep (i, 1);
    r.seq.requestStartStop();
    // Two passes of 16 steps take 176400 samples; the extra 10 let in the first note of the third
    // pass, which makes 33.
    r.render (88200 * 2 + 10);
    const auto ons = r.noteOns();
    ASSERT_EQ (ons.size(), 33u);
    // Positions come from k * 5512.5, not from adding up rounded steps: with 5513 per step, note
    // 32 would be 16 samples late.
    for (int k = 0; k < 33; ++k)
        EXPECT_EQ (ons[(size_t) k].sample, (juce::int64) std::ceil (k * 5512.5)) << k;
    // Each note is released by the step end, before the next note.
    EXPECT_GE (r.noteOffs().size(), 32u);
}

// Four quarter notes are 16 steps. The length of 32 keeps step 16 apart from step 0, and the SD on
// step 0 would give away a start from the top of the pattern.
TEST (SequencerPlayback, HostStartAtFourBeatsBeginsAtStep16)
{
    Rig r;
    auto& p = current (r);
    p.setLength (32);
    p.track (1).setStep (0, 1);
    p.track (0).setStep (16, 1);
    r.hostPlay (4.0);
    r.render (100);
    const auto ons = r.noteOns();
    ASSERT_EQ (ons.size(), 1u);
    EXPECT_EQ (ons[0].msg.getNoteNumber(), BD);
    EXPECT_EQ (ons[0].sample, 0);
    EXPECT_EQ (r.seq.getCurrentStep(), 16);
}

TEST (SequencerPlayback, RequestedPatternStartsAfterLastStepOnTheGrid)
{
    Rig r;
    auto& bank = r.seq.getBank();
    for (int i = 0; i < 16; ++i)
        bank.pattern (0).track (0).setStep (i, 1);
    bank.pattern (5).track (1).setStep (0, 1);
    bank.pattern (5).track (1).setStep (1, 1);
    r.seq.requestStartStop();
    // That is sample 16636; step 3 began at 16538. The request must wait for the rest of pattern
    // 0, hence all 16 BD notes.
    r.render (3 * 5512 + 100); // inside step 3
    r.seq.requestPattern (5);
    // Ends at sample 124836, before pattern 5 could finish its own 16 steps.
    r.render (88200 + 20000);

    const auto bd = r.noteOns (BD);
    ASSERT_EQ (bd.size(), 16u);
    const auto sd = r.noteOns (SD);
    ASSERT_GE (sd.size(), 2u);
    EXPECT_EQ (sd[0].sample, 88200); // where step 16 would have been
    EXPECT_EQ (sd[1].sample, 88200 + 5513);
    EXPECT_EQ (r.seq.getCurrentPattern(), 5);
}

// Stops at sample 1000, or 1200 for the controller, come before the second CH sub-step at 1379.
// Both notes still sound then, and a stop that failed to hold would show up as a third note-on.
TEST (SequencerPlayback, StopReleasesEverySoundingNote)
{
    enum How { byTransport, byController, byDisable, byRequest, byHostMode };
    for (How how : { byTransport, byController, byDisable, byRequest, byHostMode })
    {
        Rig r;
        auto& p = current (r);
        p.track (0).setStep (0, 1);
        p.track (4).setStep (0, 33);
        // requestStartStop toggles, so this case starts and stops by the same call, with the host
        // transport left stopped.
        if (how == byRequest)
            r.seq.requestStartStop();
        else
            r.hostPlay (0.0);
        r.render (1000);
        ASSERT_EQ (r.noteOffs().size(), 0u);

        switch (how)
        {
            case byTransport: r.hostStop(); break;
            // Controller 123 is MIDI's All Notes Off. It has to act at its own sample inside the
            // block, not at the block start.
            case byController: r.sendAt (1200, juce::MidiMessage::controllerEvent (10, 123, 0)); break;
            case byDisable: r.seq.setEnabled (false); break;
            case byRequest: r.seq.requestStartStop(); break;
            case byHostMode: r.seq.setMode (StepSequencer::Host); break;
        }
        // In the controller, disable and mode cases the host still reports playing during this
        // render, and the sequencer must not start again from it.
        r.render (20000);

        const auto offs = r.noteOffs();
        ASSERT_EQ (offs.size(), 2u) << how;
        EXPECT_EQ (offs[0].msg.getNoteNumber(), BD);
        EXPECT_EQ (offs[1].msg.getNoteNumber(), CH);
        EXPECT_EQ (offs[0].sample, how == byController ? 1200 : 1000) << how;
        EXPECT_FALSE (r.seq.isRunning());
        EXPECT_EQ (r.noteOns().size(), 2u) << how; // nothing after the stop
    }
}

// A note-on selects pattern note - 24, here 37 - 24 = 13, and starts it at the sample of the note.
// The step grid counts from there, so step 2 falls at 1500 + 11025.
TEST (SequencerHostMode, NotesSelectAndStartPatterns)
{
    Rig r;
    r.seq.setMode (StepSequencer::Host);
    auto& bank = r.seq.getBank();
    bank.pattern (13).track (2).setStep (0, 1);
    bank.pattern (13).track (2).setStep (2, 1);

    r.render (1000);
    r.sendAt (1500, juce::MidiMessage::noteOn (3, 37, (juce::uint8) 100));
    r.render (15000);
    EXPECT_EQ (r.seq.getCurrentPattern(), 13);
    EXPECT_EQ (r.seq.getRequestedPattern(), 13);
    auto ons = r.noteOns (LT);
    ASSERT_EQ (ons.size(), 2u);
    EXPECT_EQ (ons[0].sample, 1500);
    EXPECT_EQ (ons[1].sample, 1500 + 11025);

    // Releasing a note other than the one that started the pattern changes nothing.
    r.sendAt (r.now + 10, juce::MidiMessage::noteOff (3, 38));
    r.render (100);
    EXPECT_TRUE (r.seq.isRunning());

    // A note-on with velocity 0 counts as a note-off. It stops the pattern even on channel 1,
    // though the start came on channel 3: the note number decides. Step 2 runs from 12525 to
    // 18038, so its LT is cut off by this stop.
    r.sendAt (r.now + 10, juce::MidiMessage::noteOn (1, 37, (juce::uint8) 0));
    r.render (100);
    EXPECT_FALSE (r.seq.isRunning());
    EXPECT_EQ (r.noteOffs().back().msg.getNoteNumber(), LT);
}

// Notes 24 to 71 cover the 48 patterns, and channel 16 with velocity 1 is enough to start one. The
// notes just outside, 23 and 72, must start nothing.
TEST (SequencerHostMode, NoteRangeMapsToBanks)
{
    const std::pair<int, int> cases[] = { { 24, 0 }, { 35, 11 }, { 36, 12 }, { 59, 35 }, { 71, 47 } };
    for (auto [note, index] : cases)
    {
        Rig r;
        r.seq.setMode (StepSequencer::Host);
        r.sendAt (5, juce::MidiMessage::noteOn (16, note, (juce::uint8) 1));
        r.render (64);
        EXPECT_EQ (r.seq.getCurrentPattern(), index) << note;
        EXPECT_TRUE (r.seq.isRunning());
    }

    Rig r;
    r.seq.setMode (StepSequencer::Host);
    r.sendAt (5, juce::MidiMessage::noteOn (1, 72, (juce::uint8) 100));
    r.sendAt (6, juce::MidiMessage::noteOn (1, 23, (juce::uint8) 100));
    r.render (64);
    EXPECT_FALSE (r.seq.isRunning());
}

// A new sequencer is in Live mode; in Host mode the same note 37 would select pattern 13 and start
// it.
TEST (SequencerHostMode, LiveModeIgnoresSelectionNotes)
{
    Rig r;
    r.sendAt (5, juce::MidiMessage::noteOn (1, 37, (juce::uint8) 100));
    r.render (64);
    EXPECT_FALSE (r.seq.isRunning());
    EXPECT_EQ (r.seq.getCurrentPattern(), 0);
}

// PLAY ("Sequencer Start/Stop") is a Live-mode command: a press the sequencer cannot take then
// is dropped, so a later switch to Live (or Int Seq on) does not start by itself.
TEST (SequencerHostMode, APlayPressItCannotTakeIsDroppedNotKept)
{
    struct Case
    {
        const char* what;
        std::function<void (StepSequencer&)> before, after;
    };

    const Case cases[] = {
        { "pressed in Host mode, then Live",
          [] (StepSequencer& s) { s.setMode (StepSequencer::Host); },
          [] (StepSequencer& s) { s.setMode (StepSequencer::Live); } },
        { "pressed while off, then on",
          [] (StepSequencer& s) { s.setEnabled (false); },
          [] (StepSequencer& s) { s.setEnabled (true); } },
    };

    for (const auto& c : cases)
    {
        Rig r;
        current (r).track (0).setStep (0, 1);
        c.before (r.seq);
        r.seq.requestStartStop();
        // While switched off, no block runs between the press and switching on, so the press has
        // to be dropped without a block to consume it.
        if (r.seq.isEnabled())
            r.render (64);
        EXPECT_FALSE (r.seq.isRunning()) << c.what;

        c.after (r.seq);
        // Reaches well past the first step, whose BD would sound if the old press had survived.
        r.render (5000);
        EXPECT_FALSE (r.seq.isRunning()) << c.what;
        EXPECT_TRUE (r.noteOns().empty()) << c.what;

        // A press there now starts it.
        r.seq.requestStartStop();
        r.render (64);
        EXPECT_TRUE (r.seq.isRunning()) << c.what;
        EXPECT_EQ (r.noteOns().size(), 1u) << c.what;
    }
}

// Valid indices are 0 to 47. requestPattern ignores anything outside, 48 being the first bad
// value, while selectPattern clamps, so 200 ends at 47.
TEST (SequencerPatterns, OutOfRangeRequestsNeverIndexPastTheBank)
{
    Rig r;
    r.seq.requestPattern (48);
    r.seq.requestPattern (64);
    r.seq.requestPattern (-1);
    // Gives a pending request the chance to take effect before the check.
    r.render (10);
    EXPECT_EQ (r.seq.getCurrentPattern(), 0);
    r.seq.selectPattern (200);
    EXPECT_EQ (r.seq.getCurrentPattern(), 47);
}

TEST (MidiEventReader, DeliversSameSampleEventsAndSkipsNegativeTimes)
{
    juce::MidiBuffer b;
    b.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1), -4);
    b.addEvent (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 1), 3);
    b.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 1), 3);
    b.addEvent (juce::MidiMessage::noteOn (1, 63, (juce::uint8) 1), 7);

    MidiEventReader reader;
    reader.reset (b);
    std::vector<std::pair<int, int>> got;
    juce::MidiMessage m;
    // Samples are asked for in rising order, and each is read until the reader returns false,
    // since sample 3 holds two events. The event at -4 must be passed over without holding up
    // those behind it.
    for (int s = 0; s < 10; ++s)
        while (reader.readEventAt (m, s))
            got.push_back ({ s, m.getNoteNumber() });

    const std::vector<std::pair<int, int>> expected { { 3, 61 }, { 3, 62 }, { 7, 63 } };
    EXPECT_EQ (got, expected);
}

TEST (SequencerTap, QuantisesToNearestStep)
{
    struct Case { double fraction; int writtenStep; };
    for (auto c : { Case { 0.4, 6 }, Case { 0.6, 7 } })
    {
        Rig r;
        auto& p = current (r);
        p.track (3).setStep (7, 0);
        p.track (0).setStep (7, 1); // another row still plays step 7
        r.seq.setTapRecording (true);
        r.seq.requestStartStop();
        // Fraction 0.4 taps at about sample 35280, step position 6.4, which goes to step 6; 0.6
        // taps at about 36383 and goes forward to step 7, which has not played yet.
        const auto tapAt = (juce::int64) std::ceil ((6.0 + c.fraction) * 5512.5);
        r.render (tapAt);
        r.seq.submitTap (3, true);
        r.render (8 * 5513 - tapAt);
        EXPECT_EQ (p.track (3).getStep (c.writtenStep), 3) << c.fraction;
        EXPECT_TRUE (r.seq.consumeTappedFlag (3));
        // Neither tap sounds a second time: step 6 has passed, and step 7 is silenced once
        // for this row only.
        EXPECT_EQ (r.noteOns (HT).size(), 0u) << c.fraction;
        EXPECT_EQ (r.noteOns (BD).size(), 1u);

        // On the next pass the written step plays.
        r.render (16 * 5513);
        // The render above ends at 132312, after steps 6 and 7 of the second pass and before the
        // third pass at 176400, so the written step is heard once. The tap was submitted as
        // accented, hence value 3 and velocity 96.
        const auto ht = r.noteOns (HT);
        ASSERT_EQ (ht.size(), 1u) << c.fraction;
        EXPECT_EQ (ht[0].sample, (juce::int64) std::ceil ((16 + c.writtenStep) * 5512.5));
        EXPECT_EQ (ht[0].msg.getVelocity(), 96);
    }
}

TEST (SequencerTap, PreRollTapStaysInsideTheTrack)
{
    // Host starts one beat before zero; taps far in the pre-roll are dropped, a tap just before
    // the first step lands on step 0, and nothing is written anywhere else.
    for (double tapBeat : { -0.9, -0.5, -0.2, -0.1, -0.05 })
    {
        Rig r;
        r.seq.setTapRecording (true);
        r.hostPlay (-1.0);
        const auto tapAt = (juce::int64) ((tapBeat + 1.0) * 22050.0);
        r.render (tapAt);
        // The tap arrives as a MIDI note, which the map leads back to track 1; velocity 50 writes
        // a plain step, 1, not an accented 3.
        r.sendAt (r.now, juce::MidiMessage::noteOn (1, SD, (juce::uint8) 50));
        r.render (10);

        const auto& row = current (r).track (1);
        // Half a step is 0.125 of a beat. A tap at -0.1 lies 0.4 steps before zero and goes to
        // step 0; one at -0.2 lies 0.8 steps before, nearest to step -1, and is dropped.
        const bool expectStep0 = tapBeat > -0.125;
        EXPECT_EQ (row.getStep (0), expectStep0 ? 1 : 0) << tapBeat;
        for (int i = 1; i < 64; ++i)
            EXPECT_EQ (row.getStep (i), 0) << tapBeat << " step " << i;

        // A tap moved onto step 0 keeps step 0 from sounding a second time.
        r.render (30000);
        EXPECT_EQ (r.noteOns (SD).size(), 0u) << tapBeat;
    }
}

// No block is rendered and nothing starts the sequencer, so the row must stay as empty as it was
// built.
TEST (SequencerTap, IgnoredWhileStopped)
{
    Rig r;
    r.seq.recordTap (0, true);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (current (r).track (0).getStep (i), 0);
}
} // namespace

namespace
{
// Given a bank, the sequencer plays that very object and not a copy, as the address check shows.
// The bank and map are declared first so that they outlive it. The first processSample after start
// (0.0) already strikes step 0.
TEST (SequencerPlayback, PlaysAnEngineOwnedBank)
{
    PatternBank engineBank ("Sequencer");
    engineBank.pattern (0).track (5).setStep (0, 1);
    SimpleStepNoteMap map;
    StepSequencer seq (map, &engineBank);
    EXPECT_EQ (&seq.getBank(), &engineBank);
    seq.start (0.0);
    ASSERT_TRUE (seq.processSample());
    ASSERT_EQ (seq.midiOutput().size(), 1);
    EXPECT_EQ (seq.midiOutput()[0].getNoteNumber(), OH);
}

// The release must use the note number sent at the strike, 35, not the new mapping to 60, or the
// sounding note would hang.
TEST (SequencerPlayback, NoteOffGoesToTheNoteThatWasSent)
{
    Rig r;
    current (r).track (0).setStep (0, 1);
    r.seq.requestStartStop();
    r.render (10);
    r.map.clear();
    r.map.assign (60, 0); // the drum map changes while the note sounds
    r.seq.requestStartStop();
    r.render (10);
    const auto offs = r.noteOffs();
    ASSERT_EQ (offs.size(), 1u);
    EXPECT_EQ (offs[0].msg.getNoteNumber(), BD);
}

// A track with no note in the map still plays, on 127, instead of falling silent.
TEST (SequencerPlayback, UnmappedInstrumentSendsNote127)
{
    Rig r;
    r.map.clear();
    current (r).track (3).setStep (0, 1);
    r.seq.requestStartStop();
    r.render (10);
    const auto ons = r.noteOns();
    ASSERT_EQ (ons.size(), 1u);
    EXPECT_EQ (ons[0].msg.getNoteNumber(), 127);
}
} // namespace

namespace
{
// Step 1 begins at 5512.5, so at sample 5513 both old notes end and both new ones start. Were the
// order reversed, the note-off for 35 would cut the new 35 short.
TEST (SequencerPlayback, BoundarySampleReleasesBeforeItStrikes)
{
    Rig r;
    auto& p = current (r);
    p.track (0).setStep (0, 1);
    p.track (0).setStep (1, 1);
    p.track (1).setStep (0, 1);
    p.track (1).setStep (1, 9);
    r.seq.requestStartStop();
    r.render (5514);

    std::vector<juce::String> at5513;
    for (auto& o : r.collected)
        if (o.sample == 5513)
            at5513.push_back ((o.msg.isNoteOn() ? "on " : "off ") + juce::String (o.msg.getNoteNumber()));

    // Step 0 ends (transport, rows in order), then step 1 strikes: flam clock first (BD),
    // then the quarter clock's first sub-step (SD).
    const std::vector<juce::String> expected { "off 35", "off 38", "on 35", "on 38" };
    EXPECT_EQ (at5513, expected);
}

// Pattern 0 ends at 4 * 5512.5 = 22050, where the host is at 1.0 beats, step 4. With host link on,
// pattern 2 must enter at step 4, not 0. Every one of its steps is filled, so only the final
// getCurrentStep tells the two apart: 5 against 1.
TEST (SequencerPlayback, HostLinkedSwitchKeepsThePosition)
{
    Rig r;
    r.seq.setHostLink (true);
    auto& bank = r.seq.getBank();
    bank.pattern (0).setLength (4);
    bank.pattern (2).setLength (8);
    for (int i = 0; i < 8; ++i)
        bank.pattern (2).track (3).setStep (i, 1);
    r.hostPlay (0.0);
    r.render (1000);
    r.seq.requestPattern (2);
    r.render (5 * 5513 + 10);

    // Pattern 0 ends after step 3; pattern 2 goes on from the step the position gives (4).
    const auto ons = r.noteOns (HT);
    ASSERT_EQ (ons.size(), 2u);
    EXPECT_EQ (ons[0].sample, 22050);
    EXPECT_EQ (ons[1].sample, 27563);
    EXPECT_EQ (r.seq.getCurrentStep(), 5);
}
} // namespace

namespace
{
// Shuffle 100 moves odd steps later by 36 % of a step: 5512.5 * 1.36 = 7497, and step 3 falls at
// 11025 + 7497 = 18522. Even steps stay on the grid, so the delay does not add up.
TEST (SequencerPlayback, PatternShuffleDelaysOddSteps)
{
    Rig r;
    auto& p = current (r);
    p.setShuffle (100);
    for (int i = 0; i < 4; ++i)
        p.track (0).setStep (i, 1);
    r.seq.requestStartStop();
    r.render (22051);
    const auto ons = r.noteOns();
    ASSERT_EQ (ons.size(), 4u);
    const juce::int64 expected[] = { 0, 7497, 11025, 18522 };
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (ons[i].sample, expected[i]) << i;
}
} // namespace
