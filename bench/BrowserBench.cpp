// Content browser benchmark: one folder of 10,000 user presets.
//
// Measured: the first refresh (scan, tag design check, search, sorted results, selection kept),
// one search keystroke (search over every item and new results in the list), and a full scroll
// of the results list in steps of half a column, painted each step like a frame on screen.
// Goals on the development machine: refresh < 1 s, keystroke < 30 ms, no frame over 16 ms.
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "browser/ResultsList.h"
#include "browser/ResultsRefresh.h"
#include "content/PresetsDirectoryContent.h"
#include "BenchContentHost.h"

#include <chrono>
#include <cstdio>

namespace
{
constexpr int presetCount = 10000;

using bench::BenchHost;

// The preset folder, written once for the whole run and removed at exit.
struct PresetFolder
{
    PresetFolder()
    {
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getNonexistentChildFile ("brumvelt-browser-bench", {}, false);
        folder = root.getChildFile ("Kits");
        folder.createDirectory();
        const char* tags[] = { "Kick|Dark", "Snare", "Hat|Bright", "Tom|Dark|Wet", "Perc" };

        for (int i = 0; i < presetCount; ++i)
        {
            juce::String text;
            text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Preset author=\"Bench\" tags=\"" << tags[i % 5]
                 << "\">\r\n  <Parameters>\r\n    <param name=\"BD Level\" value=\"0.5\"/>\r\n  </Parameters>\r\n</Preset>\r\n";
            folder.getChildFile ("User Kit " + juce::String (i + 1) + ".bvkit").replaceWithText (text);
        }
    }

    ~PresetFolder() { root.deleteRecursively(); }

    juce::File root, folder;
};

PresetFolder& presets()
{
    static PresetFolder folder;
    return folder;
}

// The pieces of a browser the measured steps use.
struct BrowserRig
{
    BrowserRig() : host (presets().root), source (&host, "User", 1, presets().folder, ".bvkit")
    {
        list.setSize (1000, 4 + 20 * 20 + list.viewport.getScrollBarThickness());
    }

    // What the browser's updateResults does after its sources changed.
    void updateResults()
    {
        const juce::Array<ContentSource*> sources { &source };
        TagFilter design;
        ResultsRefresh::makeRefreshDesign ({}, {}, ResultsRefresh::collectTags (sources), designFilter, design);
        designFilter = design;
        search ({});
        ResultsRefresh::reselect (record, ResultsRefresh::collectItems (sources));
    }

    void search (const juce::String& text)
    {
        list.setResults (ResultsRefresh::searchSources ({ &source }, {}, text, false, false));
    }

    BenchHost host;
    PresetsDirectoryContent<Preset> source;
    BrowserSelection record;
    ResultsList list { nullptr, nullptr, record };
    TagFilter designFilter;
};

void BM_BrowserFirstRefresh (benchmark::State& state)
{
    presets();

    for (auto _ : state)
    {
        state.PauseTiming();
        auto rig = std::make_unique<BrowserRig>();
        state.ResumeTiming();

        rig->source.refresh (true);
        rig->updateResults();
        benchmark::DoNotOptimize (rig->list.results.size());

        state.PauseTiming();
        if (rig->list.results.size() != presetCount)
            state.SkipWithError ("not every preset was listed");
        rig.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (BM_BrowserFirstRefresh)->Unit (benchmark::kMillisecond)->Iterations (5);

void BM_BrowserSearchKeystroke (benchmark::State& state)
{
    BrowserRig rig;
    rig.source.refresh (true);
    rig.updateResults();
    rig.list.selectItem (rig.list.results[20], true);

    // Typing "1" then "12", back and forth: each step is one keystroke's search and new results.
    const juce::String texts[] = { "1", "12" };
    int step = 0;

    for (auto _ : state)
    {
        rig.search (texts[step++ & 1]);
        benchmark::DoNotOptimize (rig.list.results.size());
    }
}
BENCHMARK (BM_BrowserSearchKeystroke)->Unit (benchmark::kMillisecond);

void BM_BrowserFullScroll (benchmark::State& state)
{
    BrowserRig rig;
    rig.source.refresh (true);
    rig.updateResults();

    juce::Image frame (juce::Image::ARGB, rig.list.getWidth(), rig.list.getHeight(), true);
    double worstFrameMs = 0.0;
    int frames = 0;

    for (auto _ : state)
    {
        const int end = rig.list.container.getWidth() - rig.list.viewport.getViewWidth();

        for (int x = 0; x <= end; x += rig.list.columnWidth / 2)
        {
            const auto start = std::chrono::steady_clock::now();
            rig.list.viewport.setViewPosition (x, 0);
            juce::Graphics g (frame);
            rig.list.paintEntireComponent (g, false);
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            worstFrameMs = std::max (worstFrameMs, took.count());
            ++frames;
        }
    }

    state.counters["frames"] = frames;
    state.counters["worst_frame_ms"] = worstFrameMs;
    state.counters["mean_frame_ms"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_BrowserFullScroll)->Unit (benchmark::kMillisecond)->Iterations (2);
} // namespace
