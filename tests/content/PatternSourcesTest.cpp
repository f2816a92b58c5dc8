/*
 * Checks the sources that list, load and save drum patterns: a writable folder, a signed package
 * and an old bank file. Each source gets a FakeHost and a FakePatternHost; a load ends in the bank
 * slot the latter has selected, and a save reads from that slot. The tests then compare the slot,
 * the files on disk and the source's item list. Where a test writes into the folder itself, it
 * refreshes the source before it looks the item up.
 */
#include "content/PackageWriter.h"
#include "content/PatternSources.h"
#include "parameters/CheckedWriter.h"
#include "sequencer/PatternBank.h"
#include "ContentTestSupport.h"
#include "PackageTestKeys.h"
#include <gtest/gtest.h>

using content_test::FakeHost;
using testing_support::TempFolder;

namespace
{
// Plays the engine with a real bank and a selected slot. The loads counter rises only in
// loadPatternIntoCurrentSlot, so a test can tell that a refused load never got as far as the slot.
struct FakePatternHost : PatternHost
{
    void loadPatternIntoCurrentSlot (const Pattern& p) override { bank.pattern (selected).copyFrom (p); ++loads; }
    void setCurrentPatternMetadata (const ItemMetadata& m) override { bank.pattern (selected).metadata = m; }
    int copySelectedPattern (Pattern& target) override { target.copyFrom (bank.pattern (selected)); return selected; }

    // Changes the tree in place. Returning false marks the code as unknown, here anything but KS
    // and QV.
    bool remapImportedPatternTree (const juce::String& code, juce::ValueTree& tree) override
    {
        if (code != "KS" && code != "QV")
            return false;

        // The sibling's first row is its snare: moved to ours.
        auto tracks = tree.getChildWithName ("Tracks");
        auto bd = tracks.getChildWithName ("BD");
        if (bd.isValid())
        {
            // A ValueTree's type is fixed once it is made, so the row is renamed by copying its
            // properties into a new SD tree and dropping the BD one.
            juce::ValueTree sd ("SD");
            sd.copyPropertiesFrom (bd, nullptr);
            tracks.removeChild (bd, nullptr);
            tracks.appendChild (sd, nullptr);
        }
        return true;
    }

    PatternBank bank { "Sequencer" };
    int selected = 0;
    int loads = 0;
};

// Builds a small pattern file with bdSteps as its BD row and a GA row of as many dots, so "o.o."
// gives a GA of "....". The text goes into the XML unescaped, so extraAttributes must be
// ready-made attribute text.
juce::String patternText (const juce::String& bdSteps, const juce::String& extraAttributes = {})
{
    return "<Pattern shuffle=\"0\" rate=\"1/16\" modifier=\"Full\" " + extraAttributes + "><Tracks><GA steps=\""
           + juce::String::repeatedString (".", bdSteps.length()) + "\"/><BD steps=\"" + bdSteps + "\"/></Tracks></Pattern>";
}

// The source gets raw pointers to host and engine, so both are declared before it: members are
// destroyed in reverse order, and the source goes first.
struct UserPatternsFixture : ::testing::Test
{
    TempFolder temp;
    FakeHost host { temp / "user" };
    FakePatternHost engine;
    juce::File folder { temp / "Sequencer Patterns" };
    std::unique_ptr<UserPatterns> source;

    void SetUp() override
    {
        folder.createDirectory();
        source = std::make_unique<UserPatterns> (&host, &engine, folder);
        source->refresh (true);
    }
};
} // namespace

