/*
 * Drives the results list's rename, delete, drag and selected-only actions over two in-memory
 * sources, without a window. The fixture's callbacks append to one list of events, so a test can
 * check both what was reported and in what order. Dialogs are answered by calling
 * alertWindowResult directly: 0 cancels and 3 confirms. Confirming a deletion only reports it; the
 * removal is a separate call, made here on a worker thread, after which the results have to be set
 * again.
 */
#include <gtest/gtest.h>

#include "browser/ResultsList.h"
#include "browser/ResultsRefresh.h"
#include "BrowserTestSupport.h"

using browser_test::MemorySource;
using browser_test::namesOf;

namespace
{
struct ActionsFixture : ::testing::Test
{
    MemorySource factory { "Factory", true, { { "F1" }, { "F2" } }, false };
    MemorySource user { "User", false, { { "a" }, { "b" }, { "c" }, { "d" }, { "e" }, { "f" }, { "g" } } };
    BrowserSelection record;
    ResultsList list { nullptr, nullptr, record };
    juce::StringArray events;

    void SetUp() override
    {
        record.onChange = [this] { events.add ("change"); };
        list.onSelectionChanged = [this] { events.add ("selection"); };
        list.onDeleteConfirmed = [this] { events.add ("delete confirmed"); };
        list.onNameChanged = [this] (ContentItem* item, const juce::String& oldName) { events.add (oldName + ">" + item->name); };
        // Four rows, the scroll bar and the 4 pixel inset at the top add up to exactly four rows
        // per column.
        list.setSize (408, 4 * ResultsList::rowHeight + list.viewport.getScrollBarThickness() + 4);
        refreshResults();
    }

    void refreshResults() { list.setResults (ResultsRefresh::collectItems ({ &factory, &user })); }

    ContentItem::Ptr userItem (const char* name) { return user.findItemExactly (name); }
};

// Runs the deletion on a worker thread while this (message) thread answers its locks.
struct DeleteThread : juce::Thread
{
    explicit DeleteThread (ResultsList& l) : juce::Thread ("delete"), list (l) {}
    void run() override { list.deleteSelectedItems(); }
    ResultsList& list;
};
} // namespace

TEST_F (ActionsFixture, RenameThroughTheDialog)
{
    user.pinned.set ("b", true);
    user.favourites.set ("b", true);
    list.selectItem (userItem ("b"), true);
    list.selectItem (userItem ("c"), false);
    // Taking b off and putting it back leaves the selection as c, b. That order is why the renamed
    // item is later expected at record.selected[1].
    list.selectItem (userItem ("b"), false);   // b off again, c current
    list.selectItem (userItem ("b"), false);   // b on, current
    events.clear();

    // Each case: typed text, answer, whether the source accepts the rename.
    const struct { const char* typed; int answer; bool sourceAccepts; const char* expectedName; } cases[] = {
        { "zz", 0, true, "b" },        // cancelled
        { "zz", 3, false, "b" },       // the source refuses: nothing changes, nothing reported
        { "zz", 3, true, "zz" },
    };

    for (const auto& c : cases)
    {
        // The last case expects zz, but its item is still called b at this point. The pointer is
        // kept across the answer, so the name check below shows that this same item was renamed in
        // place.
        auto target = user.findItemExactly (juce::String (c.expectedName) == "zz" ? "b" : c.expectedName);
        list.renameItem (target);
        ASSERT_NE (list.renameWindow, nullptr);
        EXPECT_EQ (list.renameWindow->getText(), target->name);
        list.renameWindow->getEditor().setText (c.typed);
        // Has to be set before the answer, because confirming the dialog is what asks the source
        // to rename.
        user.failRenames = ! c.sourceAccepts;
        list.alertWindowResult (list.renameWindow.get(), c.answer);
        EXPECT_EQ (list.renameWindow, nullptr);
        EXPECT_EQ (target->name, juce::String (c.expectedName));
    }

    // The cancelled and the refused case add nothing. The accepted one updates the record first
    // and reports the old and new name afterwards.
    EXPECT_EQ (events.joinIntoString (","), juce::String ("change,b>zz"));
    // Pins and favourites are kept by name, so a rename has to carry them over to the new one.
    EXPECT_TRUE (user.pinned.contains ("zz") && user.favourites.contains ("zz"));
    EXPECT_FALSE (user.pinned.contains ("b") || user.favourites.contains ("b"));
    EXPECT_EQ (record.current.name, juce::String ("zz"));
    EXPECT_EQ (record.selected[1].name, juce::String ("zz"));
    // Sorted again: zz is last.
    EXPECT_EQ (list.results.getLast()->name, juce::String ("zz"));

    // Typed separators never reach the name: the dialog drops them.
    list.renameItem (userItem ("a"));
    // The dialog opens with the current name, so it is emptied first. Inserting at the caret goes
    // through the editor's input filter, as typing does, while setText skips it; the loop below
    // relies on that to get bad names past the dialog.
    list.renameWindow->getEditor().setText ({});
    list.renameWindow->getEditor().insertTextAtCaret ("../x");
    EXPECT_EQ (list.renameWindow->getText(), juce::String ("..x"));

    // And a name that gets past the dialog is refused at the file boundary.
    for (const char* bad : { "../x", "..", "a/b" })
    {
        list.renameWindow->getEditor().setText (bad);
        list.alertWindowResult (list.renameWindow.get(), 3);
        EXPECT_EQ (userItem ("a")->name, juce::String ("a")) << bad;
        // Each answer closes the dialog, so it is opened again for the next name.
        list.renameItem (userItem ("a"));
    }
}

