#include <gtest/gtest.h>

#include "BrowserPanesTestSupport.h"
#include "browser/FilterGroupComp.h"
#include "browser/ItemInfo.h"
#include "content/PresetsDirectoryContent.h"
#include "support/TestHelpers.h"

using browser_panes_test::findChip;
using browser_panes_test::itemsNamed;
using browser_panes_test::WritableSource;
using browser_test::split;

namespace
{
// The pane on its own (no browser), over a user folder and a factory package stand-in.
struct ItemInfoFixture : ::testing::Test
{
    WritableSource user { "User", false, { { "Kick A", "Bass|Dark" }, { "Kick B", "Bass" }, { "Kick C", "" } } };
    WritableSource factory { "Factory", true, { { "Init", "Bass" } } };
    ItemInfo info { nullptr };

    ItemInfoFixture()
    {
        info.setSize (220, 600);
        TagFilter design;
        design.addGroup ("Sound", { "Bass", "Dark", "Bright" }, 0);
        info.setTagFilter (design);
    }

    void select (ContentSource& source, const juce::StringArray& names)
    {
        const auto items = itemsNamed (source, names);
        setBrowserSelection (info.selection, items.isEmpty() ? nullptr : items.getFirst().get(), items);
    }

    juce::String tagsOf (const juce::String& name) { return user.findItem (name)->metadata.tags.joinIntoString ("|"); }
};
} // namespace

TEST_F (ItemInfoFixture, SharedAndMixedTagsAreCommittedPerItem)
{
    struct Row
    {
        const char* clicks;   // chips clicked once each, in order
        const char* kickA;
        const char* kickB;
    };
    // Bass starts on (both carry it), Dark mixed (one carries it); a click moves a chip one
    // step: mixed -> on -> off, on -> off.
    const Row rows[] = {
        { "", "Dark|Bass", "Bass" },             // untouched: the shared tag moves to the end
        { "Dark", "Bass|Dark", "Bass|Dark" },    // mixed turned on: every item gets it
        { "Dark|Dark", "Bass", "Bass" },         // mixed -> on -> off: removed; Bass stays on
        { "Bass", "Dark", "" },                  // on -> off: removed everywhere
    };

    for (const auto& r : rows)
    {
        user.setListed ({ { "Kick A", "Bass|Dark" }, { "Kick B", "Bass" }, { "Kick C", "" } });
        select (user, { "Kick A", "Kick B" });
        EXPECT_EQ (info.commonTags, juce::StringArray ({ "Bass" }));
        EXPECT_EQ (info.partialTags, juce::StringArray ({ "Dark" }));

        info.tagsHeader.clickEdit();
        ASSERT_EQ (info.mode, 1);

        for (const auto& tag : split (r.clicks))
        {
            auto* chip = findChip (info.tagsEditor, tag);
            ASSERT_NE (chip, nullptr) << tag;
            chip->leftClick();
        }

        info.tagsHeader.clickOK();
        EXPECT_EQ (info.mode, 0);
        EXPECT_EQ (tagsOf ("Kick A"), juce::String (r.kickA)) << r.clicks;
        EXPECT_EQ (tagsOf ("Kick B"), juce::String (r.kickB)) << r.clicks;
    }
}

// An item whose file lists more tags than a group shows chips for keeps every tag through an
// edit of its tags: the tags without a chip keep the state they had.
TEST_F (ItemInfoFixture, TagsWithoutAChipSurviveATagEdit)
{
    juce::StringArray huge;
    for (int i = 0; i < FilterGroupComp::maxChips + 200; ++i)
        huge.add ("T" + juce::String (i));
    const auto last = huge[huge.size() - 1];

    TagFilter design;
    design.assignNewTags (huge, {});
    info.setTagFilter (design);

    const struct Row
    {
        juce::StringArray selected;
        const char* click;        // a chip clicked once (empty: none)
        juce::StringArray huge;   // the big item's tags afterwards, in any order
        juce::StringArray other;
    } rows[] = {
        { { "Huge" }, "", huge, { last } },
        { { "Huge" }, "T0", juce::StringArray (huge.begin() + 1, huge.size() - 1), { last } },
        // The tag both carry has no chip: it stays on for both, the big item's others mixed.
        { { "Huge", "Other" }, "", huge, { last } },
        { { "Huge", "Other" }, "T1", huge, { last, "T1" } },
    };

    const auto sorted = [] (juce::StringArray a) { a.sort (false); return a; };

    for (const auto& r : rows)
    {
        user.setListed ({ { "Huge", huge.joinIntoString ("|") }, { "Other", last } });
        select (user, r.selected);
        info.tagsHeader.clickEdit();
        ASSERT_EQ (info.mode, 1);
        ASSERT_EQ (findChip (info.tagsEditor, last), nullptr);

        if (juce::String (r.click).isNotEmpty())
        {
            auto* chip = findChip (info.tagsEditor, r.click);
            ASSERT_NE (chip, nullptr);
            ASSERT_TRUE (chip->leftClick());
        }

        info.tagsHeader.clickOK();
        EXPECT_EQ (sorted (user.findItem ("Huge")->metadata.tags), sorted (r.huge)) << r.click;
        EXPECT_EQ (sorted (user.findItem ("Other")->metadata.tags), sorted (r.other)) << r.click;
    }
}