TEST_F (UserPatternsFixture, SavesTheSelectedSlotAndLoadsIntoIt)
{
    // Groups count from 0 and slots from 1: with twelve slots in a group, B3 is 1 * 12 + (3 - 1) =
    // 14.
    engine.selected = PatternBank::indexOf (1, 3);   // B3
    ASSERT_EQ (engine.selected, 14);
    engine.bank.pattern (14).name = "Slot B3";
    engine.bank.pattern (14).track (0).setStep (0, StepFlags::On | StepFlags::Accent);
    engine.bank.pattern (14).metadata.author = "Ann";

    ASSERT_TRUE (source->saveCurrentAs ("Groove"));
    const auto xml = juce::parseXML (folder / "Groove.bv2seq");
    ASSERT_NE (xml, nullptr);
    // The slot's own name, Slot B3, is not stored. The file name takes its place, which is why
    // slot 0 is called Groove after the load below.
    EXPECT_FALSE (xml->hasAttribute ("name"));
    // Found without a refresh, so the save itself has to list the new item.
    EXPECT_EQ (source->findItem ("Groove")->metadata.author, "Ann");
    EXPECT_EQ (source->getFileExtensions(), ".bv2seq;.bvptr;.ks2seq;.qv2seq");

    engine.selected = 0;
    ASSERT_TRUE (source->loadItem (*source->findItem ("Groove")));
    EXPECT_EQ (engine.bank.pattern (0).name, "Groove");
    // 3 is On (1) plus Accent (2), as set in slot 14 before the save.
    EXPECT_EQ (engine.bank.pattern (0).track (0).getStep (0), 3);

    // A file that is not a pattern leaves the slot as it was.
    (folder / "Broken.bv2seq").replaceWithText ("<Preset/>");
    source->refresh (true);
    // Taken after the good load, so an equal count afterwards shows that neither refused load
    // reached the host.
    const auto loadsBefore = engine.loads;
    EXPECT_FALSE (source->loadItem (*source->findItem ("Broken")));
    EXPECT_FALSE (source->loadItemFromXmlText ("garbage"));
    EXPECT_EQ (engine.loads, loadsBefore);
    EXPECT_EQ (engine.bank.pattern (0).name, "Groove");
}

// importItemFile returns the new item's name, or an empty string when it refuses the file. The
// files come from outside the source's folder, so what turns up in that folder was put there by
// the import.
TEST_F (UserPatternsFixture, ImportsOwnLegacyAndSiblingFiles)
{
    const auto drop = temp / "drop";
    drop.createDirectory();

    (drop / "Old.bvptr").replaceWithText (R"(<Pattern length="8"><BD>o...o...</BD></Pattern>)");
    EXPECT_EQ (source->importItemFile (drop / "Old.bvptr"), "Old");
    const auto written = juce::parseXML (folder / "Old.bv2seq");
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getTagName(), "Pattern");

    (drop / "Sib.ks2seq").replaceWithText (patternText ("o.o."));
    EXPECT_EQ (source->importItemFile (drop / "Sib.ks2seq"), "Sib");
    Pattern sib;
    ASSERT_TRUE (sib.loadFromFile (folder / "Sib.bv2seq").wasOk());
    EXPECT_EQ (sib.track (1).getStep (0), 1);   // remapped onto the snare row

    (drop / "Silent.qv2seq").replaceWithText (patternText ("...."));
    // A sibling pattern in which no step is on is refused and leaves no file behind.
    EXPECT_TRUE (source->importItemFile (drop / "Silent.qv2seq").isEmpty());
    EXPECT_FALSE ((folder / "Silent.bv2seq").exists());

    (drop / "Bad.bv2seq").replaceWithText ("<<<");
    EXPECT_TRUE (source->importItemFile (drop / "Bad.bv2seq").isEmpty());
    (drop / "Other.xx2seq").replaceWithText (patternText ("o..."));
    // The text is a valid pattern; it is refused for its extension, which is not among those
    // getFileExtensions lists.
    EXPECT_TRUE (source->importItemFile (drop / "Other.xx2seq").isEmpty());

    source->refresh (true);
    auto names = source->getItemNames();
    // Sorted so that the check does not hang on the order in which the folder is read. Silent, Bad
    // and Other must not show up.
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "Old", "Sib" }));
}

