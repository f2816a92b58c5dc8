/*
 * Connects the engine's sample loop to a step sequencer by forwarding each overridden call to it.
 * Host playing, enabled, mode and host link are also stored in the base class, whose non-virtual
 * getters answer from there. The note map gives the sequencer the same note assignments as the
 * engine's drum map. Both classes hold references only, so the objects they wrap must outlive
 * them.
 */
#pragma once

#include "frame/SequencerLink.h"
#include "sequencer/StepSequencer.h"
#include "frame/DrumMap.h"

// Lets the step sequencer read the engine's drum map.
class DrumMapNoteMap : public StepNoteMap
{
public:
    explicit DrumMapNoteMap (const DrumMap& m) : map (m) {}
    int getFirstNote (int instrument) const noexcept override { return map.getFirstNote (instrument); }
    int getInstrumentForNote (int note) const noexcept override { return map.getInstrumentForNote (note); }

private:
    // Looked up on every call and never cached here, so a change to the map shows at the next
    // query.
    const DrumMap& map;
};

// Drives the step sequencer from the engine's sample loop.
class StepSequencerLink : public SequencerLink
{
public:
    // The base class is built first, so its default of enabled is already set when it is passed on
    // here.
    explicit StepSequencerLink (StepSequencer& s) : sequencer (s) { sequencer.setEnabled (enabled); }

    void setSampleRate (double rate) override { sequencer.prepare (rate); }
    void setTempo (double bpm) override { sequencer.setTempo (bpm); }
    void setPpqPosition (double ppq, int blockSamples) override { sequencer.setPosition (ppq, blockSamples); }
    bool noteHostPosition (double ppq, int blockSamples) override { return sequencer.noteHostPosition (ppq, blockSamples); }
    void setLead (int samples) override { sequencer.setLead (samples); }
    void setHostLoop (double start, double end) override { sequencer.setHostLoop (start, end); }
    void shiftPosition (double beats) override { sequencer.shiftPosition (beats); }
    // Both copies must be updated: without the base call isHostPlaying would keep its old value.
    void setHostPlaying (bool playing) override { SequencerLink::setHostPlaying (playing); sequencer.setHostPlaying (playing); }
    void setEnabled (bool on) override { SequencerLink::setEnabled (on); sequencer.setEnabled (on); }
    void setMode (int newMode) override { SequencerLink::setMode (newMode); sequencer.setMode (newMode); }
    void setHostLink (bool on) override { SequencerLink::setHostLink (on); sequencer.setHostLink (on); }

    bool isTapMode() const noexcept override { return sequencer.isTapRecording(); }
    bool processSample() override { return sequencer.processSample(); }
    // Refers to the sequencer's own array, not the base's events, which this class leaves unused;
    // read it after processSample returns true.
    const juce::Array<juce::MidiMessage>& getEvents() const noexcept override { return sequencer.midiOutput(); }

    void start (double ppq) override { sequencer.start (ppq); }
    void stop() override { sequencer.stop(); }
    void handleMidiMessage (const juce::MidiMessage& m) override { sequencer.handleMidiMessage (m); }
    void recordTap (int track, bool accent) override { sequencer.recordTap (track, accent); }
    void requestStartStop() override { sequencer.requestStartStop(); }
    void flushPendingNoteOffs (juce::MidiBuffer& out, int position) override { sequencer.flushPendingNoteOffs (out, position); }

private:
    StepSequencer& sequencer;
};
