/*
 * Exercises preset folders through the calls a user's actions lead to: save, load, rename, import,
 * export, tagging, marking, searching and rewriting. Most tests run on DirectoryFixture, which
 * ties one source to a FakeHost and a temporary folder; state set in the host goes to a file
 * through the source and is compared after it comes back. Favourites are written on a later
 * message-thread turn, so tests pump messages before reading that file. Later tests inject write
 * faults or a competing write through CheckedWriter, whose scoped objects must be alive while the
 * save under test runs.
 */
#include "content/PresetsDirectoryContent.h"
#include "parameters/CheckedWriter.h"
#include "ContentTestSupport.h"
#include "support/InPlaceWrite.h"
#include <gtest/gtest.h>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using content_test::FakeHost;
using content_test::pumpMessages;
using testing_support::TempFolder;

namespace
{
struct TypeCase { int type; const char* extension; };

// The numbers skip 3, so the type field and not the position in the table selects the type.
const TypeCase presetTypes[] = { { 0, ".bv2scn" }, { 1, ".bv2dmk" }, { 2, ".bv2msb" }, { 4, ".bv2bd" }, { 5, ".bv2sd" },
                                 { 6, ".bv2lt" }, { 7, ".bv2ht" }, { 8, ".bv2ch" }, { 9, ".bv2oh" }, { 10, ".bv2cy" } };

// Type 0 needs the scene source, because FakeHost copies the pattern bank only for a ScenePreset.
// The name "User" given here shows up in item locations, export folders and the names of side
// files.
std::unique_ptr<DirectoryContent> makeSource (FakeHost& host, int type, const juce::File& folder, const juce::String& ext)
{
    if (type == 0)
        return std::make_unique<SceneDirectoryContent> (&host, "User", type, folder, ext);

    return std::make_unique<PresetsDirectoryContent<Preset>> (&host, "User", type, folder, ext);
}

// The folder's name differs from the source's name "User", so a test can tell which of the two a
// path was built from. The host's settings lie under the same temporary folder.
struct DirectoryFixture : ::testing::Test
{
    // The order of the members matters: folder and host are built from temp, and source, declared
    // last, is destroyed before the host it points to.
    TempFolder temp;
    juce::File folder { temp / "Drum Kit Presets" };
    FakeHost host { temp.get() };
    std::unique_ptr<DirectoryContent> source;

    void SetUp() override
    {
        folder.createDirectory();
        source = makeSource (host, 1, folder, ".bv2dmk");
        source->refresh (true);
    }

    // A failed assertion returns from this helper only; the calling test is marked as failed but
    // goes on.
    void saveState (const juce::String& itemName, const juce::String& level)
    {
        host.state[1] = { { 0, level } };
        ASSERT_TRUE (source->saveCurrentAs (itemName)) << itemName;
    }

    juce::StringArray filesInTemp() const
    {
        // The search is recursive and includes hidden files, so a leftover temporary file or a
        // stray settings file shows up in a comparison. Sorting makes two listings comparable,
        // since a directory has no fixed order.
        juce::StringArray names;
        for (const auto& f : temp.get().findChildFiles (juce::File::findFiles, true, "*"))
            names.add (f.getRelativePathFrom (temp.get()));
        names.sort (false);
        return names;
    }
};
} // namespace

TEST (DirectoryContent, EveryPresetTypeRoundTrips)
{
    for (const auto& tc : presetTypes)
    {
        SCOPED_TRACE (tc.extension);
        TempFolder temp;
        const auto folder = temp / "User";
        folder.createDirectory();
        FakeHost host (temp.get());
        auto source = makeSource (host, tc.type, folder, tc.extension);
        source->refresh (true);

        host.state[tc.type] = { { 0, "1" }, { 2, "two" } };
        // The step is set for each type but checked only for type 0, whose preset carries the
        // patterns.
        host.bank.pattern (5).track (1).setStep (0, 1);
        ASSERT_TRUE (source->saveCurrentAs ("First"));
        EXPECT_TRUE ((folder / "First").withFileExtension (tc.extension).existsAsFile());
        EXPECT_EQ (source->getItemNames(), juce::StringArray ("First"));

        // The state is changed before the load, so a match afterwards can only come from the file.
        // Index 2 is missing here and has to return.
        host.state[tc.type] = { { 0, "3" } };
        host.bank.pattern (5).track (1).setStep (0, 0);
        ASSERT_TRUE (source->loadItem (*source->findItem ("First")));
        EXPECT_EQ (host.state[tc.type], (std::map<int, juce::String> { { 0, "1" }, { 2, "two" } }));
        EXPECT_EQ (host.metadata[tc.type].location, "User/First");
        if (tc.type == 0)
            EXPECT_EQ (host.bank.pattern (5).track (1).getStep (0), 1);

        host.state[tc.type] = { { 0, "4" } };
        ASSERT_TRUE (source->saveCurrentAs ("First"));   // existing name: overwrite
        EXPECT_EQ (source->getNumItems(), 1);

        ASSERT_TRUE (source->renameItem ("First", "Second"));
        source->refresh (true);
        EXPECT_EQ (source->getItemNames(), juce::StringArray ("Second"));

        // Export adds a folder named after the source, so the file lands in out/User and not
        // directly in out.
        const auto exported = source->exportItem ("Second", temp / "out");
        EXPECT_EQ (exported, (temp / "out").getChildFile ("User").getChildFile ("Second" + juce::String (tc.extension)).getFullPathName());
        // "Second" is still taken in the folder, so the import gets the first free number.
        EXPECT_EQ (source->importItemFile (exported), "Second (1)");
        source->refresh (true);
        EXPECT_EQ (source->getNumItems(), 2);

        host.state[tc.type].clear();
        ASSERT_TRUE (source->loadItem (*source->findItem ("Second (1)")));
        // The value "4" was written by the overwrite above and has since passed through the
        // rename, the export and the import.
        EXPECT_EQ (host.state[tc.type], (std::map<int, juce::String> { { 0, "4" } }));

        EXPECT_TRUE (source->deleteItem ("Second"));
        EXPECT_FALSE ((folder / "Second").withFileExtension (tc.extension).exists());
        // No refresh comes before this, so deleteItem itself has to take the item off the list.
        EXPECT_EQ (source->getItemNames(), juce::StringArray ("Second (1)"));
    }
}

