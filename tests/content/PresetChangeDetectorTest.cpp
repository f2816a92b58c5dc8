/*
 * Checks how an edited preset gets the star in front of its name. parameterChanged only notes a
 * pending change; the name is written later, when the message loop runs, which the tests bring
 * about with pumpMessages. FakeModel counts the writes, so a test can tell no write from one that
 * leaves the same text. The last tests cover two helpers for string arrays.
 */
#include "content/PresetChangeDetector.h"
#include "ContentTestSupport.h"
#include <gtest/gtest.h>
#include <set>

namespace
{
struct FakeModel : PresetChangeDetector::Model
{
    bool isParameterLocked (int index) const override      { return locked.count (index) > 0; }
    bool hasNameParameter() const override                 { return hasName; }
    juce::String getPresetNameText() const override        { return name; }
    void setPresetNameText (const juce::String& t) override { name = t; ++writes; }

    std::set<int> locked;
    bool hasName = true;
    juce::String name { "Kick" };
    int writes = 0;
};

// The detector works on model, so model is declared first and destroyed last.
struct PresetChangeDetectorTest : ::testing::Test
{
    FakeModel model;
    PresetChangeDetector detector { model };
};
} // namespace

TEST_F (PresetChangeDetectorTest, ManyChangesGiveOneMark)
{
    for (int i = 0; i < 10; ++i)
        detector.parameterChanged (i);

    EXPECT_TRUE (detector.hasPendingChange());
    EXPECT_EQ (model.name, "Kick");   // nothing written before the message thread runs
    content_test::pumpMessages();
    EXPECT_FALSE (detector.hasPendingChange());
    EXPECT_EQ (model.name, "*Kick");
    EXPECT_EQ (model.writes, 1);

    detector.parameterChanged (3);
    content_test::pumpMessages();
    EXPECT_EQ (model.name, "*Kick");   // already marked: no second star
    EXPECT_EQ (model.writes, 1);
}

// The lock is asked when the change arrives, so nothing is pending even before the messages are
// pumped.
TEST_F (PresetChangeDetectorTest, PadlockedParameterDoesNotMark)
{
    model.locked.insert (7);
    detector.parameterChanged (7);
    EXPECT_FALSE (detector.hasPendingChange());
    content_test::pumpMessages();
    EXPECT_EQ (model.name, "Kick");
}

// A change during suspension is dropped, not kept for later. One that is pending when a load ends
// has to be cancelled before the messages run, or it would put a star on the name.
TEST_F (PresetChangeDetectorTest, SuspendedDuringLoadAndCancelledAtItsEnd)
{
    detector.setSuspended (true);
    detector.parameterChanged (1);
    EXPECT_FALSE (detector.hasPendingChange());

    detector.setSuspended (false);
    detector.parameterChanged (1);
    EXPECT_TRUE (detector.hasPendingChange());
    detector.cancelPendingChange();
    content_test::pumpMessages();
    EXPECT_EQ (model.name, "Kick");
}

TEST_F (PresetChangeDetectorTest, StoredStarNameGetsNoSecondMark)
{
    model.name = "*Kick";
    detector.parameterChanged (1);
    content_test::pumpMessages();
    EXPECT_EQ (model.name, "*Kick");
    EXPECT_EQ (model.writes, 0);
}

TEST_F (PresetChangeDetectorTest, TypeWithoutNameParameterNeverWrites)
{
    model.hasName = false;
    detector.parameterChanged (1);
    content_test::pumpMessages();
    EXPECT_EQ (model.writes, 0);
}

// The inner block ends before the messages are pumped, while the mark is still pending. The model
// lives outside it so that its counter can be read afterwards.
TEST (PresetChangeDetectorLifetime, DestroyedWithPendingMarkNeverWrites)
{
    FakeModel model;
    {
        PresetChangeDetector detector (model);
        detector.parameterChanged (1);
    }
    content_test::pumpMessages();
    EXPECT_EQ (model.writes, 0);
}

TEST (StringArrayFunctions, ReplaceStringInArray)
{
    juce::StringArray ab { "a", "b" };
    // Refused because b is already there: replacing a would leave b in the list twice.
    EXPECT_FALSE (replaceStringInArray (ab, "a", "b"));
    EXPECT_EQ (ab, juce::StringArray ({ "a", "b" }));

    juce::StringArray ac { "a", "c" };
    EXPECT_TRUE (replaceStringInArray (ac, "a", "b"));
    EXPECT_EQ (ac, juce::StringArray ({ "b", "c" }));

    juce::StringArray upper { "A", "c" };
    EXPECT_FALSE (replaceStringInArray (upper, "a", "b"));   // exact comparison
}

TEST (StringArrayFunctions, ContainsAnyString)
{
    const juce::StringArray tags { "Dark", "Punchy" };
    EXPECT_TRUE (containsAnyString (tags, { "x", "Punchy" }));
    EXPECT_FALSE (containsAnyString (tags, { "dark" }));
    EXPECT_FALSE (containsAnyString (tags, {}));
}
