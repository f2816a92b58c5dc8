/*
 * Drives TagFilter through a compact text notation: makeFilter turns text such as "A:a|b*;:u" into
 * groups, a test applies an operation, and describe writes the groups back, so one string
 * comparison covers names, tag order, the All mark and group order. makeFilter fills the groups
 * without addGroup, which lets a test start from states addGroup would refuse. The tables build a
 * fresh filter for a row, so no row depends on the one before. Later tests take the same notation
 * through value trees, XML text and a search of a memory source.
 */
#include <gtest/gtest.h>

#include "browser/TagFilter.h"
#include "BrowserTestSupport.h"
#include "support/HostileXml.h"

using browser_test::split;

namespace
{
// "Drums:Kick|Snare*;Tone:Dark" -> groups; a "*" after the tags marks All; "" names the unnamed group.
TagFilter makeFilter (const juce::String& text)
{
    TagFilter f;
    juce::StringArray parts;
    parts.addTokens (text, ";", "");
    // Dropping empty parts makes "" a filter with no groups, while ":" stays and becomes one
    // unnamed group without tags.
    parts.removeEmptyStrings();

    for (auto part : parts)
    {
        // The star comes off before the tags are split, or the last tag of "Drums:Kick|Snare*"
        // would be "Snare*".
        const bool all = part.endsWithChar ('*');
        if (all)
            part = part.dropLastCharacters (1);

        // Only the first colon separates name from tags, so a group name with a colon in it cannot
        // be written in this notation.
        TagGroup g { part.upToFirstOccurrenceOf (":", false, false), split (part.fromFirstOccurrenceOf (":", false, false)),
                     all ? 1 : 0 };
        // Pushed as it stands: repeated tags, names differing only in case and tags shared between
        // groups all survive, and the tests use them as input.
        f.groups.push_back (g);
    }

    return f;
}

// The reverse of makeFilter. A filter without groups gives "", one empty unnamed group gives ":",
// so the two stay distinguishable. The filter's own name is not shown and needs its own check.
juce::String describe (const TagFilter& f)
{
    juce::StringArray parts;
    for (const auto& g : f.groups)
        parts.add (g.name + ":" + g.tags.joinIntoString ("|") + (g.all == 1 ? "*" : ""));
    return parts.joinIntoString (";");
}
} // namespace

TEST (TagFilter, AddGroupKeepsTheInvariants)
{
    // A refusal covers the whole group: adding Other with Snare and Kick to "Drums:Kick" does not
    // bring in Snare either. A tag repeated inside the added group is merely dropped.
    const struct { const char* start; TagGroup added; const char* expected; } cases[] = {
        { "Drums:Kick", { "Tone", { "Dark" }, 0 }, "Drums:Kick;Tone:Dark" },
        { "Drums:Kick", { "drums", { "Snare" }, 0 }, "Drums:Kick" },                 // name equal ignoring case
        { "Drums:Kick", { "Other", { "Snare", "Kick" }, 0 }, "Drums:Kick" },         // shares a tag
        { "Drums:Kick", { "Other", { "kick" }, 0 }, "Drums:Kick;Other:kick" },       // tags compare exactly
        { "A:a;B:b;:c", { "C", { "x" }, 1 }, "A:a;B:b;C:x*;:c" },                    // in front of the unnamed group
        { "", { "", { "u" }, 0 }, ":u" },
        { "A:a", { "B", { "b", "b" }, 0 }, "A:a;B:b" },                                // no repeats
    };

    for (const auto& c : cases)
    {
        auto f = makeFilter (c.start);
        f.addGroup (c.added);
        EXPECT_EQ (describe (f), juce::String (c.expected)) << c.start;
    }
}

