// A host's restore beside a large scene load: the longest time one restore of the host's state
// takes (on a thread of its own, one every 2 ms) while another thread loads a user scene of
// about 28 MB (within the 32 MB bound of one item file) and then a small one. The scene file
// is read and parsed without the instance's preset work held, so a restore waits at most for
// one load's apply, not for the file. The counter alone_ms is the longest of the same restores
// with nothing else at work.
// Goal on the development machine: the longest restore < 150 ms.
#include <benchmark/benchmark.h>

#include "frame/PluginAudioProcessor.h"
#include "BenchFolders.h"
#include "support/NamedItems.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// The saved scene with about 28 MB of extra data nothing reads, parsed with the rest.
bool padScene (const juce::File& file)
{
    auto text = file.loadFileAsString();
    const auto at = text.lastIndexOf ("</ExtraData>");

    if (at < 0)
        return false;

    juce::MemoryOutputStream padding;

    while (padding.getDataSize() < 28u * 1000u * 1000u)
        padding << "<Padding a=\"0123456789\" b=\"abcdefghij\"/>\r\n";

    return file.replaceWithText (text.substring (0, at) + padding.toString() + text.substring (at));
}

void BM_RestoreBesideLargeSceneLoad (benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    bench::InstanceFolders folders;
    PluginAudioProcessor processor (juce::AudioProcessor::wrapperType_Undefined, false, folders.roots());
    auto& engine = processor.getEngine();
    auto* user = engine.getUserContent (0);
    auto& manager = engine.getParameterManager();

    manager.setText (manager.getIndexOf ("BD Tune"), "62");

    if (user == nullptr || ! user->saveCurrentAs ("Big") || ! user->saveCurrentAs ("Small"))
    {
        state.SkipWithError ("the scenes were not saved");
        return;
    }

    const auto big = (folders / "user").findChildFiles (juce::File::findFiles, true, "Big.bv2scn");

    if (big.size() != 1 || ! padScene (big[0]))
    {
        state.SkipWithError ("the large scene was not written");
        return;
    }

    state.counters["MB"] = (double) big[0].getSize() / 1.0e6;
    user->refresh (true);
    manager.setText (manager.getIndexOf ("BD Tune"), "33");
    juce::MemoryBlock hostState;
    processor.getStateInformation (hostState);
    int restores = 0;

    // The same restores with nothing else at work, for comparison.
    Clock::duration alone {};

    for (int i = 0; i < 20; ++i)
    {
        const auto start = Clock::now();
        processor.setStateInformation (hostState.getData(), (int) hostState.getSize());
        alone = std::max (alone, Clock::now() - start);
    }

    state.counters["alone_ms"] = std::chrono::duration<double, std::milli> (alone).count();

    for (auto _ : state)
    {
        std::atomic<bool> loading { true };
        std::thread loader ([&]
        {
            testing_support::loadNamedItem (engine, "Big", 0);
            testing_support::loadNamedItem (engine, "Small", 0);
            loading = false;
        });

        Clock::duration longest {};

        while (loading.load())
        {
            const auto start = Clock::now();
            processor.setStateInformation (hostState.getData(), (int) hostState.getSize());
            longest = std::max (longest, Clock::now() - start);
            ++restores;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        loader.join();
        state.SetIterationTime (std::chrono::duration<double> (longest).count());
    }

    state.counters["restores"] = (double) restores;
}
} // namespace

BENCHMARK (BM_RestoreBesideLargeSceneLoad)->Iterations (3)->Unit (benchmark::kMillisecond)->UseManualTime();
