// The message thread under a flood of presses: another thread presses "Preset Reload" (as a
// learnt controller or automation does) 1000 times a second for two seconds, while the message
// thread posts itself a message every few milliseconds, as a window's paint and mouse events
// come.
//
// Measured (BM_PressFloodMessageWait): longest_wait_ms, the longest time one of those messages
// waited to run (the longest stretch the commands held the message thread), and presses, the
// presses made. Goal: longest_wait_ms well under 250 ms on the development machine.
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "frame/PluginAudioProcessor.h"
#include "BenchFolders.h"

#include <atomic>
#include <thread>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
void runPendingMessages()
{
    for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}
} // namespace

static void BM_PressFloodMessageWait (benchmark::State& state)
{
    bench::InstanceFolders folders;
    double longestWaitMs = 0.0;
    int presses = 0;

    for (auto _ : state)
    {
        PluginAudioProcessor processor (juce::AudioProcessor::wrapperType_Undefined, false, folders.roots());
        auto* reload = processor.getEngine().getParameterManager().getParameter (ParameterManager::presetReloadIndex);

        if (reload == nullptr)
        {
            state.SkipWithError ("no Preset Reload parameter");
            return;
        }

        runPendingMessages();
        std::atomic<bool> pressing { true };
        std::atomic<int> made { 0 };

        std::thread presser ([&]
        {
            for (int i = 0; i < 2000; ++i)
            {
                reload->setBoolValue (true, true);
                reload->setBoolValue (false, true);
                ++made;
                juce::Thread::sleep (1);
            }

            pressing = false;
        });

        while (pressing.load())
        {
            const auto posted = juce::Time::getMillisecondCounterHiRes();
            std::atomic<bool> ran { false };
            auto waited = std::make_shared<std::atomic<double>> (0.0);

            juce::MessageManager::callAsync ([posted, waited, &ran]
            {
                waited->store (juce::Time::getMillisecondCounterHiRes() - posted);
                ran = true;
            });

            while (! ran.load())
                juce::dispatchNextMessageOnSystemQueue (false);

            longestWaitMs = std::max (longestWaitMs, waited->load());
            juce::Thread::sleep (5);
        }

        presser.join();
        presses = made.load();
        processor.getEngine().stopDeferredDelivery();
        runPendingMessages();
    }

    state.counters["longest_wait_ms"] = longestWaitMs;
    state.counters["presses"] = presses;
}

BENCHMARK (BM_PressFloodMessageWait)->Unit (benchmark::kMillisecond)->Iterations (1);
