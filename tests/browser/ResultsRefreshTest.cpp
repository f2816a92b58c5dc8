/*
 * Checks the functions that turn sources, tags and typed text into results and tag designs, mostly
 * through tables of cases with in-memory sources. One group of tests covers designs: when one has
 * to be rebuilt from the sources' tags, and how tags without a group collect in a group with an
 * empty name. The others cover searching over several sources, replacing a tag in every item, and
 * merging tag lists. Lists are compared as strings joined with a bar, so their order counts as
 * well as their content.
 */
#include <gtest/gtest.h>

#include "browser/ResultsRefresh.h"
#include "BrowserTestSupport.h"

using browser_test::MemorySource;
using browser_test::namesOf;
using browser_test::split;

TEST (ResultsRefresh, DesignFollowsTheSourceTags)
{
    TagFilter factory;
    factory.addGroup ("Drums", { "Kick", "Snare" }, 0);
    TagFilter userDesign;
    userDesign.addGroup ("Mine", { "Wet" }, 1);

    // The update column is the expected return value: whether the current design's tags differ
    // from the sources' tags in either direction. The last column lists the tags that neither the
    // factory nor the user design places in a group.
    const struct { const char* sourceTags; const char* currentDesignTags; bool update; const char* unnamed; } cases[] = {
        { "Kick|Snare|Wet", "Kick|Snare|Wet", false, "" },
        { "Kick|Snare|Wet|Dusty", "Kick|Snare|Wet", true, "Dusty" },   // a tag only the user folder has
        { "Kick|Wet", "Kick|Snare|Wet", true, "" },                     // fewer tags than covered
        { "Kick|Snare|Wet", "Kick|Snare|Wet|Old", true, "" },          // the design holds more
        { "", "", false, "" },
        { "", "Kick", true, "" },
    };

    for (const auto& c : cases)
    {
        TagFilter current;
        // The group name X occurs in neither design, yet the first case needs no update, so the
        // comparison looks at tags and not at group names.
        current.addGroup ("X", split (c.currentDesignTags), 0);
        TagFilter design;
        EXPECT_EQ (ResultsRefresh::makeRefreshDesign (factory, userDesign, split (c.sourceTags), current, design), c.update)
            << c.sourceTags;

        if (! c.update)
            continue;

        // The unnamed group comes last, and its empty name shows up as the trailing comma. With
        // nothing left over, the group is not created at all.
        EXPECT_EQ (design.getGroupNames().joinIntoString (","),
                   juce::String (*c.unnamed ? "Drums,Mine," : "Drums,Mine"));
        if (auto* unnamed = design.findGroup ({}))
            EXPECT_EQ (unnamed->tags.joinIntoString ("|"), juce::String (c.unnamed));
        // Mine was added with 1, and the merged design has to keep that value rather than reset
        // it.
        EXPECT_EQ (design.findGroup ("Mine")->all, 1);
    }
}

