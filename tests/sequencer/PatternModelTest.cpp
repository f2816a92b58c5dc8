/*
 * Checks the pattern model in memory, from the single step up to the bank. A step is a number made
 * of flags with a character for each kind, a track is a row of 64 such steps with a length of its
 * own, and a pattern combines the rows with settings, a name and a change callback. Setters clamp
 * first and compare afterwards, and only a real change marks the name with a star and notifies.
 * The bank passes such notifications on with the index of the pattern.
 */
#include <gtest/gtest.h>

#include "sequencer/PatternBank.h"

namespace
{
// Several flags can be set at once, but one character is written, so the order of the checks
// counts: 13 is 8 + 4 + 1 and becomes x, because flam goes before the multi-hit flags, and 40 is
// 32 + 8 and becomes 2. Unknown characters read as 0.
TEST (StepText, WritesFirstMatchingKindAndReadsTable)
{
    const std::pair<int, juce::juce_wchar> written[] = {
        { 0, '.' }, { 1, 'o' }, { 3, 'O' }, { 2, 'O' }, { 5, 'x' }, { 7, 'X' }, { 13, 'x' },
        { 9, '2' }, { 11, '@' }, { 17, '3' }, { 19, '#' }, { 33, '4' }, { 35, '$' }, { 40, '2' },
    };
    for (auto [value, c] : written)
        EXPECT_EQ (StepFlags::toChar (value), c) << value;

    const juce::String chars = ".oOxX2@3#4$z ";
    const int values[] = { 0, 1, 3, 5, 7, 9, 11, 17, 19, 33, 35, 0, 0 };
    for (int i = 0; i < chars.length(); ++i)
        EXPECT_EQ (StepFlags::fromChar (chars[i]), values[i]) << i;
}

// The length follows the text but stays within 1 to 64, so empty text gives 1 and 70 characters
// give 64. An unknown character still takes up a step.
TEST (PatternTrack, ParseSetsLengthAndClearsTheRest)
{
    PatternTrack t;
    t.setStep (40, 3);
    t.parseSteps ("");
    EXPECT_EQ (t.getLength(), 1);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (t.getStep (i), 0);

    t.parseSteps ("o.Xz");
    EXPECT_EQ (t.getLength(), 4);
    EXPECT_EQ (t.getStep (0), 1);
    EXPECT_EQ (t.getStep (1), 0);
    EXPECT_EQ (t.getStep (2), 7);
    EXPECT_EQ (t.getStep (3), 0);

    t.parseSteps (juce::String::repeatedString ("o", 70));
    EXPECT_EQ (t.getLength(), 64);
    EXPECT_EQ (t.getStep (63), 1);
}

TEST (PatternTrack, RotateStaysWithinLength)
{
    PatternTrack t;
    t.parseSteps ("o..O");
    t.setStep (10, 9); // beyond the length: untouched

    t.rotate (1);
    EXPECT_EQ (t.toStepText(), "Oo..");
    t.parseSteps ("o..O");
    // Five steps to the left in a row of four is the same as one step to the left.
    t.rotate (-5);
    EXPECT_EQ (t.toStepText(), "..Oo");
    t.rotate (0);
    EXPECT_EQ (t.toStepText(), "..Oo");
}

// Only steps within the source's length are copied. Older steps of the target beyond it are
// cleared, and its instrument number stays.
TEST (PatternTrack, CopyCopiesLengthAndClearsBeyond)
{
    PatternTrack a, b;
    a.parseSteps ("oO");
    a.setStep (5, 3); // beyond a's length
    b.parseSteps ("XXXXXXXX");
    b.instrument = 4;
    b.copyFrom (a);
    EXPECT_EQ (b.getLength(), 2);
    EXPECT_EQ (b.instrument, 4);
    EXPECT_EQ (b.getStep (1), 3);
    EXPECT_EQ (b.getStep (5), 0);
    EXPECT_EQ (b.getStep (7), 0);
}

// The name is set directly, which neither marks nor notifies, so tests start with a clean name and
// a count of 0.
class PatternEdits : public ::testing::Test
{
protected:
    void SetUp() override
    {
        p.name = "Groove";
        p.onChange = [this] (const Pattern&) { ++changes; };
    }

