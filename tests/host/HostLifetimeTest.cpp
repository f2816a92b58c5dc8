#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include "HostLoading.h"
#include "support/TestHelpers.h"

#include <atomic>
#include <cmath>
#include <thread>

// A host's view of one instance's life, again and again: created on the host's thread while
// the plug-in's own message thread runs its timers, a state restored, parameters moved from
// two threads while the audio thread plays, then destroyed. Built with ThreadSanitizer
// (tests/host/run_tsan.sh) this shows every race between those threads.
namespace
{
int roundsFromEnvironment()
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("BRUMVELT_LIFETIME_ROUNDS", "5");
    return juce::jlimit (1, 1000, text.getIntValue());
}

class HostLifetimeTest : public ::testing::TestWithParam<const char*> {};

TEST_P (HostLifetimeTest, CreateRestoreAutomatePlayDestroyRepeatedly)
{
    const juce::String formatName (GetParam());
    juce::MemoryBlock savedState;
    const int rounds = roundsFromEnvironment();

    for (int round = 0; round < rounds; ++round)
    {
        juce::PluginDescription desc;
        juce::String error;
        auto plugin = host_test::loadBuiltPlugin (formatName, desc, error, {}, 48000.0, 128);
        ASSERT_NE (plugin, nullptr) << "round " << round << ": " << error;

        auto layout = plugin->getBusesLayout();
        for (auto& bus : layout.outputBuses)
            bus = juce::AudioChannelSet::stereo();
        ASSERT_TRUE (plugin->setBusesLayout (layout));

        // The state of the previous instance (its first parameters moved) comes back in.
        if (savedState.getSize() > 0)
            plugin->setStateInformation (savedState.getData(), (int) savedState.getSize());

        plugin->prepareToPlay (48000.0, 128);

        auto& parameters = plugin->getParameters();
        ASSERT_GE (parameters.size(), 512);

        std::atomic<bool> stop { false }, finite { true };
        std::atomic<int> blocks { 0 };

        std::thread audio ([&] {
            juce::AudioBuffer<float> buffer (plugin->getTotalNumOutputChannels(), 128);

            while (! stop.load() || blocks.load() < 20)
            {
                juce::MidiBuffer midi;
                const int n = blocks.load();
                midi.addEvent (juce::MidiMessage::noteOn (10, 36 + (n % 12), (juce::uint8) 100), n % 100);
                midi.addEvent (juce::MidiMessage::noteOff (10, 36 + ((n + 6) % 12)), 110);
                buffer.clear();
                plugin->processBlock (buffer, midi);

                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    if (! std::isfinite (buffer.getMagnitude (ch, 0, 128)))
                        finite = false;

                ++blocks;
            }
        });

        // Two automation threads, each on its own half of the first slots.
        auto automate = [&] (int firstSlot) {
            for (int step = 0; step < 200; ++step)
            {
                auto* p = parameters[firstSlot + step % 8];
                p->beginChangeGesture();
                p->setValueNotifyingHost ((float) ((step * 7 + firstSlot) % 100) / 100.0f);
                p->endChangeGesture();
                p->getValue();
                p->getText (p->getValue(), 32);
            }
        };

        std::atomic<bool> automationDone { false };
        std::thread automation ([&] { automate (0); automationDone = true; });
        automate (8);

        // JUCE's host takes its message-manager lock for a text asked off its message thread:
        // this thread keeps delivering its messages meanwhile.
        while (! automationDone.load())
            testing_support::pumpMessages (5);

        automation.join();

        stop = true;
        audio.join();
        EXPECT_TRUE (finite.load()) << "round " << round;

        plugin->getStateInformation (savedState);
        EXPECT_GT (savedState.getSize(), 8u);
        plugin->releaseResources();
        plugin.reset();
    }
}

// The open editor polls the engine every 25 ms on the plug-in's message thread while another
// thread of the host prepares, plays and releases the instance again and again.
TEST_P (HostLifetimeTest, EditorTicksWhileTheHostPreparesPlaysAndReleases)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display";

    const juce::String formatName (GetParam());

    // JUCE's LV2 hosting makes a new instance for a new sample rate and closes the open UI on
    // the thread that prepares, where the UI's cleanup waits for the UI's own thread. LV2 wants
    // UI calls on the UI thread, so the LV2 case prepares on this thread; the host thread plays
    // and releases while the editor ticks.
    const bool prepareOnUiThread = formatName == "LV2";

    juce::PluginDescription desc;
    juce::String error;
    auto plugin = host_test::loadBuiltPlugin (formatName, desc, error, {}, 48000.0, 128);
    ASSERT_NE (plugin, nullptr) << error;

    auto layout = plugin->getBusesLayout();
    for (auto& bus : layout.outputBuses)
        bus = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (plugin->setBusesLayout (layout));

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    {
        host_test::HostWindow window (*editor);
        testing_support::pumpMessages (300);

        const int rounds = juce::jlimit (2, 10, roundsFromEnvironment() / 5);

        for (int round = 0; round < rounds; ++round)
        {
            std::atomic<bool> done { false };
            const double rate = round % 2 == 0 ? 48000.0 : 44100.0;

            if (prepareOnUiThread)
                plugin->prepareToPlay (rate, 128);

            std::thread hostThread ([&] {
                if (! prepareOnUiThread)
                    plugin->prepareToPlay (rate, 128);

                juce::AudioBuffer<float> buffer (plugin->getTotalNumOutputChannels(), 128);

                for (int n = 0; n < 60; ++n)
                {
                    juce::MidiBuffer midi;
                    midi.addEvent (juce::MidiMessage::noteOn (10, 36 + (n % 12), (juce::uint8) 100), n % 100);
                    buffer.clear();
                    plugin->processBlock (buffer, midi);
                    juce::Thread::sleep (1);
                }

                plugin->releaseResources();
                done = true;
            });

            // The editor's poll runs meanwhile.
            while (! done.load())
                testing_support::pumpMessages (5);

            hostThread.join();
            testing_support::pumpMessages (60);
        }
    }

    testing_support::pumpMessages (30);
    editor.reset();
    testing_support::pumpMessages (30);
    plugin.reset();
}

INSTANTIATE_TEST_SUITE_P (Formats, HostLifetimeTest, ::testing::Values ("VST3", "LV2"),
                          [] (const auto& info) { return std::string (info.param); });
} // namespace
