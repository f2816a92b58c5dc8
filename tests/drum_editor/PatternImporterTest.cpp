// Pasted pattern text, dropped pattern files and browser items brought into the bank.
#include "PatternExchangeTestSupport.h"

#include "content/ContentFiles.h"
#include "content/PatternSources.h"

#include <functional>
#include <thread>

using namespace pattern_exchange_test;

namespace
{
// Drives one PatternImporter over a test engine and looks at what reaches the bank. Text, file
// paths or browser items go in, and the tests then compare slot names, the step each row hits on,
// and a snapshot of the bank taken just before. The importer's callbacks feed counters and lists
// in the fixture, so tests that run many rows on one importer clear what they compare at the start
// of a row. Source trees give each track a single hit at its own index, so the step found in a
// slot tells which source track was mapped there.
class PatternImporterTest : public EngineFixture
{
protected:
    PatternImporterTest()
    {
        // The callbacks are set in the constructor body, when the counters and lists they write
        // to, declared after the importer, have been built.
        importer.onPatternLoaded = [this] { ++loads; };
        importer.onImportFailed = [this] (const juce::String& m) { failures.add (m); };
        importer.onPatternsDropped = [this] (int first, int count) { dropped.add ({ first, count }); };
    }

    // Built from the base fixture's engine, which exists by then because base classes are
    // constructed before members.
    PatternImporter importer { engine() };
    int loads = 0;
    juce::StringArray failures;
    // One entry for each call of onPatternsDropped: x is the first slot, y the count.
    juce::Array<juce::Point<int>> dropped;
};

//==============================================================================
// Pasted text: what is loaded into the selected slot, and what the importer keeps.
struct PasteCase
{
    const char* what;
    // A function and not a finished string, so the trees and their text are built while the row
    // runs, not during static initialisation.
    std::function<juce::String()> text;
    bool loads;
    const char* name;         // the selected slot's name afterwards (when loaded)
    // With an empty type and no load expected, the test compares neither the tree nor the name, as
    // the importer still holds what an earlier row left there.
    const char* treeType;     // type of the kept source tree ("" = invalid)
    const char* keptName;     // patternName afterwards
    // 0 for Kessarin, 1 for our own patterns, 2 for Quorvane. The test stores -1 before each
    // paste, so a row with -1 expects no kind to be set.
    int kind;                 // sourceKind afterwards
};

const PasteCase pasteCases[] = {
    { "own pattern as copied", []
      {
          Pattern p;
          p.name = "Copied";
          p.track (2).setStep (5, StepFlags::On);
          return p.toXmlText (true);
      }, true, "Copied", "Pattern", "Copied", 1 },
    { "lower-case encoding", []
      {
          // The tree is the same kind the other rows load; just the spelling of the encoding in
          // the XML declaration differs. The row expects that to be enough for a refusal, so the
          // declaration has to match in case too.
          return makePatternTree (ownTracks(), "Lower").createXml()->toString().replace ("UTF-8", "utf-8");
      }, false, "", "", "", -1 },
    { "leading white space", [] { return "  " + toText (makePatternTree (ownTracks(), "Spaced")); },
      false, "", "", "", -1 },
    { "eight tracks of any names", []
      {
          // None of these names belongs to a known kit, yet the text loads as our own kind 1. The
          // "five tracks" row below has familiar names and is refused, so here the number of
          // tracks decides and not what they are called.
          return toText (makePatternTree (juce::StringArray::fromTokens ("A1 A2 A3 A4 A5 A6 A7 A8", false), "Any"));
      }, true, "Any", "Pattern", "Any", 1 },
    { "Kessarin pattern", [] { return toText (makePatternTree (kessarinTracks(), "KS Beat")); },
      true, "KS Beat", "Pattern", "KS Beat", 0 },
    { "Quorvane pattern", [] { return toText (makePatternTree (quorvaneTracks(), "QV Beat")); },
      true, "QV Beat", "Pattern", "QV Beat", 2 },
    { "XML that is no pattern", []
      {
          // Well-formed XML of another type is refused as a pattern but still becomes the kept
          // source: the tree has type "Scene" and patternName is "A Scene", while the kind stays
          // -1. The "five tracks" row ends the same way with a Pattern tree.
          juce::ValueTree scene ("Scene");
          scene.setProperty ("name", "A Scene", nullptr);
          return toText (scene);
      }, false, "", "Scene", "A Scene", -1 },
    { "five tracks", [] { return toText (makePatternTree (juce::StringArray::fromTokens ("BD SD LT HT GA", false), "Five")); },
      false, "", "Pattern", "Five", -1 },
    { "not XML after the declaration", [] { return declaration + "\n<Pattern name=\"x\"><Tracks>"; },
      false, "", "", "", -1 },
    { "a document type", []
      {
          // Were the entity expanded, the name would read "aaaa". The row expects the text to be
          // refused with its document type, before any kind is set.
          return declaration + "\n<!DOCTYPE Pattern [<!ENTITY a \"aaaa\">]>\n<Pattern name=\"&a;\"><Tracks/></Pattern>";
      }, false, "", "", "", -1 },
};

// Rows share one importer, so the slot, the selection, the kind and the load counter are put back
// first. Without that a success in one row could hide a failure in the next.
TEST_F (PatternImporterTest, PastedTextTable)
{
    for (const auto& c : pasteCases)
    {
        SCOPED_TRACE (c.what);
        slot (3).copyFrom (Pattern());
        select (3);
        importer.sourceKind = -1;
        loads = 0;
        // Taken after the slot is emptied and selected, so a difference later can come just from
        // the paste.
        const auto before = bankSnapshot();

        EXPECT_EQ (importer.loadPatternXmlText (c.text()), c.loads);
        // onPatternLoaded has to fire once for a load and not at all for a refusal, so listeners
        // are not told of a pattern that did not arrive.
        EXPECT_EQ (loads, c.loads ? 1 : 0);

        // A refused paste is checked against the whole bank and not just slot 3, so a write to
        // some other slot shows up as well.
        if (c.loads)
            EXPECT_EQ (slot (3).name, c.name);
        else
            EXPECT_EQ (bankSnapshot(), before);

        // Rows that load, and rows that are refused after the XML was parsed, compare the kept
        // tree and name. For example "five tracks" loads nothing but must keep a Pattern tree
        // named "Five".
        if (juce::String (c.treeType).isNotEmpty() || c.loads)
        {
            EXPECT_TRUE (importer.sourceTree.hasType (c.treeType));
            EXPECT_EQ (importer.patternName, c.keptName);
        }
        EXPECT_EQ (importer.sourceKind, c.kind);
    }
}

TEST_F (PatternImporterTest, RejectedTextKeepsTheLastSource)
{
    ASSERT_TRUE (importer.loadPatternXmlText (toText (makePatternTree (kessarinTracks(), "Kept"))));
    // A ValueTree is a handle to shared data, and == asks whether two handles refer to the same
    // node. The check below therefore wants the very same tree still held, not an equal copy.
    const auto kept = importer.sourceTree;

    // Three texts turned down before they can replace the source: a lower-case encoding, a leading
    // space and an empty string. Compare the "Scene" row above, which parses and does replace it.
    for (const auto& text : { toText (makePatternTree (ownTracks(), "x")).replace ("UTF-8", "utf-8"),
                              " " + toText (makePatternTree (ownTracks(), "x")), juce::String() })
    {
        EXPECT_FALSE (importer.loadPatternXmlText (text));
        EXPECT_TRUE (importer.sourceTree == kept);
        EXPECT_EQ (importer.patternName, "Kept");
        EXPECT_EQ (importer.sourceKind, 0);
    }
}

// The tracks a sibling pattern fills with the default maps, by the step of each source track.
TEST_F (PatternImporterTest, SiblingTracksAreRemappedWithTheDefaultMaps)
{
    // expected holds, for each of our seven rows from bass drum to cymbal, the step of the source
    // track that should fill it.
    struct Case { juce::StringArray codes; int expected[7]; };
    const Case cases[] = {
        // KS: BD 0, SD 1, LT 4, HT 6, CH 7, OH 8, RD 10 -> Cymbal.
        { kessarinTracks(), { 0, 1, 4, 6, 7, 8, 10 } },
        // QV: BD 0, SD 2, LT 8, HT 10, CH 11, OH 12, CY 13.
        { quorvaneTracks(), { 0, 2, 8, 10, 11, 12, 13 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.codes.joinIntoString (" "));
        // Nothing is selected here, so the paste goes to slot 0, where the fixture's selection
        // starts.
        ASSERT_TRUE (importer.loadPatternXmlText (toText (makePatternTree (c.codes, "Mapped"))));

        // For Kessarin, row 2 expects step 4: LT is the fifth source track, and the tracks at
        // steps 2, 3, 5 and 9 feed none of our rows. A map off by one track would show as a
        // neighbouring step.
        for (int row = 0; row < 7; ++row)
            EXPECT_EQ (hitOf (slot (0), row), c.expected[row]) << "row " << row;

        // The global accent is not an instrument row, so it has to come through unchanged
        // whichever map was used.
        EXPECT_EQ (slot (0).globalAccent().toStepText(), accentSteps());
    }
}

TEST_F (PatternImporterTest, PasteIntoASelectionPastTheBankChangesNothing)
{
    // The bank's slots run from 0 to 47, so 48 is the first index past it.
    for (int index : { 48, 50, 64 })
    {
        select (index);
        // Makes sure the parameter really holds the index. Were it clamped to 47, the pastes below
        // would be aimed at a real slot and the test would be about something else.
        ASSERT_EQ (params().getIntValue (Ids::selectedPatternIndex), index);
        const auto before = bankSnapshot();

        // Both an own and a sibling pattern are tried, since the sibling is also remapped on its
        // way to the slot.
        EXPECT_FALSE (importer.loadPatternXmlText (toText (makePatternTree (ownTracks(), "Past"))));
        EXPECT_FALSE (importer.loadPatternXmlText (toText (makePatternTree (kessarinTracks(), "Past"))));
        EXPECT_EQ (bankSnapshot(), before);
        EXPECT_EQ (loads, 0);
    }
}

//==============================================================================
// A dropped file into the selected slot.
struct FileCase
{
    const char* what;
    const char* fileName;
    std::function<juce::String()> content;
    bool loads;
    // The file's name without its extension, which is expected to win over the name stored in the
    // XML: "Kick Ride.ks2seq" holds "Stored Name" and the slot becomes "Kick Ride".
    const char* name;
    // -1 means the row has no hit. Rows that are not loaded carry 0 here, which the test does not
    // read.
    int bassDrumHit;  // step of the slot's Bass Drum hit afterwards (when loaded)
    int cymbalHit;
};

const FileCase fileCases[] = {
    { "own file", "Own Beat.bv2seq", [] { Pattern p; p.track (0).setStep (3, 1); return p.toXmlText (false); },
      true, "Own Beat", 3, -1 },
    { "legacy single pattern", "Old.bvptr", []
      {
          // A Pattern element with no tracks at all still loads, giving an empty pattern. Both
          // hits are therefore -1, and the slot is named "Old" after the file.
          return juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Pattern name=\"Stored\" length=\"16\"/>");
      }, true, "Old", -1, -1 },
    { "Kessarin file", "Kick Ride.ks2seq", [] { return toText (makePatternTree (kessarinTracks(), "Stored Name")); },
      true, "Kick Ride", 0, 10 },
    { "Quorvane file named apart from its content", "File Name.qv2seq",
      [] { return toText (makePatternTree (quorvaneTracks(), "Stored Name")); }, true, "File Name", 0, 13 },
    { "backslash in a file name", "Back\\slash.qv2seq", [] { return toText (makePatternTree (quorvaneTracks(), "s")); },
      true, "Back\\slash", 0, 13 },
    { "unparsable Kessarin file", "Broken.ks2seq", [] { return juce::String ("<Pattern><Tracks>"); },
      false, "", 0, 0 },
    { "Kessarin file that is no pattern", "Scene.ks2seq", [] { return toText (juce::ValueTree ("Scene")); },
      false, "", 0, 0 },
    { "unparsable own file", "Broken.bv2seq", [] { return juce::String ("garbage"); }, false, "", 0, 0 },
    { "file of no known kind", "Notes.txt", [] { return toText (makePatternTree (ownTracks(), "t")); },
      false, "", 0, 0 },
    { "legacy bank", "Bank.bvptrb", [] { return toText (makePatternTree (ownTracks(), "b")); }, false, "", 0, 0 },
    { "file over the size cap", "Huge.ks2seq", []
      {
          // The padding text is 16 characters long, so cap / 16 + 1 copies exceed the cap by
          // themselves, whatever the pattern adds. Comments after the root element are well-formed
          // XML, so the size is what sets this file apart from the Kessarin file that loads.
          return toText (makePatternTree (kessarinTracks(), "Huge"))
              + juce::String::repeatedString ("<!-- padding -->", (int) (PatternImporter::maxDroppedFileBytes / 16) + 1);
      }, false, "", 0, 0 },
};

// Each row writes its file, imports it by full path into slot 5 and expects one of two outcomes:
// one load and no message, or an unchanged bank and one message.
TEST_F (PatternImporterTest, DroppedFileTable)
{
    for (const auto& c : fileCases)
    {
        SCOPED_TRACE (c.what);
        select (5);
        slot (5).copyFrom (Pattern());
        // A name that no row expects, so a slot left alone by mistake cannot pass for a loaded
        // one.
        slot (5).name = "Before";
        failures.clear();
        loads = 0;
        const auto before = bankSnapshot();
        const auto file = writeFile (c.fileName, c.content());

        EXPECT_EQ (importer.importPatternFile (file.getFullPathName()), c.loads);

        if (c.loads)
        {
            EXPECT_EQ (loads, 1);
            EXPECT_EQ (slot (5).name, c.name);
            // Rows 0 and 6 are the two ends of the kit. A Kessarin file gives 0 and 10 and a
            // Quorvane file 0 and 13, so these two steps also show that the right map was applied.
            EXPECT_EQ (hitOf (slot (5), 0), c.bassDrumHit);
            EXPECT_EQ (hitOf (slot (5), 6), c.cymbalHit);
            EXPECT_TRUE (failures.isEmpty());
        }
        else
        {
            // Nothing changes, and the user is told.
            EXPECT_EQ (bankSnapshot(), before);
            EXPECT_EQ (loads, 0);
            // Exactly one message for each failed import, and it has to name the file with its
            // extension.
            EXPECT_EQ (failures.size(), 1);
            EXPECT_TRUE (failures[0].contains (file.getFileName())) << failures[0];
        }
    }
}

TEST_F (PatternImporterTest, FilesThatCannotBeReadChangeNothing)
{
    // The folder has a pattern extension, so its name alone does not give it away.
    const auto folderNamedLikeAPattern = tmp / "drops/Folder.ks2seq";
    folderNamedLikeAPattern.createDirectory();
    const auto target = writeFile ("Target.ks2seq", toText (makePatternTree (kessarinTracks(), "T")));
    const auto link = tmp / "drops/Link.ks2seq";
    // The link points at a valid Kessarin file, so the refusal expected below is for the link
    // itself and not for its content.
    ASSERT_TRUE (target.createSymbolicLink (link, true));

    // In order: a folder, a missing file, a symbolic link, a relative path and an empty path. Each
    // must leave the kind at -1 and still produce one message, even the empty path.
    for (const auto& path : { folderNamedLikeAPattern.getFullPathName(), (tmp / "drops/Missing.qv2seq").getFullPathName(),
                              link.getFullPathName(), juce::String ("relative/Beat.ks2seq"), juce::String() })
    {
        SCOPED_TRACE (path);
        importer.sourceKind = -1;
        const auto before = bankSnapshot();
        failures.clear();

        EXPECT_FALSE (importer.importPatternFile (path));
        EXPECT_EQ (bankSnapshot(), before);
        EXPECT_EQ (importer.sourceKind, -1);
        EXPECT_EQ (failures.size(), 1);
    }
}

TEST_F (PatternImporterTest, DropIntoASelectionPastTheBankChangesNothing)
{
    select (60);
    const auto before = bankSnapshot();

    const juce::File files[] = { writeFile ("a.bv2seq", Pattern().toXmlText (false)),
                                 writeFile ("b.ks2seq", toText (makePatternTree (kessarinTracks(), "k"))) };

    for (const auto& file : files)
        EXPECT_FALSE (importer.importPatternFile (file.getFullPathName()));

    EXPECT_EQ (bankSnapshot(), before);
    EXPECT_EQ (loads, 0);
}

//==============================================================================
// Files dropped on the selector fill consecutive slots.
struct SlotFillCase
{
    const char* what;
    juce::StringArray files;  // created in the drop folder; "*" marks an unparsable file
    int firstIndex;
    // Whether the internal sequencer is on. With it off a drop loads nothing and returns 0.
    bool intSeq;
    // Just the listed slots are compared. When used is not 0, the first entry must be the first
    // slot filled, because the test compares it with the slot reported by onPatternsDropped.
    std::vector<std::pair<int, const char*>> expected; // slot -> name afterwards
    // What the call returns: slots taken, not patterns loaded. C, an unparsable file and D take
    // slots 30 to 32 and give 3, although 31 stays empty.
    int used;
};

juce::String contentFor (const juce::String& fileName)
{
    // Tested before the extensions, because "*Bad.ks2seq" would otherwise match the Kessarin
    // branch and get a valid pattern.
    if (fileName.startsWith ("*"))
        return "not a pattern";
    if (fileName.endsWith (".ks2seq"))
        return toText (makePatternTree (kessarinTracks(), "stored"));
    if (fileName.endsWith (".qv2seq"))
        return toText (makePatternTree (quorvaneTracks(), "stored"));
    // Names of no known kind, such as "Notes.txt", also get a valid own pattern. They have to be
    // skipped for their extension, since their content would load.
    Pattern p;
    p.track (0).setStep (1, 1);
    return p.toXmlText (false);
}

TEST_F (PatternImporterTest, DroppedFilesFillConsecutiveSlots)
{
    const SlotFillCase cases[] = {
        { "three files on B04", { "P1.bv2seq", "P2.bv2seq", "P3.bv2seq" }, 15, true,
          { { 15, "P1" }, { 16, "P2" }, { 17, "P3" }, { 18, "- Empty -" } }, 3 },
        { "five files on D12 fill only the last slot", { "Q1.bv2seq", "Q2.bv2seq", "Q3.bv2seq", "Q4.bv2seq", "Q5.bv2seq" }, 47, true,
          { { 47, "Q1" }, { 46, "- Empty -" } }, 1 },
        { "siblings remapped, named after their files", { "K.ks2seq", "Q.qv2seq" }, 0, true,
          { { 0, "K" }, { 1, "Q" } }, 2 },
        { "a file of no known kind uses no slot", { "A.bv2seq", "Notes.txt", "Old.bvptrb", "B.bv2seq" }, 20, true,
          { { 20, "A" }, { 21, "B" }, { 22, "- Empty -" } }, 2 },
        { "an unreadable file keeps its slot unchanged", { "C.bv2seq", "*Bad.ks2seq", "D.bv2seq" }, 30, true,
          { { 30, "C" }, { 31, "- Empty -" }, { 32, "D" } }, 3 },
        { "nothing while the sequencer is hidden", { "E.bv2seq" }, 5, false, { { 5, "- Empty -" } }, 0 },
        { "nothing past the bank", { "F.bv2seq" }, 48, true, {}, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The bank is shared by all rows, and the expected "- Empty -" is the name a fresh Pattern
        // has, so every slot goes back to that first.
        for (int i = 0; i < PatternBank::numPatterns; ++i)
            slot (i).copyFrom (Pattern());
        setIntSeq (c.intSeq);
        dropped.clear();

        juce::StringArray paths;
        // The star marks the file for contentFor and is cut from the name on disk, so the importer
        // sees a plain "Bad.ks2seq".
        for (const auto& name : c.files)
            paths.add (writeFile (name.trimCharactersAtStart ("*"), contentFor (name)).getFullPathName());

        const auto before = bankSnapshot();
        EXPECT_EQ (importer.loadDroppedPatternFiles (paths, c.firstIndex), c.used);

        for (const auto& [index, name] : c.expected)
            EXPECT_EQ (slot (index).name, name) << "slot " << index;

        // A drop that takes no slot must also stay silent: the bank is unchanged and
        // onPatternsDropped is not called.
        if (c.used == 0)
        {
            EXPECT_EQ (bankSnapshot(), before);
            EXPECT_TRUE (dropped.isEmpty());
        }
        else
        {
            ASSERT_FALSE (dropped.isEmpty());
            EXPECT_EQ (dropped[0].x, c.expected.front().first);
        }
    }
}

TEST_F (PatternImporterTest, SlotFillRemapsSiblingsWithTheirMaps)
{
    // Map 0 is Kessarin's. By default our cymbal comes from RD at step 10; after this change it
    // must come from CR at step 9, which shows that the drop reads the engine's map and not fixed
    // defaults.
    engine().getPatternImportMaps().get (0).set ("CY", "CR"); // Kessarin's crash for our cymbal
    const auto ks = writeFile ("Crash.ks2seq", toText (makePatternTree (kessarinTracks(), "x")));

    ASSERT_EQ (importer.loadDroppedPatternFiles ({ ks.getFullPathName() }, 7), 1);
    EXPECT_EQ (hitOf (slot (7), 0), 0);
    EXPECT_EQ (hitOf (slot (7), 6), 9); // CR is the tenth Kessarin track
}

//==============================================================================
TEST_F (PatternImporterTest, BrowserItemsFillConsecutiveSlots)
{
    TextSource source;
    Pattern own;
    own.track (1).setStep (4, 1);
    // Differs from the item names, so the slots show that the browser item's name replaces the
    // stored one.
    own.name = "Stored";

    const juce::Array<ContentItem::Ptr> items {
        source.add ("Own Item", own.toXmlText (true)),
        source.add ("Broken Item", "<Pattern"),
        source.add ("Sibling Item", toText (makePatternTree (kessarinTracks(), "stored"))),
        source.add ("Late Item", own.toXmlText (false)),
    };

    struct Case { int first; bool intSeq; std::vector<std::pair<int, const char*>> expected; int used; };
    // Four items from slot 46 meet the end of the bank after two. The broken second item takes
    // slot 47 without filling it, so the result is 2 with one pattern loaded.
    const Case cases[] = {
        { 10, true, { { 10, "Own Item" }, { 11, "- Empty -" }, { 12, "Sibling Item" }, { 13, "Late Item" } }, 4 },
        { 46, true, { { 46, "Own Item" }, { 47, "- Empty -" } }, 2 },
        { 10, false, { { 10, "- Empty -" } }, 0 },
    };

    for (const auto& c : cases)
    {
        for (int i = 0; i < PatternBank::numPatterns; ++i)
            slot (i).copyFrom (Pattern());
        setIntSeq (c.intSeq);

        EXPECT_EQ (importer.loadDroppedBrowserPatterns (items, c.first), c.used);

        for (const auto& [index, name] : c.expected)
            EXPECT_EQ (slot (index).name, name) << "slot " << index;
    }

    // The own item's steps, the sibling's remapped cymbal.
    EXPECT_EQ (hitOf (slot (10), 1), -1);
    // The last row left the sequencer off and the bank empty, so it is turned on and the items are
    // dropped again before their steps are read.
    setIntSeq (true);
    importer.loadDroppedBrowserPatterns (items, 10);
    EXPECT_EQ (hitOf (slot (10), 1), 4);
    EXPECT_EQ (hitOf (slot (12), 6), 10);
}

TEST_F (PatternImporterTest, FileKindsByWholeExtension)
{
    struct Case { const char* name; int kind; };
    // The extension is compared as a whole and without regard to case: "bvptrb" must not pass for
    // "bvptr", nor "ks" for "ks2seq", while "BV2SEQ" counts. The files are not created, so the
    // name alone gives the kind.
    const Case cases[] = {
        { "a.bv2seq", 1 }, { "a.BV2SEQ", 1 }, { "a.bvptr", 1 }, { "a.ks2seq", 0 }, { "a.qv2seq", 2 },
        { "a.bvptrb", -1 }, { "a.bv2kit", -1 }, { "a.ks", -1 }, { "a", -1 }, { "a.mid", -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PatternImporter::getPatternFileKind (tmp / c.name), c.kind) << c.name;
}
} // namespace

namespace
{
// Patterns of an older version: items of a legacy bank dragged from the browser, and a
// single legacy pattern file dropped.
TEST_F (PatternImporterTest, LegacyBankItemsAndLegacyFiles)
{
    // In the legacy format each track is an element with one character per step, and "o" is a hit.
    // The BD text has its "o" at index 2 and the SD text at index 5, the steps expected below in
    // slots 40 and 41.
    const auto bankFile = writeFile ("Old Bank.bvptrb", declaration
        + "\n<PatternBank><Pattern name=\"Old One\" length=\"16\"><BD>..o.............</BD></Pattern>"
          "<Pattern name=\"Old Two\" length=\"16\"><SD>.....o..........</SD></Pattern></PatternBank>");
    LegacyPresetBankVer1_6 bank (nullptr, engine().getPatternHost(), bankFile);
    const juce::Array<ContentItem::Ptr> items { bank.findItemExactly ("Old One"), bank.findItemExactly ("Old Two") };
    // Both items must have been found before they are handed to the importer.
    ASSERT_NE (items[0], nullptr);
    ASSERT_NE (items[1], nullptr);

    EXPECT_EQ (importer.loadDroppedBrowserPatterns (items, 40), 2);
    EXPECT_EQ (slot (40).name, "Old One");
    EXPECT_EQ (hitOf (slot (40), 0), 2);
    EXPECT_EQ (slot (41).name, "Old Two");
    EXPECT_EQ (hitOf (slot (41), 1), 5);

    // The bank file itself is no pattern: dropped, it is skipped and changes nothing.
    const auto before = bankSnapshot();
    // The selector drop and the single import treat the bank file alike: no slot used, and no
    // load.
    EXPECT_EQ (importer.loadDroppedPatternFiles ({ bankFile.getFullPathName() }, 0), 0);
    EXPECT_FALSE (importer.importPatternFile (bankFile.getFullPathName()));
    EXPECT_EQ (bankSnapshot(), before);

    // The HT hit is at index 7, and HT is row 3 of our kit. As with newer files, the slot takes
    // the name "Single" from the file and not "Stored".
    const auto single = writeFile ("Single.bvptr", declaration
        + "\n<Pattern name=\"Stored\" length=\"16\"><HT>.......o........</HT></Pattern>");
    select (8);
    ASSERT_TRUE (importer.importPatternFile (single.getFullPathName()));
    EXPECT_EQ (slot (8).name, "Single");
    EXPECT_EQ (hitOf (slot (8), 3), 7);
}
} // namespace

//==============================================================================
namespace
{
// A host that restores on its own thread and is held inside the restore (at its first change of
// "BD Tune", before the import maps are read) until the message thread waits for the restore's
// preset work.
class HeldRestore : public Parameter::Listener
{
public:
    // Starts the restore on one thread and the watcher that frees it on another. The state is used
    // by reference on the host thread, so it has to outlive this object, whose destructor joins
    // that thread.
    HeldRestore (PluginAudioProcessor& p, const juce::MemoryBlock& state) : processor (p)
    {
        tune = p.getEngine().getParameterManager().getParameterByName ("BD Tune");
        // Registered before the host thread starts, so the first change the restore makes cannot
        // slip past.
        tune->addListener (this);
        host = std::thread ([this, &state] { processor.setStateInformation (state.getData(), (int) state.getSize()); });
        releaser = std::thread ([this]
        {
            // If no change arrives within 30 seconds, nothing is being held and there is nothing
            // to release.
            if (! reached.wait (30000))
                return;

            const auto& work = processor.getEngine().getPresetWork();
            const auto start = juce::Time::getMillisecondCounter();

            // Polls each millisecond while nobody waits, for at most 30 seconds. With no waiter !0
            // is 1 and the loop goes on; with one waiter it is 0 and the loop ends. The unsigned
            // subtraction stays right if the counter wraps.
            while (! work.getNumWaiting() > 0 && juce::Time::getMillisecondCounter() - start < 30000)
                juce::Thread::sleep (1);

            // Also reached after a timeout, so a paste that never waits makes the checks fail
            // instead of leaving the restore held.
            release.signal();
        });
    }

    ~HeldRestore() override
    {
        // Both threads have ended before the listener is removed and the events are destroyed.
        // Leaving the scope therefore also means that the restore is complete.
        host.join();
        releaser.join();
        tune->removeListener (this);
    }

    bool isHeld() { return reached.wait (30000); }

    void parameterChanged (Parameter*) override
    {
        // Changes made on the message thread pass straight through and do not use up the flag.
        // exchange returns the old value, so just the first change from another thread is held.
        if (juce::MessageManager::getInstance()->isThisTheMessageThread() || held.exchange (true))
            return;

        reached.signal();
        // The listener runs inside the restore, so waiting here stops the restore half-way.
        release.wait (30000);
    }

    void gestureBegan (Parameter*) override {}
    void gestureEnded (Parameter*) override {}

private:
    PluginAudioProcessor& processor;
    Parameter* tune = nullptr;
    std::atomic<bool> held { false };
    // Both events are manual-reset. The releaser and isHeld() wait for the same signal, and an
    // auto-reset event would wake just one of them.
    juce::WaitableEvent reached { true }, release { true };
    std::thread host, releaser;
};
} // namespace

// A Kessarin pattern pasted while a host restores a state whose map takes our cymbal from the
// ride instead of the crash: the paste waits for the whole restore, so the pattern it puts in
// the slot is read with the restored map, never with the map from before beside the restored
// bank.
TEST_F (PatternImporterTest, APasteBesideAHostRestoreReadsTheRestoredMap)
{
    auto& ks = engine().getPatternImportMaps().get (0);
    // The saved state holds RD for the cymbal and 61 for the tune.
    ks.set ("CY", "RD"); // the eleventh Kessarin track
    params().setText (params().getIndexOf ("BD Tune"), "61");
    juce::MemoryBlock state;
    processor->getStateInformation (state);

    ks.set ("CY", "CR"); // the tenth
    // The live values now differ from the saved ones in both places. The tune has to differ for
    // the restore to change it, as that change is where HeldRestore stops it.
    params().setText (params().getIndexOf ("BD Tune"), "40");

    {
        // The inner scope ends with the restore joined, so the checks after it read a settled
        // engine.
        HeldRestore restore (*processor, state);
        ASSERT_TRUE (restore.isHeld());
        // Called while the restore is held. This paste waiting for the preset work is what the
        // releaser watches for.
        EXPECT_TRUE (importer.loadPatternXmlText (toText (makePatternTree (kessarinTracks(), "KS Beat"))));
    }

    EXPECT_EQ (engine().getPatternImportMaps().get (0).getSourceFor ("CY"), "RD");
    EXPECT_EQ (params().getText (params().getIndexOf ("BD Tune")), "61");
    // The pasted pattern is still in slot 0, so it was written after the restored bank and not
    // overwritten by it.
    EXPECT_EQ (slot (0).name, "KS Beat");
    // Step 10 is RD from the restored map. Step 9 would mean CR, the map from before the restore.
    EXPECT_EQ (hitOf (slot (0), 6), 10) << "read with the restored map";
}
