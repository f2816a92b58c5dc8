/*
 * Checks the randomizer through the traffic it has with its owner: parameter values go in by
 * index, toggles come back through a callback, and drawn steps land in a target pattern. Each test
 * builds a rig with fixed starting values, moves parameters or presses the draw (342) and previous
 * (343) buttons, then reads the pattern, the seed history or the drawn kinds. A first draw has to
 * come before amounts have any effect on the pattern.
 */
#include <gtest/gtest.h>

#include <map>

#include "sequencer/Randomizer.h"

namespace
{
// Stands in for the parameter manager: holds the values and notifies the randomizer.
class RandomizerRig
{
public:
    explicit RandomizerRig (juce::int64 seed = 1234) : r (seed)
    {
        for (int i = 32; i <= 38; ++i)
            values[i] = 0.5f;
        values[341] = 0.5f;
        values[344] = values[345] = values[346] = 1.0f;
        for (int i = 347; i <= 350; ++i)
            values[i] = 0.0f;

        // Toggles the randomizer asks for return through set, so the map and the randomizer's own
        // view stay equal. The callbacks hold this and the target is a member's address, so a
        // copied rig would still act on the first one.
        r.setParameter = [this] (int index, bool on) { set (index, on ? 1.0f : 0.0f); };
        r.setTarget (&pattern);
        r.onChanged = [this] { ++changes; };
        // Buttons 342 and 343 are not in the map, so pushing the starting values draws nothing.
        for (auto& [index, value] : values)
            r.parameterChanged (index, value);
        changes = 0;
    }

    void set (int index, float v)
    {
        values[index] = v;
        r.parameterChanged (index, v);
    }

    // A rise to 1 and a fall back to 0; the tests expect one draw or step back for the pair.
    void press (int index)
    {
        set (index, 1.0f);
        set (index, 0.0f);
    }

    std::vector<int> row (int i) const
    {
        std::vector<int> s;
        for (int k = 0; k < 64; ++k)
            s.push_back (pattern.track (i).getStep (k));
        return s;
    }

