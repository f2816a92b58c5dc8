#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// What the audio block asks of the step sequencer. The engine holds one; until the
// step sequencer is attached it is an idle one that never emits events.
// All calls come from the audio thread, except requestStartStop and setTapMode.
class SequencerLink
{
public:
    virtual ~SequencerLink() = default;

    virtual void setSampleRate (double) {}
    virtual void setTempo (double) {}
    // The host's position at the start of a block of the given samples, followed (Host Link).
    virtual void setPpqPosition (double, int) {}
    // The same, only noted (a sequencer running on its own): false where the host held it.
    virtual bool noteHostPosition (double, int) { return true; }
    // Samples the sequencer runs ahead of the reported position, and the host's loop in quarter
    // notes (end <= start: none); given before the position they go with.
    virtual void setLead (int) {}
    virtual void setHostLoop (double, double) {}
    // Moves the running clocks by a small amount (beats) without counting it as a relocation.
    virtual void shiftPosition (double) {}
    virtual void setHostPlaying (bool playing) { hostPlaying = playing; }
    virtual void setEnabled (bool on) { enabled = on; }
    virtual void setMode (int newMode) { mode = newMode; }
    virtual void setHostLink (bool on) { hostLink = on; }

    bool isEnabled() const noexcept { return enabled; }
    int getMode() const noexcept { return mode; }
    bool isHostLinked() const noexcept { return hostLink; }
    bool isHostPlaying() const noexcept { return hostPlaying; }
    virtual bool isTapMode() const noexcept { return tapMode.load(); }
    void setTapMode (bool on) noexcept { tapMode = on; }

    // Advances one sample; true when getEvents holds events for this sample.
    virtual bool processSample() { return false; }
    virtual const juce::Array<juce::MidiMessage>& getEvents() const noexcept { return events; }

    virtual void start (double ppqPosition) {}
    virtual void stop() {}
    virtual void handleMidiMessage (const juce::MidiMessage&) {}
    virtual void recordTap (int track, bool accent) {}
    virtual void requestStartStop() {}
    // Note-offs still owed for notes the sequencer started, added at the given position.
    virtual void flushPendingNoteOffs (juce::MidiBuffer&, int samplePosition) {}

protected:
    juce::Array<juce::MidiMessage> events;
    bool enabled = true, hostLink = false, hostPlaying = false;
    int mode = 0;
    std::atomic<bool> tapMode { false };
};