// The custom attribute is one the metadata has no field for, and an edit has to leave it in the
// file. The slot holds a different author, so an edit that goes to the engine instead of the file
// is noticed too.
TEST_F (UserPatternsFixture, EditingMetadataChangesOnlyThatFile)
{
    (folder / "A.bv2seq").replaceWithText (patternText ("o...", "author=\"Old\" custom=\"kept\""));
    source->refresh (true);
    engine.bank.pattern (0).metadata.author = "Slot";

    ASSERT_TRUE (source->writeItemAuthor ("A", "New"));
    ASSERT_TRUE (source->setItemTags ("A", { "12:30", "Fill" }));

    const auto xml = juce::parseXML (folder / "A.bv2seq");
    EXPECT_EQ (xml->getStringAttribute ("custom"), "kept");
    EXPECT_EQ (xml->getStringAttribute ("author"), "New");
    EXPECT_EQ (engine.bank.pattern (0).metadata.author, "Slot");

    source->refresh (true);
    // Read anew from the file: 12:30 has to come back whole, although a colon has a meaning of its
    // own in a tag list.
    EXPECT_EQ (source->findItem ("A")->metadata.tags, juce::StringArray ({ "12:30", "Fill" }));
    EXPECT_FALSE (source->writeItemAuthor ("Missing", "x"));
}

// The entry's file name is the item's name, so Rock 1 wins over the name attribute Inner. Broken
// shows that an entry is listed even when its content can't be read; only loading it fails.
TEST (FactoryPatterns, ListsAndLoadsUnderTheItemName)
{
    TempFolder temp;
    FakeHost host (temp / "user");
    FakePatternHost engine;
    const auto f = temp / "Sequencer Patterns.k48pkg";
    const auto text = patternText ("o.o.", "name=\"Inner\" tags=\"Rock\"");
    ASSERT_TRUE (PackageWriter::writeSignedPackage (f, { { "Rock 1.bv2seq", juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()) },
                                                         { "Broken.bv2seq", juce::MemoryBlock ("<<", 2) } },
                                                    content_test::testKeys().privateKey));

    FactoryPatterns source (&host, &engine, f, content_test::testKeys().publicKey);
    source.scan (false);
    // Items keep the order of the package; sorting would put Broken first.
    EXPECT_EQ (source.getItemNames(), juce::StringArray ({ "Rock 1", "Broken" }));
    EXPECT_EQ (source.findItem ("Rock 1")->metadata.tags, juce::StringArray ("Rock"));
    EXPECT_TRUE (source.findItem ("Rock 1")->metadata.location.isEmpty());

    ASSERT_TRUE (source.loadItem (*source.findItem ("Rock 1")));
    EXPECT_EQ (engine.bank.pattern (0).name, "Rock 1");
    EXPECT_FALSE (source.loadItem (*source.findItem ("Broken")));
    EXPECT_EQ (engine.loads, 1);
}

