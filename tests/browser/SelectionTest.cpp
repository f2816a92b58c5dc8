#include <gtest/gtest.h>

#include "browser/BrowserSelection.h"
#include "browser/ResultsList.h"
#include "browser/ResultsRefresh.h"
#include "BrowserTestSupport.h"

using browser_test::MemorySource;
using browser_test::namesOf;

namespace
{
// A list over two sources (factory package stand-in and user folder), three rows per column.
struct ListFixture : ::testing::Test
{
    MemorySource factory { "Factory", true, { { "Kick 10" }, { "Kick 2" }, { "snare" }, { "Tom" } }, false };
    MemorySource user { "User", false, { { "kick 2" }, { "Alpha" }, { "Zed" }, { "Tom" } } };
    BrowserSelection record;
    ResultsList list { nullptr, nullptr, record };
    int published = 0;

    void SetUp() override
    {
        record.onChange = [this] { ++published; };
        setRowsPerColumn (3);
        list.setResults (all());
    }

    void setRowsPerColumn (int rowsPerColumn)
    {
        const int scrollBar = list.viewport.getScrollBarThickness();
        list.setSize (408, rowsPerColumn * ResultsList::rowHeight + scrollBar + 4);
    }

    juce::Array<ContentItem::Ptr> all()
    {
        return ResultsRefresh::collectItems ({ &factory, &user });
    }

    ContentItem::Ptr at (int index) { return list.results[index]; }

    juce::String selectedNames() const
    {
        juce::StringArray names;
        for (const auto& i : list.selected)
            names.add (i->name + (i->source->readOnly ? "(f)" : ""));
        return names.joinIntoString (",");
    }

    juce::String currentName() const
    {
        return list.current == nullptr ? juce::String ("-") : list.current->name;
    }
};
} // namespace

TEST_F (ListFixture, ResultsAreInNaturalOrderWithFactoryFirstOnTies)
{
    juce::StringArray shown;
    for (const auto& i : list.results)
        shown.add (i->name + (i->source->readOnly ? "(f)" : ""));

    // 2 before 10, case ignored, the factory item first among equal names.
    EXPECT_EQ (shown.joinIntoString (","), juce::String ("Alpha,Kick 2(f),kick 2,Kick 10(f),snare(f),Tom(f),Tom,Zed"));

    const struct { const char* a; const char* b; int sign; } pairs[] = {
        { "a2", "a10", -1 }, { "B", "a", 1 }, { "x 1", "x 1", 0 }, { "Tom", "tom", 0 },
    };
    for (const auto& p : pairs)
    {
        ContentItem a, b;
        a.name = p.a;
        b.name = p.b;
        const int r = ResultsRefresh::compareResults (a, b);
        EXPECT_EQ ((r > 0) - (r < 0), p.sign) << p.a << " " << p.b;
    }
}

TEST_F (ListFixture, BrowserSelectionHoldsCopiesFoundAgainBySourceAndName)
{
    setBrowserSelection (record, nullptr, {});
    EXPECT_EQ (published, 1);
    EXPECT_FALSE (record.hasCurrent());
    EXPECT_EQ (record.current.source, nullptr);
    EXPECT_TRUE (record.current.metadata.tags.isEmpty());
    EXPECT_FALSE (record.current.pinned || record.current.favourite);

    const auto items = all();
    auto tomFactory = factory.findItemExactly ("Tom");
    auto tomUser = user.findItemExactly ("Tom");
    setBrowserSelection (record, tomUser.get(), { tomUser, factory.findItemExactly ("snare") });
    EXPECT_EQ (record.current.source, &user);

    // Two items of one name are told apart by their source.
    auto found = record.findSelected (items);
    ASSERT_EQ (found.size(), 2);
    EXPECT_EQ (found[0], tomUser);
    EXPECT_NE (found[0], tomFactory);

    // After a rescan the old records are gone from the lists; the copies find the new ones.
    factory.setListed ({ { "Kick 10" }, { "Tom" } });
    user.refresh (true);
    found = record.findSelected (all());
    ASSERT_EQ (found.size(), 1);
    EXPECT_NE (found[0], tomUser);
    EXPECT_EQ (found[0]->name, juce::String ("Tom"));
    EXPECT_EQ (found[0]->source, &user);
}

