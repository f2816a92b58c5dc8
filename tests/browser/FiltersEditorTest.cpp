/*
 * Tests the tag filter editor: how a user's groups are read from an XML file and merged behind the
 * factory groups, how they are written back, and how chip clicks become a selection. Three filters
 * matter: userFilter comes from the file, designFilter is the merged set the panel shows, and
 * stateFilter holds the chosen tags. The fixture supplies the file, the editor and a callback
 * counter. Tests reach into the editor's members directly and compare filters as short text. A
 * user file has to be on disk before the editor is made.
 */
#include <gtest/gtest.h>

#include "browser/FilterGroupComp.h"
#include "browser/FiltersEditor.h"
#include "parameters/CheckedWriter.h"
#include "BrowserTestSupport.h"

using browser_test::split;

namespace
{
// Each test gets its own temporary folder and a fresh counter. The member temp must stay declared
// above file, whose initialiser uses it.
struct FiltersFixture : ::testing::Test
{
    testing_support::TempFolder temp;
    juce::File file = (temp / "settings").getChildFile ("User.filter");

    static TagFilter factoryDesign()
    {
        TagFilter f;
        f.addGroup ("Drums", { "Kick", "Snare" }, 0);
        f.addGroup ("Tone", { "Dark", "Bright" }, 0);
        return f;
    }

    void writeUserFile (const juce::String& groupsXml)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("<?xml version=\"1.0\"?>\r\n<Filter>" + groupsXml + "</Filter>");
    }

    // The callback is attached last, so building the design does not count as a state change. It
    // captures the fixture, so the editor must not outlive the test. Without the factory design,
    // only what the user file holds is in the design.
    std::unique_ptr<FiltersEditor> makeEditor (bool withFactory = true)
    {
        auto editor = std::make_unique<FiltersEditor> (file);
        if (withFactory)
        {
            editor->factoryFilter = factoryDesign();
            editor->panel.fixedFilter = editor->factoryFilter;
            editor->rebuildDesign();
        }
        editor->onStateChanged = [this] { ++stateChanges; };
        return editor;
    }

    // Finds the first chip with this exact text, or null if no row has one. The panel keeps
    // ownership.
    FilterTagComp* chip (FiltersEditor& editor, const juce::String& tag)
    {
        for (auto* row : editor.panel.rows)
            for (auto* c : row->chips)
                if (c->getButtonText() == tag)
                    return c;
        return nullptr;
    }

    // Writes each group as name:tag|tag, with a star when all its tags must match, and joins
    // groups with semicolons. Drums with Kick and all set to 1 gives "Drums:Kick*"; a group
    // without a name starts with the colon, as in ":Loose"; a filter without groups gives an empty
    // string.
    static juce::String describe (const TagFilter& f)
    {
        juce::StringArray parts;
        for (const auto& g : f.groups)
            parts.add (g.name + ":" + g.tags.joinIntoString ("|") + (g.all == 1 ? "*" : ""));
        return parts.joinIntoString (";");
    }

    // Shared by every editor a test makes, so tests with a second editor or earlier clicks set it
    // back to zero before counting.
    int stateChanges = 0;
};
} // namespace

TEST_F (FiltersFixture, UserGroupsMergeAfterTheFactoryGroups)
{
    // Each row gives the groups in the file, then what should remain of them as the user's own,
    // then the merged design.
    const struct { const char* userXml; const char* userFilter; const char* design; } cases[] = {
        { "", "", "Drums:Kick|Snare;Tone:Dark|Bright" },
        { "<group name='Mine' tags='Wet|Dry'/>", "Mine:Wet|Dry", "Drums:Kick|Snare;Tone:Dark|Bright;Mine:Wet|Dry" },
        // The exact factory name is removed on load.
        { "<group name='Drums' tags='Clap'/><group name='Mine' tags='Wet'/>", "Mine:Wet",
          "Drums:Kick|Snare;Tone:Dark|Bright;Mine:Wet" },
        // A name equal only ignoring case stays in the user design but the merge refuses it.
        { "<group name='drums' tags='Clap'/>", "drums:Clap", "Drums:Kick|Snare;Tone:Dark|Bright" },
        // A user group holding a factory tag keeps its other tags.
        { "<group name='Mine' tags='Kick|Wet'/>", "Mine:Wet", "Drums:Kick|Snare;Tone:Dark|Bright;Mine:Wet" },
        // Names that could not be written back are refused on reading.
        { "<group name='a|b' tags='Wet'/><group name='Mine' tags='x;y|Dry'/>", "Mine:Dry",
          "Drums:Kick|Snare;Tone:Dark|Bright;Mine:Dry" },
    };

    for (const auto& c : cases)
    {
        // An empty row stands for a user with no file at all, not for a file without groups.
        if (juce::String (c.userXml).isEmpty())
            file.deleteFile();
        else
            writeUserFile (c.userXml);

        auto editor = makeEditor();
        EXPECT_EQ (describe (editor->userFilter), juce::String (c.userFilter)) << c.userXml;
        EXPECT_EQ (describe (editor->designFilter), juce::String (c.design)) << c.userXml;
        EXPECT_TRUE (editor->panel.viewFilter.equals (editor->designFilter));
    }
}

