#include <gtest/gtest.h>

#include "browser/FilterComp.h"
#include "browser/FilterGroupComp.h"
#include "browser/ResultsRefresh.h"
#include "BrowserTestSupport.h"

using browser_test::split;

namespace
{
struct PanelFixture : ::testing::Test
{
    FilterComp panel;
    int selectionCalls = 0, operatorCalls = 0;

    void SetUp() override
    {
        panel.onSelectionChanged = [this] { ++selectionCalls; };
        panel.onOperatorChanged = [this] { ++operatorCalls; };
    }

    void show (const TagFilter& design, int width)
    {
        panel.viewFilter = design;
        panel.width = width;
        panel.rebuildGroups();
    }

    FilterTagComp* chip (const juce::String& tag)
    {
        for (auto* row : panel.rows)
            for (auto* c : row->chips)
                if (c->getButtonText() == tag)
                    return c;
        return nullptr;
    }
};
} // namespace

TEST_F (PanelFixture, RowAndPanelHeights)
{
    // Chips as wide as a common text, so that a row 2 chips wide holds exactly two.
    TagFilter probe;
    probe.addGroup ("P", { "Tag1" }, 0);
    show (probe, 400);
    const int cw = chip ("Tag1")->getWidth();
    ASSERT_GT (cw, 8);
    const int twoWide = 5 + cw + 5 + cw + 5;

    TagFilter design;
    design.addGroup ("Empty", {}, 0);
    design.addGroup ("One", { "Tag1", "Tag2" }, 0);
    design.addGroup ("Two", { "Tag3", "Tag4", "Tag5" }, 0);
    show (design, twoWide);

    EXPECT_EQ (panel.rows[0]->getHeight(), 26);
    EXPECT_EQ (panel.rows[1]->getHeight(), 47);
    EXPECT_EQ (panel.rows[2]->getHeight(), 68);
    EXPECT_EQ (panel.getHeight(), 26 + 10 + 47 + 10 + 68 + 10);
    EXPECT_EQ (panel.rows[2]->getY(), 26 + 10 + 47 + 10);

    // Flow: the second chip ends exactly at width - 5 and stays; the third starts a new line.
    auto* row = panel.rows[2];
    EXPECT_EQ (row->chips[0]->getPosition(), juce::Point<int> (5, 26));
    EXPECT_EQ (row->chips[1]->getPosition(), juce::Point<int> (5 + cw + 5, 26));
    EXPECT_EQ (row->chips[2]->getPosition(), juce::Point<int> (5, 47));

    // One pixel narrower: every chip on a line of its own.
    show (design, twoWide - 1);
    EXPECT_EQ (panel.rows[1]->getHeight(), 68);
    EXPECT_EQ (panel.rows[2]->chips[1]->getPosition(), juce::Point<int> (5, 47));

    TagFilter none;
    show (none, 200);
    EXPECT_EQ (panel.getHeight(), 0);
}