// A large selection (matched through a map) finds the same items in the same order as a small
// one: each record in turn, by source and exact name, the first listed item of that name.
TEST (BrowserSelection, LargeSelectionIsFoundInRecordOrder)
{
    std::vector<browser_test::ItemRow> rows;
    for (int i = 0; i < 40; ++i)
        rows.push_back ({ "Item " + juce::String (i) });

    MemorySource one ("User", false, rows);
    MemorySource two ("Other", false, rows);
    juce::Array<ContentItem::Ptr> among;
    among.addArray (one.getItems());
    among.addArray (two.getItems());

    juce::Array<ContentItem::Ptr> chosen;
    for (int i = 39; i >= 0; i -= 2)
        chosen.add (among[i]);              // from the first source, backwards
    chosen.add (among[40 + 7]);             // the same name in the second source
    chosen.add (among[5]);                  // twice

    BrowserSelection record;
    setBrowserSelection (record, nullptr, chosen);
    ContentItem missing;
    missing.source = &one;
    missing.name = "item 3";                // names compare exactly
    record.selected.add (missing);

    const auto found = record.findSelected (among);
    EXPECT_EQ (found, chosen);

    // A small selection gives the same answer for the same records.
    BrowserSelection small;
    setBrowserSelection (small, nullptr, { among[47], among[5], among[5] });
    EXPECT_EQ (small.findSelected (among), (juce::Array<ContentItem::Ptr> { among[47], among[5], among[5] }));
}

TEST_F (ListFixture, SelectionFollowsEachClick)
{
    using M = juce::ModifierKeys;
    const M none (M::leftButtonModifier), ctrl (M::leftButtonModifier | M::ctrlModifier),
        shift (M::leftButtonModifier | M::shiftModifier);

    // Each step: press and release on the row of the result index with the modifiers.
    const struct { int index; M mods; const char* selected; const char* current; } steps[] = {
        { 5, shift, "Alpha,Kick 2(f),kick 2,Kick 10(f),snare(f),Tom(f)", "Tom" }, // no anchor: from the first row
        { 1, none, "Kick 2(f)", "Kick 2" },
        { 1, ctrl, "Kick 2(f)", "Kick 2" },                  // the only selected item stays
        { 3, ctrl, "Kick 2(f),Kick 10(f)", "Kick 10" },
        { 4, shift, "Kick 10(f),snare(f)", "snare" },           // anchor: the last Ctrl-clicked item
        { 0, shift, "Alpha,Kick 2(f),kick 2,Kick 10(f)", "Alpha" },
        { 2, none, "kick 2", "kick 2" },                     // one of several, plain click: only that one
        { 3, ctrl, "kick 2,Kick 10(f)", "Kick 10" },
        { 3, ctrl, "kick 2", "kick 2" },                     // toggled off again
    };

    for (const auto& s : steps)
    {
        list.findRow (at (s.index).get())->press (s.mods, 5);
        list.findRow (at (s.index).get())->release (s.mods, 5);
        EXPECT_EQ (selectedNames(), juce::String (s.selected)) << s.index;
        EXPECT_EQ (currentName(), juce::String (s.current)) << s.index;
        EXPECT_EQ (record.selected.size(), list.selected.size());
        EXPECT_EQ (record.current.name, juce::String (s.current));
    }

    // A press where the pin and favourite buttons sit does not select.
    auto* row = list.findRow (at (6).get());
    row->mouseOver = true;
    row->press (none, row->getNameAreaRight());
    EXPECT_EQ (selectedNames(), juce::String ("kick 2"));
}