TEST (LegacyBank, NamesAreMadeUniqueAndExportsStayInTheFolder)
{
    TempFolder temp;
    FakeHost host (temp / "user");
    FakePatternHost engine;
    const auto f = temp / "Old.bvptrb";
    f.replaceWithText (R"(<Bank>
  <Pattern name="Kick" length="32"><BD>o...o...</BD></Pattern>
  <Pattern><SD>..o.</SD></Pattern>
  <Pattern name="Kick"><CH>oooo</CH></Pattern>
  <Pattern name=""/>
  <Pattern name="../../Evil"/>
</Bank>)");

    LegacyPresetBankVer1_6 source (&host, &engine, f);
    EXPECT_EQ (source.name, "Old v1.6");
    EXPECT_TRUE (source.isRemovable());
    EXPECT_TRUE (source.readOnly);
    // Unnamed patterns are named by their place in the bank, counted from 0: the second is Pattern
    // 1 and the fourth Pattern 3. The second Kick gets a number because items are looked up by
    // name. The list keeps ../../Evil as written.
    EXPECT_EQ (source.getItemNames(), juce::StringArray ({ "Kick", "Pattern 1", "Kick (1)", "Pattern 3", "../../Evil" }));

    ASSERT_TRUE (source.loadItem (*source.findItem ("Kick")));
    // Length 32 tells the first Kick from the other one, which sets no length.
    EXPECT_EQ (engine.bank.pattern (0).getLength(), 32);
    EXPECT_TRUE (engine.bank.pattern (0).name.startsWith ("Kick"));
    EXPECT_TRUE (source.readItemText ("Kick (1)").contains ("oooo"));

    const auto out = temp / "out";
    out.createDirectory();
    EXPECT_EQ (source.exportItem ("Kick (1)", out), (out / "Kick (1).bv2seq").getFullPathName());
    // Appended to out, this name would resolve to Evil.bv2seq two levels up, in the parent of the
    // temp folder. The export returns an empty string instead, and the next checks look one and
    // two levels up for a stray file.
    EXPECT_TRUE (source.exportItem ("../../Evil", out).isEmpty());
    EXPECT_FALSE ((temp / "Evil.bv2seq").exists());
    EXPECT_FALSE (juce::File (temp.get().getParentDirectory()).getChildFile ("Evil.bv2seq").exists());

    EXPECT_FALSE (source.saveCurrentAs ("New"));
    EXPECT_FALSE (source.deleteItem ("Kick"));
    EXPECT_FALSE (source.setItemTags ("Kick", { "x" }));
    EXPECT_FALSE (source.renameItem ("Kick", "K"));

    // A plain rescan does not reread the file; a forced one does.
    f.replaceWithText ("<Bank><Pattern name=\"Only\"/></Bank>");
    source.scan (false);
    EXPECT_EQ (source.getNumItems(), 5);
    source.scan (true);
    EXPECT_EQ (source.getItemNames(), juce::StringArray ("Only"));

    f.replaceWithText ("not xml");
    source.scan (true);
    // A forced scan of an unreadable file empties the list rather than keep the old items.
    EXPECT_EQ (source.getNumItems(), 0);
}

// Names already taken by generated names, and bases that look generated: the listed names are
// those of the plain rule (the smallest free " (n)" from 1 for every repeat), written out here.
TEST (LegacyBank, UniqueNamesFollowTheSmallestFreeNumberRule)
{
    // Works out the expected names the slow way: for each repeat the count starts again at 1 and
    // skips names already given out, generated ones included. The first row gives A, A (1), A (2),
    // A (1) (1), A (3), as the last A finds 1 and 2 taken.
    const auto plainRule = [] (const juce::StringArray& names)
    {
        juce::StringArray taken;

        for (const auto& base : names)
        {
            auto unique = base;
            for (int n = 1; taken.contains (unique); ++n)
                unique = base + " (" + juce::String (n) + ")";
            taken.add (unique);
        }

        return taken;
    };

    // Names that differ in case count as different, so the third row gives kick, Kick, kick (1),
    // KICK, Kick (1). In the last row the empty second name becomes Pattern 1 and clashes with the
    // written ones.
    const juce::StringArray rows[] = {
        { "A", "A (1)", "A", "A (1)", "A" },
        { "A", "A", "A (2)", "A", "A", "A (1)" },
        { "kick", "Kick", "kick", "KICK", "Kick" },
        { "A (1) (1)", "A (1)", "A (1)", "A", "A", "A" },
        { "Pattern 1", "", "Pattern 1", "" },
    };

    TempFolder temp;
    FakeHost host (temp / "user");
    FakePatternHost engine;
    const auto f = temp / "Names.bvptrb";

    for (const auto& names : rows)
    {
        SCOPED_TRACE (names.joinIntoString ("|"));
        juce::String text ("<Bank>");
        juce::StringArray named;

        for (int i = 0; i < names.size(); ++i)
        {
            text << "<Pattern name=\"" << names[i] << "\"/>";
            // Empty names get their place number before the rule is applied, as the source does
            // it.
            named.add (names[i].isEmpty() ? "Pattern " + juce::String (i) : names[i]);
        }

        // Each row overwrites the same file and gets a new source, whose constructor reads the
        // bank, so no scan is needed.
        ASSERT_TRUE (f.replaceWithText (text + "</Bank>"));
        LegacyPresetBankVer1_6 source (&host, &engine, f);
        EXPECT_EQ (source.getItemNames(), plainRule (named));
    }
}

