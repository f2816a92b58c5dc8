/*
 * Covers the text form of tags, the metadata fields stored on a ValueTree and the ordered set of
 * distinct strings. Tags are written as one property joined with bars and split again by the
 * parser, which also understands groups of the form name:tag|tag separated by semicolons. Reading
 * merges into the existing object, so a field absent from the tree keeps its old value.
 */
#include <gtest/gtest.h>

#include "sequencer/ItemMetadata.h"

namespace
{
struct TagCase
{
    const char* text;
    std::vector<juce::String> tags;
};

class ParseTagListTest : public ::testing::TestWithParam<TagCase> {};

TEST_P (ParseTagListTest, SplitsPlainAndGroupedForms)
{
    const auto& c = GetParam();
    const auto tags = parseTagList (c.text);
    // The sizes must agree before the loop indexes both lists.
    ASSERT_EQ ((size_t) tags.size(), c.tags.size()) << c.text;
    for (size_t i = 0; i < c.tags.size(); ++i)
        EXPECT_EQ (tags[(int) i], c.tags[i]) << c.text;
}

// Blanks, empty entries and repeats survive the split. Once a colon appears, the text before it is
// dropped in each group, so "12:30|x" gives "30" and "x", and a group without a colon, as in
// "group;other:y", adds nothing.
INSTANTIATE_TEST_SUITE_P (Cases, ParseTagListTest,
    ::testing::Values (TagCase { "", {} },
                       TagCase { "Dark|Punchy", { "Dark", "Punchy" } },
                       TagCase { "a|b|a", { "a", "b", "a" } },
                       TagCase { "a||b", { "a", "", "b" } },
                       TagCase { " a | b", { " a ", " b" } },
                       TagCase { "mood:dark|calm;style:techno", { "dark", "calm", "techno" } },
                       TagCase { "12:30|x", { "30", "x" } },
                       TagCase { "group;other:y", { "y" } }));

TEST (ItemMetadataTree, WritesOnlyNonEmptyFieldsAndReadsOnlyPresentOnes)
{
    ItemMetadata written;
    written.desc = "Four on the floor";

    juce::ValueTree tree ("Pattern");
    written.writeTo (tree);
    EXPECT_FALSE (tree.hasProperty ("author"));
    EXPECT_FALSE (tree.hasProperty ("tags"));
    EXPECT_EQ (tree.getProperty ("desc").toString(), "Four on the floor");

    ItemMetadata read;
    read.author = "Kept";
    read.location = "User/Thing";
    read.readFrom (tree);
    EXPECT_EQ (read.author, "Kept");
    EXPECT_EQ (read.desc, "Four on the floor");
    EXPECT_EQ (read.location, "User/Thing");
    EXPECT_TRUE (read.tags.isEmpty());
}

TEST (ItemMetadataTree, RoundTripsTagsAndNeverWritesLocation)
{
    ItemMetadata m;
    m.author = "Ann";
    m.tags = juce::StringArray { "Dark", "Punchy", "Dark" };
    m.location = "Factory/Kick";

    juce::ValueTree tree ("T");
    m.writeTo (tree);
    EXPECT_EQ (tree.getProperty ("tags").toString(), "Dark|Punchy|Dark");
    EXPECT_FALSE (tree.hasProperty ("location"));
    // The two properties are author and tags; the empty desc is left out.
    EXPECT_EQ (tree.getNumProperties(), 2);

    ItemMetadata back;
    back.readFrom (tree);
    EXPECT_EQ (back.tags, m.tags);
    EXPECT_EQ (back.author, "Ann");
    EXPECT_TRUE (back.location.isEmpty());
}
} // namespace

// The reader keeps every tag, however many and however long: the bounds of one item apply where
// a person enters tags, never to what a file already holds (a design or a file read and written
// back must not lose any).
TEST (ParseTagList, KeepsEveryTagBeyondTheBoundsOfOneItem)
{
    juce::StringArray many;
    for (int i = 0; i < TagLimits::maxTagsPerItem + 50; ++i)
        many.add ("t" + juce::String (i));

    many.set (70, juce::String::repeatedString ("x", TagLimits::maxTagLength + 20));

    EXPECT_EQ (parseTagList (many.joinIntoString ("|")), many);

    // The grouped form keeps them across its groups too.
    auto grouped = many;
    // The names a and b vanish, so the result is the long list followed by "late".
    grouped.add ("late");
    EXPECT_EQ (parseTagList ("a:" + many.joinIntoString ("|") + ";b:late"), grouped);
    EXPECT_EQ (parseTagList (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9|caf\xc3\xa9")).size(), 2);
}

TEST (DistinctStrings, KeepsFirstSeenOrderAndComparesExactly)
{
    // The repeated b is dropped on construction. "A" differs from "a" and is added, returning
    // true; the second "a" returns false. Of the last three strings just "c" is new, which makes
    // four.
    DistinctStrings s (juce::StringArray ("b", "a", "b"));
    EXPECT_TRUE (s.add ("A"));
    EXPECT_FALSE (s.add ("a"));
    s.addAll ({ "c", "b", "c" });
    EXPECT_EQ (s.getArray(), juce::StringArray ("b", "a", "A", "c"));
    EXPECT_TRUE (s.contains ("A"));
    EXPECT_FALSE (s.contains ("C"));
    EXPECT_EQ (s.size(), 4);
}
