// Large inputs a user can meet in other people's content: the work on each must grow
// linearly, so none of them stalls the message thread.
//
// Measured:
// - BM_LargeTags/0: a user kit folder whose 400 kits carry 100 tags each, all different
//   (40,000 distinct tags): the source's refresh, the browser's tag collection and its design
//   check with the new tags put into the unnamed group, and the design restricted to itself.
// - BM_LargeTags/1: one kit whose "tags" attribute lists 40,000 tags, all of which it keeps
//   (the bound of one item applies where a person enters tags, not to what a file holds).
// - BM_LargePresetImport: importing one kit preset that repeats one <param> 40,000 times
//   (1.7 MB) and 700,000 times (29 MB).
// - BM_LargeSkinFolder: 20,000 empty "*.k48skin" files in one theme folder, scanned as the
//   editor does when it opens.
// - BM_LargePatternFolder: 100,000 user patterns: the first refresh of the folder and the
//   browser's update of its results after it.
// - BM_LargePatternSelection: all of them selected, found again after a refresh and selected
//   in the list again.
// Goals: each well under a second on the development machine.
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "browser/ResultsList.h"
#include "browser/ResultsRefresh.h"
#include "content/PatternSources.h"
#include "content/PresetsDirectoryContent.h"
#include "editor/SkinKey.h"
#include "BenchContentHost.h"

namespace
{
using LargeHost = bench::BenchHost;

// A scratch folder for the whole run, removed at exit.
struct Scratch
{
    Scratch()
    {
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getNonexistentChildFile ("brumvelt-large-input-bench", {}, false);
        root.createDirectory();
    }

    ~Scratch() { root.deleteRecursively(); }

    juce::File folder (const juce::String& name) const
    {
        auto f = root.getChildFile (name);
        f.createDirectory();
        return f;
    }

    juce::File root;
};

Scratch& scratch()
{
    static Scratch s;
    return s;
}

juce::String kitText (const juce::String& tags, int params = 1)
{
    juce::String text;
    text.preallocateBytes ((size_t) (200 + tags.length() + params * 48));
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Preset author=\"Bench\" tags=\"" << tags << "\">\r\n  <Parameters>\r\n";

    for (int i = 0; i < params; ++i)
        text << "    <param name=\"BD Level\" value=\"0.5\"/>\r\n";

    text << "  </Parameters>\r\n</Preset>\r\n";
    return text;
}

juce::File manyTagsFolder()
{
    static const auto folder = []
    {
        auto f = scratch().folder ("ManyTags");

        for (int kit = 0; kit < 400; ++kit)
        {
            juce::StringArray tags;

            for (int t = 0; t < 100; ++t)
                tags.add ("Tag " + juce::String (kit * 100 + t));

            f.getChildFile ("Kit " + juce::String (kit) + ".bvkit").replaceWithText (kitText (tags.joinIntoString ("|")));
        }

        return f;
    }();
    return folder;
}

juce::File oneKitFolder()
{
    static const auto folder = []
    {
        auto f = scratch().folder ("OneKit");
        juce::StringArray tags;

        for (int t = 0; t < 40000; ++t)
            tags.add ("Tag " + juce::String (t));

        f.getChildFile ("Tagged.bvkit").replaceWithText (kitText (tags.joinIntoString ("|")));
        return f;
    }();
    return folder;
}

// The browser's steps after a refresh: the tags of all sources, the design check (every new
// tag into the unnamed group), and the filter chips' states against the design's tags.
void browserTagSteps (ContentSource& source)
{
    const juce::Array<ContentSource*> sources { &source };
    const auto tags = ResultsRefresh::collectTags (sources);
    TagFilter design;
    ResultsRefresh::makeRefreshDesign ({}, {}, tags, {}, design);
    auto restricted = design.restrictedCopy (design);
    benchmark::DoNotOptimize (restricted.getAllTags().size());
}

// Argument 0: the folder of 400 kits with 100 distinct tags each; 1: the one kit listing 40,000.
void BM_LargeTags (benchmark::State& state)
{
    const bool oneKit = state.range (0) == 1;
    const auto folder = oneKit ? oneKitFolder() : manyTagsFolder();
    LargeHost host (scratch().root);

    for (auto _ : state)
    {
        PresetsDirectoryContent<Preset> source (&host, "User", 1, folder, ".bvkit");
        source.refresh (true);
        browserTagSteps (source);
        state.counters["tags"] = source.allTags.size();

        if (! oneKit && source.allTags.size() != 40000)
            state.SkipWithError ("not every tag was listed");
    }
}
BENCHMARK (BM_LargeTags)->Unit (benchmark::kMillisecond)->Iterations (2)->Arg (0)->Arg (1);

void BM_LargePresetImport (benchmark::State& state)
{
    const auto repeats = (int) state.range (0);
    const auto file = scratch().root.getChildFile ("Repeated" + juce::String (repeats) + ".bvkit");

    if (! file.existsAsFile())
        file.replaceWithText (kitText ("Big", repeats));

    state.counters["MB"] = (double) file.getSize() / 1.0e6;

    LargeHost host (scratch().root);
    int round = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        const auto folder = scratch().folder ("Import" + juce::String (round++));
        PresetsDirectoryContent<Preset> source (&host, "User", 1, folder, ".bvkit");
        source.refresh (true);
        state.ResumeTiming();

        if (source.importItemFile (file).isEmpty())
            state.SkipWithError ("the preset was not imported");

        state.PauseTiming();
        folder.deleteRecursively();
        state.ResumeTiming();
    }
}
BENCHMARK (BM_LargePresetImport)->Unit (benchmark::kMillisecond)->Iterations (2)->Arg (40000)->Arg (700000);

