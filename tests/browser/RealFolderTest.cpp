/*
 * Checks renaming, retagging and deletion against preset files in a temporary folder, so that
 * results are judged on disk as well as in memory. The fixture writes three files, lists them
 * through a directory source and hands them to a results list that shares one selection record
 * with the tests. Edits go through the list or the refresh functions; the tests then compare the
 * paths found on disk, or refresh the source and compare its tags.
 */
#include <gtest/gtest.h>

#include "browser/ResultsList.h"
#include "browser/ResultsRefresh.h"
#include "content/PresetsDirectoryContent.h"
#include "BrowserTestSupport.h"

using namespace browser_test;

namespace
{
// A user folder of preset files on disk, listed and edited through the results list.
struct RealFolderFixture : ::testing::Test
{
    testing_support::TempFolder temp;
    // Members are built in this order and destroyed in reverse: the folder and the host need temp
    // first, and the list goes before the record it was given.
    juce::File folder = temp.get().getChildFile ("Kits");
    QuietHost host { temp.get().getChildFile ("settings") };
    std::unique_ptr<PresetsDirectoryContent<Preset>> source;
    BrowserSelection record;
    std::unique_ptr<ResultsList> list;

    void SetUp() override
    {
        writePresetFile (folder.getChildFile ("Alpha.bvkit"), "Bass|Dark");
        writePresetFile (folder.getChildFile ("Beta.bvkit"), "Bass|Low");
        writePresetFile (folder.getChildFile ("Gamma.bvkit"), "Snare");
        source = std::make_unique<PresetsDirectoryContent<Preset>> (&host, "User", 1, folder, ".bvkit");
        source->refresh (true);
        list = std::make_unique<ResultsList> (nullptr, nullptr, record);
        list->setSize (408, 100);
        refreshResults();
    }

    void refreshResults()
    {
        // The record is matched to the current items before the list takes them, since the list
        // picks up its selection from the record.
        ResultsRefresh::reselect (record, ResultsRefresh::collectItems ({ source.get() }));
        list->setResults (ResultsRefresh::collectItems ({ source.get() }));
    }

    juce::StringArray filesOnDisk() const
    {
        juce::StringArray names;
        // Searches from the temporary root, not from Kits, so a rename that escaped to the parent
        // would show up as a path without the Kits prefix.
        for (const auto& f : temp.get().findChildFiles (juce::File::findFiles, true, "*.bvkit"))
            names.add (f.getRelativePathFrom (temp.get()).replaceCharacter ('\\', '/'));
        names.sort (true);
        return names;
    }
};

struct Worker : juce::Thread
{
    explicit Worker (std::function<void()> f) : juce::Thread ("work"), work (std::move (f)) {}
    void run() override { work(); }
    std::function<void()> work;
};
} // namespace

TEST_F (RealFolderFixture, RenameMovesTheFileAndRefusesNamesLeavingTheFolder)
{
    const struct { const char* typed; const char* expectedFiles; } cases[] = {
        { "../Outside", "Kits/Alpha.bvkit|Kits/Beta.bvkit|Kits/Gamma.bvkit" },
        { "..", "Kits/Alpha.bvkit|Kits/Beta.bvkit|Kits/Gamma.bvkit" },
        { "sub/x", "Kits/Alpha.bvkit|Kits/Beta.bvkit|Kits/Gamma.bvkit" },
        { "Zeta", "Kits/Alpha.bvkit|Kits/Gamma.bvkit|Kits/Zeta.bvkit" },
    };

    for (const auto& c : cases)
    {
        auto beta = source->findItemExactly ("Beta");
        // The refused names leave Beta in place, so this lookup only matters for a case put after
        // the Zeta one.
        if (beta == nullptr)
            beta = source->findItemExactly ("Zeta");
        list->renameItem (beta);
        ASSERT_NE (list->renameWindow, nullptr);
        list->renameWindow->getEditor().setText (c.typed);
        list->alertWindowResult (list->renameWindow.get(), 3);
        EXPECT_EQ (filesOnDisk().joinIntoString ("|"), juce::String (c.expectedFiles)) << c.typed;
    }

    EXPECT_EQ (list->results.getLast()->name, juce::String ("Zeta"));
}

TEST_F (RealFolderFixture, RetaggingRewritesTheFiles)
{
    // Alpha and Beta carry Bass and Gamma does not, hence 2. Beta already has Low, so its Bass|Low
    // shrinks to a single Low.
    EXPECT_EQ (ResultsRefresh::retagItems ({ source.get() }, "Bass", "Low"), 2);
    source->refresh (true);
    EXPECT_EQ (source->findItemExactly ("Alpha")->metadata.tags.joinIntoString ("|"), juce::String ("Low|Dark"));
    EXPECT_EQ (source->findItemExactly ("Beta")->metadata.tags.joinIntoString ("|"), juce::String ("Low"));
    EXPECT_EQ (source->findItemExactly ("Gamma")->metadata.tags.joinIntoString ("|"), juce::String ("Snare"));
}

TEST_F (RealFolderFixture, DeletionOnAWorkerThreadRemovesOnlyTheSelectedFiles)
{
    list->selectItem (source->findItemExactly ("Alpha"), true);
    list->selectItem (source->findItemExactly ("Gamma"), false);

    Worker worker ([this] { list->deleteSelectedItems(); });
    worker.startThread();
    ASSERT_TRUE (testing_support::waitUntil ([&] { return ! worker.isThreadRunning(); }));

    EXPECT_EQ (filesOnDisk().joinIntoString ("|"), juce::String ("Kits/Beta.bvkit"));
    refreshResults();
    EXPECT_EQ (list->results.size(), 1);
    EXPECT_EQ (list->current, source->findItemExactly ("Beta"));   // moved into the first deleted place
    // The list's new current item is a keyboard position only and is not written to the record.
    EXPECT_FALSE (record.hasCurrent());
}
