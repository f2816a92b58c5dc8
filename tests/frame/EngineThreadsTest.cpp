#include <gtest/gtest.h>
#include "frame/PluginAudioProcessor.h"
#include "parameters/MessagePump.h"
#include "RestoresBesidePresetWork.h"

#include <thread>

namespace
{
// The audio thread renders while another thread restores states, loads scenes and
// moves host slots: nothing deadlocks, the output stays finite, the last state wins.
TEST (EngineThreads, RenderingWhileStateAndScenesChange)
{
    PluginAudioProcessor processor, source;
    auto& engine = processor.getEngine();
    auto& manager = engine.getParameterManager();
    engine.assignHostAutomationSlot (0, manager.getParameterByName ("BD Tune"), false);
    engine.getMidiControlMap().assign (manager.getParameterByName ("SD Tune"), 10);

    auto& sourceManager = source.getEngine().getParameterManager();
    sourceManager.setText (sourceManager.getIndexOf ("CY Solo"), "on");
    source.getEngine().getPatternBank().pattern (2).setLength (20);
    juce::MemoryBlock state;
    source.getStateInformation (state);

    processor.prepareToPlay (48000.0, 128);
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 128);
        juce::MidiBuffer midi;
        midi.ensureSize (2048);

        while (! stop.load())
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + blocks.load() % 20, (juce::uint8) 90), blocks.load() % 128);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 10, blocks.load() % 128), 3);
            processor.getParameters()[0]->setValue ((float) (blocks.load() % 100) / 100.0f);
            processor.processBlock (buffer, midi);

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                if (! std::isfinite (buffer.getMagnitude (ch, 0, 128)))
                    finite = false;

            ++blocks;
        }
    });

    for (int round = 0; round < 20; ++round)
    {
        processor.setStateInformation (state.getData(), (int) state.getSize());
        ScenePreset scene;
        engine.capturePreset (&scene, 0);
        engine.loadPreset (scene, 0);
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        parameters_test::pumpMessages();
    }

    while (blocks.load() < 50)
        std::this_thread::yield();

    stop = true;
    audio.join();

    EXPECT_TRUE (finite.load());
    EXPECT_EQ (manager.getText (manager.getIndexOf ("CY Solo")), sourceManager.getText (sourceManager.getIndexOf ("CY Solo")));
    EXPECT_EQ (engine.getPatternBank().pattern (2).getLength(), 20);
}

// A restore on the host's thread and the message thread's preset work never overlap: before,
// both threads captured into the same current presets at once and the heap broke within
// seconds. The rounds are bounded; the sanitizer builds see any overlap.
TEST (EngineThreads, RestoresOnTheHostThreadBesideTheMessageThreadsPresetWork)
{
    PluginAudioProcessor processor;
    restores_beside_preset_work::run (processor, 100);
}

// Automation of the edited pattern's settings and commands is acted on in the message thread's
// delivery, which edits the bank; a restore on the host's thread replaces that bank. The two
// never meet: the sanitizer builds see any overlap.
TEST (EngineThreads, RestoresOnTheHostThreadBesideTheDeliveryOfPatternEdits)
{
    constexpr int intSeq = 273, shuffle = 318, shiftPatternLeft = 332, clearTrack = 329, rounds = 200;
    PluginAudioProcessor processor;
    auto& engine = processor.getEngine();
    auto& manager = engine.getParameterManager();
    manager.setBoolValue (intSeq, true);
    engine.getPatternBank().pattern (0).setLength (20);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    processor.prepareToPlay (48000.0, 128);

    std::atomic<bool> done { false };
    std::thread host ([&]
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 128);
        juce::MidiBuffer midi;

        for (int round = 0; round < rounds; ++round)
        {
            manager.getParameter (shuffle)->setNormalisedValue ((float) (round % 10) / 10.0f, true);
            manager.getParameter (round % 2 == 0 ? shiftPatternLeft : clearTrack)->setBoolValue (true, true);
            processor.processBlock (buffer, midi);
            manager.getParameter (round % 2 == 0 ? shiftPatternLeft : clearTrack)->setBoolValue (false, true);
            processor.setStateInformation (state.getData(), (int) state.getSize());
        }

        done = true;
    });

    while (! done.load())
        testing_support::drainMessages();

    host.join();
    testing_support::pumpMessages (100);

    // The last restore stands once the deliveries it raced are done with.
    processor.setStateInformation (state.getData(), (int) state.getSize());
    testing_support::pumpMessages (100);
    EXPECT_EQ (engine.getPatternBank().pattern (0).getLength(), 20);
    processor.releaseResources();
}
} // namespace

// Every Identifier made from text and every XML element and attribute read goes through JUCE's
// process-wide string pool, which this build locks with a plain mutex of its own. Host threads
// that restore and save, and the message thread, make the same names at once while the pool
// collects its garbage: each text still has one pooled string (Identifiers compare by it), and
// the sanitizer builds see any access outside the lock.
TEST (EngineThreads, NamesMadeOnManyThreadsShareOnePooledString)
{
    PluginAudioProcessor processor;
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto stateText = juce::String::fromUTF8 (static_cast<const char*> (state.getData()) + 8, (int) state.getSize() - 9);
    ASSERT_TRUE (stateText.startsWith ("<?xml"));

    constexpr int threadCount = 4, rounds = 10, names = 50;
    std::vector<std::vector<juce::Identifier>> made ((size_t) threadCount);
    std::vector<std::thread> threads;

    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back ([&, t]
        {
            for (int round = 0; round < rounds; ++round)
            {
                const auto xml = juce::parseXML (stateText);
                EXPECT_TRUE (xml != nullptr && xml->hasTagName ("PluginState"));

                // Names of their own, dropped again, give the collector work.
                for (int i = 0; i < names; ++i)
                    juce::Identifier ("pool-" + juce::String (t) + "-" + juce::String (round) + "-" + juce::String (i));

                if (t == 0)
                    juce::StringPool::getGlobalPool().garbageCollect();
            }

            for (int i = 0; i < names; ++i)
                made[(size_t) t].push_back (juce::Identifier ("shared-pool-name-" + juce::String (i)));
        });

    for (auto& thread : threads)
        thread.join();

    for (int t = 1; t < threadCount; ++t)
        for (int i = 0; i < names; ++i)
            EXPECT_EQ (made[(size_t) t][(size_t) i].getCharPointer().getAddress(),
                       made[0][(size_t) i].getCharPointer().getAddress()) << "thread " << t << ", name " << i;
}
