// Pattern files dropped on the pattern editor and the pattern selector that are named pipes
// or whose names were not UTF-8: each is refused at once with a clear message and leaves
// every slot of the bank as it was; the good files of the same drop still load. This program
// runs in the sanitizer run.
#include "PatternExchangeTestSupport.h"

#include "drum_editor/PatternEditorDrag.h"
#include "drum_editor/PatternSelectorDrag.h"
#include "parameters/SafeFiles.h"
#include "support/HostileNames.h"

using namespace pattern_exchange_test;

namespace
{
class HostileDrops : public EngineFixture
{
protected:
    HostileDrops()
    {
        importer.onImportFailed = [this] (const juce::String& m) { failures.add (m); };
        selector.setBounds (0, 0, 400, 150);   // cells of 100 x 50
        selector.getShownBank = [] { return 0; };
        editorDrag.setBounds (0, 0, 600, 400);
        editorDrag.setDropArea ({ 50, 100, 500, 250 });
    }

    juce::File goodFile (const juce::String& name)
    {
        Pattern p;
        p.track (0).setStep (5, StepFlags::On);
        return writeFile (name, p.toXmlText (false));
    }

    // Built by adding: StringArray's brace constructor copies through StringRef, which itself
    // writes past its block for such bytes.
    static juce::StringArray listOf (std::initializer_list<juce::String> paths)
    {
        juce::StringArray list;
        for (const auto& p : paths)
            list.add (p);
        return list;
    }

    // The path JUCE's X11 drop makes of a URI whose name held the escaped bytes.
    juce::String decodedDrop (const juce::String& escapedName) const
    {
        return juce::URL::removeEscapeChars ((tmp / "drops").getFullPathName() + "/" + escapedName);
    }

    PatternImporter importer { engine() };
    PatternSelectorDrag selector { importer };
    PatternEditorDrag editorDrag { engine(), importer };
    juce::StringArray failures;
};
} // namespace

TEST_F (HostileDrops, PipesAndBadNamesAreRefusedWithAClearMessage)
{
    const auto drops = tmp / "drops";
    ASSERT_TRUE (hostile_names::makeFifo (drops.getChildFile ("Pipe.bv2seq")));
    ASSERT_TRUE (hostile_names::makeFifo (drops.getChildFile ("Pipe.ks2seq")));
    ASSERT_TRUE (hostile_names::makeFifo (drops.getChildFile ("Pipe.bvptr")));

    // Files whose raw names are not UTF-8 lie beside them; they cannot be named by a String,
    // and what arrives for them is a changed name.
    for (const auto& bad : hostile_names::badNames())
        ASSERT_TRUE (hostile_names::writeRaw (drops, bad.bytes + ".bv2seq", "<Pattern/>")) << bad.what;

    const juce::String unreadable ("The pattern file cannot be read: ");
    const auto badName = SafeFiles::describeUnreadableName();

    struct Row
    {
        const char* what;
        juce::String path;
        juce::String message;
        bool panelTakesIt;   // a pipe is refused by the pattern-edit panel before it is dropped
    };

    const Row rows[] = {
        { "own pipe", drops.getChildFile ("Pipe.bv2seq").getFullPathName(), unreadable + "Pipe.bv2seq", false },
        { "sibling pipe", drops.getChildFile ("Pipe.ks2seq").getFullPathName(), unreadable + "Pipe.ks2seq", false },
        { "legacy pipe", drops.getChildFile ("Pipe.bvptr").getFullPathName(), unreadable + "Pipe.bvptr", false },
        { "overlong NUL then a long tail", decodedDrop ("Kick%C0%80" + juce::String::repeatedString ("x", 200) + ".bv2seq"), badName, true },
        { "overlong NUL before the extension", decodedDrop ("Kick%C0%80.ks2seq"), badName, true },
        { "byte FF", decodedDrop ("Kick%FF.bv2seq"), badName, true },
        { "Latin-1 name", decodedDrop ("Caf%E9.bv2seq"), badName, true },
        { "lone continuation byte", decodedDrop ("Hat%9F.ks2seq"), badName, true },
        { "cut-off sequence", decodedDrop ("Tom%E2%82.bv2seq"), badName, true },
        { "surrogate", decodedDrop ("x%ED%A0%80y.bv2seq"), badName, true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto before = bankSnapshot();
        Pattern second;
        second.copyFrom (slot (1));

        // The pattern-edit panel: only the first file. The importer behind it says why.
        failures.clear();
        EXPECT_EQ (editorDrag.isInterestedInFileDrag (listOf ({ row.path })), row.panelTakesIt);
        editorDrag.filesDropped (listOf ({ row.path }), 300, 200);
        EXPECT_FALSE (importer.importPatternFile (row.path));
        EXPECT_EQ (failures, row.panelTakesIt ? juce::StringArray (row.message, row.message) : juce::StringArray (row.message));
        EXPECT_EQ (bankSnapshot(), before);

        // The selector: the bad file keeps its slot, the good one after it loads.
        failures.clear();
        const auto good = goodFile ("Good.bv2seq");
        selector.filesDropped (listOf ({ row.path, good.getFullPathName() }), 10, 10);
        EXPECT_EQ (failures, juce::StringArray (row.message));
        const auto after = bankSnapshot();

        for (int i = 0; i < PatternBank::numPatterns; ++i)
            if (i != 1)
                EXPECT_EQ (after[i], before[i]) << i;

        EXPECT_EQ (slot (1).name, "Good");
        slot (1).copyFrom (second);
    }
}

// A name holding a control character is well-formed text, as real names may be: it loads like
// any other, dropped on the selector or on the pattern editor.
TEST_F (HostileDrops, NamesWithControlCharactersLoad)
{
    struct Row
    {
        const char* what;
        const char* escaped;   // the name as a URI list carries it
        juce::String patternName;
    };

    const Row rows[] = {
        { "tab", "Kick%091.bv2seq", juce::String ("Kick\t1") },
        { "U+0085", "Kick%C2%851.bv2seq", juce::String::fromUTF8 ("Kick\xc2\x85" "1") },
        { "U+0001", "Kick%011.bv2seq", juce::String ("Kick\x01" "1") },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        goodFile (row.patternName + ".bv2seq");
        const auto path = decodedDrop (row.escaped);
        ASSERT_TRUE (juce::File (path).existsAsFile());

        failures.clear();
        selector.filesDropped (listOf ({ path }), 110, 10);   // the second cell
        EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("; ");
        EXPECT_EQ (slot (1).name, row.patternName);
        EXPECT_EQ (slot (1).track (0).getStep (5), StepFlags::On);

        slot (0).name = "Other";
        EXPECT_TRUE (editorDrag.isInterestedInFileDrag (listOf ({ path })));
        EXPECT_TRUE (importer.importPatternFile (path));
        EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("; ");
        EXPECT_EQ (slot (0).name, row.patternName);
    }
}