// The rows pin down how names are matched. moveGroup ignores case, so "c" moves C, and it stops at
// the ends: C at position 2 moved by -2 lands at 0, A moved by 5 lands last, and a move that
// changes nothing returns false. addTagsToGroup and removeGroupsNamed want the exact name, so
// removing "A" leaves "a:c".
TEST (TagFilter, TagOperations)
{
    // op: the operation, applied to start; result: true/false of the operation where it has one.
    const struct { const char* start; std::function<bool (TagFilter&)> op; bool result; const char* expected; } cases[] = {
        { "A:a", [] (TagFilter& f) { return f.addTagsToGroup ({}, "A"); }, false, "A:a" },
        { "A:a", [] (TagFilter& f) { return f.addTagsToGroup ({ "b", "a" }, "A"); }, true, "A:a|b" },
        { "A:a", [] (TagFilter& f) { return f.addTagsToGroup ({ "b" }, "B"); }, true, "A:a;B:b" },
        // A name equal only ignoring case: no exact group, the new group is refused, still true.
        { "A:a", [] (TagFilter& f) { return f.addTagsToGroup ({ "b" }, "a"); }, true, "A:a" },
        { "A:a", [] (TagFilter& f) { return f.assignNewTags ({ "a" }, ""); }, false, "A:a" },
        { "A:a", [] (TagFilter& f) { return f.assignNewTags ({ "a", "x", "y", "x" }, ""); }, true, "A:a;:x|y" },
        { "A:a;:x", [] (TagFilter& f) { return f.assignNewTags ({ "y" }, ""); }, true, "A:a;:x|y" },
        { "A:a|b;B:c", [] (TagFilter& f) { return f.moveTag ("b", f.findGroup ("B")); }, true, "A:a;B:c|b" },
        { "A:a|b", [] (TagFilter& f) { return f.moveTag ("b", nullptr); }, true, "A:a" },
        { "A:a", [] (TagFilter& f) { return f.moveTag ("zz", nullptr); }, false, "A:a" },
        { "A:a;B:b;C:c", [] (TagFilter& f) { return f.moveGroup ("a", -1); }, false, "A:a;B:b;C:c" },
        { "A:a;B:b;C:c", [] (TagFilter& f) { return f.moveGroup ("C", 1); }, false, "A:a;B:b;C:c" },
        { "A:a;B:b;C:c", [] (TagFilter& f) { return f.moveGroup ("c", -2); }, true, "C:c;A:a;B:b" },
        { "A:a;B:b;C:c", [] (TagFilter& f) { return f.moveGroup ("A", 5); }, true, "B:b;C:c;A:a" },
        { "A:a;B:b", [] (TagFilter& f) { return f.moveGroup ("Q", 1); }, false, "A:a;B:b" },
        { "A:;B:b;:", [] (TagFilter& f) { f.removeEmptyGroups(); return true; }, true, "B:b" },
        { "A:a|b|c;B:d;C:", [] (TagFilter& f) { f.keepOnlyTags ({ "c", "a" }, false); return true; }, true, "A:a|c;B:;C:" },
        { "A:a|b;B:d", [] (TagFilter& f) { f.keepOnlyTags ({}, true); return true; }, true, "" },
        { "A:a;B:b;a:c", [] (TagFilter& f) { f.removeGroupsNamed ({ "A" }); return true; }, true, "B:b;a:c" },
        { "A:a|b;B:b|c", [] (TagFilter& f) { f.removeTags ({ "b" }); return true; }, true, "A:a;B:c" },
        { "A:a|b*;B:c", [] (TagFilter& f) { f.restrictTo (makeFilter ("X:b|q")); return true; }, true, "A:b*" },
        { "A:a|b;B:c", [] (TagFilter& f) { f.restrictTo (makeFilter ("X:")); return true; }, true, "" },
        { "A:a|b|a;B:c;C:", [] (TagFilter& f) { f.restrictTo (makeFilter ("X:c|a;Y:q")); return true; }, true, "A:a;B:c" },
        { "A:a", [] (TagFilter& f) { f.restrictTo (makeFilter ("X:q")); return true; }, true, "" },
        { ":", [] (TagFilter& f) { f.restrictTo (makeFilter ("X:q")); return true; }, true, "" },
        // A name taken ignoring case refuses the new group, still true.
        { "A:a", [] (TagFilter& f) { return f.assignNewTags ({ "x" }, "a"); }, true, "A:a" },
        { "A:a;:u", [] (TagFilter& f) { return f.assignNewTags ({ "x", "u", "y" }, "B"); }, true, "A:a;B:x|y;:u" },
        { "A:a;B:b", [] (TagFilter& f) { return f.assignNewTags ({ "b", "c", "c" }, "A"); }, true, "A:a|c;B:b" },
    };

    // assignNewTags takes only tags no group holds yet: with "A:a", the tags a, x, y, x give the
    // unnamed group x|y. restrictTo pools the tags of all groups of its argument: "X:b|q" turns
    // "A:a|b*;B:c" into "A:b*", keeping the All mark and dropping B, which lost its last tag.
    for (const auto& c : cases)
    {
        auto f = makeFilter (c.start);
        // The operation changes f in place, so it has to run before describe. It receives the
        // filter as an argument because findGroup must look up moveTag's target in this very f.
        // Operations without a result return true from their row.
        EXPECT_EQ (c.op (f), c.result) << c.start << " -> " << c.expected;
        EXPECT_EQ (describe (f), juce::String (c.expected)) << c.start;
    }
}

