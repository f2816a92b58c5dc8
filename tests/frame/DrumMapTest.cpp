/*
 * Checks how a DrumMap assigns MIDI notes to the seven instruments 0 to 6. Tests pick an
 * instrument through a fake owner, assign notes as a click or as incoming MIDI, then read the
 * table back and look at the pad triggers the map asked for. Others restore the map from trees and
 * files, including damaged and hostile ones, where a refused input must leave the table as it was.
 * Every test starts from the factory assignments, and many expected values follow from them: a
 * free note reads as -1, and replacement keys are searched upwards from note 24.
 */
#include <gtest/gtest.h>
#include "frame/DrumMap.h"
#include "parameters/CheckedWriter.h"
#include "support/HostileXml.h"
#include "support/TestHelpers.h"

namespace
{
// Stands in for the plugin: its keyboard has 37 keys from note 24, so 24 to 60. Tests set the
// selected instrument directly, and pad triggers are recorded in call order instead of played.
struct FakeOwner : DrumMap::Owner
{
    juce::String getPluginName() const override { return "Brumvelt 2"; }
    juce::String getProductShortCode() const override { return "BV"; }
    int getNumDrumMapKeys() const override { return 37; }
    int getDrumMapFirstNote() const override { return firstNote; }
    int getSelectedDrumMapInstrument() const override { return selected; }
    void requestPadTrigger (int instrument) override { padRequests.push_back (instrument); }

    int firstNote = 24;
    int selected = 0;
    std::vector<int> padRequests;
};

class DrumMapTest : public ::testing::Test
{
protected:
    DrumMapTest() { map.setDefaultAssignments (DrumMap::factoryAssignments()); }

    // A snapshot of all 128 notes, so that one comparison shows whether anything changed anywhere.
    std::vector<int> table() const
    {
        std::vector<int> t;
        for (int n = 0; n < 128; ++n)
            t.push_back (map.getInstrumentForNote (n));
        return t;
    }

    int notesOf (int instrument) const
    {
        int c = 0;
        for (int n = 0; n < 128; ++n)
            c += map.getInstrumentForNote (n) == instrument;
        return c;
    }

    FakeOwner owner;
    // Keeps a reference to owner, so it must be declared after it.
    DrumMap map { owner };
};

TEST_F (DrumMapTest, FactoryTableAndFirstNotes)
{
    std::map<int, int> expected = { { 35, 0 }, { 36, 0 }, { 38, 1 }, { 40, 1 }, { 41, 2 }, { 43, 2 },
                                    { 48, 3 }, { 50, 3 }, { 42, 4 }, { 44, 4 }, { 46, 5 }, { 49, 6 },
                                    { 51, 6 }, { 52, 6 }, { 59, 6 } };
    // count() is asked first because operator[] on the map would insert a missing note as
    // instrument 0.
    for (int n = 0; n < 128; ++n)
        EXPECT_EQ (map.getInstrumentForNote (n), expected.count (n) ? expected[n] : -1) << n;

    const int firstNotes[] = { 35, 38, 41, 48, 42, 46, 49 };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (map.getFirstNote (i), firstNotes[i]);

    EXPECT_EQ (map.getFirstNote (7), -1);
    // Notes outside 0 to 127 are read as the nearest end, while an instrument index past 6 gives
    // -1.
    EXPECT_EQ (map.getInstrumentForNote (-5), map.getInstrumentForNote (0));
    EXPECT_EQ (map.getInstrumentForNote (500), map.getInstrumentForNote (127));
}

TEST_F (DrumMapTest, ClickingAssignedKeyRemovesOrKeepsOnlyNote)
{
    owner.selected = 0; // BD has 35 and 36
    map.assignNote (36, true);
    // Note 36 can go because 35 still plays the instrument; a removal triggers no pad.
    EXPECT_EQ (map.getInstrumentForNote (36), -1);
    EXPECT_TRUE (owner.padRequests.empty());

    map.assignNote (35, true); // now its only note: kept and auditioned
    EXPECT_EQ (map.getInstrumentForNote (35), 0);
    EXPECT_EQ (owner.padRequests, std::vector<int> { 0 });
}

TEST_F (DrumMapTest, FreeKeyFromGuiAuditionsFromMidiDoesNot)
{
    owner.selected = 3; // HT
    map.assignNote (60, true);
    EXPECT_EQ (map.getInstrumentForNote (60), 3);
    EXPECT_EQ (owner.padRequests, std::vector<int> { 3 });

    // Note 61 lies just above the owner's last key, 60, and is still assigned: the keyboard range
    // limits the search for free keys, not the notes that can be learned.
    map.assignNote (61, false);
    EXPECT_EQ (map.getInstrumentForNote (61), 3);
    EXPECT_EQ (owner.padRequests.size(), 1u);
}

// Instrument 5 loses its only note and is given a new one at once. The search starts at the
// owner's first key, and 24 is free because the lowest factory note is 35.
TEST_F (DrumMapTest, RobbedInstrumentGetsLowestFreeKey)
{
    owner.selected = 6; // take OH's only note 46 for CY, then OH needs a new key
    map.assignNote (46, true);
    EXPECT_EQ (map.getInstrumentForNote (46), 6);
    EXPECT_EQ (map.getInstrumentForNote (24), 5);
    EXPECT_EQ (map.getFirstNote (5), 24);
}

TEST_F (DrumMapTest, LearnWithSelectionOutsideInstrumentsChangesNothing)
{
    const auto before = table();
    // Just below, just above and far beyond the valid range 0 to 6. Note 70 is free, so a valid
    // selection would have taken it.
    for (int bad : { -1, 7, 99 })
    {
        owner.selected = bad;
        map.assignNote (70, true);
    }
    EXPECT_EQ (table(), before);
    EXPECT_TRUE (owner.padRequests.empty());
}

TEST_F (DrumMapTest, InstrumentWithNoFreeKeyDropsStaleFirstNote)
{
    // Fill the whole keyboard range with CY, then take BD's notes away.
    owner.selected = 6;
    // Assigned notes are skipped: assigning 49, which already belongs to instrument 6, would
    // remove it again, and the other instruments are to keep theirs.
    for (int n = 24; n < 24 + 37; ++n)
        if (map.getInstrumentForNote (n) == -1)
            map.assignNote (n, false);

    owner.selected = 6;
    // After 35 is taken, 36 remains; after 36 is taken, no key from 24 to 60 is free to replace
    // it. Free notes above 60 are not used, so the first note must become -1 and not stay at 36.
    map.assignNote (35, false);
    map.assignNote (36, false);
    EXPECT_EQ (notesOf (0), 0);
    EXPECT_EQ (map.getFirstNote (0), -1);
}

TEST_F (DrumMapTest, RestoreFromTreeRules)
{
    const auto before = table();
    map.restoreFromTree (juce::ValueTree ("NotADrumMap"));
    map.restoreFromTree (juce::ValueTree());
    EXPECT_EQ (table(), before);

    // An empty tree of the right type is valid, unlike the two above. It clears the table, then
    // each instrument in turn gets the lowest free key: 24 for instrument 0 up to 30 for
    // instrument 6.
    map.restoreFromTree (juce::ValueTree ("DrumMap"));
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (map.getFirstNote (i), 24 + i);
        EXPECT_EQ (notesOf (i), 1);
    }

