#include <gtest/gtest.h>
#include "frame/PluginAudioProcessor.h"

#include <thread>

// How requests of other threads reach the sound core: at once while no audio runs, through
// the request queue at the next block while the audio thread holds the core.
namespace
{
class CoreRequests : public ::testing::Test
{
protected:
    ParameterManager& manager() { return engine.getParameterManager(); }
    int indexOf (const char* name) { return manager().getIndexOf (name); }
    void setText (const char* name, const juce::String& text) { manager().setText (indexOf (name), text); }

    void runBlock()
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 64);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    // The normalised values the core heard for one parameter since call number `from`.
    std::vector<float> heard (int index, int from = 0)
    {
        std::vector<float> values;

        for (int i = from; i < core.getNumRecordedParameterCalls(); ++i)
            if (core.getParameterCall (i).index == index)
                values.push_back (core.getParameterCall (i).normalised);

        return values;
    }

    PluginAudioProcessor processor;
    Brumvelt& engine = processor.getEngine();
    StandInCore& core = engine.useStandInCore();
};

TEST_F (CoreRequests, DeliveredAtOnceOnlyWhileNoAudioRuns)
{
    struct Case
    {
        const char* name;
        bool prepare, release, atOnce;
    };

    const Case cases[] = {
        { "before the first prepare", false, false, true },
        { "prepared", true, false, false },
        { "released", true, true, true },
    };

    const int tune = indexOf ("BD Tune");
    const int htRoute = EngineCore::FirstInstrumentSource + BRUMVELT::HT;
    float value = 0.1f;
    bool switchedOff = false;

    for (auto& c : cases)
    {
        if (c.prepare)
            processor.prepareToPlay (48000.0, 64);

        if (c.release)
            processor.releaseResources();

        // Each case flips a mute and a routing switch and sets a new value.
        const int calls = core.getParameterCalls();
        value += 0.1f;
        switchedOff = ! switchedOff;
        manager().getParameter (tune)->setNormalisedValue (value, true);
        setText ("LT Mute", switchedOff ? "on" : "off");
        setText ("HT Out Routing Enabled", switchedOff ? "off" : "on");

        const bool newState = ! switchedOff, heardState = c.atOnce ? newState : ! newState;
        EXPECT_EQ (heard (tune, calls), c.atOnce ? std::vector<float> { value } : std::vector<float> {}) << c.name;
        EXPECT_EQ (core.isInstrumentEnabled (BRUMVELT::LT), heardState) << c.name;
        EXPECT_EQ (core.isRoutingEnabled (htRoute), heardState) << c.name;

        if (! c.atOnce)
        {
            runBlock();
            EXPECT_EQ (heard (tune, calls), std::vector<float> { value }) << c.name;
            EXPECT_EQ (core.isInstrumentEnabled (BRUMVELT::LT), newState) << c.name;
            EXPECT_EQ (core.isRoutingEnabled (htRoute), newState) << c.name;
        }
    }
}

// Each queued change carries the value it was sent with: three changes of one parameter
// reach the core as three values, between the others, in the order sent.
TEST_F (CoreRequests, QueuedChangesArriveInOrderWithTheirValues)
{
    processor.prepareToPlay (48000.0, 64);
    const int bd = indexOf ("BD Tune"), sd = indexOf ("SD Tune");
    const int calls = core.getParameterCalls();
    const auto log = core.getPresetLoadLog();

    Preset kit;
    engine.capturePreset (&kit, 1);

    engine.loadPreset (kit, 1);
    EXPECT_EQ (engine.getNumWaitingCoreRequests(), 0);

    const std::pair<int, float> changes[] = { { bd, 0.3f }, { sd, 0.6f }, { bd, 0.9f } };

    for (auto [index, value] : changes)
        manager().getParameter (index)->setNormalisedValue (value, true);

    setText ("SD Solo", "on");

    EXPECT_EQ (core.getParameterCalls(), calls);
    EXPECT_EQ (core.getPresetLoadLog(), log);
    EXPECT_TRUE (core.isInstrumentEnabled (BRUMVELT::BD));

    runBlock();
    EXPECT_EQ (core.getPresetLoadLog(), log + "begin 1;end 1;");

    // The last tune changes heard are the three sent after the load, in order, with their values.
    std::vector<std::pair<int, float>> last;

    for (int i = calls; i < core.getNumRecordedParameterCalls(); ++i)
        if (core.getParameterCall (i).index == bd || core.getParameterCall (i).index == sd)
            last.emplace_back (core.getParameterCall (i).index, core.getParameterCall (i).normalised);

    ASSERT_GE (last.size(), 3u);
    last.erase (last.begin(), last.end() - 3);
    EXPECT_EQ (last, (std::vector<std::pair<int, float>> (std::begin (changes), std::end (changes))));

    EXPECT_EQ (core.getPresetLoadLog(), log + "begin 1;end 1;");
    EXPECT_FALSE (core.isInstrumentEnabled (BRUMVELT::BD));
    EXPECT_TRUE (core.isInstrumentEnabled (BRUMVELT::SD));
}