TEST_F (DirectoryFixture, NamesThatWouldLeaveTheFolderAreRefused)
{
    saveState ("Kick", "1");
    const auto before = filesInTemp();

    // The literal with the control character is split because a hex escape takes as many hex
    // digits as follow: in one piece, "\x01b" would be a single character. The last two names
    // would stay in the folder, but a leading space or a trailing dot is refused too.
    for (auto bad : { "../Evil", "..", "sub/Evil", "sub\\Evil", "", "a\x01" "b", "..\\..\\Evil", "/tmp/Evil", " Kick", "Kick." })
    {
        SCOPED_TRACE (bad);
        EXPECT_FALSE (source->saveCurrentAs (bad));
        EXPECT_FALSE (source->renameItem ("Kick", bad));
        EXPECT_TRUE (source->exportItem (bad, temp / "out").isEmpty());
        EXPECT_FALSE (source->writeItemAuthor (bad, "x"));
    }

    // The file's own name supplies the item name on import, so it has to pass the same rules as a
    // typed one.
    const auto outside = temp / "..evil.bv2dmk";
    outside.replaceWithText ("<Preset/>");
    EXPECT_TRUE (source->importItemFile (outside).isEmpty());
    // Removed before the comparison, so any difference left would be the source's doing.
    outside.deleteFile();

    EXPECT_EQ (filesInTemp(), before);
}

TEST_F (DirectoryFixture, NamesDifferingInCaseNeverOverwriteEachOther)
{
    saveState ("Kick", "1");
    source->favourites.set ("Kick", true);
    source->pinned.set ("Kick", true);

    // Saving kick over Kick replaces that item's file and gives it the new case.
    saveState ("kick", "2");
    // On a file system that tells case apart, simply writing kick.bv2dmk would leave two files
    // here.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*").size(), 1);
    EXPECT_TRUE ((folder / "kick.bv2dmk").existsAsFile());
    // Marks are looked up by exact name, so they have to move along when the item changes case.
    EXPECT_TRUE (source->favourites.contains ("kick"));
    EXPECT_TRUE (source->pinned.contains ("kick"));

    // A new item under a name that only differs in case is refused.
    EXPECT_FALSE (source->saveCurrentAsNewItem ("KICK"));

    // Case-only renames happen in place; a rename onto another item in any case is refused.
    saveState ("Snare", "3");
    EXPECT_TRUE (source->renameItem ("kick", "Kick"));
    source->refresh (true);
    EXPECT_FALSE (source->renameItem ("Kick", "snare"));
    EXPECT_TRUE ((folder / "Kick.bv2dmk").existsAsFile());
    EXPECT_TRUE ((folder / "Snare.bv2dmk").existsAsFile());

    // A file made outside under another case is never replaced by a rename either.
    (folder / "hat.bv2dmk").replaceWithText ("<Preset author=\"outside\"/>");
    // The file was made after the last refresh in this test, so the refusal cannot rest on that
    // listing; the folder itself has to be looked at.
    EXPECT_FALSE (source->renameItem ("Kick", "Hat"));
    EXPECT_EQ (Preset (folder / "hat.bv2dmk", &host.names, true).metadata.author, "outside");
}

TEST_F (DirectoryFixture, ImportGetsAUniqueNameAndRefusesBadFiles)
{
    saveState ("Kick", "1");
    saveState ("Kick (1)", "2");
    source->refresh (true);

    const auto outside = temp / "drop";
    outside.createDirectory();
    const auto kick = outside / "Kick.bv2dmk";
    kick.replaceWithText (R"(<Preset name="Inner" version="1.0"><Parameters><param name="BD Tune" value="7"/></Parameters></Preset>)");
    // "Kick" and "Kick (1)" are both taken, which makes 2 the first free number.
    EXPECT_EQ (source->importItemFile (kick), "Kick (2)");

    const auto written = juce::parseXML (folder / "Kick (2).bv2dmk");
    ASSERT_NE (written, nullptr);
    // The import replaces the file's version "1.0" with the host's and drops the inner name, so
    // "Inner" cannot disagree with the file name.
    EXPECT_EQ (written->getStringAttribute ("version"), "2.0.2");
    EXPECT_FALSE (written->hasAttribute ("name"));

    // A name equal to an item's gets a number, but one that differs only in case is refused
    // outright.
    const auto lower = outside / "kick.bv2dmk";
    lower.replaceWithText ("<Preset/>");
    EXPECT_TRUE (source->importItemFile (lower).isEmpty());   // same as Kick ignoring case

    const auto corrupt = outside / "Broken.bv2dmk";
    corrupt.replaceWithText ("<Preset <<< broken");
    EXPECT_TRUE (source->importItemFile (corrupt).isEmpty());
    EXPECT_FALSE ((folder / "Broken.bv2dmk").exists());

    EXPECT_TRUE (source->importItemFile (outside / "Missing.bv2dmk").isEmpty());
    // A folder passed as the file is refused like a missing one.
    EXPECT_TRUE (source->importItemFile (outside).isEmpty());
}

TEST_F (DirectoryFixture, FailedLoadChangesNothing)
{
    (folder / "Broken.bv2dmk").replaceWithText ("garbage");
    (folder / "NotPreset.bv2dmk").replaceWithText ("<Kit/>");
    source->refresh (true);
    EXPECT_EQ (source->getNumItems(), 2);   // listed, but cannot be applied

    host.state[1] = { { 0, "keep" } };
    for (auto n : { "Broken", "NotPreset" })
    {
        EXPECT_FALSE (source->loadItem (*source->findItem (n)));
        EXPECT_FALSE (source->loadItemFromXmlText ("not xml"));
    }
    // The state alone would not reveal a load that applied equal values; the counter shows that no
    // attempt reached the host.
    EXPECT_EQ (host.applies, 0);
    EXPECT_EQ (host.state[1], (std::map<int, juce::String> { { 0, "keep" } }));

    // A record made by hand, with no file behind it, stands for an item that vanished after it was
    // listed.
    ContentItem gone;
    gone.name = "Gone";
    EXPECT_FALSE (source->loadItem (gone));
}