TEST (ResultsRefresh, SearchAcrossSourcesAndToggles)
{
    MemorySource factory ("Factory", true, { { "Kick A", "Kick" }, { "Snare", "Snare" } }, true);
    MemorySource user ("User", false, { { "Kick B", "Kick|Dark" }, { "Pad", "" } });
    user.pinned.set ("Kick B", true);
    user.favourites.set ("Kick B", true);
    user.favourites.set ("Pad", true);
    factory.pinned.set ("Snare", true);
    // The marks were put straight into the sources' sets, so the refresh comes after them, before
    // the items are searched.
    user.refresh (false);
    factory.refresh (false);

    TagFilter kicks;
    kicks.addGroup ("D", { "Kick" }, 0);

    // Hits come source by source, which is why Snare stands before Kick B. The toggles narrow each
    // other: Snare is only pinned and Pad only a favourite, so with both on just Kick B remains.
    const struct { const TagFilter* filter; const char* text; bool fav, pin; const char* expected; } cases[] = {
        { nullptr, "", false, false, "Kick A|Snare|Kick B|Pad" },
        { nullptr, "kick", false, false, "Kick A|Kick B" },
        { &kicks, "", false, false, "Kick A|Kick B" },
        { nullptr, "", true, false, "Kick B|Pad" },
        { nullptr, "", false, true, "Snare|Kick B" },
        { nullptr, "", true, true, "Kick B" },
    };

    for (const auto& c : cases)
    {
        // A null filter in the table stands for an empty one, which lets every item through.
        const auto found = ResultsRefresh::searchSources ({ &factory, &user }, c.filter ? *c.filter : TagFilter(), c.text,
                                                          c.fav, c.pin);
        EXPECT_EQ (namesOf (found).joinIntoString ("|"), juce::String (c.expected)) << c.text;
    }

    user.enabled = false;
    EXPECT_EQ (namesOf (ResultsRefresh::searchSources ({ &factory, &user }, {}, "", false, false)).joinIntoString ("|"),
               juce::String ("Kick A|Snare"));
    // A disabled source drops out of the search but still contributes its tags: Dark occurs only
    // in the user source.
    EXPECT_EQ (ResultsRefresh::collectTags ({ &factory, &user }).joinIntoString ("|"), juce::String ("Kick|Snare|Dark"));
}

