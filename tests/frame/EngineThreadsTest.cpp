#include <gtest/gtest.h>
#include "frame/PluginAudioProcessor.h"
#include "parameters/MessagePump.h"
#include "support/TestHelpers.h"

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
        engine.beginPresetLoad (0);
        engine.applyPreset (&scene, 0);
        engine.endPresetLoad (scene, 0, true);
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

// A host that restores its state on its own thread, after every block it runs there (an LV2 host
// may: run and restore on one thread, never at once), while a controller learnt to "Preset Next"
// is tapped in those blocks. The message thread meanwhile acts on the taps, loads scenes as a
// browser click does and captures the scene as a save does. A restore and that work never
// overlap: before, both threads captured into the same current presets at once and the heap broke
// within seconds. The rounds are bounded; the sanitizer builds see any overlap.
TEST (EngineThreads, RestoresOnTheHostThreadBesideTheMessageThreadsPresetWork)
{
    constexpr int presetNext = 100004, controller = 20, blockSize = 128, rounds = 100;
    PluginAudioProcessor processor;
    auto& engine = processor.getEngine();
    auto& manager = engine.getParameterManager();
    auto* factory = engine.getFactoryContent (0);
    ASSERT_NE (factory, nullptr);
    auto scenes = factory->getItemNames();
    scenes.removeString ("- Init -");
    ASSERT_GE (scenes.size(), 3);

    // The state keeps the learnt controller: every restore brings it back.
    auto* next = manager.getParameter (presetNext);
    engine.getMidiControlMap().assign (next, controller);
    ASSERT_EQ (engine.getMidiControlMap().getControllerFor (next), controller);
    ASSERT_TRUE (engine.loadPresetFile (scenes[0], 0));
    const auto restoredName = engine.getPresetName (0);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    processor.prepareToPlay (48000.0, blockSize);

    std::atomic<int> restores { 0 };
    std::atomic<bool> done { false };

    std::thread host ([&]
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;
        juce::MemoryBlock saved;

        for (int round = 0; round < rounds; ++round)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, 127), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, 0), 8);
            processor.processBlock (buffer, midi);
            processor.setStateInformation (state.getData(), (int) state.getSize());

            if (round % 10 == 0)
                processor.getStateInformation (saved);

            ++restores;
        }

        done = true;
    });

    int loads = 0;

    while (! done.load())
    {
        testing_support::drainMessages();
        engine.loadPresetFile (scenes[1 + loads % 2], 0);
        ScenePreset captured;
        engine.capturePreset (&captured, 0);
        ++loads;
    }

    host.join();
    EXPECT_EQ (restores.load(), rounds);
    EXPECT_GT (loads, 0);

    // The instance still works as one: a last restore gives back the state and its scene's name.
    testing_support::pumpMessages (100);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (engine.getPresetName (0), restoredName);
    juce::MemoryBlock again;
    processor.getStateInformation (again);
    auto parametersOf = [] (const juce::MemoryBlock& chunk)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
        auto* preset = xml != nullptr ? xml->getChildByName ("ParametersState") : nullptr;
        preset = preset != nullptr ? preset->getChildByName ("Preset") : nullptr;
        auto* values = preset != nullptr ? preset->getChildByName ("Parameters") : nullptr;
        return values != nullptr ? values->toString() : juce::String();
    };
    EXPECT_NE (parametersOf (state), juce::String());
    EXPECT_EQ (parametersOf (again), parametersOf (state));
}
} // namespace