TEST_F (PanelFixture, TitlesIconsAndToggles)
{
    TagFilter fixed;
    fixed.addGroup ("Drums", { "Kick" }, 0);
    panel.fixedFilter = fixed;
    panel.groupsEditable = true;
    panel.showOperators = true;

    TagFilter design = fixed;
    design.addGroup ("Mine", { "Wet", "Dry" }, 1);
    design.addGroup ("", { "Loose" }, 0);
    show (design, 300);

    auto* drums = panel.rows[0];
    auto* mine = panel.rows[1];
    auto* unnamed = panel.rows[2];

    EXPECT_EQ (unnamed->title.getText(), juce::String ("Unassigned"));
    EXPECT_FALSE (unnamed->title.isEnabled());
    EXPECT_FALSE (unnamed->icon.isVisible());
    // Clear of the frame drawn round the group's edge.
    EXPECT_EQ (unnamed->title.getX(), 7);
    EXPECT_EQ (mine->title.getX(), 16);

    // Only user groups open the group menu.
    EXPECT_FALSE (drums->editable);
    EXPECT_TRUE (mine->editable);
    EXPECT_FALSE (unnamed->editable);

    // One tag: never a toggle. Two: shown, starting from the group's operator.
    EXPECT_FALSE (drums->operatorToggle.isVisible());
    EXPECT_TRUE (mine->operatorToggle.isVisible());
    EXPECT_EQ (mine->operatorToggle.getButtonText(), juce::String ("All"));
    EXPECT_EQ (mine->operatorToggle.getHeight(), 16);
    EXPECT_EQ (mine->operatorToggle.getRight(), 300 - 4);

    mine->operatorToggle.setToggleState (false, juce::dontSendNotification);
    mine->operatorToggle.clicked();
    EXPECT_EQ (mine->group->all, 0);
    EXPECT_EQ (mine->operatorToggle.getButtonText(), juce::String ("Any"));
    EXPECT_EQ (operatorCalls, 1);

    // A tag too long for the row is narrowed to the row width minus 10.
    TagFilter longOne;
    longOne.addGroup ("L", { juce::String::repeatedString ("Very long tag ", 10) }, 0);
    show (longOne, 120);
    EXPECT_EQ (panel.rows[0]->chips[0]->getWidth(), 110);
    EXPECT_EQ (panel.rows[0]->chips[0]->getX(), 5);
}

TEST_F (PanelFixture, ChipCycles)
{
    TagFilter design;
    design.addGroup ("G", { "on", "off", "mixed", "locked" }, 0);
    show (design, 400);
    panel.setSelection (true, true, { "on", "locked" }, { "mixed" }, { "locked" });

    const struct { const char* tag; std::vector<int> states; std::vector<bool> marked; } cases[] = {
        { "on", { 1, 2, 1, 2 }, { false, true, false, true } },
        { "off", { 2, 1, 2 }, { false, true, false } },
        { "mixed", { 0, 1, 2, 0, 1 }, { false, true, true, false, true } },
    };

    for (const auto& c : cases)
    {
        auto* ch = chip (c.tag);
        for (size_t i = 0; i < c.states.size(); ++i)
        {
            if (i > 0)
                EXPECT_TRUE (ch->leftClick());
            EXPECT_EQ (ch->state, c.states[i]) << c.tag << " step " << i;
            EXPECT_EQ (ch->modifiedIcon->isVisible(), c.marked[i]) << c.tag << " step " << i;

            const bool inSelected = panel.selectedTags.contains (c.tag);
            const bool inPartial = panel.partialTags.contains (c.tag);
            EXPECT_EQ (inSelected, ch->state == 1);
            EXPECT_EQ (inPartial, ch->state == 0);
        }
    }

    EXPECT_EQ (selectionCalls, 3 + 2 + 4);
    EXPECT_EQ (panel.collectTagsInState (1).joinIntoString ("|"), juce::String ("mixed|locked"));

    // A locked chip shows its mark (with icons on) and ignores clicks.
    auto* locked = chip ("locked");
    EXPECT_TRUE (locked->lockedIcon->isVisible());
    EXPECT_FALSE (locked->modifiedIcon->isVisible());
    EXPECT_FALSE (locked->leftClick());
    EXPECT_EQ (locked->state, 1);

    // Icons off: no marks, narrower chips.
    const int withIcons = locked->getWidth();
    panel.setSelection (true, false, {}, {}, { "locked" });
    EXPECT_FALSE (locked->lockedIcon->isVisible());
    EXPECT_EQ (locked->getWidth(), withIcons - 12);

    // A chip the owner has not set yet ignores clicks.
    FilterTagComp fresh (panel, "x");
    EXPECT_FALSE (fresh.leftClick());

    // Disabled: no clicks.
    panel.setSelection (false, false, {}, {}, {});
    EXPECT_FALSE (chip ("on")->leftClick());
}