TEST_F (DirectoryFixture, EditingMetadataKeepsEverythingElseInTheFile)
{
    const auto f = folder / "Deep.bv2dmk";
    // The version, the rating, the extra element and a parameter missing from the host's table are
    // things that a file rebuilt from the host's state would lose.
    f.replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>
<Preset application="Other App" category="C" version="1.9" rating="2" author="Old">
  <Parameters><param name="Unknown To Us" value="5"/><param name="BD Tune" value="0.3"/></Parameters>
  <ExtraData><Something keep="yes"/></ExtraData>
</Preset>)");
    saveState ("Other", "1");
    source->refresh (true);
    // Loading "Other" makes it the current item, so the edits to "Deep" below must leave the
    // host's metadata as it is.
    ASSERT_TRUE (source->loadItem (*source->findItem ("Other")));
    const auto current = host.metadata[1];

    ASSERT_TRUE (source->writeItemAuthor ("Deep", "New Author"));
    ASSERT_TRUE (source->writeItemDescription ("Deep", "Desc"));
    // The first tag contains a colon and is expected back in one piece, so the stored form must
    // not split it there.
    ASSERT_TRUE (source->setItemTags ("Deep", { "12:30", "Dark" }));

    const auto xml = juce::parseXML (f);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("application"), "Other App");
    EXPECT_EQ (xml->getStringAttribute ("version"), "1.9");
    EXPECT_EQ (xml->getStringAttribute ("rating"), "2");
    EXPECT_EQ (xml->getStringAttribute ("author"), "New Author");
    // Both parameters have to survive, although the table knows only "BD Tune".
    EXPECT_EQ (xml->getChildByName ("Parameters")->getNumChildElements(), 2);
    EXPECT_NE (xml->getChildByName ("ExtraData")->getChildByName ("Something"), nullptr);

    source->refresh (true);
    EXPECT_EQ (source->findItem ("Deep")->metadata.tags, juce::StringArray ({ "12:30", "Dark" }));

    // Editing another item leaves the loaded item's metadata alone; editing the loaded one updates it.
    EXPECT_EQ (host.metadata[1].author, current.author);
    ASSERT_TRUE (source->writeItemAuthor ("Other", "Me"));
    EXPECT_EQ (host.metadata[1].author, "Me");
    EXPECT_EQ (host.metadata[1].location, "User/Other");

    (folder / "Bad.bv2dmk").replaceWithText ("broken <");
    // A file that cannot be parsed is refused and keeps its bytes, since writing it anew would
    // lose whatever the user could still recover.
    EXPECT_FALSE (source->writeItemAuthor ("Bad", "x"));
    EXPECT_EQ ((folder / "Bad.bv2dmk").loadFileAsString(), "broken <");
}

TEST_F (DirectoryFixture, FavouritesAndPinsPersistAcrossInstances)
{
    saveState ("Kick", "1");
    saveState ("Snare", "2");
    source->refresh (true);

    EXPECT_TRUE (source->favourites.toggle ("Kick"));
    source->pinned.set ("Snare", true);
    // Pins travel in this tree, which has to be taken before the source is destroyed; favourites
    // travel through their file.
    const auto pinnedTree = source->createPinnedStateTree();
    pumpMessages();

    const auto favFile = host.getPresetSettingsFolder (1).getChildFile ("User.favorites");
    ASSERT_TRUE (favFile.existsAsFile());
    const auto favXml = juce::parseXML (favFile);
    ASSERT_NE (favXml, nullptr);
    EXPECT_EQ (favXml->getTagName(), "UserAttributes");
    EXPECT_EQ (favXml->getStringAttribute ("name"), "favorites");

    // The old instance goes first, so the new one can know the favourites only from the file.
    source.reset();
    source = makeSource (host, 1, folder, ".bv2dmk");
    source->refresh (false);
    source->restorePinnedState (pinnedTree);
    EXPECT_TRUE (source->findItem ("Kick")->favourite);
    EXPECT_FALSE (source->findItem ("Snare")->favourite);
    EXPECT_TRUE (source->findItem ("Snare")->pinned);

    // A tree that names another source must be ignored. Were it applied, its lack of pins would
    // clear the one on "Snare".
    juce::ValueTree otherSource ("ContentSource");
    otherSource.setProperty ("name", "Factory", nullptr);
    source->restorePinnedState (otherSource);
    EXPECT_TRUE (source->findItem ("Snare")->pinned);

    // Deleting removes the marks; the file no longer lists it after the next message-thread turn.
    ASSERT_TRUE (source->deleteItem ("Kick"));
    pumpMessages();
    EXPECT_FALSE (favFile.loadFileAsString().contains ("Kick"));
}

TEST_F (DirectoryFixture, FavouritesFileIsWrittenOnceInNaturalOrder)
{
    for (auto n : { "Item 10", "Item 2", "item 1" })
        saveState (n, "1");
    source->refresh (true);

    for (auto n : { "Item 10", "Item 2", "item 1" })
        source->favourites.toggle (n);

    const auto favFile = host.getPresetSettingsFolder (1).getChildFile ("User.favorites");
    EXPECT_FALSE (favFile.exists());   // deferred to the message thread
    pumpMessages();

    const auto xml = juce::parseXML (favFile);
    ASSERT_NE (xml, nullptr);
    juce::StringArray order;
    for (auto* item : xml->getChildIterator())
        order.add (item->getStringAttribute ("name"));
    // Digits compare as numbers and case is ignored. Plain character order would give "Item 10",
    // "Item 2", "item 1".
    EXPECT_EQ (order, juce::StringArray ({ "item 1", "Item 2", "Item 10" }));
}

TEST_F (DirectoryFixture, UnreadableFavouritesFileIsKeptAside)
{
    saveState ("Kick", "1");
    const auto favFile = host.getPresetSettingsFolder (1).getChildFile ("User.favorites");
    // The settings folder may not exist yet, and the write below would then fail.
    favFile.getParentDirectory().createDirectory();
    favFile.replaceWithText ("<<corrupt");

    source->refresh (true);
    EXPECT_FALSE (source->findItem ("Kick")->favourite);
    source.reset();   // nothing changed: the file is left as it was
    EXPECT_EQ (favFile.loadFileAsString(), "<<corrupt");

    // A new instance meets the corrupt file again; this time a mark changes, so the file has to be
    // written and the old bytes moved aside first.
    source = makeSource (host, 1, folder, ".bv2dmk");
    source->refresh (true);
    source->favourites.toggle ("Kick");
    pumpMessages();
    EXPECT_EQ (favFile.getSiblingFile ("User.favorites.unreadable").loadFileAsString(), "<<corrupt");
    EXPECT_TRUE (favFile.loadFileAsString().contains ("Kick"));
}