TEST_F (ListFixture, KeyboardAcrossColumns)
{
    // 8 results, 3 per column: columns [0 1 2] [3 4 5] [6 7].
    const juce::KeyPress down (juce::KeyPress::downKey), up (juce::KeyPress::upKey),
        right (juce::KeyPress::rightKey), left (juce::KeyPress::leftKey),
        shiftRight (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 0),
        shiftDown (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0),
        ctrlA ('a', juce::ModifierKeys::ctrlModifier, 0);

    const struct { const juce::KeyPress* key; int currentIndex; int selectedCount; } steps[] = {
        { &down, 0, 1 },        // no current: the first row
        { &up, 0, 1 },          // stops at the top
        { &right, 3, 1 },
        { &right, 6, 1 },
        { &right, 7, 1 },       // past the last column: the last item
        { &right, 7, 1 },
        { &left, 4, 1 },
        { &left, 1, 1 },
        { &left, 1, 1 },        // before the first column: nothing
        { &shiftDown, 2, 2 },
        { &shiftRight, 5, 5 },  // range from the anchor (1) to 5
        { &shiftRight, 5, 5 },  // past the last column with Shift: nothing
        { &ctrlA, 5, 8 },
        { &down, 6, 1 },        // from the range end
    };

    for (const auto& s : steps)
    {
        EXPECT_TRUE (list.keyPressed (*s.key));
        EXPECT_EQ (list.indexOfResult (list.current.get()), s.currentIndex) << s.key->getTextDescription();
        EXPECT_EQ (list.selected.size(), s.selectedCount) << s.key->getTextDescription();
    }

    EXPECT_FALSE (list.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (list.keyPressed (juce::KeyPress ('x')));
}

TEST_F (ListFixture, DeleteAndRenameKeysSkipFactoryItems)
{
    const juce::KeyPress del (juce::KeyPress::deleteKey),
        ctrlReturn (juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier, 0);

    const struct { int index; bool opens; } cases[] = { { 1, false }, { 2, true }, { 6, true }, { 5, false } };

    for (const auto& c : cases)
    {
        list.selectItem (at (c.index), true);
        EXPECT_TRUE (list.keyPressed (del));            // consumed either way
        EXPECT_EQ (list.deleteAlert != nullptr, c.opens) << c.index;
        list.deleteAlert.reset();

        EXPECT_TRUE (list.keyPressed (ctrlReturn));
        EXPECT_EQ (list.renameWindow != nullptr, c.opens) << c.index;
        list.renameWindow.reset();
    }

    // A factory item among several selected also blocks Delete.
    list.selectItem (at (2), true);
    list.selectItem (at (1), false);
    list.keyPressed (del);
    EXPECT_EQ (list.deleteAlert, nullptr);

    // Nothing selected: nothing to delete.
    list.clearSelection();
    list.keyPressed (del);
    EXPECT_EQ (list.deleteAlert, nullptr);
}

TEST_F (ListFixture, ContextMenuEnablement)
{
    struct Expect { bool rename, del, marks; const char* deleteText; };
    const struct { std::vector<int> selection; int rowIndex; Expect e; } cases[] = {
        { { 2 }, 2, { true, true, true, "Delete" } },
        { { 1 }, 1, { false, false, false, "Delete" } },
        { { 2, 6 }, 2, { false, true, true, "Delete items" } },
        { { 2, 1 }, 2, { false, false, false, "Delete items" } },
    };

    for (const auto& c : cases)
    {
        list.clearSelection();
        for (int i : c.selection)
            list.selectItem (at (i), false);

        auto menu = list.createContextMenu (list.findRow (at (c.rowIndex).get()));
        std::map<int, std::pair<bool, juce::String>> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items[it.getItem().itemID] = { it.getItem().isEnabled, it.getItem().text };

        EXPECT_TRUE (items[10].first);
        EXPECT_EQ (items[10].second, juce::String ("Select All"));
        EXPECT_EQ (items[11].first, c.e.rename);
        EXPECT_EQ (items[12].first, c.e.del);
        EXPECT_EQ (items[12].second, juce::String (c.e.deleteText));
        for (int id : { 1, 2, 5, 6 })
            EXPECT_EQ (items[id].first, c.e.marks) << id;
        EXPECT_EQ (items[5].second, juce::String ("Set favorite"));
    }
}

TEST_F (ListFixture, MenuMarksChangeTheSourcesSets)
{
    list.selectItem (at (0), true);   // Alpha (user)
    list.selectItem (at (7), false);  // Zed (user)

    list.contextMenuResult (1);
    EXPECT_TRUE (user.pinned.contains ("Alpha") && user.pinned.contains ("Zed"));
    EXPECT_TRUE (at (0)->pinned);
    list.contextMenuResult (5);
    EXPECT_TRUE (user.favourites.contains ("Zed"));
    list.contextMenuResult (6);
    list.contextMenuResult (2);
    EXPECT_FALSE (user.favourites.contains ("Zed") || user.pinned.contains ("Alpha"));
    EXPECT_FALSE (at (7)->favourite);

    list.contextMenuResult (10);
    EXPECT_EQ (list.selected.size(), list.results.size());
}

TEST_F (ListFixture, RefreshFindsHeldItemsAgainBySourceAndName)
{
    list.selectItem (at (6), true);   // Tom (user)
    list.selectItem (at (7), false);  // Zed, current
    const auto oldZed = list.current;

    // The user folder is rescanned: every record is new, Zed is still there, Tom is gone.
    user.setListed ({ { "kick 2" }, { "Alpha" }, { "Zed" } });
    ResultsRefresh::reselect (record, all());
    list.setResults (all());

    ASSERT_NE (list.current, nullptr);
    EXPECT_NE (list.current, oldZed);
    EXPECT_EQ (list.current, user.findItemExactly ("Zed"));
    EXPECT_EQ (list.anchor, list.current);
    EXPECT_EQ (list.rangeEnd, nullptr);
    EXPECT_EQ (selectedNames(), juce::String ("Zed"));
    EXPECT_EQ (record.current.name, juce::String ("Zed"));

    // Every held pointer points into the new results.
    for (const auto& s : list.selected)
        EXPECT_GE (list.indexOfResult (s.get()), 0);

    // When the current item goes, the first kept one becomes current in the record; the list
    // drops its own current item and keeps no pointer to the vanished record.
    list.selectItems ({ user.findItemExactly ("Alpha"), user.findItemExactly ("Zed") });
    EXPECT_EQ (currentName(), juce::String ("Zed"));
    user.setListed ({ { "Alpha" } });
    ResultsRefresh::reselect (record, all());
    EXPECT_EQ (record.current.name, juce::String ("Alpha"));
    list.setResults (all());
    EXPECT_EQ (list.current, nullptr);
    EXPECT_EQ (list.anchor, nullptr);
    EXPECT_EQ (selectedNames(), juce::String ("Alpha"));

    // Nothing left: the record is empty.
    user.setListed ({});
    ResultsRefresh::reselect (record, all());
    EXPECT_FALSE (record.hasCurrent());
    EXPECT_TRUE (record.selected.isEmpty());
}

TEST_F (ListFixture, SearchKeepsHiddenItemsSelected)
{
    list.selectItem (at (0), true);   // Alpha
    list.selectItem (at (7), false);  // Zed

    list.setResults (ResultsRefresh::searchSources ({ &factory, &user }, {}, "z", false, false));
    EXPECT_EQ (selectedNames(), juce::String ("Zed"));
    EXPECT_EQ (record.selected.size(), 2);

    list.setResults (all());
    EXPECT_EQ (selectedNames(), juce::String ("Alpha,Zed"));
}

TEST_F (ListFixture, LayoutFillsColumnsAndSurvivesAShortContainer)
{
    // Eight items in a view 400 wide: columns of 200 while more than two are needed; one
    // column that holds them all takes the whole width.
    const struct { int containerHeight; int rowsPerColumn; int containerWidth; int columnWidth; } cases[] = {
        { 60, 3, 600, 200 }, { 79, 3, 600, 200 }, { 80, 4, 400, 200 }, { 200, 10, 400, 400 }, { 160, 8, 400, 400 },
        { 19, 1, 1600, 200 }, { 1, 1, 1600, 200 },   // lower than one row: one row per column
    };

    for (const auto& c : cases)
    {
        list.container.setSize (list.container.getWidth(), c.containerHeight);
        list.layoutRows();
        EXPECT_EQ (list.rowsPerColumn, c.rowsPerColumn) << c.containerHeight;
        EXPECT_EQ (list.container.getWidth(), c.containerWidth) << c.containerHeight;

        const int k = 7;
        EXPECT_EQ (list.columnWidth, c.columnWidth) << c.containerHeight;
        EXPECT_EQ (list.getRowBounds (k), juce::Rectangle<int> ((k / c.rowsPerColumn) * c.columnWidth, (k % c.rowsPerColumn) * 20,
                                                                 c.columnWidth, 20));
        if (auto* row = list.findRow (list.shown[k].get()))
            EXPECT_EQ (row->getWidth(), c.columnWidth) << "the highlight covers the row";
        EXPECT_TRUE (list.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    }

    // A container of height 0 lays out nothing and keeps the last values.
    list.container.setSize (list.container.getWidth(), 0);
    list.layoutRows();
    EXPECT_EQ (list.rowsPerColumn, 1);

    // resized: viewport inset 4 left, right and top, none at the bottom.
    list.setSize (300, 100);
    EXPECT_EQ (list.viewport.getBounds(), juce::Rectangle<int> (4, 4, 292, 96));
    EXPECT_EQ (list.container.getHeight(), 96 - list.viewport.getScrollBarThickness());
    list.setSize (3, 2);
    EXPECT_EQ (list.viewport.getBounds(), juce::Rectangle<int> (4, 4, 0, 0));
}

TEST_F (ListFixture, RowButtonsAndNameArea)
{
    auto* row = list.findRow (at (0).get());   // Alpha, user: keeps marks
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->getBounds(), juce::Rectangle<int> (0, 0, 200, 20));
    EXPECT_EQ (row->favouriteButton.getBounds(), juce::Rectangle<int> (182, 0, 18, 18));
    EXPECT_EQ (row->pinButton.getBounds(), juce::Rectangle<int> (164, 1, 18, 18));
    EXPECT_EQ (row->getNameAreaRight(), 200);

    row->clickFavourite();
    EXPECT_TRUE (user.favourites.contains ("Alpha"));
    EXPECT_TRUE (row->favouriteButton.isVisible());
    EXPECT_EQ (row->getNameAreaRight(), 182);

    row->mouseOver = true;
    row->update();
    EXPECT_EQ (row->getNameAreaRight(), 164);

    auto* factoryRow = list.findRow (at (1).get());
    EXPECT_FALSE (factoryRow->pinButton.isVisible());
    EXPECT_EQ (factoryRow->getNameAreaRight(), 200);
}