TEST_F (PanelFixture, ChipColoursAndPadding)
{
    EXPECT_EQ (FilterTagComp::darken (juce::Colour (0xfff25e0d)), juce::Colour (0xffd2510b));
    EXPECT_EQ (FilterTagComp::darken (juce::Colour (0x80ffffff)).getAlpha(), 0x80);

    // A chip 16 high is padded by 4 on each side; icons add their area's right edge (12).
    TagFilter design;
    design.addGroup ("G", { "Tag" }, 0);
    show (design, 300);
    auto* c = chip ("Tag");
    const auto font = c->getLookAndFeel().getTextButtonFont (*c, 16);
    EXPECT_EQ (c->getWidth(), (int) std::ceil (font.getStringWidthFloat ("Tag")) + 8);
    EXPECT_EQ (c->getHeight(), 16);
    panel.setSelection (true, true, {}, {}, {});
    EXPECT_EQ (c->getWidth(), (int) std::ceil (font.getStringWidthFloat ("Tag")) + 8 + 12);

    // Fill colours by state, enabled and disabled: off 17 / 20, on 18 / 21; mixed is off above, on below.
    const auto& colours = panel.theme->colours;
    const struct { bool enabled; const char* selected; const char* partial; juce::Colour top, bottom; } cases[] = {
        { true, "", "", colours[17], colours[17] },
        { true, "Tag", "", colours[18], colours[18] },
        { true, "", "Tag", colours[17], colours[18] },
        { false, "", "", colours[20], colours[20] },
        { false, "Tag", "", colours[21], colours[21] },
        { false, "", "Tag", colours[20], colours[21] },
    };

    for (const auto& k : cases)
    {
        panel.setSelection (true, false, split (k.selected), split (k.partial), {});
        panel.setEnabled (k.enabled);
        juce::Image image (juce::Image::ARGB, c->getWidth(), c->getHeight(), true);
        juce::Graphics g (image);
        c->paintEntireComponent (g, false);
        const int x = c->getWidth() - 2;
        EXPECT_EQ (image.getPixelAt (x, 4).withAlpha (1.0f), k.top.withAlpha (1.0f)) << k.enabled << k.selected << k.partial;
        EXPECT_EQ (image.getPixelAt (x, 11).withAlpha (1.0f), k.bottom.withAlpha (1.0f)) << k.enabled << k.selected << k.partial;
    }
    panel.setEnabled (true);
}

TEST_F (PanelFixture, PanelMenusAndDesignEdits)
{
    TagFilter fixed;
    fixed.addGroup ("Drums", { "Kick" }, 0);
    panel.fixedFilter = fixed;
    TagFilter design = fixed;
    design.addGroup ("A", { "a" }, 0);
    design.addGroup ("B", {}, 0);
    design.addGroup ("", { "u" }, 0);
    show (design, 300);

    auto enabled = [] (juce::PopupMenu menu)
    {
        std::map<int, bool> items;
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            items[it.getItem().itemID] = it.getItem().isEnabled;
        return items;
    };

    // Group menus: 5 add tag, 1 rename, 2 remove, 3 up, 4 down.
    const struct { const char* group; bool add, rename, remove, up, down; } groups[] = {
        { "Drums", false, false, false, false, false },
        { "", false, false, false, false, false },
        { "A", true, true, false, false, true },   // first user group cannot pass the factory groups
        { "B", true, true, true, true, false },    // last named group before the unnamed one
    };

    for (const auto& g : groups)
    {
        auto items = enabled (panel.createGroupMenu (g.group));
        EXPECT_EQ (items[5], g.add) << g.group;
        EXPECT_EQ (items[1], g.rename) << g.group;
        EXPECT_EQ (items[2], g.remove) << g.group;
        EXPECT_EQ (items[3], g.up) << g.group;
        EXPECT_EQ (items[4], g.down) << g.group;
    }

    // Tag menus: a user tag may move to B only (not its own group, factory or unnamed groups).
    auto tagItems = enabled (panel.createTagMenu ("a"));
    EXPECT_TRUE (tagItems[1]);
    EXPECT_TRUE (tagItems[2]);
    EXPECT_TRUE (tagItems.count (101) == 0 && tagItems.count (102) == 1 && tagItems.count (100) == 0);
    auto factoryItems = enabled (panel.createTagMenu ("Kick"));
    EXPECT_FALSE (factoryItems[1]);
    EXPECT_FALSE (factoryItems[2]);
    EXPECT_FALSE (enabled (panel.createTagMenu ("u"))[2]);   // in the unnamed group: nothing to remove from

    juce::StringArray moves;
    panel.onTagMoved = [&] (FilterComp&, const juce::String& tag, const juce::String& group) { moves.add (tag + ">" + group); };
    panel.onGroupMoved = [&] (FilterComp&, const juce::String& group) { moves.add ("moved " + group); };
    panel.onGroupRemoved = [&] (FilterComp&, const juce::String& group) { moves.add ("removed " + group); };

    panel.currentTagName = "a";
    panel.tagMenuResult (102);          // into B
    panel.currentGroupName = "A";
    panel.groupMenuResult (2);          // A is empty now: removed
    panel.currentGroupName = "B";
    panel.groupMenuResult (3);          // cannot pass Drums: refused like the menu entry
    panel.currentTagName = "a";
    panel.tagMenuResult (2);            // taken out of B
    EXPECT_EQ (moves.joinIntoString (","), juce::String ("a>B,removed A,a>"));
    EXPECT_EQ (panel.viewFilter.getGroupNames().joinIntoString (","), juce::String ("Drums,B,"));
    EXPECT_EQ (panel.rows.size(), 3);
}