TEST_F (DirectoryFixture, SearchByTextTagsAndMarks)
{
    // A failed assertion leaves only this lambda, and the test carries on with the next item.
    auto tagged = [this] (const juce::String& n, juce::StringArray tags)
    {
        saveState (n, "1");
        ASSERT_TRUE (source->writeItemTags (n, tags));
    };
    tagged ("Kick", { "A", "B", "C" });
    tagged ("Snare", { "A", "D" });
    tagged ("Hat", { "A", "B" });
    source->refresh (true);

    auto names = [] (const juce::Array<ContentItem::Ptr>& items)
    {
        juce::StringArray n;
        for (auto& i : items) n.add (i->name);
        n.sort (false);
        return n;
    };

    // The text matches inside a name and without regard to case, so "ICK" finds "Kick".
    EXPECT_EQ (names (source->searchItems ({}, "ICK", false, false)), juce::StringArray ("Kick"));
    // With 1 the item needs each tag listed, with 0 one of them is enough. "Snare" has A but not B
    // and drops out here.
    EXPECT_EQ (names (source->searchItems ({ TagCondition { { "A", "B" }, 1 } }, {}, false, false)), juce::StringArray ({ "Hat", "Kick" }));
    // Conditions combine, so an item must meet both: "Hat" passes the first but has neither C nor
    // D, and "Snare" fails the first.
    EXPECT_EQ (names (source->searchItems ({ TagCondition { { "A", "B" }, 1 }, TagCondition { { "C", "D" }, 0 } }, {}, false, false)),
               juce::StringArray ("Kick"));
    // A condition that asks for no tags is met by any item, so the three are returned.
    EXPECT_EQ (names (source->searchItems ({ TagCondition { {}, 1 } }, {}, false, false)).size(), 3);
    // Unlike the search text, tags are compared with their case, so "a" does not find "A".
    EXPECT_EQ (names (source->searchItems ({ TagCondition { { "a" }, 0 } }, {}, false, false)).size(), 0);

    source->favourites.set ("Snare", true);
    source->pinned.set ("Hat", true);
    pumpMessages();
    source->refresh (false);
    EXPECT_EQ (names (source->searchItems ({}, {}, true, false)), juce::StringArray ("Snare"));
    EXPECT_EQ (names (source->searchItems ({}, {}, false, true)), juce::StringArray ("Hat"));
    auto all = source->allTags;
    all.sort (false);
    // A tag shared by several items appears once, as "A" does here with three.
    EXPECT_EQ (all, juce::StringArray ({ "A", "B", "C", "D" }));

    // A disabled source finds nothing, even for a search without conditions.
    source->enabled = false;
    EXPECT_TRUE (source->searchItems ({}, {}, false, false).isEmpty());
}

TEST_F (DirectoryFixture, HeldRecordsStayValidAcrossRescans)
{
    saveState ("Kick", "1");
    // The pointer keeps the record alive after the list drops it, so code holding one across a
    // rescan can still read it.
    const auto held = source->findItem ("Kick");
    ASSERT_NE (held, nullptr);

    ASSERT_TRUE (source->deleteItem ("Kick"));
    source->refresh (true);
    EXPECT_EQ (held->name, "Kick");   // still readable, no longer listed
    EXPECT_FALSE (source->loadItem (*held));
    EXPECT_EQ (source->findItem ("Kick"), nullptr);
}

TEST_F (DirectoryFixture, ExportAndStripMarks)
{
    host.presetName[1] = "*Kick";
    // The mark stands in a parameter value as well as in the preset's name, and it is the value
    // that the text checks below look for.
    host.state[1] = { { 271, "*Kick" }, { 0, "1" } };
    ASSERT_TRUE (source->saveCurrentAs ("Kick"));
    EXPECT_TRUE (source->readItemText ("Kick").contains ("value=\"*Kick\""));
    ASSERT_TRUE (source->stripAsteriskMarks ("Kick"));
    EXPECT_TRUE (source->readItemText ("Kick").contains ("value=\"Kick\""));
    EXPECT_FALSE (source->stripAsteriskMarks ("Missing"));

    // Exporting onto the item's own file returns it without copying.
    EXPECT_EQ (source->exportItem ("Kick", temp.get()), (folder / "Kick.bv2dmk").getFullPathName().replace ("Drum Kit Presets", "User"));
    // This source's folder is exactly where an export to temp puts files, so the source and the
    // target of the copy are the same file. Its content is checked because copying a file onto
    // itself could empty it.
    const auto own = makeSource (host, 1, temp / "User", ".bv2dmk");
    (temp / "User").createDirectory();
    (temp / "User" / "Own.bv2dmk").replaceWithText ("<Preset/>");
    EXPECT_EQ (own->exportItem ("Own", temp.get()), (temp / "User" / "Own.bv2dmk").getFullPathName());
    EXPECT_EQ ((temp / "User" / "Own.bv2dmk").loadFileAsString(), "<Preset/>");
}

TEST_F (DirectoryFixture, ScanListsOnlyItsExtension)
{
    (folder / "A.bv2dmk").replaceWithText ("<Preset/>");
    (folder / "C.txt").replaceWithText ("x");
    (folder / "Sub.bv2dmk").createDirectory();
    // "Sub.bv2dmk" has the right extension but is a folder, so it must not be listed.
    source->refresh (true);
    EXPECT_EQ (source->getItemNames(), juce::StringArray ("A"));

    auto missing = makeSource (host, 1, temp / "nowhere", ".bv2dmk");
    missing->refresh (true);
    EXPECT_EQ (missing->getNumItems(), 0);
    // Saving must not create the missing folder on its own.
    EXPECT_FALSE (missing->saveCurrentAs ("X"));
}