TEST_F (FiltersFixture, SavingWritesOnlyTheUsersOwnNamedGroups)
{
    writeUserFile ("<group name='drums' tags='Clap'/>");
    auto editor = makeEditor();

    auto design = editor->designFilter;
    design.addGroup ("Mine", { "Wet", "Kick" }, 1);   // refused: Kick is a factory tag
    design.addGroup ("Mine", { "Wet" }, 1);
    // A tag given no group lands in the group without a name, which saving leaves out.
    design.assignNewTags ({ "Loose" }, {});
    editor->designFilter = design;
    editor->saveUserFilter();

    const auto saved = TagFilter::fromXmlText (file.loadFileAsString());
    // The "drums" group read from the file is gone too: the merge kept it out of the design, and
    // saving takes the user's groups from the design.
    EXPECT_EQ (describe (saved), juce::String ("Mine:Wet*"));
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml"));
    EXPECT_TRUE (file.loadFileAsString().contains ("\r\n"));

    // A file that cannot be written says why and changes nothing else.
    FiltersEditor nowhere (juce::File ("/proc/not-writable/User.filter"));
    nowhere.designFilter = design;
    juce::String whyNot;
    EXPECT_FALSE (nowhere.saveUserFilter (&whyNot));
    EXPECT_TRUE (whyNot.contains ("User.filter")) << whyNot;
    // This editor has no factory filter, so Drums and Tone count as the user's own here.
    // userFilter takes the new groups even though the write failed.
    EXPECT_EQ (describe (nowhere.userFilter), juce::String ("Drums:Kick|Snare;Tone:Dark|Bright;Mine:Wet*"));

    // On a full disk the file keeps what it held.
    const auto before = file.loadFileAsString();
    // The extra group makes the new text differ from the old, so a partial or completed write
    // would show in the comparison below.
    editor->designFilter.addGroup ("More", { "Dry" }, 0);
    CheckedWriter::ScopedFault fault (CheckedWriter::Fault::shortWriteThenFull);
    EXPECT_FALSE (editor->saveUserFilter (&whyNot));
    EXPECT_EQ (file.loadFileAsString(), before);
}

// A tag design is the user's own: a group of more tags than one item may carry, one of them
// longer than an item's tag may be, is read whole and written back unchanged.
TEST_F (FiltersFixture, ALargeTagDesignRoundTripsUnchanged)
{
    juce::StringArray many;
    for (int i = 0; i < TagLimits::maxTagsPerItem + 51; ++i)
        many.add ("Tag " + juce::String (i));
    // Position 120 is past the per-item limit of 100 as well, so this one tag breaks both the
    // count and the length bound.
    many.set (120, juce::String::repeatedString ("L", TagLimits::maxTagLength + 20));

    juce::XmlElement root ("Filter");
    auto* group = root.createNewChildElement ("group");
    group->setAttribute ("name", "Big");
    group->setAttribute ("tags", many.joinIntoString ("|"));
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (root.toString()));

    auto editor = makeEditor();
    ASSERT_NE (editor->userFilter.findGroup ("Big"), nullptr);
    // The comparison covers order as well as content, so sorting or dropping a tag fails it.
    EXPECT_EQ (editor->userFilter.findGroup ("Big")->tags, many);
    ASSERT_NE (editor->designFilter.findGroup ("Big"), nullptr);
    EXPECT_EQ (editor->designFilter.findGroup ("Big")->tags, many);

    // The file already holds these same tags, so the checks below would pass even if nothing had
    // been written; the return value is what shows that the save took place.
    ASSERT_TRUE (editor->saveUserFilter());
    const auto saved = TagFilter::fromXmlText (file.loadFileAsString());
    ASSERT_NE (saved.findGroup ("Big"), nullptr);
    EXPECT_EQ (saved.findGroup ("Big")->tags, many);
}

