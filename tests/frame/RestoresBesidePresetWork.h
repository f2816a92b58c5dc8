#pragma once

// A host that restores the instance's state on its own thread, after every block it runs there
// (an LV2 host may: run and restore on one thread, never at once), while a controller learnt to
// "Preset Next" is tapped in those blocks. The message thread meanwhile acts on the taps, loads
// scenes as a browser click does and captures the scene as a save does. Shared by the frame's
// tests (no editor) and the drum-machine editor's (the editor open, taking the commands).
#include <gtest/gtest.h>

#include "frame/PluginAudioProcessor.h"
#include "support/TestHelpers.h"
#include "support/NamedItems.h"
#include "support/ReaderPark.h"

#include <atomic>
#include <thread>

namespace restores_beside_preset_work
{
// The scene values of a state chunk, as text; empty when it holds none.
inline juce::String sceneValuesOf (const juce::MemoryBlock& chunk)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    auto* state = xml != nullptr ? xml->getChildByName ("ParametersState") : nullptr;
    auto* preset = state != nullptr ? state->getChildByName ("Preset") : nullptr;
    auto* values = preset != nullptr ? preset->getChildByName ("Parameters") : nullptr;
    return values != nullptr ? values->toString() : juce::String();
}

// Runs the rounds (on the message thread) and checks that the instance came through whole: every
// restore ran, and a last one gives back the state's scene, name and values.
inline void run (PluginAudioProcessor& processor, int rounds)
{
    constexpr int presetNext = 100004, controller = 20, blockSize = 128;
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
    ASSERT_TRUE (testing_support::loadNamedItem (engine, scenes[0], 0));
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
        testing_support::loadNamedItem (engine, scenes[1 + loads % 2], 0);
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
    EXPECT_NE (sceneValuesOf (state), juce::String());
    EXPECT_EQ (sceneValuesOf (again), sceneValuesOf (state));
    processor.releaseResources();
}
} // namespace restores_beside_preset_work
