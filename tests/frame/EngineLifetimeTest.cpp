#include <gtest/gtest.h>
#include "frame/PluginAudioProcessor.h"
#include "support/TestHelpers.h"

#include <atomic>
#include <thread>

// Hosts build and destroy instances on their own thread while the message thread runs the
// engine's timers and asynchronous updates.
namespace
{
// Runs work on another thread while this (the message) thread keeps delivering messages.
template <typename Work>
void runOffMessageThread (Work&& work)
{
    std::atomic<bool> done { false };
    std::thread worker ([&] { work(); done = true; });

    while (! done.load())
        testing_support::pumpMessages (2);

    worker.join();
}

struct ProbeEngine : Brumvelt
{
    ~ProbeEngine() override { stopDeferredDelivery(); }

    void deliverDeferredNotifications() override
    {
        ++calls;
        Brumvelt::deliverDeferredNotifications();
    }

    std::atomic<int> calls { 0 };
};

TEST (EngineLifetime, RelayRunsOnlyBetweenTheEndOfConstructionAndTheStartOfDestruction)
{
    std::unique_ptr<ProbeEngine> engine;
    runOffMessageThread ([&] { engine = std::make_unique<ProbeEngine>(); });
    testing_support::pumpMessages (100);

    // No layer's constructor starts it: the whole instance is not built at that point.
    EXPECT_FALSE (engine->isDeferredDeliveryRunning());
    EXPECT_EQ (engine->calls.load(), 0);

    engine->startDeferredDelivery();
    testing_support::pumpMessages (100);
    EXPECT_TRUE (engine->isDeferredDeliveryRunning());
    EXPECT_GT (engine->calls.load(), 0);

    engine->stopDeferredDelivery();
    const int callsAtStop = engine->calls.load();
    testing_support::pumpMessages (100);
    EXPECT_EQ (engine->calls.load(), callsAtStop);
    engine.reset();

    // The adapter starts it once it has finished and stops it first when it goes.
    PluginAudioProcessor processor;
    EXPECT_TRUE (processor.getEngine().isDeferredDeliveryRunning());
}

TEST (EngineLifetime, InstancesBuiltUsedAndDestroyedOffTheMessageThread)
{
    juce::MemoryBlock state;
    {
        PluginAudioProcessor source;
        auto& manager = source.getEngine().getParameterManager();
        manager.setText (manager.getIndexOf ("SD Tune"), "3");
        source.getStateInformation (state);
    }

    const int rounds = juce::jlimit (1, 100, juce::SystemStats::getEnvironmentVariable ("BRUMVELT_LIFETIME_ROUNDS", "4").getIntValue() / 2);

    for (int round = 0; round < rounds; ++round)
    {
        runOffMessageThread ([&] {
            auto processor = std::make_unique<PluginAudioProcessor>();
            auto& engine = processor->getEngine();
            engine.assignHostAutomationSlot (0, engine.getParameterManager().getParameterByName ("BD Tune"), false);
            processor->setStateInformation (state.getData(), (int) state.getSize());
            processor->prepareToPlay (48000.0, 128);

            juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), 128);

            for (int block = 0; block < 20; ++block)
            {
                juce::MidiBuffer midi;
                midi.addEvent (juce::MidiMessage::noteOn (10, 36 + block % 12, (juce::uint8) 100), block);
                processor->getParameters()[0]->setValue ((float) block / 20.0f);
                processor->processBlock (buffer, midi);
            }

            // The audio thread's change marks wait for the relay, which may be delivering now.
            processor->releaseResources();
            processor.reset();
        });
    }

    SUCCEED();
}
} // namespace
