/*
 * Checks that processing an audio block does not allocate from the heap. Replacement global new
 * and delete count allocations while a thread-local flag is up, and CountAllocations raises that
 * flag for one scope. The main test sets up a processor, runs one uncounted block, then counts
 * through sixty blocks carrying notes, controllers and automation, with the internal sequencer off
 * and on.
 */
#include <gtest/gtest.h>
#include "frame/PluginAudioProcessor.h"

#include <new>

// Counts heap allocations made by the thread that raised the flag.
namespace
{
// Per thread, so allocations by background threads do not disturb the count.
thread_local bool countingAllocations = false;
thread_local int allocationCount = 0;
} // namespace

// Replaces the global operator for the whole test program, not just this file.
void* operator new (std::size_t size)
{
    if (countingAllocations)
        ++allocationCount;

    // malloc may return null for zero bytes, which would look like a failure, so at least one byte
    // is requested.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

// Memory comes from malloc above, so both forms of delete must release it with free.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }

namespace
{
// Starts the count from zero; the total stays readable after the scope ends, until the next
// instance resets it.
struct CountAllocations
{
    CountAllocations() { allocationCount = 0; countingAllocations = true; }
    ~CountAllocations() { countingAllocations = false; }
};

// Guards the zero expected below, which would mean nothing if the replaced operator were not in
// use.
TEST (AudioBlockAllocation, CounterSeesAllocations)
{
    CountAllocations counting;
    auto p = std::make_unique<int> (3);
    EXPECT_EQ (allocationCount, 1);
}

struct PlayingHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (140.0);
        info.setPpqPosition (ppq);
        info.setIsPlaying (true);
        return info;
    }

    double ppq = 0.0;
};

TEST (AudioBlockAllocation, BlocksWithNotesControllersAndSequencerDoNotAllocate)
{
    for (bool sequencerOn : { false, true })
    {
        PluginAudioProcessor processor;
        auto& engine = processor.getEngine();
        auto& manager = engine.getParameterManager();
        manager.setText (manager.getIndexOf ("Drum Kit Preset"), "Kit");
        engine.updateCurrentPreset (1);
        engine.getMidiControlMap().assign (manager.getParameterByName ("BD Tune"), 74);
        engine.assignHostAutomationSlot (0, manager.getParameterByName ("BD Tune"), false);
        engine.assignHostAutomationSlot (1, manager.getParameterByName ("SD Tone"), false);
        manager.setText (manager.getIndexOf ("Int Seq"), sequencerOn ? "on" : "off");

        for (int step = 0; step < 16; ++step)
            engine.getPatternBank().pattern (0).track (step % 7).setStep (step, step % 3 == 0 ? 3 : 1);

        PlayingHead head;
        processor.setPlayHead (&head);
        processor.prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 256);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        // An uncounted first block, so one-time work on the first call is not held against the
        // steady state.
        processor.processBlock (buffer, midi);

        int allocations = 0, notesOut = 0;

        for (int block = 0; block < 60; ++block)
        {
            // Advances by one block in beats: 256 samples at 48000 Hz and 140 BPM is about 0.0124.
            head.ppq += 256.0 / 48000.0 * 140.0 / 60.0;
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (10, 36 + block % 10, (juce::uint8) 100), block % 256);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, block % 128), 17);
            midi.addEvent (juce::MidiMessage::noteOff (10, 36), 200);

            {
                // The scope covers only what the audio thread would do; filling and reading the
                // MIDI buffer stay outside it.
                CountAllocations counting;
                // Hosts also write automation from the audio thread.
                processor.getParameters()[1]->setValue ((float) (block % 10) / 10.0f);
                processor.getParameters()[0]->getValue();
                processor.processBlock (buffer, midi);
                allocations += allocationCount;
            }

            for (const auto meta : midi)
                notesOut += meta.getMessage().isNoteOn() ? 1 : 0;
        }

        EXPECT_EQ (allocations, 0) << (sequencerOn ? "sequencer on" : "sequencer off");
        // Shows that notes really came out, so zero allocations cannot come from idle blocks.
        EXPECT_GT (notesOut, 0);

        // What the audio thread left behind reaches the message thread.
        EXPECT_EQ (engine.getPresetName (1), "Kit");
        engine.deliverDeferredNotifications();
        EXPECT_EQ (engine.getPresetName (1), "*Kit");
        // head is destroyed before processor, so the pointer to it is cleared first.
        processor.setPlayHead (nullptr);
    }
}
} // namespace