TEST_F (ItemInfoFixture, FactoryTagsAreLockedWhenAFactoryItemIsSelected)
{
    TagFilter factoryDesign;
    factoryDesign.addGroup ("Sound", { "Bass", "Dark", "Bright" }, 0);
    info.factoryFilter = factoryDesign;

    auto items = itemsNamed (user, { "Kick C" });
    items.addArray (itemsNamed (factory, { "Init" }));
    setBrowserSelection (info.selection, items.getFirst().get(), items);

    EXPECT_TRUE (info.anyReadOnly);
    EXPECT_TRUE (info.lockedTags.contains ("Bass"));
    EXPECT_FALSE (info.authorHeader.editButton.isVisible());
    EXPECT_FALSE (info.descriptionHeader.editButton.isVisible());
    EXPECT_FALSE (info.deleteButton.isVisible());
    EXPECT_TRUE (info.tagsHeader.editButton.isVisible());
    EXPECT_EQ (info.moreLabel.getText(), "+ 1 more");

    // Confirming with the locked chip mixed adds it to neither item.
    info.tagsHeader.clickEdit();
    info.tagsHeader.clickOK();
    EXPECT_EQ (tagsOf ("Kick C"), "");
}

TEST_F (ItemInfoFixture, AuthorAndDescriptionCommitsAndCancels)
{
    struct Row
    {
        const char* typed;
        bool confirm;
        int writes;          // per selected item
        const char* stored;  // what the items hold afterwards
    };
    const Row rows[] = {
        { "  Jo  ", true, 1, "Jo" },    // trimmed
        { "", true, 0, "" },            // unchanged after trimming: nothing written
        { "Max", false, 0, "" },        // cancelled
    };

    for (const auto& r : rows)
    {
        user.authorWrites = 0;
        for (auto* name : { "Kick A", "Kick B" })
            user.findItem (name)->metadata.author = {};

        select (user, { "Kick A", "Kick B" });
        info.authorHeader.clickEdit();
        ASSERT_EQ (info.mode, 2);
        EXPECT_FALSE (info.authorEditor.isReadOnly());
        info.authorEditor.setText (r.typed, true);

        if (r.confirm)
            info.authorEditor.onReturnKey();
        else
            info.authorEditor.onEscapeKey();

        EXPECT_EQ (info.mode, 0);
        EXPECT_TRUE (info.authorEditor.isReadOnly());
        EXPECT_EQ (user.authorWrites, r.writes * 2) << r.typed;
        EXPECT_EQ (user.findItem ("Kick B")->metadata.author, r.stored) << r.typed;
        EXPECT_EQ (info.selection.current.metadata.author, juce::String (r.stored));
    }

    // Over-long input is cut.
    select (user, { "Kick A" });
    info.authorHeader.clickEdit();
    info.authorEditor.setText (juce::String::repeatedString ("a", 65), true);
    testing_support::pumpMessages (30);
    EXPECT_EQ (info.authorEditor.getText().length(), 64);
    info.authorHeader.clickCancel();

    info.descriptionHeader.clickEdit();
    ASSERT_EQ (info.mode, 3);
    info.descriptionEditor.setText (juce::String::repeatedString ("d", 1030), true);
    testing_support::pumpMessages (30);
    EXPECT_EQ (info.descriptionEditor.getText().length(), 1024);
    info.descriptionHeader.clickOK();
    EXPECT_EQ (user.descriptionWrites, 1);
    EXPECT_EQ (user.findItem ("Kick A")->metadata.desc.length(), 1024);
}