TEST_F (PanelFixture, DialogAnswersEditTheDesign)
{
    TagFilter design;
    design.addGroup ("A", { "a", "b" }, 0);
    design.addGroup ("B", { "c" }, 0);
    show (design, 300);

    juce::StringArray calls;
    panel.onTagAdded = [&] (FilterComp& p, const juce::String& text)
    {
        calls.add ("added " + text);
        // The browser's answer selects what the panel added for the typed text.
        ResultsRefresh::addTypedTagsToSelection (p.selectedTags, text);
    };
    panel.onTagNameChanged = [&] (FilterComp&, const juce::String& o, const juce::String& n) { calls.add (o + ">" + n); };
    panel.onGroupAdded = [&] (FilterComp&) { calls.add ("group added"); };
    panel.onGroupNameChanged = [&] (FilterComp&, const juce::String& o, const juce::String& n) { calls.add ("group " + o + ">" + n); };

    auto answer = [&] (std::unique_ptr<K48::InputTextWindow>& window, const juce::String& text, int id)
    {
        ASSERT_NE (window, nullptr);
        window->getEditor().setText (text);
        panel.alertWindowResult (window.get(), id);
        EXPECT_EQ (window, nullptr);
    };

    // A typed "fx:Wet" adds the tag "Wet" to A and selects that same tag.
    panel.currentGroupName = "A";
    panel.groupMenuResult (5);
    EXPECT_EQ (panel.newTagWindow->getText(), juce::String ("My Tag"));
    answer (panel.newTagWindow, "fx:Wet", 3);
    EXPECT_EQ (panel.viewFilter.findGroup ("A")->tags.joinIntoString ("|"), juce::String ("a|b|Wet"));
    EXPECT_TRUE (panel.selectedTags.contains ("Wet"));
    EXPECT_FALSE (panel.selectedTags.contains ("fx:Wet"));

    // A tag renamed onto a name its group holds keeps its name and calls nothing.
    panel.currentTagName = "a";
    panel.tagMenuResult (1);
    answer (panel.renameTagWindow, "b", 3);
    panel.currentTagName = "a";
    panel.tagMenuResult (1);
    answer (panel.renameTagWindow, "z", 3);
    EXPECT_EQ (panel.viewFilter.findGroup ("A")->tags.joinIntoString ("|"), juce::String ("z|b|Wet"));

    // Cancelled dialogs change nothing.
    panel.showAddGroupDialog();
    answer (panel.newGroupWindow, "C", 0);
    panel.showAddGroupDialog();
    answer (panel.newGroupWindow, "b", 3);    // refused by the model ("B" exists), still reported
    panel.currentGroupName = "B";
    panel.groupMenuResult (1);
    answer (panel.renameGroupWindow, "Beta", 3);

    EXPECT_EQ (calls.joinIntoString (","), juce::String ("added fx:Wet,a>z,group added,group B>Beta"));
    EXPECT_EQ (panel.viewFilter.getGroupNames().joinIntoString (","), juce::String ("A,Beta"));
}