// A queue too small for what is sent between two blocks delays requests but loses none:
// they wait and move on with the blocks and the message thread's relay.
TEST_F (CoreRequests, AFullQueueLosesNoRequest)
{
    engine.setCoreRequestCapacity (16);
    processor.prepareToPlay (48000.0, 64);
    const int tune = indexOf ("BD Tune");
    const int calls = core.getParameterCalls();

    std::vector<float> sent;

    for (int k = 1; k <= 100; ++k)
    {
        sent.push_back ((float) k / 100.0f);
        manager().getParameter (tune)->setNormalisedValue (sent.back(), true);
    }

    EXPECT_GT (engine.getNumWaitingCoreRequests(), 0);

    for (int round = 0; round < 20 && heard (tune, calls).size() < sent.size(); ++round)
    {
        runBlock();
        engine.deliverDeferredNotifications();
    }

    EXPECT_EQ (heard (tune, calls), sent);
    EXPECT_EQ (engine.getNumWaitingCoreRequests(), 0);
}

// Two automation threads write their host slots while the audio thread renders and the
// message thread relays: the core hears every value of both, each in its own order.
TEST_F (CoreRequests, ManyRequestsFromTwoThreadsWhileTheAudioThreadRuns)
{
    for (int capacity : { BasePlugin::coreRequestCapacity, 64 })
    {
        PluginAudioProcessor instance;
        auto& e = instance.getEngine();
        auto& standIn = e.useStandInCore();
        auto& m = e.getParameterManager();
        const int slotParameters[] = { m.getIndexOf ("BD Tune"), m.getIndexOf ("SD Tune") };
        e.assignHostAutomationSlot (0, m.getParameter (slotParameters[0]), false);
        e.assignHostAutomationSlot (1, m.getParameter (slotParameters[1]), false);
        e.setCoreRequestCapacity (capacity);
        instance.prepareToPlay (48000.0, 64);
        const int calls = standIn.getParameterCalls();

        constexpr int perThread = 4000;
        std::atomic<bool> stop { false };
        std::atomic<int> sendersDone { 0 };

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (instance.getTotalNumOutputChannels(), 64);
            juce::MidiBuffer midi;

            while (! stop.load())
                instance.processBlock (buffer, midi);
        });

        auto automate = [&] (int slot)
        {
            for (int k = 1; k <= perThread; ++k)
                instance.getParameters()[slot]->setValue ((float) k / (float) perThread);

            ++sendersDone;
        };

        std::thread first (automate, 0), second (automate, 1);

        while (sendersDone.load() < 2 || e.getNumWaitingCoreRequests() > 0)
        {
            e.deliverDeferredNotifications();
            std::this_thread::yield();
        }

        first.join();
        second.join();

        stop = true;
        audio.join();

        // What the last blocks left in the queue.
        juce::AudioBuffer<float> buffer (instance.getTotalNumOutputChannels(), 64);
        juce::MidiBuffer midi;
        instance.processBlock (buffer, midi);

        ASSERT_LT (standIn.getParameterCalls(), StandInCore::maxParameterCalls);

        std::vector<float> expected;
        for (int k = 1; k <= perThread; ++k)
            expected.push_back ((float) k / (float) perThread);

        for (int index : slotParameters)
        {
            std::vector<float> values;

            for (int i = calls; i < standIn.getNumRecordedParameterCalls(); ++i)
                if (standIn.getParameterCall (i).index == index)
                    values.push_back (standIn.getParameterCall (i).normalised);

            EXPECT_EQ (values, expected) << "parameter " << index << ", capacity " << capacity;
        }
    }
}

// A change of a latency-affecting value made while audio runs reaches the host through the
// audio thread and the relay.
TEST (CoreRequestsLatency, TheHostHearsALatencyChangedWhileAudioRuns)
{
    PluginAudioProcessor processor;
    auto& engine = processor.getEngine();
    auto& manager = engine.getParameterManager();
    processor.prepareToPlay (48000.0, 64);
    const int before = processor.getLatencySamples();
    EXPECT_EQ (before, engine.getLatencySamples());

    // The reverb sits in the factory's Bus 2 chain; switched on, the bus reports its latency.
    manager.setText (manager.getIndexOf ("Reverb Active"), "On");

    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 64);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    engine.deliverDeferredNotifications();

    EXPECT_EQ (engine.getLatencySamples(), before + 13);
    EXPECT_EQ (processor.getLatencySamples(), before + 13);
}
} // namespace