TEST (ResultsRefresh, RenamingATagInEveryItem)
{
    const struct { const char* tags; const char* expected; } cases[] = {
        { "Bass|Dark", "Low|Dark" },
        { "Dark|Bass|Warm", "Dark|Low|Warm" },   // in place
        { "Bass|Low", "Low" },                    // already carries the new tag: the old one goes
        { "Low|Bass", "Low" },
        { "bass", "bass" },                       // exact comparison
        { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ResultsRefresh::renamedTags (split (c.tags), "Bass", "Low").joinIntoString ("|"), juce::String (c.expected))
            << c.tags;

    // Renaming a tag to itself must not count as already carrying the new tag, or the tag would be
    // dropped.
    EXPECT_EQ (ResultsRefresh::renamedTags ({ "Bass" }, "Bass", "Bass").joinIntoString ("|"), juce::String ("Bass"));

    MemorySource user ("User", false, { { "a", "Bass" }, { "b", "Bass|Low" }, { "c", "Bass" }, { "d", "Dark" } });
    MemorySource factory ("Factory", true, { { "f", "Bass|Warm" } });
    user.failingTagWrites.add ("c");

    // Counts the items whose change was kept: a, b and f. The write for c fails, and d has no
    // Bass.
    EXPECT_EQ (ResultsRefresh::retagItems ({ &user, &factory }, "Bass", "Low"), 3);
    EXPECT_EQ (user.findItemExactly ("a")->metadata.tags.joinIntoString ("|"), juce::String ("Low"));
    EXPECT_EQ (user.findItemExactly ("b")->metadata.tags.joinIntoString ("|"), juce::String ("Low"));
    // A failed write leaves the item as it was, in memory too.
    EXPECT_EQ (user.findItemExactly ("c")->metadata.tags.joinIntoString ("|"), juce::String ("Bass"));
    EXPECT_EQ (user.findItemExactly ("d")->metadata.tags.joinIntoString ("|"), juce::String ("Dark"));
    // The read-only source keeps the change as user tagging.
    EXPECT_EQ (factory.findItemExactly ("f")->metadata.tags.joinIntoString ("|"), juce::String ("Low|Warm"));
    // The new tags are also held in the source's tagging under the item's name, not just on the
    // item checked above.
    EXPECT_EQ (factory.tagging.getTags ("f").joinIntoString ("|"), juce::String ("Low|Warm"));
}

TEST (ResultsRefresh, DesignEditsAndTypedTags)
{
    TagFilter view;
    view.addGroup ("A", { "a", "b" }, 1);
    view.addGroup ("", { "u" }, 1);

    // Both groups were added with 1, and the published copy sets each to 0.
    const auto published = ResultsRefresh::designForPublish (view);
    for (const auto& g : published.groups)
        EXPECT_EQ (g.all, 0);

    // "b" was taken out of A: it returns to the unnamed group.
    auto moved = view;
    moved.groups[0].tags.removeString ("b");
    // The last argument is the full tag list. Since b is in it but in no group, it is appended to
    // the unnamed group after u, giving u|b.
    auto design = ResultsRefresh::designAfterTagMoved (moved, {}, { "a", "b", "u" });
    EXPECT_EQ (design.findGroup ({})->tags.joinIntoString ("|"), juce::String ("u|b"));

    // The last unassigned tag moved into a group: the empty unnamed group goes.
    TagFilter two;
    two.addGroup ("A", { "a", "u" }, 0);
    // Pushed directly to set up the state after the move: an unnamed group that is present but has
    // lost its last tag.
    two.groups.push_back ({ "", {}, 0 });
    design = ResultsRefresh::designAfterTagMoved (two, "A", { "a", "u" });
    EXPECT_EQ (design.getGroupNames().joinIntoString (","), juce::String ("A"));

    // A typed "a:b" adds the tag "b" and selects that same tag.
    const struct { const char* typed; const char* selectedBefore; const char* added; const char* after; } cases[] = {
        { "Wet", "", "Wet", "Wet" },
        { "fx:Wet", "Dry", "Wet", "Dry|Wet" },
        { "fx:Wet|Dry", "Dry", "Wet", "Dry|Wet" },
        { "Dry", "Dry", "", "Dry" },
    };

    for (const auto& c : cases)
    {
        auto selected = split (c.selectedBefore);
        // The selection is changed in place, while the return value holds only the tags that were
        // new. For "fx:Wet|Dry" with Dry selected, it returns Wet and leaves Dry|Wet.
        EXPECT_EQ (ResultsRefresh::addTypedTagsToSelection (selected, c.typed).joinIntoString ("|"), juce::String (c.added));
        EXPECT_EQ (selected.joinIntoString ("|"), juce::String (c.after)) << c.typed;

        // What is selected is exactly what the panel adds for the same text.
        TagFilter f;
        f.addTagsToGroup (parseTagList (c.typed), "G");
        // Both routes have to drop the part before the colon in the same way. Otherwise a tag
        // could be selected that the panel does not hold.
        for (const auto& t : ResultsRefresh::tagsOfTypedText (c.typed))
            EXPECT_NE (f.findGroupOfTag (t), nullptr) << t;
    }
}

// The merged tag lists keep the order tags were first met and list each once, while an item's
// own tags keep their order and repeats.
TEST (ResultsRefresh, TagListsKeepFirstSeenOrderWithoutRepeats)
{
    MemorySource factory ("Factory", true, { { "A", "b|a|b" }, { "B", "c|a" } });
    MemorySource user ("User", false, { { "C", "d|b|x" }, { "D", "e|x" } });

    EXPECT_EQ (factory.findItem ("A")->metadata.tags.joinIntoString ("|"), juce::String ("b|a|b"));
    EXPECT_EQ (factory.allTags.joinIntoString ("|"), juce::String ("b|a|c"));
    EXPECT_EQ (user.allTags.joinIntoString ("|"), juce::String ("d|b|x|e"));
    // The factory source gives b, a, c. From the user's d, b, x, e the known b is skipped, and the
    // rest follow in their own order.
    EXPECT_EQ (ResultsRefresh::collectTags ({ &factory, &user }).joinIntoString ("|"), juce::String ("b|a|c|d|x|e"));

    TagFilter factoryDesign;
    factoryDesign.addGroup ("F", { "c" }, 0);
    TagFilter design;
    // With no user design and an empty current one, only c has a group. The other five tags fall
    // into the unnamed group and keep their merged order.
    ASSERT_TRUE (ResultsRefresh::makeRefreshDesign (factoryDesign, {}, ResultsRefresh::collectTags ({ &factory, &user }), {}, design));
    ASSERT_NE (design.findGroup ({}), nullptr);
    EXPECT_EQ (design.findGroup ({})->tags.joinIntoString ("|"), juce::String ("b|a|d|x|e"));
}
