// Dragging patterns onto the selector and the pattern-edit panel, and out of the export handles.
#include "PatternExchangeTestSupport.h"

#include "drum_editor/PatternEditorDrag.h"
#include "drum_editor/PatternSelectorDrag.h"
#include "widgets/ControlTestSupport.h"
#include "widgets/ImgAnim.h"

#include <set>

using namespace pattern_exchange_test;

namespace
{
using SourceDetails = juce::DragAndDropTarget::SourceDetails;

// Drives pattern drag and drop in both directions: files and browser items onto the selector's
// grid of cells, files onto the edit panel's drop area, and written files out of the two export
// handles. The fixture wires one importer into both drop targets and answers the selector's
// callbacks from its own fields, so a test changes shownBank or browserItems and the next drag
// reads the new value. The first tests call the drag methods directly; the later window fixture
// puts the same components under a real peer and sends events through it. Results are read back
// from the engine's slots, the highlight state and the temporary folder.
class PatternDragTest : public EngineFixture
{
protected:
    PatternDragTest()
    {
        importer.onImportFailed = [this] (const juce::String& m) { failures.add (m); };
        selector.setBounds (0, 0, 400, 150); // cells of 100 x 50
        selector.getShownBank = [this] { return shownBank; };
        selector.getPatternResultsList = [this] { return &resultsList; };
        selector.getSelectedBrowserItems = [this] { return browserItems; };

        editorDrag.setBounds (0, 0, 600, 400);
        editorDrag.setDropArea ({ 50, 100, 500, 250 });
    }

    // The slot a drop fills takes its name from the file, so "F0.bv2seq" shows up as "F0". The one
    // step set on track 0 keeps the pattern from being blank.
    juce::File patternFile (const juce::String& name)
    {
        Pattern p;
        p.track (0).setStep (2, StepFlags::On);
        return writeFile (name, p.toXmlText (false));
    }

    // A fresh Pattern carries the name "- Empty -", which is what the tests look for in slots that
    // a drop must leave alone.
    void clearBank()
    {
        for (int i = 0; i < PatternBank::numPatterns; ++i)
            slot (i).copyFrom (Pattern());
    }

    juce::StringArray names (int first, int count)
    {
        juce::StringArray n;
        for (int i = first; i < first + count; ++i)
            n.add (slot (i).name);
        return n;
    }

    // Repeats the highlight geometry for cells of 100 x 50: an inset of 0.2 h = 10 on each side
    // and a lift of 0.025 h = 1.25. Cell (3, 0) gives x 310, y 8.75, width 80, height 30. The
    // rectangles are compared exactly as floats, so a change to the terms or their order here can
    // fail a test through rounding alone.
    static juce::Rectangle<float> cellRect (int column, int row)
    {
        const float w = 100.0f, h = 50.0f;
        return { column * w + 0.2f * h, row * h - 0.025f * h + 0.2f * h, w - 0.4f * h, 0.6f * h };
    }