// The test thread rescans 200 times while another thread searches, looks up items and reads their
// text. What the reader holds must stay complete even when a rescan replaces the list under it.
TEST_F (DirectoryFixture, ListReadersOnAnotherThreadSurviveRescans)
{
    for (int i = 0; i < 20; ++i)
        saveState ("Item " + juce::String (i), juce::String (i));

    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 };
    std::thread reader ([&]
    {
        while (! stop.load())
        {
            // A record with an empty name or a foreign source would mean that the reader saw it
            // before it was filled in.
            for (const auto& item : source->searchItems ({}, "Item", false, false))
                if (item->name.isEmpty() || item->source != source.get())
                    ADD_FAILURE() << "torn record";

            if (auto held = source->findItem ("Item 7"))
                source->readItemText (held->name);

            // Counts the rounds that found a non-empty list, so the test cannot pass with a reader
            // that never saw an item.
            reads += source->getItemNames().size() > 0 ? 1 : 0;
        }
    });

    for (int i = 0; i < 200; ++i)
        source->refresh (true);

    // The flag has to be set before the join, because the reader ends only when it sees it.
    stop = true;
    reader.join();
    EXPECT_GT (reads.load(), 0);
    EXPECT_EQ (source->getNumItems(), 20);
}

TEST_F (DirectoryFixture, ToggledTwiceBeforeTheMessageThreadRunsWritesTheFileOnce)
{
    saveState ("Kick", "1");
    const auto favFile = host.getPresetSettingsFolder (1).getChildFile ("User.favorites");

    source->favourites.toggle ("Kick");
    source->favourites.toggle ("Kick");
    EXPECT_FALSE (favFile.exists());
    pumpMessages();

    const auto xml = juce::parseXML (favFile);
    ASSERT_NE (xml, nullptr);
    // The two toggles cancel out, yet a file is written: it holds the root element with no items.
    EXPECT_EQ (xml->getNumChildElements(), 0);
}

// Needs a file system that tells case apart, since elsewhere the second file would replace the
// first. With both names on disk a save goes to the exact match, whereas with only "Kick" present
// it would have renamed that item.
TEST_F (DirectoryFixture, OutsideFilesDifferingInCaseKeepTheirOwnRecords)
{
    (folder / "Kick.bv2dmk").replaceWithText ("<Preset author=\"upper\"/>");
    (folder / "kick.bv2dmk").replaceWithText ("<Preset author=\"lower\"/>");
    source->refresh (true);
    source->favourites.set ("Kick", true);

    saveState ("kick", "2");   // overwrites exactly that file
    EXPECT_EQ (Preset (folder / "Kick.bv2dmk", &host.names, true).metadata.author, "upper");
    EXPECT_EQ (Preset (folder / "kick.bv2dmk", &host.names, false).getValueText (0), "2");

    auto names = source->getItemNames();
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "Kick", "kick" }));
    EXPECT_TRUE (source->favourites.contains ("Kick"));
    // The favourite belongs to "Kick", and saving the other item must not carry it over.
    EXPECT_FALSE (source->favourites.contains ("kick"));

    ASSERT_TRUE (source->loadItem (*source->findItemExactly ("Kick")));
    // findItemExactly is used because two items now match the name when case is ignored.
    EXPECT_EQ (host.metadata[1].author, "upper");

    ASSERT_TRUE (source->deleteItem ("kick"));
    EXPECT_TRUE ((folder / "Kick.bv2dmk").existsAsFile());
    EXPECT_FALSE ((folder / "kick.bv2dmk").exists());
    EXPECT_EQ (source->getItemNames(), juce::StringArray ("Kick"));
}

// On a full disk every save of a preset folder and its side files fails and keeps the files.
TEST_F (DirectoryFixture, SavesOnAFullDiskKeepEveryFile)
{
    saveState ("Kick", "0.25");
    ASSERT_TRUE (source->setItemTags ("Kick", { "Dark" }));
    source->favourites.set ("Kick", true);
    pumpMessages();
    const auto kick = folder / "Kick.bv2dmk";
    const auto favouritesFile = source->favourites.getFile();
    ASSERT_TRUE (favouritesFile.existsAsFile());
    const auto before = filesInTemp();
    const auto kickText = kick.loadFileAsString();
    const auto favouritesText = favouritesFile.loadFileAsString();
    const auto outside = temp / "outside" / "Snare.bv2dmk";
    outside.getParentDirectory().createDirectory();
    outside.replaceWithText ("<Preset><Parameters><param name=\"BD Level\" value=\"0.1\"/></Parameters></Preset>");
    // Taken again after the outside file is added; this is the listing the failed saves must leave
    // unchanged.
    const auto beforeWithOutside = filesInTemp();

    {
        // The fault lasts until the end of this scope, so both the overwriting of an existing file
        // and the creation of a new one meet it. A temporary file left behind by either would show
        // in the listing below.
        CheckedWriter::ScopedFault fault (CheckedWriter::Fault::shortWriteThenFull);
        host.state[1] = { { 0, "0.75" } };
        EXPECT_FALSE (source->saveCurrentAs ("Kick"));
        EXPECT_FALSE (source->saveCurrentAs ("Fresh"));
        EXPECT_FALSE (source->writeItemDescription ("Kick", "changed"));
        EXPECT_FALSE (source->writeItemAuthor ("Kick", "someone"));
        EXPECT_FALSE (source->setItemTags ("Kick", { "Light" }));
        EXPECT_TRUE (source->importItemFile (outside).isEmpty());
        EXPECT_FALSE (source->stripAsteriskMarks ("Kick"));
        EXPECT_FALSE (source->favourites.saveToFile());

        Preset preset;
        // Writing a preset directly has to fail in the same way as writing it through the source.
        EXPECT_FALSE (preset.saveToFile (kick, &host.names));
    }

    EXPECT_EQ (kick.loadFileAsString(), kickText);
    EXPECT_EQ (favouritesFile.loadFileAsString(), favouritesText);
    EXPECT_EQ (filesInTemp(), beforeWithOutside);
    // The outside preset is the single file of difference, which also shows that the listing
    // reaches into subfolders.
    EXPECT_TRUE (before.size() + 1 == beforeWithOutside.size());
}