    juce::ValueTree tree ("DrumMap");
    auto add = [&] (const char* key, int note, const char* code) {
        juce::ValueTree a ("assign");
        a.setProperty (key, note, nullptr);
        a.setProperty ("instrument", code, nullptr);
        tree.appendChild (a, nullptr);
    };
    // The key name midiKey is accepted as well as midiNote. The entries after this one are each
    // dropped on their own, for an unknown code, a note out of range or a code in lower case,
    // without spoiling the rest.
    add ("midiKey", 40, "SD");
    add ("midiNote", 41, "GA");
    add ("midiNote", 42, "AC");
    add ("midiNote", 128, "BD");
    add ("midiNote", -1, "BD");
    add ("midiNote", 43, "bd");
    tree.appendChild (juce::ValueTree ("other"), nullptr);
    map.restoreFromTree (tree);

    EXPECT_EQ (map.getInstrumentForNote (40), 1);
    for (int n : { 41, 42, 43 })
        EXPECT_EQ (map.getInstrumentForNote (n), -1) << n;
    // Note 128 is dropped, not moved to 127 as a lookup would do.
    EXPECT_EQ (map.getInstrumentForNote (127), -1);
    EXPECT_EQ (map.getFirstNote (0), 24); // BD had no valid note, gets the lowest free key
}

TEST_F (DrumMapTest, FilesRoundTripAndRejectBadInput)
{
    testing_support::TempFolder tmp;
    owner.selected = 2;
    // Makes the table differ from the factory one, so that a load which did nothing after the
    // reset would be noticed.
    map.assignNote (77, false);
    const auto saved = table();

    for (auto name : { "map.k48dmmap", "map.bvdrmap" })
    {
        auto file = tmp / name;
        ASSERT_TRUE (map.saveFile (file));
        auto text = file.loadFileAsString();
        EXPECT_TRUE (text.startsWith ("<?xml"));
        EXPECT_TRUE (text.contains ("\r\n"));
        // Notes are written in ascending order.
        EXPECT_LT (text.indexOf ("midiNote=\"35\""), text.indexOf ("midiNote=\"77\""));

        map.resetToDefault();
        ASSERT_NE (table(), saved);
        EXPECT_TRUE (map.loadFile (file));
        EXPECT_EQ (table(), saved) << name;
    }

    // A name without extension gets one, and the result loads.
    ASSERT_TRUE (map.saveFile (tmp / "plain"));
    EXPECT_TRUE ((tmp / "plain.k48dmmap").existsAsFile());
    map.resetToDefault();
    EXPECT_TRUE (map.loadFile (tmp / "plain.k48dmmap"));
    EXPECT_EQ (table(), saved);

    // Wrong extension, malformed text, missing file, wrong root: nothing changes.
    map.resetToDefault();
    // Loading starts from a known table, so a file refused halfway through would show up as a
    // difference.
    const auto factory = table();
    (tmp / "map.k48dmmap").copyFileTo (tmp / "map.txt");
    (tmp / "bad.k48dmmap").replaceWithText ("<DrumMap><assign midiNote=");
    (tmp / "root.k48dmmap").replaceWithText ("<Other><assign midiNote=\"1\" instrument=\"BD\"/></Other>");
    for (auto name : { "map.txt", "bad.k48dmmap", "missing.k48dmmap", "root.k48dmmap" })
    {
        EXPECT_FALSE (map.loadFile (tmp / name)) << name;
        EXPECT_EQ (table(), factory) << name;
    }
    // A folder is refused too.
    EXPECT_FALSE (map.loadFile (tmp.get()));
}