    Pattern p;
    int changes = 0;
};

// Clamped values count as changes if they differ from the old one: 0 gives 1 and 100 gives 64.
// Asking for 64 again returns false and stays silent.
TEST_F (PatternEdits, LengthClampsAndMarksOnlyOnChange)
{
    EXPECT_TRUE (p.setLength (0));
    EXPECT_EQ (p.getLength(), 1);
    EXPECT_TRUE (p.setLength (100));
    EXPECT_EQ (p.getLength(), 64);
    for (int row = 0; row < 8; ++row)
        EXPECT_EQ (p.track (row).getLength(), 64);
    EXPECT_EQ (changes, 2);
    EXPECT_FALSE (p.setLength (64));
    EXPECT_EQ (changes, 2);
    EXPECT_EQ (p.name, "Groove*");
}

TEST_F (PatternEdits, MarkerAddedOnceButEveryEditNotifies)
{
    p.setShuffle (10);
    EXPECT_EQ (p.name, "Groove*");
    p.setShuffle (20);
    EXPECT_EQ (p.name, "Groove*");
    EXPECT_EQ (changes, 2);
    p.setShuffle (20); // unchanged
    EXPECT_EQ (changes, 2);
    p.removeModifiedMark();
    EXPECT_EQ (p.name, "Groove");
}

TEST_F (PatternEdits, SettersClamp)
{
    p.setShuffle (150);
    p.setNormalVelocity (-3);
    p.setAccentedVelocity (300);
    p.setGraceVolume (101);
    EXPECT_TRUE (p.setGraceDelay (-1)); // clamps to 0, which differs from 25
    EXPECT_EQ (p.graceDelay.load(), 0);
    // Also clamps to 0, which is the current value by now, so nothing has changed.
    EXPECT_FALSE (p.setGraceDelay (-7));
    EXPECT_EQ (p.shuffle.load(), 100);
    EXPECT_EQ (p.normalVelocity.load(), 0);
    EXPECT_EQ (p.accentedVelocity.load(), 127);
    EXPECT_EQ (p.graceVolume.load(), 100);
}

// The flag holds back both the star and the callback, and it must be reset for later edits to be
// noticed.
TEST_F (PatternEdits, LoadingSuppressesMarker)
{
    p.loading = true;
    p.setShuffle (50);
    p.loading = false;
    EXPECT_EQ (p.name, "Groove");
    EXPECT_EQ (changes, 0);
}

TEST_F (PatternEdits, ClearTracksClearsBeyondLengthAndShiftNotifiesEvenWithoutRows)
{
    p.setLength (8);
    p.track (2).setStep (3, 1);
    p.track (2).setStep (20, 1);
    juce::SparseSet<int> rows;
    // The end of the range is exclusive, so this selects row 2 only.
    rows.addRange ({ 2, 3 });
    p.clearTracks (rows);
    EXPECT_EQ (p.track (2).getStep (20), 0);
    EXPECT_EQ (p.track (2).getStep (3), 0);

    const int before = changes;
    p.shiftTracks (1, {});
    EXPECT_EQ (changes, before + 1);
}

TEST (Pattern, IsEmptyIgnoresStepsBeyondLength)
{
    Pattern p;
    EXPECT_TRUE (p.isEmpty());
    p.track (3).setStep (20, 1);
    EXPECT_TRUE (p.isEmpty());
    // One step on the accent row is enough for the pattern to count as used, even though no
    // instrument plays.
    p.globalAccent().setStep (0, 1);
    EXPECT_FALSE (p.isEmpty());
}

TEST (Pattern, CopyFromCopiesContentNotIdentity)
{
    Pattern a, b;
    a.name = "Src";
    a.metadata.author = "Me";
    a.setRate (3);
    a.setLength (12);
    a.track (0).parseSteps ("oOxX2@3#4$o.");
    int calls = 0;
    b.onChange = [&calls] (const Pattern&) { ++calls; };
    b.copyFrom (a);
    // Compared with a.name instead of "Src", because the setters have marked it in the meantime.
    EXPECT_EQ (b.name, a.name);
    EXPECT_EQ (b.metadata, a.metadata);
    EXPECT_EQ (b.rate.load(), 3);
    EXPECT_EQ (b.getLength(), 12);
    EXPECT_EQ (b.track (0).toStepText(), "oOxX2@3#4$o.");
    EXPECT_EQ (b.track (0).instrument, 0);
    // Copying does not trigger the target's callback and does not replace it.
    EXPECT_EQ (calls, 0);
    EXPECT_TRUE (b.onChange != nullptr);
}

TEST (PatternBank, ReportsIndexOfChangedPattern)
{
    PatternBank bank;
    int reported = -1;
    bank.onPatternChanged = [&reported] (PatternBank&, int index) { reported = index; };
    bank.pattern (PatternBank::indexOf (1, 2)).setShuffle (5);
    EXPECT_EQ (reported, 13);
}

// The bank keeps its own empty name and its wiring, so an edit after the copy still reports index
// 47 to its own listener.
TEST (PatternBank, CopyFromKeepsNameAndCallbacks)
{
    PatternBank a ("Sequencer"), b;
    a.pattern (47).name = "Last";
    a.pattern (47).setLength (5);
    int reported = -1;
    b.onPatternChanged = [&reported] (PatternBank&, int index) { reported = index; };
    b.copyFrom (a);
    EXPECT_EQ (b.pattern (47).getLength(), 5);
    EXPECT_EQ (b.getName(), "");
    b.pattern (47).setShuffle (1);
    EXPECT_EQ (reported, 47);
}
} // namespace