// An import on a worker thread that is asked to stop keeps nothing of the preset it was reading,
// and a preset written on such a thread is not written at all.
TEST_F (DirectoryFixture, ImportAskedToStopKeepsNothing)
{
    const auto outside = temp / "outside" / "Long.bv2dmk";
    outside.getParentDirectory().createDirectory();
    juce::String text ("<Preset><Parameters>");
    // Repeating one parameter 5000 times makes a long but valid preset, so there is plenty left to
    // read when the stop request is noticed.
    for (int i = 0; i < 5000; ++i)
        text << "<param name=\"BD Level\" value=\"0.5\"/>";
    outside.replaceWithText (text + "</Parameters></Preset>");
    const auto before = filesInTemp();

    struct StoppedImport : juce::Thread
    {
        StoppedImport (DirectoryContent& s, juce::File f) : juce::Thread ("Progress Window Operation Thread"), source (s), file (f) {}

        void run() override
        {
            // The thread sets its own exit flag before the import starts, so the outcome does not
            // depend on timing.
            signalThreadShouldExit();   // the owner asked before the work got far
            name = source.importItemFile (file);
            Preset preset;
            saved = preset.saveToFile (file.getSiblingFile ("Written.bv2dmk"), nullptr);
        }

        DirectoryContent& source;
        juce::File file;
        juce::String name;
        // Starts as true, so the false expected later can only come from saveToFile.
        bool saved = true;
    } worker (*source, outside);

    worker.startThread();
    // The members are read only after the thread has ended, so they need no lock.
    ASSERT_TRUE (worker.waitForThreadToExit (60000));
    EXPECT_TRUE (worker.name.isEmpty());
    EXPECT_FALSE (worker.saved);
    EXPECT_EQ (filesInTemp(), before);

    // The same import on the message thread goes through.
    EXPECT_EQ (source->importItemFile (outside), "Long");
}

// A deferred favourites save that fails keeps the file and says so through onSaveFailed.
TEST_F (DirectoryFixture, FailedDeferredSaveIsReported)
{
    saveState ("Kick", "0.25");
    source->favourites.set ("Kick", true);
    pumpMessages();
    const auto favouritesFile = source->favourites.getFile();
    const auto kept = favouritesFile.loadFileAsString();
    ASSERT_TRUE (kept.contains ("Kick"));

    juce::StringArray messages;
    // Set after the first save has gone through, so the list holds only what happens from here on.
    source->onSaveFailed = [&] (const juce::String& m) { messages.add (m); };
    {
        CheckedWriter::ScopedFault fault (CheckedWriter::Fault::writeFails);
        source->favourites.set ("Kick", false);
        // The save is deferred, so it has to be pumped inside the scope to meet the fault at all.
        pumpMessages();
    }

    ASSERT_EQ (messages.size(), 1);
    EXPECT_TRUE (messages[0].contains (favouritesFile.getFileName())) << messages[0];
    // The mark is already gone in memory while the file still lists "Kick"; the two differ until a
    // later save succeeds.
    EXPECT_EQ (favouritesFile.loadFileAsString(), kept);

    // The next save that succeeds is not reported.
    source->favourites.set ("Kick", true);
    pumpMessages();
    EXPECT_EQ (messages.size(), 1);
}

// A preset kept elsewhere and linked into the folder is saved through the link: the link stays
// and the file it leads to gets the new state. A preset the user made read-only is not saved
// over, neither its state nor its description, and keeps its content and mode.
TEST_F (DirectoryFixture, SavesKeepLinkedAndReadOnlyPresets)
{
    saveState ("Kick", "0.25");
    const auto library = temp / "library";
    library.createDirectory();
    const auto snare = library / "Snare.bv2dmk";
    // The copy gives the link a valid preset outside the scanned folder to lead to.
    ASSERT_TRUE ((folder / "Kick.bv2dmk").copyFileTo (snare));
    const auto link = folder / "Snare.bv2dmk";
    // A relative target is resolved from the folder that holds the link, so ".." leads to the
    // temporary folder and on to library.
    ASSERT_EQ (::symlink ("../library/Snare.bv2dmk", link.getFullPathName().toRawUTF8()), 0);
    source->refresh (true);
    ASSERT_NE (source->findItem ("Snare"), nullptr);

    saveState ("Snare", "0.75");
    // Renaming a finished temporary file onto the link's own path would replace the link with a
    // plain file and leave the library copy stale. The save therefore has to go to the link's
    // target.
    ASSERT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (link.getLinkedTarget(), snare);
    EXPECT_TRUE (snare.loadFileAsString().contains ("0.75"));
    ASSERT_TRUE (source->writeItemDescription ("Snare", "through the link"));
    ASSERT_TRUE (link.isSymbolicLink());
    EXPECT_TRUE (snare.loadFileAsString().contains ("through the link"));

    const auto kick = folder / "Kick.bv2dmk";
    // Replacing a file by a rename needs write permission on the folder and not on the file, so
    // the file system would let the save through. The refusal has to come from looking at the
    // file's mode.
    ASSERT_EQ (::chmod (kick.getFullPathName().toRawUTF8(), 0444), 0);
    const auto kept = kick.loadFileAsString();
    const auto before = filesInTemp();

    host.state[1] = { { 0, "0.5" } };
    EXPECT_FALSE (source->saveCurrentAs ("Kick"));
    EXPECT_FALSE (source->writeItemDescription ("Kick", "changed"));
    EXPECT_FALSE (source->setItemTags ("Kick", { "Light" }));
    EXPECT_EQ (kick.loadFileAsString(), kept);
    struct stat info {};
    ASSERT_EQ (::stat (kick.getFullPathName().toRawUTF8(), &info), 0);
    // The mask drops the bits that give the file type and keeps the permission bits for the
    // comparison.
    EXPECT_EQ (info.st_mode & 07777, (mode_t) 0444);
    EXPECT_EQ (filesInTemp(), before);
    ::chmod (kick.getFullPathName().toRawUTF8(), 0644);
}