// Groups added together follow addGroup's rules one after another, including against each other.
TEST (TagFilter, AddGroupsTakesEachGroupInTurn)
{
    auto f = makeFilter ("A:a;:u");
    // B enters as b|c and so takes c, which refuses C. The name a is taken by A, and the tag u by
    // the unnamed group, so E goes too. D is left and lands in front of the unnamed group.
    f.addGroups (makeFilter ("B:b|b|c;C:c;a:x;D:d*;E:u"));
    EXPECT_EQ (describe (f), juce::String ("A:a;B:b|c;D:d*;:u"));

    auto self = makeFilter ("A:a;B:b");
    // The argument is the filter being changed, so its groups are read and added to at once. Both
    // names are already taken and the result must equal the start.
    self.addGroups (self);
    EXPECT_EQ (describe (self), juce::String ("A:a;B:b"));
}

// Adding many groups at once, and reading them from a tree, takes linear time and gives what
// one addGroup after another gives: names refused when equal ignoring case, groups sharing a
// tag refused, repeats dropped, new groups in front of the unnamed group.
TEST (TagFilter, GroupsAddedTogetherOrReadAgreeWithAddingOneByOne)
{
    // Ignoring case does not make ß equal to SS: STRASSE is a new name beside Straße, while straße
    // and STRAßE are refused.
    const struct { const char* start; const char* added; const char* expected; } cases[] = {
        { "", "A:a;a:b;B:a;C:c|c|d", "A:a;C:c|d" },
        { "Drums:Kick;:u", "DRUMS:x;Tone:Dark;tone:y;Wet:u;Dry:dry*", "Drums:Kick;Tone:Dark;Dry:dry*;:u" },
        { "Straße:s", "STRASSE:t;straße:u;STRAßE:v", "Straße:s;STRASSE:t" },
        { "Kick:a", "kICK:b;KICK:c;Kicks:d", "Kick:a;Kicks:d" },
        { "", ":x;A:y;:z;B:x", "A:y;:x" },
        { "A:a", "", "A:a" },
    };

    for (const auto& c : cases)
    {
        // The table holds non-ASCII names, which have to be marked as UTF-8 for juce::String to
        // read them correctly.
        const auto start = makeFilter (juce::CharPointer_UTF8 (c.start));
        const auto added = makeFilter (juce::CharPointer_UTF8 (c.added));

        auto oneByOne = start;
        for (const auto& g : added.groups)
            oneByOne.addGroup (g);
        // The one-by-one result is fixed against the table first, because the other ways of adding
        // are then compared with it.
        EXPECT_EQ (describe (oneByOne), juce::String (juce::CharPointer_UTF8 (c.expected))) << c.added;

        auto together = start;
        together.addGroups (added);
        EXPECT_EQ (describe (together), describe (oneByOne)) << c.added;

        // Reading begins with an empty filter, so it can only agree where start is empty. The tree
        // and text are written from added with its duplicates still in it, which leaves the
        // refusing to the reader.
        if (start.groups.empty())
        {
            EXPECT_EQ (describe (TagFilter::fromValueTree (added.toValueTree())), describe (oneByOne)) << c.added;
            EXPECT_EQ (describe (TagFilter::fromXmlText (added.toXmlText())), describe (oneByOne)) << c.added;
        }
    }
}