TEST_F (FiltersFixture, ChipsAndOperatorsMakeTheSelection)
{
    auto editor = makeEditor();
    editor->setSize (300, 10);
    editor->width = 300;
    editor->panel.width = 300;
    editor->panel.layoutGroups();

    ASSERT_NE (chip (*editor, "Kick"), nullptr);
    EXPECT_TRUE (chip (*editor, "Kick")->leftClick());
    EXPECT_EQ (stateChanges, 1);
    EXPECT_EQ (describe (editor->stateFilter), juce::String ("Drums:Kick"));
    EXPECT_EQ (editor->stateFilter.name, juce::String ("State"));

    EXPECT_TRUE (chip (*editor, "Dark")->leftClick());
    EXPECT_EQ (describe (editor->stateFilter), juce::String ("Drums:Kick;Tone:Dark"));

    // The All/Any toggle of a group with a chosen tag changes the selection's operator.
    auto* drumsRow = editor->panel.rows[0];
    EXPECT_TRUE (drumsRow->operatorToggle.isVisible());
    // The toggle is set silently and its handler then called by hand, so it runs exactly once and
    // the count goes from 2 to 3.
    drumsRow->operatorToggle.setToggleState (true, juce::dontSendNotification);
    drumsRow->operatorToggle.clicked();
    EXPECT_EQ (describe (editor->stateFilter), juce::String ("Drums:Kick*;Tone:Dark"));
    EXPECT_EQ (stateChanges, 3);

    EXPECT_TRUE (chip (*editor, "Kick")->leftClick());
    EXPECT_TRUE (chip (*editor, "Dark")->leftClick());
    // An empty text means that the groups themselves are gone: a group kept without tags would
    // still read "Drums:".
    EXPECT_EQ (describe (editor->stateFilter), juce::String());
    EXPECT_EQ (stateChanges, 5);

    // With no chosen tag in the group, toggling changes nothing and calls nothing.
    auto* toneRow = editor->panel.rows[1];
    toneRow->operatorToggle.setToggleState (true, juce::dontSendNotification);
    toneRow->operatorToggle.clicked();
    EXPECT_EQ (stateChanges, 5);
}

TEST_F (FiltersFixture, StateTreeAndActivity)
{
    auto editor = makeEditor();
    chip (*editor, "Snare")->leftClick();
    editor->setActive (false);
    // One call for the click and one for switching off.
    EXPECT_EQ (stateChanges, 2);

    const auto state = editor->createState();
    EXPECT_TRUE (state.hasType ("FiltersEditor"));
    EXPECT_FALSE ((bool) state["active"]);
    EXPECT_EQ (state.getChildWithName ("Filter")["name"].toString(), juce::String ("State"));

    auto other = makeEditor();
    stateChanges = 0;
    other->restoreState (state);
    EXPECT_EQ (describe (other->stateFilter), juce::String ("Drums:Snare"));
    EXPECT_FALSE (other->active);
    EXPECT_FALSE (other->panel.isEnabled());
    // The selection and the active flag each report their own change. Restoring the same state
    // again, below, changes neither and so leaves the count at 2.
    EXPECT_EQ (stateChanges, 2);
    EXPECT_EQ (other->panel.selectedTags.joinIntoString ("|"), juce::String ("Snare"));

    other->restoreState (state);
    EXPECT_EQ (stateChanges, 2);

    // A disabled panel ignores chip clicks.
    EXPECT_FALSE (chip (*other, "Kick")->leftClick());

    // Wrong type: ignored. Another filter name: the filter is ignored, "active" still read.
    other->restoreState (juce::ValueTree ("Something"));
    EXPECT_FALSE (other->active);
    juce::ValueTree renamed ("FiltersEditor");
    renamed.setProperty ("active", true, nullptr);
    TagFilter mine;
    // Only a filter named "State" is taken as the selection, so this one leaves Snare chosen
    // although Dark is in the design.
    mine.name = "Other";
    mine.addGroup ("Tone", { "Dark" }, 0);
    renamed.appendChild (mine.toValueTree(), nullptr);
    other->restoreState (renamed);
    EXPECT_TRUE (other->active);
    EXPECT_EQ (describe (other->stateFilter), juce::String ("Drums:Snare"));

    // A restored selection keeps only tags still in the design.
    TagFilter stale;
    stale.name = "State";
    // Gone is dropped from Drums, and Old disappears with its only tag. The operator 1 is taken
    // over from the stored group, which gives the star in "Drums:Snare*".
    stale.addGroup ("Drums", { "Snare", "Gone" }, 1);
    stale.addGroup ("Old", { "Lost" }, 0);
    juce::ValueTree staleState ("FiltersEditor");
    staleState.appendChild (stale.toValueTree(), nullptr);
    other->restoreState (staleState);
    EXPECT_EQ (describe (other->stateFilter), juce::String ("Drums:Snare*"));
}

TEST_F (FiltersFixture, ATagLeavingTheDesignLeavesTheSelection)
{
    auto editor = makeEditor (false);
    auto design = editor->designFilter;
    design.assignNewTags ({ "Loose", "Tight" }, {});
    editor->designFilter = design;
    // The design was assigned directly, without rebuildDesign, so the panel has to be told of it
    // before it has a chip for Loose to click.
    editor->applyGroupFlagsToPanel();
    editor->applySelectionToPanel();

    chip (*editor, "Loose")->leftClick();
    EXPECT_EQ (describe (editor->stateFilter), juce::String (":Loose"));
    stateChanges = 0;

    // The source that listed "Loose" is switched off: the next design no longer has it.
    TagFilter next;
    next.assignNewTags ({ "Tight" }, {});
    editor->designFilter = next;
    // Restricting the selection to the new design removes Loose, and passing the result through
    // setState is what reports the change, once. The emptied group goes as well.
    editor->setState (editor->stateFilter.restrictedCopy (editor->designFilter));
    EXPECT_EQ (stateChanges, 1);
    EXPECT_TRUE (editor->stateFilter.groups.empty());
}