// A save killed before its rename leaves a temporary file: no scan lists it, and once it is
// stale a rescan of the folder removes it (a fresh one may be another instance's save).
TEST_F (DirectoryFixture, KilledSaveIsNeverListedAndARescanRemovesIt)
{
    saveState ("Kick", "0.25");
    {
        CheckedWriter::ScopedFault fault (CheckedWriter::Fault::killedBeforeRename);
        host.state[1] = { { 0, "0.5" } };
        // One save is for a new name and one for an existing item; each leaves one temporary file,
        // which makes the two counted below.
        EXPECT_FALSE (source->saveCurrentAs ("Killed"));
        EXPECT_FALSE (source->saveCurrentAs ("Kick"));
    }

    // Lists the folder anew on each call, so the counts before and after a refresh are
    // independent.
    auto leftovers = [&] { return folder.findChildFiles (juce::File::findFiles, false, ".*.tmp"); };
    ASSERT_EQ (leftovers().size(), 2);

    source->refresh (true);
    EXPECT_EQ (source->getItemNames(), juce::StringArray ("Kick"));
    // The files are only moments old, so the refresh has to leave them alone.
    EXPECT_EQ (leftovers().size(), 2);

    // Sets each file back to one minute past the age limit, so the next refresh counts it as
    // stale.
    for (const auto& f : leftovers())
        ASSERT_TRUE (f.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::seconds (CheckedWriter::staleTempFileSeconds + 60)));

    source->refresh (true);
    EXPECT_EQ (source->getItemNames(), juce::StringArray ("Kick"));
    EXPECT_TRUE (leftovers().isEmpty());
    ASSERT_TRUE (source->loadItem (*source->findItem ("Kick")));
    // The save over "Kick" was cut off before the rename, so the item still holds "0.25" and not
    // "0.5".
    EXPECT_EQ (host.state[1], (std::map<int, juce::String> { { 0, "0.25" } }));
}

// A rewrite writes an item only while its file is still the one it read. Another instance's
// save over the item (here on a thread of its own, at the last moment before one of the
// rewrite's replaces) stays in the file whole, whether it came before the item's own write or
// before the strip of its marks, and the item is reported as left as it is when its own write
// did not happen. Without a save meanwhile the item is written as usual.
TEST_F (DirectoryFixture, RewriteKeepsWhatAnotherInstanceSavedAfterItsRead)
{
    // Puts back what it kept, as the instance does after each rewrite item.
    struct KeepingHost : FakeHost
    {
        using FakeHost::FakeHost;

        // The captures copy the state at the time of the call, and the returned function puts
        // those copies back. It also holds a plain pointer to the host, so it must not be called
        // after the host is gone.
        std::function<void()> keepLoadedState (int type) override
        {
            return [this, type, kept = state[type], name = presetName[type]]
            {
                state[type] = kept;
                presetName[type] = name;
            };
        }
    };

    struct Case
    {
        int saveBeforeReplace;   // 0: none; 1: the item's write; 2: the strip of its marks
        ContentSource::Rewrite result;
    };

    // The last case still reports written, because the item's own write had finished before the
    // other save arrived; only the strip was given up.
    for (const auto& c : { Case { 0, ContentSource::Rewrite::written },
                           Case { 1, ContentSource::Rewrite::changedMeanwhile },
                           Case { 2, ContentSource::Rewrite::written } })
    {
        SCOPED_TRACE (c.saveBeforeReplace);
        folder.deleteRecursively();
        folder.createDirectory();

        // Two hosts with a source each on the same folder act as two running instances that share
        // nothing but the files.
        KeepingHost rewriting { temp.get() }, saving { temp.get() };
        auto a = makeSource (rewriting, 1, folder, ".bv2dmk");
        auto b = makeSource (saving, 1, folder, ".bv2dmk");

        rewriting.state[1] = { { 0, "0.25" } };
        rewriting.presetName[1] = "*Kick";
        ASSERT_TRUE (a->saveCurrentAs ("Kick"));
        a->refresh (true);
        b->refresh (true);
        const auto file = folder / "Kick.bv2dmk";
        // The extra spaces are something the rewrite would not produce, so an unchanged text
        // afterwards proves that nothing was written.
        ASSERT_TRUE (file.replaceWithText (file.loadFileAsString().replace ("<Parameters>", "<Parameters>  ")));
        const auto read = file.loadFileAsString();
        // Differs from the file's "0.25", so the test can see whether the rewrite puts the loaded
        // state back.
        rewriting.state[1] = { { 0, "0.75" } };

        int replaces = 0;
        juce::String othersSave;
        // Installed after the setup saves, so the counter starts with the rewrite's own replaces.
        // Should the nested save also come through here, the counter has already passed the chosen
        // number and the call returns at once.
        const CheckedWriter::ScopedBeforeReplace beforeReplace ([&] (const juce::File& target)
        {
            if (++replaces != c.saveBeforeReplace || target != file)
                return;

            // The join makes the other save complete before the rewrite goes on to its replace,
            // and it keeps the locals captured by reference valid.
            std::thread ([&]
            {
                saving.state[1] = { { 0, "0.5" }, { 2, "other" } };
                saving.presetName[1] = "*Other";
                ASSERT_TRUE (b->saveCurrentAs ("Kick"));
                othersSave = file.loadFileAsString();
            }).join();
        });

        EXPECT_EQ (a->rewriteItem (*a->findItem ("Kick")), c.result);
        EXPECT_EQ (rewriting.state[1], (std::map<int, juce::String> { { 0, "0.75" } }));
        // A rewrite that gives up has to remove its temporary file as well.
        EXPECT_TRUE (folder.findChildFiles (juce::File::findFiles, false, ".*.tmp").isEmpty());

        if (c.saveBeforeReplace == 0)
        {
            EXPECT_NE (file.loadFileAsString(), read);
            EXPECT_FALSE (file.loadFileAsString().contains ("*Kick"));
            ASSERT_TRUE (b->loadItem (*b->findItem ("Kick")));
            // The rewritten item holds the value from its file; "0.75" would mean that the host's
            // current state had leaked into it.
            EXPECT_EQ (saving.state[1], (std::map<int, juce::String> { { 0, "0.25" } }));
        }
        else
        {
            ASSERT_TRUE (othersSave.contains ("value=\"other\"")) << othersSave;
            EXPECT_EQ (file.loadFileAsString(), othersSave);
        }
    }
}

namespace
{
// Puts back what it kept around each item, as the instance does.
struct RewritingHost : FakeHost
{
    using FakeHost::FakeHost;