TEST (TagFilter, EqualityIgnoresOnlyTheName)
{
    auto a = makeFilter ("A:a|b;B:c*");
    auto b = makeFilter ("A:a|b;B:c*");
    a.name = "State";
    EXPECT_TRUE (a.equals (b));

    // One difference each: tag order, the All mark, the case of a name, a missing group, and an
    // extra group without tags.
    const char* different[] = { "A:b|a;B:c*", "A:a|b;B:c", "a:a|b;B:c*", "A:a|b", "A:a|b;B:c*;C:" };
    for (auto* d : different)
        EXPECT_FALSE (a.equals (makeFilter (d))) << d;

    EXPECT_TRUE (a.restrictedCopy (a).equals (a));
    // The copy keeps the name of the filter it was made from, not that of the filter it is
    // restricted to.
    EXPECT_EQ (a.restrictedCopy (makeFilter ("Z:c")).name, juce::String ("State"));
}

TEST (TagFilter, TreeAndTextForms)
{
    auto f = makeFilter ("Drums:Kick|Snare*;Tone:Dark;:Loose");
    f.name = "User";
    const auto tree = f.toValueTree();

    EXPECT_TRUE (tree.hasType ("Filter"));
    EXPECT_EQ (tree["name"].toString(), juce::String ("User"));
    ASSERT_EQ (tree.getNumChildren(), 3);
    EXPECT_EQ (tree.getChild (0)["tags"].toString(), juce::String ("Kick|Snare"));
    EXPECT_TRUE ((bool) tree.getChild (0)["all"]);
    // The All mark is written only when set.
    EXPECT_FALSE (tree.getChild (1).hasProperty ("all"));
    // An unnamed group still writes its empty name, whereas a filter without a name writes none.
    EXPECT_TRUE (tree.getChild (2).hasProperty ("name"));
    EXPECT_FALSE (TagFilter().toValueTree().hasProperty ("name"));

    const auto text = f.toXmlText();
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_TRUE (text.contains ("\r\n"));

    const auto back = TagFilter::fromXmlText (text);
    EXPECT_TRUE (back.equals (f));
    // equals ignores the filter's name, so the round trip has to check it separately.
    EXPECT_EQ (back.name, juce::String ("User"));
}