    // Declared before r, so the pattern r points to outlives it.
    Pattern pattern;
    std::map<int, float> values;
    Randomizer r;
    int changes = 0;
};

TEST (Randomizer, DefaultsAndRefusedToggles)
{
    RandomizerRig rig;
    EXPECT_EQ (rig.r.getAllowedVelocities(), (juce::Array<int> { 1, 3 }));
    EXPECT_EQ (rig.r.getAllowedArticulations(), (juce::Array<int> { 0 }));

    rig.set (345, 0.0f);
    rig.r.toggleAllowedVelocity (344);
    EXPECT_EQ (rig.values[344], 1.0f); // the only choice stays on
    // 345 has to come on first: only then is 344 no longer the last choice and free to go off.
    rig.r.toggleAllowedVelocity (345);
    rig.r.toggleAllowedVelocity (344);
    EXPECT_EQ (rig.r.getAllowedVelocities(), (juce::Array<int> { 3 }));

    rig.r.toggleAllowedArticulation (346);
    EXPECT_EQ (rig.r.getAllowedArticulations(), (juce::Array<int> { 0 }));
    rig.r.toggleAllowedArticulation (348);
    rig.r.toggleAllowedArticulation (346);
    EXPECT_EQ (rig.r.getAllowedArticulations(), (juce::Array<int> { 9 }));
}

TEST (Randomizer, NothingWrittenBeforeFirstDraw)
{
    RandomizerRig rig;
    rig.set (32, 1.0f);
    EXPECT_TRUE (rig.pattern.isEmpty());
    EXPECT_EQ (rig.changes, 0);
}

TEST (Randomizer, PrevRestoresEarlierSequenceExactly)
{
    RandomizerRig rig;
    rig.press (342);
    std::vector<std::vector<int>> first;
    for (int i = 0; i < 7; ++i)
        first.push_back (rig.row (i));
    EXPECT_FALSE (rig.pattern.isEmpty());
    EXPECT_EQ (rig.changes, 1);

    rig.press (342);
    // One differing row is enough, since a single row could come out the same twice.
    bool differs = false;
    for (int i = 0; i < 7; ++i)
        differs = differs || rig.row (i) != first[(size_t) i];
    EXPECT_TRUE (differs);

    rig.press (343);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (rig.row (i), first[(size_t) i]) << i;
}

TEST (Randomizer, OwnerSeedMakesDrawsReproducible)
{
    RandomizerRig a (99), b (99);
    a.press (342);
    b.press (342);
    EXPECT_EQ (a.r.getSeedHistory(), b.r.getSeedHistory());
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (a.row (i), b.row (i));
}

TEST (Randomizer, HistoryKeeps64Seeds)
{
    RandomizerRig rig;
    for (int i = 0; i < 70; ++i)
        rig.press (342);
    EXPECT_EQ (rig.r.getSeedHistory().size(), 64);
    EXPECT_EQ (rig.r.getHistoryPosition(), 63);
    for (int i = 0; i < 63; ++i)
        rig.press (343);
    EXPECT_EQ (rig.r.getHistoryPosition(), 0);
    rig.press (343);
    EXPECT_EQ (rig.r.getHistoryPosition(), 0);
    // From position 0 the draw button moves to 1 and the list keeps its 64 seeds; cutting off the
    // later ones would leave 2.
    rig.press (342);
    EXPECT_EQ (rig.r.getHistoryPosition(), 1);
    EXPECT_EQ (rig.r.getSeedHistory().size(), 64);
}

TEST (Randomizer, LoweringAmountOnlyRemovesSteps)
{
    RandomizerRig rig;
    rig.press (342);
    const auto before = rig.row (0);
    const auto otherBefore = rig.row (1);
    // Parameter 32 is row 0's amount: a lower one thins the same draw, and row 1 stays as it was.
    rig.set (32, 0.3f);
    const auto after = rig.row (0);
    int removed = 0;
    for (size_t i = 0; i < 16; ++i)
    {
        if (after[i] != 0)
            EXPECT_EQ (after[i], before[i]);
        else if (before[i] != 0)
            ++removed;
    }
    EXPECT_EQ (rig.row (1), otherBefore);
    rig.set (32, 0.0f);
    EXPECT_EQ (rig.row (0), std::vector<int> (64, 0));
    // The kinds outlive an amount of 0, so full amount brings back every drawn step within the 16
    // of the pattern.
    rig.set (32, 1.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (rig.row (0)[(size_t) i], rig.r.getKind (0, i));
}

TEST (Randomizer, DrawnKindsComeFromAllowedLists)
{
    RandomizerRig rig;
    rig.set (348, 1.0f);
    rig.press (342);
    for (int row = 0; row < 7; ++row)
        for (int i = 0; i < 64; ++i)
        {
            const int k = rig.r.getKind (row, i);
            // Velocities 1 and 3 joined bitwise with articulations 0 and 9 give these four: 9 | 1
            // is 9, 9 | 3 is 11.
            EXPECT_TRUE (k == 1 || k == 3 || k == 9 || k == 11) << k;
        }
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (rig.r.getKind (7, i), 1);
}

TEST (Randomizer, SelectedRowsOnlyAndAccentRowByItsAmount)
{
    RandomizerRig rig;
    juce::SparseSet<int> rows;
    // Ranges exclude their end, so this selects row 2 alone and the next row 5; their amounts are
    // 34 and 37.
    rows.addRange ({ 2, 3 });
    rows.addRange ({ 5, 6 });
    rig.r.setRows (rows);
    rig.set (34, 1.0f);
    rig.set (37, 1.0f);
    rig.press (342);
    for (int row : { 0, 1, 3, 4, 6, 7 })
        EXPECT_EQ (rig.row (row), std::vector<int> (64, 0)) << row;
    EXPECT_NE (rig.row (2), std::vector<int> (64, 0));
    EXPECT_NE (rig.row (5), std::vector<int> (64, 0));

    // An empty set lifts the restriction, or the accent row could not fill below.
    rig.r.setRows ({});
    rig.press (342);
    EXPECT_EQ (rig.row (7), std::vector<int> (64, 0));
    rig.set (341, 1.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (rig.pattern.globalAccent().getStep (i), 1);
    EXPECT_EQ (rig.pattern.globalAccent().getStep (16), 0); // beyond the length
}
} // namespace