TEST_F (ItemInfoFixture, WhatThePaneShows)
{
    int modeChanges = 0;
    info.onModeChanged = [&modeChanges] { ++modeChanges; };

    // No current item: nothing but the pane.
    setBrowserSelection (info.selection, nullptr, {});
    EXPECT_FALSE (info.nameLabel.isVisible());
    EXPECT_FALSE (info.line.isVisible());
    EXPECT_FALSE (info.viewport.isVisible());
    EXPECT_FALSE (info.deleteButton.isVisible());

    // A legacy bank item without its own description shows the bank's text.
    WritableSource bank ("Old v1.6", true, { { "Pattern 1" } }, true);
    bank.defaultDescription = "Pattern from imported legacy version's bank.";
    select (bank, { "Pattern 1" });
    EXPECT_TRUE (info.nameLabel.isVisible());
    EXPECT_EQ (info.nameLabel.getText(), "Pattern 1");
    EXPECT_EQ (info.descriptionEditor.getText(), bank.defaultDescription);
    EXPECT_FALSE (info.moreLabel.isVisible());

    // Geometry: delete button top right, the viewport below the line.
    select (user, { "Kick A" });
    EXPECT_TRUE (info.deleteButton.isVisible());
    EXPECT_EQ (info.deleteButton.getBounds(), juce::Rectangle<int> (198, 0, 22, 22));
    EXPECT_EQ (info.line.getY(), info.nameLabel.getBottom() + 5);
    EXPECT_EQ (info.viewport.getY(), info.line.getBottom() + 5);
    EXPECT_EQ (info.tagsHeader.getY(), 0);
    EXPECT_EQ (info.authorHeader.getY(), info.tagsEditor.getBottom() + 5);
    EXPECT_EQ (info.descriptionEditor.getHeight(), 100);

    // Editing hides the delete button and locks the other blocks.
    info.descriptionHeader.clickEdit();
    EXPECT_FALSE (info.deleteButton.isVisible());
    EXPECT_FALSE (info.authorHeader.isEnabled());
    EXPECT_FALSE (info.descriptionHeader.arrow.isEnabled());
    EXPECT_TRUE (info.descriptionHeader.title.clickable);
    info.descriptionHeader.clickCancel();
    EXPECT_TRUE (info.authorHeader.isEnabled());
    EXPECT_EQ (modeChanges, 2);
}

// A tag edit that could not be written to an item leaves that item as it was and tells the user.
TEST_F (ItemInfoFixture, FailedTagWritesAreReported)
{
    juce::StringArray messages;
    info.onSaveFailed = [&] (const juce::String& m) { messages.add (m); };
    user.failingTagWrites = { "Kick B" };

    select (user, { "Kick A", "Kick B" });
    info.tagsHeader.clickEdit();
    auto* chip = findChip (info.tagsEditor, "Dark");
    ASSERT_NE (chip, nullptr);
    chip->leftClick();
    info.tagsHeader.clickOK();

    EXPECT_EQ (tagsOf ("Kick A"), juce::String ("Bass|Dark"));
    EXPECT_EQ (tagsOf ("Kick B"), juce::String ("Bass"));
    ASSERT_EQ (messages.size(), 1);
    EXPECT_TRUE (messages[0].contains ("one item")) << messages[0];

    // Nothing failing: nothing reported.
    user.failingTagWrites.clear();
    select (user, { "Kick C" });
    info.tagsHeader.clickEdit();
    info.tagsHeader.clickOK();
    EXPECT_EQ (messages.size(), 1);
}

namespace
{
// A user folder on disk whose kits carry exactly as many tags as one item may, more than that
// (one of them longer than a tag may be), and one tag.
struct TagBoundsFixture : ::testing::Test
{
    testing_support::TempFolder temp;
    juce::File folder = temp.get().getChildFile ("Kits");
    browser_test::QuietHost host { temp.get().getChildFile ("settings") };
    juce::StringArray full, many;
    std::unique_ptr<PresetsDirectoryContent<Preset>> source;
    ItemInfo info { nullptr };
    juce::StringArray messages;

    void SetUp() override
    {
        for (int i = 0; i < TagLimits::maxTagsPerItem + 51; ++i)
            many.add ("Tag " + juce::String (i));

        many.set (120, juce::String::repeatedString ("L", TagLimits::maxTagLength + 20));

        for (int i = 0; i < TagLimits::maxTagsPerItem; ++i)
            full.add (many[i]);

        browser_test::writePresetFile (folder.getChildFile ("Full.bvkit"), full.joinIntoString ("|"));
        browser_test::writePresetFile (folder.getChildFile ("Many.bvkit"), many.joinIntoString ("|"));
        browser_test::writePresetFile (folder.getChildFile ("Small.bvkit"), "Tag 0");
        source = std::make_unique<PresetsDirectoryContent<Preset>> (&host, "User", 1, folder, ".bvkit");
        source->refresh (true);

        TagFilter design;
        design.addGroup ("Mine", { "Extra" }, 0);
        design.assignNewTags (many, {});
        info.setSize (220, 600);
        info.setTagFilter (design);
        info.onTagsRefused = [this] (const juce::String& m) { messages.add (m); };
    }