TEST (TagFilter, ReadingRefusesWhatCannotBeKept)
{
    // A separator in a group name costs that group alone, and B after it is still read. A
    // separator in a tag costs only that tag. The legacy form loses its prefixes: "g:a|b;h:c"
    // gives a, b and c. The final check picks the second row by index, so keep that row in place.
    const struct { const char* xml; const char* expected; } cases[] = {
        { "<Filter><group name='A' tags='a|b' all='1'/></Filter>", "A:a|b*" },
        { "<Filter><group name='A' all='1'/></Filter>", "A:*" },                                   // no tags
        { "<Filter><group name='A' tags='a'/><group name='a' tags='b'/></Filter>", "A:a" },          // duplicate name
        { "<Filter><group name='A' tags='a'/><group name='B' tags='a|c'/></Filter>", "A:a" },        // reused tag
        { "<Filter><whatever name='A' tags='a'/></Filter>", "A:a" },                                 // any child type
        { "<Filter><group name='G:x' tags='g:a|b;h:c'/></Filter>", "G:x:a|b|c" },                     // legacy tag form
        { "<Filter><group name='Bad|Name' tags='a'/><group name='B' tags='b'/></Filter>", "B:b" },
        { "<Filter><group name='Bad;Name' tags='a'/></Filter>", "" },
        { "<Filter><group name='B' tags='ok|semi;colon||'/></Filter>", "B:ok" },
        { "<Other><group name='A' tags='a'/></Other>", "" },
        { "not xml at all", "" },
        { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (describe (TagFilter::fromXmlText (c.xml)), juce::String (c.expected)) << c.xml;

    // A group read with "all" but no tags matches every item.
    EXPECT_TRUE (TagFilter::fromXmlText (cases[1].xml).matches ({ "anything" }));
}

TEST (TagFilter, MatchingAgreesWithTheSourceSearch)
{
    browser_test::MemorySource source ("User", false, {
        { "one", "Kick|Dark" }, { "two", "Kick" }, { "three", "Snare|Dark" }, { "four", "" }, { "five", "kick" } });

    // Groups must all match; within a group one tag is enough unless All is set, and a group
    // without tags limits nothing. "A:Kick|Snare;B:Dark" finds one and three, but not two, which
    // lacks Dark.
    const struct { const char* filter; const char* expected; } cases[] = {
        { "", "one|two|three|four|five" },
        { "A:", "one|two|three|four|five" },
        { "A:Kick", "one|two" },
        { "A:Kick|Snare", "one|two|three" },
        { "A:Kick|Dark*", "one" },
        { "A:Kick|Snare;B:Dark", "one|three" },
        { "A:Kick|Snare*", "" },
    };

    for (const auto& c : cases)
    {
        const auto filter = makeFilter (c.filter);
        const auto found = source.searchItems (filter.toConditions(), {}, false, false);
        EXPECT_EQ (browser_test::namesOf (found).joinIntoString ("|"), juce::String (c.expected)) << c.filter;

        // Items the search left out are asked as well, so a disagreement shows in either
        // direction.
        for (const auto& item : source.getItems())
            EXPECT_EQ (filter.matches (item->metadata.tags), found.contains (item)) << c.filter << " " << item->name;
    }
}

TEST (TagFilter, IntersectStrings)
{
    const struct { const char* a; const char* b; const char* expected; } cases[] = {
        { "", "x", "" }, { "a|b", "", "" }, { "a|b|c|a", "c|a", "a|c" }, { "A|b", "a|b", "b" },
    };

    for (const auto& c : cases)
    {
        auto a = split (c.a);
        const auto before = a;
        // With true the first list stays untouched and the result is returned; without it the list
        // itself is cut down. Order follows the first list and repeats go: "a|b|c|a" with "c|a"
        // gives "a|c".
        EXPECT_EQ (intersectStrings (a, split (c.b), true).joinIntoString ("|"), juce::String (c.expected));
        EXPECT_EQ (a, before);
        intersectStrings (a, split (c.b));
        EXPECT_EQ (a.joinIntoString ("|"), juce::String (c.expected));
    }
}

// Hostile filter files read as no filter at all; a Latin-1 byte in a comment leaves the design.
TEST (TagFilter, HostileTextsReadAsEmpty)
{
    const auto design = makeFilter ("Drums:Kick|Snare*;Tone:Dark");
    const auto valid = design.toXmlText();

    for (const auto& c : hostile_xml::casesFor (valid, BoundedXml::maxSettingsBytes))
    {
        SCOPED_TRACE (c.what);
        const auto read = TagFilter::fromXmlText (BoundedXml::decodeText (c.bytes.getData(), c.bytes.getSize()));
        // XML text is compared because equals would overlook a filter name picked up from a
        // refused text.
        EXPECT_EQ (read.toXmlText(), c.refused ? TagFilter().toXmlText() : valid);
    }
}