void BM_LargeSkinFolder (benchmark::State& state)
{
    static const auto skins = []
    {
        auto f = scratch().folder ("Skins");
        auto theme = f.getChildFile ("Crowded");
        theme.createDirectory();

        for (int i = 0; i < 20000; ++i)
            theme.getChildFile (juce::String (1000 + i) + ".k48skin").create();

        return f;
    }();

    for (auto _ : state)
    {
        const auto entries = scanSkinFolders ({ skins });

        if (entries.size() != 20000)
            state.SkipWithError ("not every skin was listed");
    }
}
BENCHMARK (BM_LargeSkinFolder)->Unit (benchmark::kMillisecond)->Iterations (2);

juce::File patternFolder()
{
    static const auto folder = []
    {
        auto f = scratch().folder ("Patterns");
        Pattern pattern;
        const auto text = pattern.toXmlText (false);

        for (int i = 0; i < 100000; ++i)
            f.getChildFile ("Pattern " + juce::String (i) + ".bv2seq").replaceWithText (text);

        return f;
    }();
    return folder;
}

void BM_LargePatternFolder (benchmark::State& state)
{
    const auto folder = patternFolder();
    LargeHost host (scratch().root);

    for (auto _ : state)
    {
        UserPatterns source (&host, &host, folder);
        source.refresh (true);

        // What the browser's updateResults does next.
        const juce::Array<ContentSource*> sources { &source };
        TagFilter design;
        ResultsRefresh::makeRefreshDesign ({}, {}, ResultsRefresh::collectTags (sources), {}, design);
        BrowserSelection record;
        ResultsList list { nullptr, nullptr, record };
        list.setSize (1000, 424);
        list.setResults (ResultsRefresh::searchSources (sources, {}, {}, false, false));
        ResultsRefresh::reselect (record, ResultsRefresh::collectItems (sources));

        if (list.results.size() != 100000)
            state.SkipWithError ("not every pattern was listed");
    }
}
BENCHMARK (BM_LargePatternFolder)->Unit (benchmark::kMillisecond)->Iterations (1);

// Every pattern selected, then the list refreshed: the selection is found again among the
// refreshed items, and all of them are selected in the list again (as after an import).
void BM_LargePatternSelection (benchmark::State& state)
{
    const auto folder = patternFolder();
    LargeHost host (scratch().root);
    UserPatterns source (&host, &host, folder);
    source.refresh (true);
    const juce::Array<ContentSource*> sources { &source };
    BrowserSelection record;
    ResultsList list { nullptr, nullptr, record };
    list.setSize (1000, 424);
    list.setResults (ResultsRefresh::searchSources (sources, {}, {}, false, false));
    const auto all = ResultsRefresh::collectItems (sources);

    for (auto _ : state)
    {
        setBrowserSelection (record, all.getFirst().get(), all);
        ResultsRefresh::reselect (record, ResultsRefresh::collectItems (sources));
        list.selectItems (all);

        if (list.selected.size() != 100000 || record.selected.size() != 100000)
            state.SkipWithError ("the selection was not kept");
    }
}
BENCHMARK (BM_LargePatternSelection)->Unit (benchmark::kMillisecond)->Iterations (1);
} // namespace