    // Copies the state when called and restores those copies when the returned function runs, so a
    // rewrite can load an item in between. The host must outlive that function.
    std::function<void()> keepLoadedState (int type) override
    {
        return [this, type, kept = state[type], name = presetName[type]]
        {
            state[type] = kept;
            presetName[type] = name;
        };
    }
};

// A rewrite of the item "Kick" in folder while another program writes its file in place: before
// the item's own write, or before the strip of its marks. The file keeps the other program's
// bytes, and the item is reported as left as it is when its own write did not happen; a write of
// the very bytes the rewrite read changes nothing it read, and the item is written as usual.
void rewriteBesideAnInPlaceWrite (const juce::File& settings, const juce::File& folder)
{
    struct Case
    {
        const char* what;
        int writeBeforeReplace;   // 0: none; 1: the item's write; 2: the strip of its marks
        // True when the other write puts the same text back, which must not count as a change.
        bool sameBytes;
        ContentSource::Rewrite result;
    };

    const Case cases[] = {
        { "no other write", 0, false, ContentSource::Rewrite::written },
        { "other bytes before the item's write", 1, false, ContentSource::Rewrite::changedMeanwhile },
        { "the same bytes before the item's write", 1, true, ContentSource::Rewrite::written },
        { "other bytes before the strip of its marks", 2, false, ContentSource::Rewrite::written },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());

        RewritingHost host { settings };
        auto source = makeSource (host, 1, folder, ".bv2dmk");
        source->refresh (true);
        host.state[1] = { { 0, "0.25" } };
        host.presetName[1] = "*Kick";
        ASSERT_TRUE (source->saveCurrentAs ("Kick"));
        source->refresh (true);
        const auto file = folder / "Kick.bv2dmk";
        // Written by hand, as the rewrite would not write it.
        ASSERT_TRUE (file.replaceWithText (file.loadFileAsString().replace ("<Parameters>", "<Parameters>  ")));
        const auto read = file.loadFileAsString();
        // Unlike the "0.25" in the file, so a state that was not put back after the rewrite would
        // show.
        host.state[1] = { { 0, "0.50" } };

        int replaces = 0;
        juce::String others;
        const CheckedWriter::ScopedBeforeReplace beforeReplace ([&] (const juce::File& target)
        {
            if (++replaces != c.writeBeforeReplace || target != file)
                return;

            // Both values have four characters, so the file's size stays the same along with its
            // stamp, and only a comparison of the content can reveal the write.
            ASSERT_TRUE (testing_support::replaceInPlaceKeepingTheStamp (file, "0.25", c.sameBytes ? "0.25" : "0.75"))
                << "the stamp alone cannot tell the write";
            others = file.loadFileAsString();
        });

        EXPECT_EQ (source->rewriteItem (*source->findItem ("Kick")), c.result);
        EXPECT_EQ (host.state[1], (std::map<int, juce::String> { { 0, "0.50" } }));
        EXPECT_TRUE (folder.findChildFiles (juce::File::findFiles, false, ".*.tmp").isEmpty());

        // Writing the same bytes leaves the content as it was read, so this case must end like the
        // one without another write.
        if (c.writeBeforeReplace == 0 || c.sameBytes)
        {
            EXPECT_NE (file.loadFileAsString(), read) << "written again";
            EXPECT_FALSE (file.loadFileAsString().contains ("*Kick"));
            ASSERT_TRUE (source->loadItem (*source->findItem ("Kick")));
            EXPECT_EQ (host.state[1], (std::map<int, juce::String> { { 0, "0.25" } }));
        }
        else
        {
            // Makes sure the other write really took place, since otherwise the comparison below
            // would prove nothing.
            ASSERT_TRUE (others.contains ("0.75")) << others;
            EXPECT_EQ (file.loadFileAsString(), others);
        }
    }
}

// A small ext2 image, mounted with a loop device, for as long as it lives: a file system that
// keeps modification times in whole seconds. Where it cannot be made or mounted (no root, no
// loop devices, no mkfs.ext2), why says so.
struct WholeSecondsFileSystem
{
    // Each early return leaves mounted false and a reason in why; the caller has to check mounted
    // before using point.
    explicit WholeSecondsFileSystem (const juce::File& within)
        : image (within.getChildFile ("whole-seconds.img")), point (within.getChildFile ("mounted"))
    {
        if (::geteuid() != 0)
        {
            why = "mounting an image needs root";
            return;
        }

        // The steps run in order and stop at the first failure: the mount point, an 8 MB file,
        // then the file system in it. The -F option makes mkfs.ext2 accept a plain file in place
        // of a block device.
        if (! point.createDirectory()
            || ! run ({ "truncate", "-s", "8M", image.getFullPathName() })
            || ! run ({ "mkfs.ext2", "-q", "-F", image.getFullPathName() }))
        {
            why = "no ext2 image could be made (mkfs.ext2)";
            return;
        }

        if (! run ({ "mount", "-t", "ext2", "-o", "loop", image.getFullPathName(), point.getFullPathName() }))
        {
            why = "the ext2 image could not be mounted (no loop devices here)";
            return;
        }

        mounted = true;
    }

    ~WholeSecondsFileSystem()
    {
        // Runs only after a successful mount, so a setup that failed has nothing to undo.
        if (mounted)
            run ({ "umount", point.getFullPathName() });
    }

    // Succeeds only if the program starts, ends within 60 seconds and returns 0, so a missing tool
    // counts as an ordinary failure.
    static bool run (const juce::StringArray& command)
    {
        juce::ChildProcess process;
        return process.start (command, 0) && process.waitForProcessToFinish (60000) && process.getExitCode() == 0;
    }

    juce::File image, point;
    bool mounted = false;
    juce::String why;
};
} // namespace

// The rewrite replaces an item only while its file holds exactly the bytes it read: another
// program's write in place that leaves the file's stamp as it was (here the stamp put back as a
// write within the same second leaves it) is kept, and the item reported as left as it is.
TEST (DirectoryContentRewrite, KeepsAnInPlaceWriteThatLeftTheFilesStampAsItWas)
{
    TempFolder temp;
    rewriteBesideAnInPlaceWrite (temp.get(), temp / "Drum Kit Presets");
}

// The same on ext2, whose modification times are whole seconds, where the test may mount an image.
TEST (DirectoryContentRewrite, KeepsAnInPlaceWriteOnAFileSystemOfWholeSeconds)
{
    TempFolder temp;
    // Declared after temp, so it is destroyed first and the image is unmounted before the
    // temporary folder around it is removed.
    WholeSecondsFileSystem ext2 (temp.get());

    // A machine without root or loop devices skips the test with the reason and does not fail it.
    if (! ext2.mounted)
        GTEST_SKIP() << "no ext2 image: " << ext2.why;

    // Only the preset folder lies on the ext2 image; the settings stay on the usual file system.
    rewriteBesideAnInPlaceWrite (temp.get(), ext2.point.getChildFile ("Drum Kit Presets"));
}