// Each step works on the result of the one before, so their order matters.
TEST_F (UserPatternsFixture, RoundTripOfEveryOperation)
{
    engine.bank.pattern (0).track (2).setStep (1, StepFlags::On | StepFlags::Flam);
    ASSERT_TRUE (source->saveCurrentAs ("Fill"));

    engine.bank.pattern (0).track (2).setStep (1, StepFlags::On);
    ASSERT_TRUE (source->saveCurrentAs ("Fill"));   // overwrite
    EXPECT_EQ (source->getNumItems(), 1);

    ASSERT_TRUE (source->renameItem ("Fill", "Tom Fill"));
    source->refresh (true);
    EXPECT_EQ (source->getItemNames(), juce::StringArray ("Tom Fill"));

    const auto exported = source->exportItem ("Tom Fill", temp / "out");
    // This export goes into a subfolder called User, unlike that of the legacy bank, which writes
    // straight into the given folder.
    EXPECT_EQ (exported, (temp / "out").getChildFile ("User").getChildFile ("Tom Fill.bv2seq").getFullPathName());
    // Tom Fill is still in the folder, so the import takes the next free name instead of replacing
    // it.
    EXPECT_EQ (source->importItemFile (exported), "Tom Fill (1)");

    // Cleared first, so the step checked after the load must come from the file. On without Flam
    // then shows that the second save replaced the first.
    engine.bank.pattern (0).track (2).setStep (1, 0);
    ASSERT_TRUE (source->loadItem (*source->findItem ("Tom Fill (1)")));
    EXPECT_EQ (engine.bank.pattern (0).track (2).getStep (1), StepFlags::On);

    const auto text = source->currentStateAsText();
    EXPECT_TRUE (source->loadItemFromXmlText (text));

    EXPECT_TRUE (source->deleteItem ("Tom Fill"));
    EXPECT_FALSE ((folder / "Tom Fill.bv2seq").exists());
    EXPECT_EQ (source->getItemNames(), juce::StringArray ("Tom Fill (1)"));
}

// On a full disk every save of the pattern folder fails, says so, and keeps the files it had.
TEST_F (UserPatternsFixture, SavesOnAFullDiskKeepEveryFile)
{
    engine.bank.pattern (0).metadata.desc = juce::String::repeatedString ("d", 8000);
    ASSERT_TRUE (source->saveCurrentAs ("Groove"));
    const auto groove = folder / "Groove.bv2seq";
    const auto before = groove.loadFileAsString();
    const auto outside = temp / "Outside.bv2seq";
    outside.replaceWithText (patternText ("x..."));
    const auto exportFolder = temp / "export";

    // The fault lasts until the end of the test, so the files the test starts from are written
    // before this line.
    CheckedWriter::ScopedFault fault (CheckedWriter::Fault::shortWriteThenFull);
    EXPECT_FALSE (source->saveCurrentAs ("Groove"));
    EXPECT_FALSE (source->writeItemDescription ("Groove", "changed"));
    EXPECT_FALSE (source->setItemTags ("Groove", { "a", "b" }));
    EXPECT_FALSE (source->saveCurrentAs ("Another"));
    EXPECT_TRUE (source->importItemFile (outside).isEmpty());
    EXPECT_TRUE (source->exportItem ("Groove", exportFolder).isEmpty());

    EXPECT_EQ (groove.loadFileAsString(), before);
    juce::StringArray names;
    // Lists files of any name, so a temporary file left behind by a failed write would be noticed
    // as well.
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
        names.add (f.getFileName());
    EXPECT_EQ (names, juce::StringArray ("Groove.bv2seq"));
}
