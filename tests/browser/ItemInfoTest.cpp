#include <gtest/gtest.h>

#include "BrowserPanesTestSupport.h"
#include "browser/ItemInfo.h"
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