    // The importer is declared before the two drag components because both take it in their
    // constructors, and members are built in order of declaration.
    PatternImporter importer { engine() };
    PatternSelectorDrag selector { importer };
    PatternEditorDrag editorDrag { engine(), importer };
    juce::Component resultsList, otherList;
    juce::Array<ContentItem::Ptr> browserItems;
    // Zero-based. With twelve cells to a bank, a cell's slot is shownBank * 12 + row * 4 + column:
    // (3, 0) of bank 1 is slot 15.
    int shownBank = 0;
    juce::StringArray failures;
};

//==============================================================================
TEST_F (PatternDragTest, SelectorHighlightsTheCellsADropWouldFill)
{
    struct Case
    {
        const char* what;
        std::function<void()> action;
        std::vector<std::pair<int, int>> cells; // (column, row) lit afterwards
    };

    // No test writes these files. The highlight goes by how many paths are dragged, not by what is
    // on disk.
    juce::StringArray threeFiles { "/a.bv2seq", "/b.bv2seq", "/c.bv2seq" };
    juce::StringArray fiveFiles { "/a.bv2seq", "/b.bv2seq", "/c.bv2seq", "/d.bv2seq", "/e.bv2seq" };
    // Selects two browser items; their texts are empty because the highlight depends only on how
    // many are selected.
    auto twoItems = [this] { TextSource s; browserItems = { s.add ("a", {}), s.add ("b", {}) }; };

    // Pointer positions turn into cells by whole division by 100 and 50: (350, 10) is cell (3, 0)
    // and (250, 75) is cell (2, 1). From there the cells run to the right and then on to the next
    // row, until the twelfth cell.
    const Case cases[] = {
        { "three files entering on (3, 0) wrap to the next row", [&] { selector.fileDragEnter (threeFiles, 350, 10); },
          { { 3, 0 }, { 0, 1 }, { 1, 1 } } },
        { "five files on (3, 2) stop after the last row", [&] { selector.fileDragEnter (fiveFiles, 399, 149); },
          { { 3, 2 } } },
        { "a move follows the pointer", [&] { selector.fileDragEnter (threeFiles, 10, 10); selector.fileDragMove (threeFiles, 110, 60); },
          { { 1, 1 }, { 2, 1 }, { 3, 1 } } },
        { "leaving clears", [&] { selector.fileDragEnter (threeFiles, 10, 10); selector.fileDragExit (threeFiles); }, {} },
        { "no files, no highlight", [&] { selector.fileDragEnter ({}, 10, 10); }, {} },
        { "two browser items over (2, 1) light cells 6 and 7 at once",
          [&] { twoItems(); selector.itemDragEnter (SourceDetails ({}, &resultsList, { 250, 75 })); },
          { { 2, 1 }, { 3, 1 } } },
        { "no selected items, no highlight",
          [&] { browserItems.clear(); selector.itemDragEnter (SourceDetails ({}, &resultsList, { 250, 75 })); }, {} },
        { "an item drag leaving clears",
          [&] { twoItems(); selector.itemDragEnter (SourceDetails ({}, &resultsList, { 250, 75 }));
                selector.itemDragExit (SourceDetails ({}, &resultsList, {})); }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The selector is shared by all the cases, so the highlight left by the one before is
        // cleared first. Without this, the cases that expect no cells could fail on old state.
        selector.fileDragExit ({});
        c.action();

        juce::Array<juce::Rectangle<float>> expected;
        for (auto [column, row] : c.cells)
            expected.add (cellRect (column, row));

        // Array comparison minds the order, so the cells have to come back in the order in which
        // the drop would fill them, starting under the pointer.
        EXPECT_EQ (selector.getHighlightRects(), expected);
        EXPECT_EQ (selector.getHighlightCount() > 0, ! c.cells.empty());
    }
}

// Each drop is checked by the names it leaves in a run of slots, which shows both where loading
// started and where it stopped. Five files on the last cell of bank D load one: slot 3 * 12 + 11 =
// 47 gets F0 and the other four have no slot left in that bank.
TEST_F (PatternDragTest, SelectorDropsFillSlotsOfTheShownBank)
{
    struct Case
    {
        const char* what;
        // The bank is zero-based, so 0 to 3 stand for A to D, and 4 lies past the last one.
        int bank, x, y, files;
        bool intSeq;
        // An index into all the slots, not into the shown bank. It may lie before the drop cell,
        // as in the bank D case, where slot 46 has to stay empty while 47 is filled.
        int first;
        juce::StringArray names; // of the slots from first on
    };

    const Case cases[] = {
        { "three files on (3, 0) of bank B", 1, 350, 10, 3, true, 15, { "F0", "F1", "F2", "- Empty -" } },
        { "five files on (3, 2) of bank D", 3, 350, 120, 5, true, 46, { "- Empty -", "F0" } },
        { "bank A, first cell", 0, 0, 0, 1, true, 0, { "F0", "- Empty -" } },
        { "sequencer hidden", 2, 0, 0, 2, false, 24, { "- Empty -", "- Empty -" } },
        { "a bank the selector cannot show", 4, 0, 0, 1, true, 0, { "- Empty -" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Every case writes files named from F0 up, so a pattern left over from an earlier case
        // could pass for a fresh load.
        clearBank();
        shownBank = c.bank;
        setIntSeq (c.intSeq);

        juce::StringArray files;
        for (int i = 0; i < c.files; ++i)
            files.add (patternFile ("F" + juce::String (i) + ".bv2seq").getFullPathName());

        // Entering first follows the order of a real drag. The highlight has to be gone after the
        // drop even where nothing was loaded.
        selector.fileDragEnter (files, c.x, c.y);
        selector.filesDropped (files, c.x, c.y);

        EXPECT_EQ (names (c.first, c.names.size()), c.names);
        EXPECT_EQ (selector.getHighlightCount(), 0);
    }
}

// The selector judges a file drag by its first path: a text file in second place does no harm,
// while one in front refuses the drag. The path must be absolute, and the extension must match as
// a whole, so ".bvptrb" does not pass as ".bvptr". The files need not exist for this answer.
TEST_F (PatternDragTest, SelectorTakesPatternFilesAndOnlyThePatternBrowsersItems)
{
    struct FileCase { juce::StringArray files; bool interested; };
    const FileCase fileCases[] = {
        { { "/x/a.bv2seq" }, true }, { { "/x/a.bvptr" }, true }, { { "/x/a.ks2seq", "/x/b.txt" }, true },
        { { "/x/a.qv2seq" }, true }, { { "/x/a.txt", "/x/b.bv2seq" }, false }, { { "/x/a.bvptrb" }, false },
        { { "a.bv2seq" }, false }, { {}, false },
    };

    for (const auto& c : fileCases)
        EXPECT_EQ (selector.isInterestedInFileDrag (c.files), c.interested) << c.files.joinIntoString (",");

    EXPECT_TRUE (selector.isInterestedInDragSource (SourceDetails ({}, &resultsList, {})));
    EXPECT_FALSE (selector.isInterestedInDragSource (SourceDetails ({}, &otherList, {})));
    EXPECT_FALSE (selector.isInterestedInDragSource (SourceDetails ({}, nullptr, {})));
    // With no results list and no source component both pointers are null. They must not count as
    // equal, or a drag from nowhere would be taken for one from the pattern browser.
    selector.getPatternResultsList = [] { return (juce::Component*) nullptr; };
    EXPECT_FALSE (selector.isInterestedInDragSource (SourceDetails ({}, nullptr, {})));
    EXPECT_TRUE (selector.shouldDrawDragImageWhenOver());
}

// Drops three items where only two cells remain, then repeats the drop with the sequencer hidden.
// Items are named after their browser entry, whether or not their text was written with a name of
// its own.
TEST_F (PatternDragTest, BrowserItemsDroppedOnTheSelector)
{
    TextSource source;
    Pattern own;
    own.track (0).setStep (1, StepFlags::On);
    browserItems = { source.add ("Item One", own.toXmlText (true)), source.add ("Item Two", own.toXmlText (false)),
                     source.add ("Item Three", toText (makePatternTree (quorvaneTracks(), "stored"))) };

    shownBank = 3;
    selector.itemDragEnter (SourceDetails ({}, &resultsList, { 250, 120 }));
    // The count is that of the dragged items, not of the cells lit. From (2, 2) only two cells are
    // left in the grid, yet the count is three.
    EXPECT_EQ (selector.getHighlightCount(), 3);
    selector.itemDropped (SourceDetails ({}, &resultsList, { 250, 120 })); // (2, 2) of bank D: slot 46

    EXPECT_EQ (names (46, 2), juce::StringArray ({ "Item One", "Item Two" }));
    // The hit on step 1 comes from the item's text, so the content was loaded and not just the
    // name.
    EXPECT_EQ (hitOf (slot (46), 0), 1);
    EXPECT_EQ (selector.getHighlightCount(), 0);

    // shownBank is still 3, so the cell under (0, 0) is slot 3 * 12 = 36.
    setIntSeq (false);
    clearBank();
    selector.itemDragEnter (SourceDetails ({}, &resultsList, { 0, 0 }));
    selector.itemDropped (SourceDetails ({}, &resultsList, { 0, 0 }));
    EXPECT_EQ (slot (36).name, "- Empty -");
    EXPECT_EQ (selector.getHighlightCount(), 0);
}

//==============================================================================
TEST_F (PatternDragTest, PatternEditPanelTakesOnlyOutsidePatternFiles)
{
    // The panel looks at the file itself as well as its name, so these are real files, and the
    // missing, folder and oversized ones all carry an extension it would otherwise take.
    const auto own = patternFile ("Own.bv2seq");
    const auto sibling = writeFile ("Sib.ks2seq", toText (makePatternTree (kessarinTracks(), "s")));
    const auto text = writeFile ("Notes.txt", "x");
    const auto bank = writeFile ("Bank.bvptrb", "x");
    const auto folder = tmp / "drops/Folder.bv2seq";
    folder.createDirectory();
    // One byte over the cap, the smallest size that has to be refused.
    const auto big = writeFile ("Big.bv2seq", juce::String::repeatedString ("x", (int) PatternImporter::maxDroppedFileBytes + 1));

    // A file this instance exported for a drag, straight from its temporary folder.
    const auto temp = engine().getInstanceTempFolder();
    // The folder and the file in it must really exist. Otherwise the refusal below could come from
    // a missing file and say nothing about the folder rule.
    ASSERT_TRUE (temp.isDirectory());
    const auto exported = temp.getChildFile ("Exported.bv2seq");
    ASSERT_TRUE (exported.replaceWithText (Pattern().toXmlText (false)));

    struct Case { const char* what; juce::StringArray files; bool exportShown; bool interested; };
    const Case cases[] = {
        { "own kind", { own.getFullPathName() }, false, true },
        { "sibling kind", { sibling.getFullPathName(), text.getFullPathName() }, false, true },
        { "first file of no kind", { text.getFullPathName(), own.getFullPathName() }, false, false },
        { "legacy bank", { bank.getFullPathName() }, false, false },
        { "a folder", { folder.getFullPathName() }, false, false },
        { "over the size cap", { big.getFullPathName() }, false, false },
        { "missing", { (tmp / "drops/Missing.bv2seq").getFullPathName() }, false, false },
        { "from the temporary folder", { exported.getFullPathName() }, false, false },
        { "while the export handles are up", { own.getFullPathName() }, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The overlay is set on both branches, so a case does not depend on where its neighbour in
        // the table left it.
        if (c.exportShown)
            editorDrag.showExportOverlay();
        else
            editorDrag.hideExportOverlay();

        EXPECT_EQ (editorDrag.isInterestedInFileDrag (c.files), c.interested);
    }
}

// Follows one drag from outside the area, through the overlay, to the import into the selected
// slot. The second file is there to show that it fills neither slot 9 nor the next one.
TEST_F (PatternDragTest, OnlyTheFirstFileDroppedInTheAreaIsImported)
{
    // The sibling file's tracks pass through this map on import. Feeding CY from CR makes the hit
    // checked at the end depend on the map being used.
    engine().getPatternImportMaps().get (0).set ("CY", "CR");
    const auto first = writeFile ("First.ks2seq", toText (makePatternTree (kessarinTracks(), "stored")));
    const auto second = patternFile ("Second.bv2seq");
    select (9);

    editorDrag.fileDragEnter ({ first.getFullPathName() }, 10, 10);   // outside the area
    EXPECT_FALSE (editorDrag.isFileOver());
    editorDrag.fileDragMove ({ first.getFullPathName() }, 300, 200);  // inside
    EXPECT_TRUE (editorDrag.isFileOver());
    // Brings the overlay in line with the drag state at once, so the visibility checks that follow
    // need no wait.
    editorDrag.updateOverlayNow();
    EXPECT_TRUE (editorDrag.getBackground().isVisible());
    EXPECT_TRUE (editorDrag.getDropLabel().isVisible());
    EXPECT_EQ (editorDrag.getDropLabel().getText(), "Drop here to load");
    EXPECT_EQ (editorDrag.getBackground().getBounds(), juce::Rectangle<int> (50, 100, 500, 250));
    // Measured from the drop area's own corner. The label is as wide as the area and 25 high, and
    // sits in the middle: (250 - 25) / 2 gives 112 in whole pixels.
    EXPECT_EQ (editorDrag.getDropLabel().getBounds(), juce::Rectangle<int> (0, 112, 500, 25));

    editorDrag.filesDropped ({ first.getFullPathName(), second.getFullPathName() }, 300, 200);
    editorDrag.updateOverlayNow();
    EXPECT_FALSE (editorDrag.isFileOver());
    EXPECT_FALSE (editorDrag.getBackground().isVisible());

    EXPECT_EQ (slot (9).name, "First");
    EXPECT_EQ (hitOf (slot (9), 6), 9); // through the Kessarin map: CR feeds the cymbal
    EXPECT_EQ (slot (10).name, "- Empty -");

    // A drop outside the area loads nothing.
    editorDrag.filesDropped ({ second.getFullPathName() }, 10, 10);
    // Slot 9 is still selected, so a load by mistake would have renamed it "Second".
    EXPECT_EQ (slot (9).name, "First");
}

//==============================================================================
// Exporting for a drag: what is written into the temporary folder.
TEST_F (PatternDragTest, ExportWritesLegalFilesInsideTheTemporaryFolder)
{
    // The pattern's name becomes a file name, so it must not steer the path. The star that marks
    // an edited pattern is dropped, separators and colons turn into underscores as in "a_b_c", an
    // empty name falls back to "Pattern", and names with ".." still end up directly in this
    // folder.
    const auto temp = engine().getInstanceTempFolder();

    struct Case
    {
        const char* patternName;
        bool midi;
        const char* fileName; // "" = any legal name
    };

    const Case cases[] = {
        { "Groove*", true, "Groove.mid" },
        { "Groove*", false, "Groove.bv2seq" },
        { "../../Escape", true, "" },
        { "..\\..\\Back", false, "" },
        { "a/b:c", true, "a_b_c.mid" },
        { "", true, "Pattern.mid" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.patternName);
        select (4);
        slot (4).name = c.patternName;
        slot (4).track (0).setStep (0, StepFlags::On);

        const auto path = editorDrag.exportSelectedPattern (c.midi);
        // A failed export returns an empty string. Stopping here keeps that from being turned into
        // a File.
        ASSERT_TRUE (juce::File::isAbsolutePath (path)) << path;
        const juce::File written (path);

        EXPECT_EQ (written.getParentDirectory(), temp);
        EXPECT_TRUE (written.existsAsFile());
        EXPECT_FALSE (written.getFileName().containsChar ('*'));
        EXPECT_EQ (written.getFileName().endsWith (".mid"), c.midi);
        // createLegalFileName leaves a legal name as it is, so equality proves the name legal
        // without listing the characters that are not.
        EXPECT_EQ (written.getFileName(), juce::File::createLegalFileName (written.getFileName()));
        if (juce::String (c.fileName).isNotEmpty())
            EXPECT_EQ (written.getFileName(), c.fileName);

        if (! c.midi)
        {
            // The pattern's text without its name, read back as a pattern.
            const auto text = written.loadFileAsString();
            EXPECT_FALSE (text.contains ("name=\""));
            Pattern back;
            ASSERT_TRUE (back.loadFromFile (written).wasOk());
            // Step 0 was set before the export, so finding the hit there shows that the steps
            // survived the trip through the file.
            EXPECT_EQ (hitOf (back, 0), 0);
        }
    }

    // Nothing is written for a selection past the bank.
    for (const auto& f : temp.findChildFiles (juce::File::findFiles, false))
        f.deleteFile();

    // The selector's four banks of twelve end at slot 47, so 55 is no pattern. The folder was
    // emptied just before, so a count of zero proves that neither call wrote a file.
    select (55);
    EXPECT_TRUE (editorDrag.exportSelectedPattern (true).isEmpty());
    EXPECT_TRUE (editorDrag.exportSelectedPattern (false).isEmpty());
    EXPECT_EQ (temp.getNumberOfChildFiles (juce::File::findFiles), 0);
}

//==============================================================================
// A real window: the pattern editor's drop area with the export panel and its two handles,
// and the selector holding its twelve buttons; pointer and file drags come in through the
// window's peer as the windowing system delivers them.
class PatternDragWindow : public PatternDragTest
{
protected:
    // Builds the tree host, editorDrag, editPanel, selector, buttons. The nesting matters: a file
    // drag goes to the innermost component under the pointer and climbs through its parents until
    // a target is interested, so a drag over a button reaches the selector before the editor.
    PatternDragWindow()
    {
        host.setBounds (40, 40, 700, 600);
        host.addAndMakeVisible (editorDrag);

        editorDrag.addAndMakeVisible (editPanel);
        editPanel.setBounds (50, 100, 500, 250);
        // editPanel is a child of editorDrag, so its bounds are already in the coordinates the
        // drop area uses.
        editorDrag.setDropArea (editPanel.getBounds());

        // Added without being made visible, since showing the panel is the job of
        // showExportOverlay.
        editorDrag.addChildComponent (dragPanel);
        dragPanel.setSize (200, 60);
        dragPanel.addAndMakeVisible (midiHandle);
        dragPanel.addAndMakeVisible (patternHandle);
        midiHandle.setBounds (10, 10, 80, 40);
        patternHandle.setBounds (110, 10, 80, 40);
        editorDrag.setDragPanel (&dragPanel);
        editorDrag.setDragHandles (&midiHandle, &patternHandle);

        editPanel.addAndMakeVisible (selector);
        selector.setBounds (0, 0, 400, 150);
        for (int i = 0; i < 12; ++i)
        {
            auto* b = buttons.add (new juce::TextButton (juce::String (i + 1)));
            selector.addAndMakeVisible (b);
            // Each button is inset by 5 in its 100 x 50 cell. The seventh, i = 6, lands in column
            // 2, row 1, at (205, 55).
            b->setBounds ((i % 4) * 100 + 5, (i / 4) * 50 + 5, 90, 40);
        }

        // Stands in for the system's drag, which would need a real pointer and would not return
        // control to the test. It records the files offered and keeps the finish callback, so the
        // test decides when the drag ends.
        editorDrag.startExternalDrag = [this] (const juce::StringArray& files, std::function<void()> finished)
        {
            dragStarts.add (files);
            whenFinished = std::move (finished);
            return true;
        };

        mapped = controls_test::showOnDesktop (host);
    }

    // The handles belong to this class and are destroyed before the base class's editorDrag.
    // Detaching them first keeps it from holding pointers to dead components.
    ~PatternDragWindow() override
    {
        editorDrag.setDragHandles (nullptr, nullptr);
        host.removeFromDesktop();
    }

    juce::ComponentPeer& peer() { return *host.getPeer(); }

    // Sends one event through the peer in host coordinates. The global modifiers are set as well
    // as the event's own, so code that polls them sees the same button state. The time moves on by
    // 10 ms per event, which keeps events in order.
    void mouse (juce::Component& c, juce::Point<int> local, bool down)
    {
        const auto mods = down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
        juce::ModifierKeys::currentModifiers = mods;
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, host.getLocalPoint (&c, local).toFloat(),
                                 mods, juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 time += 10);
    }

    // The first event moves the pointer there with the button up, so the component is already
    // under the mouse when the press arrives.
    void click (juce::Component& c, juce::Point<int> local)
    {
        mouse (c, local, false);
        mouse (c, local, true);
        mouse (c, local, false);
    }

    juce::Point<float> inHost (juce::Component& c, juce::Point<int> local) { return host.getLocalPoint (&c, local).toFloat(); }

    juce::Component host, editPanel, dragPanel;
    ImgAnim midiHandle { "Seq Drag Midi" }, patternHandle { "Seq Drag Pattern" };
    juce::OwnedArray<juce::TextButton> buttons;
    juce::Array<juce::StringArray> dragStarts;
    std::function<void()> whenFinished;
    bool mapped = false;
    juce::int64 time = juce::Time::currentTimeMillis();
};

// Hovers over and presses the MIDI handle, then reads the offered file back and compares its notes
// with the pattern. After that it ends the drag by hand and tries the other handle.
TEST_F (PatternDragWindow, DraggingTheMidiHandleOffersTheWrittenMidiFile)
{
    ASSERT_TRUE (mapped);
    ASSERT_NE (host.getPeer(), nullptr);

    // Bass drum on every beat, snare on two and four, an accent on the snare of beat two.
    select (20);
    auto& p = slot (20);
    p.name = "Groove*";
    for (int step : { 0, 4, 8, 12 })
        p.track (0).setStep (step, StepFlags::On);
    p.track (1).setStep (4, StepFlags::On | StepFlags::Accent);
    p.track (1).setStep (12, StepFlags::On);

    editorDrag.showExportOverlay();
    EXPECT_TRUE (dragPanel.isVisible());
    EXPECT_EQ (dragPanel.getBounds().getCentre(), editorDrag.getLocalBounds().getCentre());

    mouse (midiHandle, { 40, 20 }, false);
    EXPECT_EQ (midiHandle.getMouseCursor(), editorDrag.getDragCursor());
    click (midiHandle, { 40, 20 });
    testing_support::pumpMessages (20);

    // These must hold before the entries are indexed below, so they stop the test instead of
    // letting it go on.
    ASSERT_EQ (dragStarts.size(), 1);
    ASSERT_EQ (dragStarts[0].size(), 1);
    const juce::File file (dragStarts[0][0]);
    EXPECT_EQ (file.getFileName(), "Groove.mid");
    EXPECT_EQ (file.getParentDirectory(), engine().getInstanceTempFolder());
    ASSERT_TRUE (file.existsAsFile());

    juce::FileInputStream in (file);
    juce::MidiFile midi;
    ASSERT_TRUE (midi.readFrom (in));
    EXPECT_EQ (midi.getTimeFormat(), 960);
    ASSERT_EQ (midi.getNumTracks(), 1);

    // At 960 ticks to the quarter a sixteenth step is 240 ticks, so step 4 falls on 960 and step
    // 12 on 2880. The set leaves out velocity, so the accent on the snare is not compared, and it
    // would merge a note written twice.
    std::set<std::pair<int, int>> notes; // (note, tick)
    for (const auto* e : *midi.getTrack (0))
        if (e->message.isNoteOn())
            notes.insert ({ e->message.getNoteNumber(), juce::roundToInt (e->message.getTimeStamp()) });

    const int bd = engine().getDrumMap().getFirstNote (0);
    const int sd = engine().getDrumMap().getFirstNote (1);
    const std::set<std::pair<int, int>> expected { { bd, 0 }, { bd, 960 }, { bd, 1920 }, { bd, 2880 }, { sd, 960 }, { sd, 2880 } };
    EXPECT_EQ (notes, expected);

    // The drag's end returns the handles to rest; the pattern handle offers a pattern file.
    ASSERT_TRUE (whenFinished != nullptr);
    whenFinished();
    click (patternHandle, { 40, 20 });
    ASSERT_EQ (dragStarts.size(), 2);
    EXPECT_EQ (juce::File (dragStarts[1][0]).getFileName(), "Groove.bv2seq");

    // A press elsewhere starts nothing, nor does a selection past the bank.
    click (dragPanel, { 100, 55 });
    EXPECT_EQ (midiHandle.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    // The first index past four banks of twelve. The handle is pressed just as before, so the
    // selection alone keeps a third drag from starting.
    select (48);
    click (midiHandle, { 40, 20 });
    EXPECT_EQ (dragStarts.size(), 2);
}

// One pair of files is dropped twice, on the selector and on the panel around it, to show that the
// position picks the target: the selector fills a run of slots in its shown bank, the panel only
// the selected slot.
TEST_F (PatternDragWindow, FilesDraggedOverTheWindowReachTheirTargets)
{
    ASSERT_TRUE (mapped);
    ASSERT_NE (host.getPeer(), nullptr);
    shownBank = 1;
    select (2);

    juce::StringArray two { patternFile ("W1.bv2seq").getFullPathName(), patternFile ("W2.bv2seq").getFullPathName() };

    // Over the selector's seventh button (3rd column, 2nd row): its cell and the next are lit.
    juce::ComponentPeer::DragInfo info;
    info.files = two;
    info.position = inHost (*buttons[6], { 20, 20 }).roundToInt();
    EXPECT_TRUE (peer().handleDragMove (info));
    EXPECT_EQ (selector.getHighlightCount(), 2);
    EXPECT_EQ (selector.getHighlightColumn(), 2);
    EXPECT_EQ (selector.getHighlightRow(), 1);

    EXPECT_TRUE (peer().handleDragDrop (info));
    // The peer hands the drop to its target through the message queue, so the slots change only
    // once messages have run.
    testing_support::pumpMessages (30);
    // The seventh cell of bank 1 is slot 12 + 6 = 18. Two files fill 18 and 19, and 20 shows that
    // loading stopped.
    EXPECT_EQ (names (18, 3), juce::StringArray ({ "W1", "W2", "- Empty -" }));
    EXPECT_EQ (selector.getHighlightCount(), 0);

    // Over the edit panel outside the selector: the overlay, then the first file in the selected slot.
    info.position = inHost (editPanel, { 450, 200 }).roundToInt();
    EXPECT_TRUE (peer().handleDragMove (info));
    editorDrag.updateOverlayNow();
    EXPECT_TRUE (editorDrag.getDropLabel().isShowing());
    EXPECT_TRUE (peer().handleDragDrop (info));
    testing_support::pumpMessages (30);
    EXPECT_EQ (slot (2).name, "W1");
    EXPECT_FALSE (editorDrag.getDropLabel().isShowing());

    // A file exported by this instance is refused there.
    const auto exported = engine().getInstanceTempFolder().getChildFile ("Back.bv2seq");
    ASSERT_TRUE (exported.replaceWithText (Pattern().toXmlText (false)));
    info.files = { exported.getFullPathName() };
    // The name and the contents would do, so it is the folder that rules the file out. False means
    // that no component under the pointer took the drag.
    EXPECT_FALSE (peer().handleDragMove (info));
    peer().handleDragExit (info);
}
} // namespace