// On a full disk the map file keeps what it held, and the reason names the file.
TEST_F (DrumMapTest, SaveOnAFullDiskKeepsTheOldFileAndSaysWhy)
{
    testing_support::TempFolder tmp;
    const auto file = tmp / "map.k48dmmap";
    ASSERT_TRUE (map.saveFile (file));
    const auto before = file.loadFileAsString();
    // The map now differs from the file, so a save that got through would change the text.
    map.assignNote (77, false);

    juce::String whyNot;
    {
        // The fault ends with this block, so it covers nothing but the one save.
        CheckedWriter::ScopedFault fault (CheckedWriter::Fault::shortWriteThenFull);
        EXPECT_FALSE (map.saveFile (file, &whyNot));
    }

    EXPECT_TRUE (whyNot.contains ("map.k48dmmap")) << whyNot;
    EXPECT_EQ (file.loadFileAsString(), before);
    // One file left means that no partial or temporary file stays behind.
    EXPECT_EQ (tmp.get().getNumberOfChildFiles (juce::File::findFiles, "*"), 1);
}

TEST_F (DrumMapTest, TreeFormAndChangeNotificationCoalesces)
{
    auto tree = map.createTree();
    EXPECT_EQ (tree.getType().toString(), "DrumMap");
    EXPECT_EQ (tree.getProperty ("application").toString(), "Brumvelt 2");
    EXPECT_EQ (tree.getNumChildren(), 15);
    EXPECT_EQ (tree.getChild (0).getPropertyName (0).toString(), "midiNote");
    EXPECT_EQ (tree.getChild (0).getProperty ("instrument").toString(), "BD");

    int calls = 0;
    map.onChange = [&] { ++calls; };
    // Lets notifications left over from the fixture's setup arrive first, so that the count starts
    // clean.
    testing_support::pumpMessages (20);
    calls = 0;
    // Two changes before the message loop runs again must give a single onChange call.
    map.resetToDefault();
    map.resetToDefault();
    testing_support::pumpMessages (50);
    EXPECT_EQ (calls, 1);

    EXPECT_EQ (map.getFileExtension(), ".bvdrmap");
    EXPECT_EQ (map.getLoadWildcard(), "*.k48dmmap;*.bvdrmap");
}
} // namespace

// Hostile drum-map files (a DOCTYPE entity bomb is under a hundred bytes) are refused as
// unreadable: the map and the saved file stay as they were.
TEST_F (DrumMapTest, HostileFilesAreRefusedAndChangeNothing)
{
    testing_support::TempFolder tmp;
    owner.selected = 2;
    map.assignNote (77, false);
    const auto saved = tmp / "mine.k48dmmap";
    ASSERT_TRUE (map.saveFile (saved));
    const auto valid = saved.loadFileAsString();
    const auto before = table();

    const auto bomb = hostile_xml::selfReferencingEntity ("DrumMap");
    EXPECT_LT (bomb.length(), 100);

    // The cases derive from a valid file, and some are meant to load; c.refused says which result
    // is expected.
    for (const auto& c : hostile_xml::casesFor (valid, BoundedXml::maxSettingsBytes))
    {
        SCOPED_TRACE (c.what);
        const auto file = tmp / "hostile.k48dmmap";
        ASSERT_TRUE (hostile_xml::writeCase (file, c));
        map.resetToDefault();
        // Rebuilds the expected table from the text in memory, so each case starts the same
        // whatever the last one did, and the hostile file is the only one loaded.
        map.restoreFromTree (juce::ValueTree::fromXml (*BoundedXml::parse (valid, BoundedXml::maxSettingsBytes)));
        ASSERT_EQ (table(), before);
        EXPECT_EQ (map.loadFile (file), ! c.refused);
        EXPECT_EQ (table(), before);
        EXPECT_EQ (saved.loadFileAsString(), valid);
    }
}