TEST_F (ActionsFixture, DeleteConfirmationAndDeletion)
{
    list.selectItem (userItem ("c"), true);
    list.selectItem (userItem ("d"), false);

    // Cancel from the delete button's selected-only view returns to all results.
    list.setSelectedOnly (false);
    juce::TextButton deleteButton;
    list.attachDeleteButton (deleteButton);
    record.selected.add (ContentItem());   // the record holds an item the list does not show
    // The record now holds three items and the list's own selection two, and the button still
    // switches to the selected-only view and asks.
    deleteButton.onClick();
    EXPECT_TRUE (list.selectedOnly);
    ASSERT_NE (list.deleteAlert, nullptr);
    list.alertWindowResult (list.deleteAlert.get(), 0);
    EXPECT_FALSE (list.selectedOnly);
    EXPECT_EQ (list.deleteAlert, nullptr);
    EXPECT_EQ (list.shown.size(), list.results.size());

    // Selects c and d afresh, so the deletion does not depend on the extra record entry added
    // above.
    list.selectItem (userItem ("c"), true);
    list.selectItem (userItem ("d"), false);
    list.confirmDelete();
    events.clear();
    // No change or selection event follows the answer: c and d are still there until
    // deleteSelectedItems runs.
    list.alertWindowResult (list.deleteAlert.get(), 3);
    EXPECT_EQ (events.joinIntoString (","), juce::String ("delete confirmed"));

    DeleteThread worker (list);
    worker.startThread();
    ASSERT_TRUE (testing_support::waitUntil ([&] { return ! worker.isThreadRunning(); }));

    // The rows stay empty after the deletion until refreshResults supplies new results.
    EXPECT_EQ (list.rows.size(), 0);
    EXPECT_FALSE (record.hasCurrent());
    EXPECT_TRUE (record.selected.isEmpty());
    EXPECT_EQ (namesOf (user.getItems()).joinIntoString ("|"), juce::String ("a|b|e|f|g"));

    // The next results: the item that moved into the first deleted place is the keyboard base,
    // without being selected.
    refreshResults();
    ASSERT_NE (list.current, nullptr);
    // Ignoring case, the results were a, b, c, d, e, f, F1, F2, g. With c and d gone from places 2
    // and 3, e stands at place 2, and the down key then moves on to f.
    EXPECT_EQ (list.current->name, juce::String ("e"));
    EXPECT_TRUE (list.selected.isEmpty());
    list.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (list.current->name, juce::String ("f"));
}

TEST_F (ActionsFixture, DragImageShowsFiveNamesAndTheRest)
{
    EXPECT_FALSE (list.startDragOfSelection());
    EXPECT_FALSE (list.createDragImage (1.0f).isValid());

    // Up to five names take a line each, and anything beyond that shares one more line: 7 items
    // give 5 + 1 = 6 lines, 120 pixels high at scale 1 and 240 at scale 2.
    const struct { int count; float scale; int lines; } cases[] = { { 1, 1.0f, 1 }, { 5, 1.0f, 5 }, { 7, 1.0f, 6 }, { 7, 2.0f, 6 } };

    for (const auto& c : cases)
    {
        list.clearSelection();
        // Starting at index 2, seven items reach index 8, the last of the nine results.
        for (int i = 0; i < c.count; ++i)
            list.selectItem (list.results[i + 2], false);

        const auto image = list.createDragImage (c.scale);
        EXPECT_EQ (image.getHeight(), c.lines * juce::roundToInt (20 * c.scale)) << c.count;
        EXPECT_EQ (image.getWidth(), juce::roundToInt (200 * c.scale)) << c.count;
        // The last column is sampled to show that the background spans the full scaled width. An
        // alpha of 191 is about three quarters of 255, and the colour tolerance covers rounding
        // from premultiplied storage.
        const auto pixel = image.getPixelAt (image.getWidth() - 1, 0);
        EXPECT_EQ (pixel.getAlpha(), 191);
        EXPECT_NEAR (pixel.getFloatRed(), 1.0f, 0.02f);
        EXPECT_NEAR (pixel.getFloatGreen(), 0.647f, 0.02f);
    }

    // Refused by the browser: no drag, no files dropped outside.
    list.isDragAllowed = [] { return false; };
    // Seven items are still selected from the last case, so only the callback can be what refuses
    // the drag.
    EXPECT_FALSE (list.startDragOfSelection());
    juce::StringArray files;
    bool canMove = true;
    const juce::DragAndDropTarget::SourceDetails details (juce::var (123), &list, {});
    EXPECT_FALSE (list.shouldDropFilesWhenDraggedExternally (details, files, canMove));
    EXPECT_TRUE (files.isEmpty());
}

TEST_F (ActionsFixture, SelectedOnlyViewShowsTheRecordsCopies)
{
    // One selected item in the record: the view stays off.
    list.selectItem (userItem ("g"), true);
    list.setSelectedOnly (true);
    EXPECT_FALSE (list.selectedOnly);

    list.selectItem (userItem ("a"), false);
    list.setSelectedOnly (true);
    EXPECT_TRUE (list.selectedOnly);
    // g was selected before a, yet the view lists them in result order.
    EXPECT_EQ (namesOf (list.shown).joinIntoString ("|"), juce::String ("a|g"));
    for (auto* row : list.rows)
        EXPECT_TRUE (row->selected);
    // Copies, not the sources' records.
    EXPECT_NE (list.shown[0], userItem ("a"));

    list.setSelectedOnly (false);
    EXPECT_EQ (list.shown.size(), list.results.size());
}