// A group with a huge tag list makes chips for its first maxChips tags only, then the line
// "and N more": the panel's components and its height stay bounded whatever the group holds,
// and the tags without a chip still count in the state the panel's arrays give them.
TEST_F (PanelFixture, AHugeGroupShowsBoundedChipsAndSaysHowManyMore)
{
    constexpr int cap = FilterGroupComp::maxChips;
    const struct { int tags; const char* more; } cases[] = {
        { 0, "" },
        { 1, "" },
        { cap, "" },
        { cap + 1, "and 1 more" },
        { 100000, "and 99700 more" },
    };
    static_assert (cap == 300, "the texts above count from 300 chips");

    int heightWithMore = -1;

    for (const auto& c : cases)
    {
        juce::StringArray tags;
        for (int i = 0; i < c.tags; ++i)
            tags.add ("tag" + juce::String (i + 1));

        TagFilter design;
        design.addGroup ("Small", { "Kick", "Snare" }, 0);
        design.addGroup ("", tags, 0);
        show (design, 300);
        ASSERT_EQ (panel.rows.size(), 2) << c.tags;

        auto* big = panel.rows.getLast();
        if (c.tags == 0)
        {
            EXPECT_TRUE (big->chips.isEmpty());
            EXPECT_FALSE (big->moreLabel.isVisible());
            continue;
        }

        const int chips = juce::jmin (c.tags, cap);
        ASSERT_EQ (big->chips.size(), chips) << c.tags;
        EXPECT_EQ (big->chips.getLast()->getButtonText(), tags[chips - 1]) << c.tags;
        // Chips, title, icon, toggle, the "more" line: nothing per tag beyond the chips.
        EXPECT_LE (big->getNumChildComponents(), chips + 4) << c.tags;
        EXPECT_EQ (big->moreLabel.isVisible(), juce::String (c.more).isNotEmpty()) << c.tags;

        if (big->moreLabel.isVisible())
        {
            EXPECT_EQ (big->moreLabel.getText(), juce::String (c.more));
            // On its own line below the last chip, inside the row.
            EXPECT_GE (big->moreLabel.getY(), big->chips.getLast()->getBottom());
            EXPECT_EQ (big->getHeight(), big->moreLabel.getY() + 21);

            // The same height with one tag more than chips or with 99,700 more.
            if (heightWithMore < 0)
                heightWithMore = big->getHeight();
            EXPECT_EQ (big->getHeight(), heightWithMore) << c.tags;
        }

        // Tags without a chip are in the state the arrays give them: the last tag chosen, the
        // one before it mixed, and every other off.
        panel.setSelection (true, true, { "Kick", tags[c.tags - 1] }, { c.tags > 1 ? tags[c.tags - 2] : juce::String() }, {});
        juce::StringArray on { "Kick", tags[c.tags - 1] };
        EXPECT_EQ (panel.collectTagsInState (1), on) << c.tags;
        if (c.tags > 1)
            EXPECT_EQ (panel.collectTagsInState (0), juce::StringArray { tags[c.tags - 2] }) << c.tags;
        EXPECT_EQ (panel.collectTagsInState (2).size(), 1 + c.tags - (c.tags > 1 ? 2 : 1)) << c.tags;
    }
}