    void edit (const juce::String& itemName)
    {
        const auto items = browser_panes_test::itemsNamed (*source, { itemName });
        ASSERT_EQ (items.size(), 1) << itemName;
        setBrowserSelection (info.selection, items.getFirst().get(), items);
        info.tagsHeader.clickEdit();
        ASSERT_EQ (info.mode, 1);
    }

    // Types a new tag into the group "Mine" as its menu's "Add tag" does.
    void typeNewTag (const juce::String& text)
    {
        info.tagsEditor.currentGroupName = "Mine";
        info.tagsEditor.groupMenuResult (5);
        ASSERT_NE (info.tagsEditor.newTagWindow, nullptr);
        info.tagsEditor.newTagWindow->getEditor().setText (text);
        info.tagsEditor.alertWindowResult (info.tagsEditor.newTagWindow.get(), 3);
    }

    // Gives the tag "Extra" a new name as its menu's "Rename" does.
    void renameExtra (const juce::String& text)
    {
        info.tagsEditor.currentTagName = "Extra";
        info.tagsEditor.tagMenuResult (1);
        ASSERT_NE (info.tagsEditor.renameTagWindow, nullptr);
        info.tagsEditor.renameTagWindow->getEditor().setText (text);
        info.tagsEditor.alertWindowResult (info.tagsEditor.renameTagWindow.get(), 3);
    }

    juce::StringArray tagsInFile (const juce::String& itemName) const
    {
        return parseTagList (juce::parseXML (folder.getChildFile (itemName + ".bvkit"))->getStringAttribute ("tags"));
    }

    static juce::StringArray sorted (juce::StringArray tags)
    {
        tags.sort (false);
        return tags;
    }
};
} // namespace

// One item may be given at most maxTagsPerItem tags of at most maxTagLength characters: more is
// refused where it is chosen, with a message, and nothing changes. Tags the file already holds
// beyond that are all kept when the item's tags are written back.
TEST_F (TagBoundsFixture, TagsBeyondTheBoundAreRefusedAtEntryAndKeptFromTheFile)
{
    EXPECT_EQ (source->findItem ("Many")->metadata.tags, many);

    const juce::String longTag = juce::String::repeatedString ("y", TagLimits::maxTagLength + 1);
    enum How { click, type, rename };
    const struct Case
    {
        const char* item;
        juce::String chosen;   // the chip clicked on, the new tag typed, or the new name of "Extra"
        How how;
        const char* refusal;   // empty: accepted
    } cases[] = {
        { "Full", "Extra", click, "at most 100 tags. \"Full\" would have 101" },
        { "Many", "Extra", click, "at most 100 tags. \"Many\" would have 152" },
        { "Small", longTag, type, "at most 100 characters. This one has 101, so it was not added" },
        { "Small", longTag, rename, "at most 100 characters. This one has 101, so the tag keeps its name" },
        { "Small", "Extra", click, "" },
    };

    for (const auto& c : cases)
    {
        messages.clear();
        edit (c.item);
        const auto before = tagsInFile (c.item);

        if (c.how != click)
        {
            if (c.how == type)
                typeNewTag (c.chosen);
            else
                renameExtra (c.chosen);

            EXPECT_EQ (info.tagsEditor.viewFilter.findGroupOfTag (c.chosen), nullptr) << c.item;
            EXPECT_NE (info.tagsEditor.viewFilter.findGroupOfTag ("Extra"), nullptr) << c.item;
        }
        else
        {
            auto* chip = browser_panes_test::findChip (info.tagsEditor, c.chosen);
            ASSERT_NE (chip, nullptr);
            EXPECT_EQ (chip->leftClick(), juce::String (c.refusal).isEmpty()) << c.item;
            EXPECT_EQ (chip->state == 1, juce::String (c.refusal).isEmpty()) << c.item;
        }

        info.tagsHeader.clickOK();

        if (juce::String (c.refusal).isEmpty())
        {
            EXPECT_TRUE (messages.isEmpty()) << c.item;
            EXPECT_EQ (sorted (tagsInFile (c.item)), sorted ({ before[0], c.chosen })) << c.item;
        }
        else
        {
            ASSERT_EQ (messages.size(), 1) << c.item;
            EXPECT_TRUE (messages[0].contains (c.refusal)) << messages[0];
            EXPECT_EQ (sorted (tagsInFile (c.item)), sorted (before)) << c.item;
        }
    }

    // Taking one tag away from the item beyond the bound writes back all the others, the long one too.
    edit ("Many");
    auto* first = browser_panes_test::findChip (info.tagsEditor, "Tag 0");
    ASSERT_NE (first, nullptr);
    ASSERT_TRUE (first->leftClick());
    info.tagsHeader.clickOK();

    auto rest = many;
    rest.remove (0);
    EXPECT_EQ (tagsInFile ("Many"), rest);
    EXPECT_TRUE (messages.isEmpty());
}