// A design of very many groups makes rows for the first maxRows of them and then the line
// "and N more groups"; the tags of the groups without a row count as the arrays give them.
TEST_F (PanelFixture, VeryManyGroupsShowBoundedRowsAndSayHowManyMore)
{
    constexpr int cap = FilterComp::maxRows;
    static_assert (cap == 200, "the texts below count from 200 rows");
    const struct { int groups; const char* more; } cases[] = {
        { 1, "" }, { cap, "" }, { cap + 1, "and 1 more group" }, { 100000, "and 99800 more groups" },
    };

    int heightWithMore = -1;

    for (const auto& c : cases)
    {
        TagFilter design;
        for (int i = 0; i < c.groups; ++i)
            design.groups.push_back ({ "G" + juce::String (i), { "t" + juce::String (i) }, 0 });
        show (design, 300);

        ASSERT_EQ (panel.rows.size(), juce::jmin (c.groups, cap)) << c.groups;
        EXPECT_LE (panel.getNumChildComponents(), cap + 1) << c.groups;
        EXPECT_EQ (panel.moreGroupsLabel.isVisible(), juce::String (c.more).isNotEmpty()) << c.groups;

        if (panel.moreGroupsLabel.isVisible())
        {
            EXPECT_EQ (panel.moreGroupsLabel.getText(), juce::String (c.more));
            EXPECT_GE (panel.moreGroupsLabel.getY(), panel.rows.getLast()->getBottom());
            EXPECT_EQ (panel.getHeight(), panel.moreGroupsLabel.getBottom() + 10);
            if (heightWithMore < 0)
                heightWithMore = panel.getHeight();
            EXPECT_EQ (panel.getHeight(), heightWithMore) << c.groups;
        }

        const auto lastTag = "t" + juce::String (c.groups - 1);
        panel.setSelection (true, false, { "t0", lastTag }, {}, {});
        EXPECT_EQ (panel.collectTagsInState (1), c.groups > 1 ? juce::StringArray ("t0", lastTag) : juce::StringArray ("t0"));
        EXPECT_EQ (panel.collectTagsInState (2).size(), juce::jmax (0, c.groups - 2)) << c.groups;
    }
}

// Many big groups share one budget of chips: each row takes up to maxChips of what is left, in
// order, and a row left with none still shows its title and how many tags it holds.
TEST_F (PanelFixture, BigGroupsShareThePanelsChips)
{
    static_assert (FilterComp::maxChipsInPanel == 5 * FilterGroupComp::maxChips, "five full rows");
    TagFilter design;
    design.addGroup ("Small", { "a", "b" }, 0);
    for (int g = 0; g < 7; ++g)
    {
        juce::StringArray tags;
        for (int i = 0; i < 400; ++i)
            tags.add ("g" + juce::String (g) + "-" + juce::String (i));
        design.addGroup ("Big " + juce::String (g), tags, 0);
    }
    show (design, 300);

    const struct { int row; int chips; const char* more; } rows[] = {
        { 0, 2, "" }, { 1, 300, "and 100 more" }, { 4, 300, "and 100 more" }, { 5, 298, "and 102 more" },
        { 6, 0, "and 400 more" }, { 7, 0, "and 400 more" },
    };

    int total = 0;
    for (auto* row : panel.rows)
        total += row->chips.size();
    EXPECT_EQ (total, FilterComp::maxChipsInPanel);

    for (const auto& r : rows)
    {
        auto* row = panel.rows[r.row];
        EXPECT_EQ (row->chips.size(), r.chips) << r.row;
        EXPECT_EQ (row->moreLabel.isVisible(), juce::String (r.more).isNotEmpty()) << r.row;
        EXPECT_EQ (row->moreLabel.getText(), juce::String (r.more)) << r.row;
    }

    // A row without chips is as high as its title and its "more" line.
    EXPECT_EQ (panel.rows[7]->getHeight(), panel.rows[7]->moreLabel.getBottom() + 5);

    // A tag of a row without chips is in the state the arrays give it.
    panel.setSelection (true, false, { "g6-7", "a" }, {}, {});
    EXPECT_EQ (panel.collectTagsInState (1), juce::StringArray ("a", "g6-7"));
}
