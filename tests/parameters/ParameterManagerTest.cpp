/*
 * Covers a manager that owns the lookup of parameters by index and name, and moves whole sets of
 * values between them and presets. Registering comes first, then captureDefaultValues takes the
 * snapshot that a preset reset falls back on; what is registered later has no default unless it is
 * added as derived. Applying a preset has two passes inside the given index ranges: the values the
 * preset holds, then, if asked for, defaults for the rest. Notifications raised off the message
 * thread are kept until the manager is told to deliver them.
 */
#include <gtest/gtest.h>

#include "parameters/ParameterManager.h"

namespace
{
// A manager with five small parameters 0..4 registered after the common ones.
struct SmallManager : ::testing::Test
{
    // isLocked is the manager's hook for shielding a parameter from presets. Here it answers from
    // a list the test can fill.
    struct LockingManager : ParameterManager
    {
        bool isLocked (int index) override { return lockedIndices.contains (index); }
        juce::Array<int> lockedIndices;
    };

    LockingManager manager;

    // Defaults are captured before everything is set to 99, so each parameter's default (10 to 14,
    // and 17) differs from its current value and a reset can be told from no change. Index 7 lies
    // outside the group and the usual range, and 5 and 6 are left free.
    void SetUp() override
    {
        manager.addParameter (new IntParameter (0, "Zero", 0, 100, 10));
        manager.addParameter (new IntParameter (1, "One", 0, 100, 11));
        manager.addParameter (new IntParameter (2, "Two", 0, 100, 12));
        manager.addParameter (new IntParameter (3, "Three", 0, 100, 13));
        manager.addParameter (new IntParameter (4, "Four", 0, 100, 14));
        manager.addParameter (new IntParameter (7, "Seven", 0, 100, 17));
        manager.addGroup ({ "Low", 0, 5 });
        manager.captureDefaultValues();
        for (int i : { 0, 1, 2, 3, 4, 7 })
            manager.setIntValue (i, 99);
    }

    // The end is exclusive, as in juce::Range: 0 and 5 cover the indices 0 to 4.
    static juce::SparseSet<int> range (int start, int end)
    {
        juce::SparseSet<int> s;
        s.addRange ({ start, end });
        return s;
    }
};

struct Counting : Parameter::Listener
{
    void parameterChanged (Parameter*) override { ++changes; }
    int changes = 0;
};
} // namespace

TEST_F (SmallManager, RegistrationKeepsIndicesAndNamesUnique)
{
    EXPECT_FALSE (manager.addParameter (new IntParameter (2, "Another", 0, 1, 0)));
    EXPECT_EQ (manager.getName (2), "Two");
    EXPECT_EQ (manager.getIndexOf ("Another"), -1);

    // Index 50 is free but the name is taken, and that alone is enough to refuse.
    EXPECT_FALSE (manager.addParameter (new IntParameter (50, "Two", 0, 1, 0)));
    EXPECT_EQ (manager.getParameter (50), nullptr);

    auto* same = manager.getParameter (3);
    // Offering a registered parameter again is refused too, and must not destroy it: the pointer
    // is still the one on record afterwards.
    EXPECT_FALSE (manager.addParameter (same));
    EXPECT_EQ (manager.getParameter (3), same);

    EXPECT_EQ (manager.getParameterByName ("two"), nullptr);
    // Reads of an unknown index give neutral values (empty text, 0, false), so callers need no
    // check of their own.
    EXPECT_EQ (manager.getText (12345), "");
    EXPECT_EQ (manager.getIntValue (12345), 0);
    EXPECT_FALSE (manager.getBoolValue (12345));
    manager.setText (12345, "5"); // nothing to do, nothing breaks
}

TEST_F (SmallManager, CommonParametersAndGroups)
{
    // The manager brings these parameters itself; the fixture registers nothing at 100000 or
    // above.
    EXPECT_EQ (manager.getText (100000), "---");
    EXPECT_EQ (manager.getName (100008), "Preset Save");
    EXPECT_EQ (manager.findGroupIndex (4), 0);
    EXPECT_EQ (manager.getGroups()[manager.findGroupIndex (100004)].name, "Common parameters");
    // One past the last common parameter, so it belongs to no group.
    EXPECT_EQ (manager.findGroupIndex (100009), -1);

    EXPECT_FALSE (manager.isOrdinaryParameter (manager.getParameter (100001)));
    EXPECT_TRUE (manager.isOrdinaryParameter (manager.getParameter (100002)));
    EXPECT_FALSE (manager.isNonNavigationParameter (manager.getParameter (100003)));
    EXPECT_TRUE (manager.isNonNavigationParameter (manager.getParameter (100005)));
}

// Index 7 is in the preset but outside the range, so it stays at 99 in both calls. Index 3 is in
// the range but not in the preset: the first call leaves it at 99, the second asks for a reset and
// brings it to its default of 13.
TEST_F (SmallManager, ApplyPresetValuesWithinRangesAndResetOthers)
{
    PresetValues preset;
    preset.addParameterValue (0, "1");
    preset.addParameterValue (1, "2");
    preset.addParameterValue (2, "3");
    preset.addParameterValue (7, "4");

    manager.applyPresetValues (preset, range (0, 5), false);
    EXPECT_EQ (manager.getIntValue (0), 1);
    EXPECT_EQ (manager.getIntValue (2), 3);
    EXPECT_EQ (manager.getIntValue (3), 99);
    EXPECT_EQ (manager.getIntValue (7), 99);

    manager.applyPresetValues (preset, range (0, 5), true);
    EXPECT_EQ (manager.getIntValue (3), 13);
    EXPECT_EQ (manager.getIntValue (4), 14);
    EXPECT_EQ (manager.getIntValue (7), 99);
}

TEST_F (SmallManager, LockedIndicesAreSkippedInBothPasses)
{
    // One locked index for each pass: 1 has a value in the preset, 4 would be reset to its
    // default. Both must stay at 99.
    manager.lockedIndices = { 1, 4 };
    PresetValues preset;
    preset.addParameterValue (0, "1");
    preset.addParameterValue (1, "2");
    manager.applyPresetValues (preset, range (0, 5), true);
    EXPECT_EQ (manager.getIntValue (0), 1);
    EXPECT_EQ (manager.getIntValue (1), 99);
    EXPECT_EQ (manager.getIntValue (3), 13);
    EXPECT_EQ (manager.getIntValue (4), 99);
}

TEST_F (SmallManager, ParametersWithoutDefaultKeepTheirValueOnReset)
{
    manager.addParameter (new IntParameter (5, "Late", 0, 100, 40)); // registered after the snapshot
    manager.setIntValue (5, 60);
    // The empty preset makes this a pure reset of 0 to 5. Index 5 has no captured default and
    // keeps 60, not the 40 it was constructed with.
    manager.applyPresetValues (PresetValues(), range (0, 6), true);
    EXPECT_EQ (manager.getIntValue (5), 60);
    EXPECT_EQ (manager.getIntValue (0), 10);
}

// Storing replaces what the preset held, so the entry for 42 disappears. The ranges are added with
// the high one first, yet the entries come out by rising index.
TEST_F (SmallManager, StorePresetValuesSortedByIndex)
{
    juce::SparseSet<int> ranges;
    ranges.addRange ({ 100000, 100001 });
    ranges.addRange ({ 0, 5 });
    PresetValues preset;
    preset.addParameterValue (42, "stale");
    manager.storePresetValues (preset, ranges);

    const auto& entries = preset.getParameterValues();
    ASSERT_EQ (entries.size(), 6);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (entries[i].index, i);
        EXPECT_EQ (entries[i].text, "99");
    }
    EXPECT_EQ (entries[5].index, 100000);
    EXPECT_EQ (entries[5].text, "---");
    EXPECT_TRUE (preset.getParameterIndices().contains (100000));
    EXPECT_FALSE (preset.getParameterIndices().contains (42));
}

TEST_F (SmallManager, ValueAccessAndSnapshots)
{
    // The target comes first and the source second. The copy is made once and sets up no link:
    // changing 7 afterwards leaves 0 at 99.
    manager.copyValue (0, 7);
    manager.setIntValue (7, 5);
    EXPECT_EQ (manager.getIntValue (0), 99);
    manager.copyValue (1, 7);
    EXPECT_EQ (manager.getIntValue (1), 5);
    // An unknown source leaves the target as it is, and does not write a 0 into it.
    manager.copyValue (1, 12345);
    EXPECT_EQ (manager.getIntValue (1), 5);

    manager.toggleBoolValue (100002);
    EXPECT_TRUE (manager.getBoolValue (100002));
    manager.toggleBoolValue (100002);
    EXPECT_FALSE (manager.getBoolValue (100002));

    EXPECT_EQ (manager.getDefaultText (3), "13");
    EXPECT_EQ (manager.getDefaultText (5555), "");
    // A second snapshot, separate from the defaults: parameter 3 keeps 13 as its default while its
    // initial text becomes 99, or 0.99 normalised over 0 to 100.
    manager.captureInitialValues();
    EXPECT_EQ (manager.getInitialText (3), "99");
    EXPECT_FLOAT_EQ (manager.getInitialNormalisedValue (3), 0.99f);
    EXPECT_EQ (manager.getInitialNormalisedValue (5555), 0.0f);
}

// Synchronous listeners run on the thread that makes the change, so two sets give two calls at
// once. The asynchronous side is left pending in the manager, where both changes merge into one
// call.
TEST (ParameterManagerNotifications, ChangesOffTheMessageThreadAreDeliveredWithoutPosting)
{
    ParameterManager manager;
    auto* p = new FloatParameter (1, "Level", 0.0f, 1.0f, 0.0f);
    manager.addParameter (p);
    Counting sync, async;
    p->addListener (&sync);
    p->addAsyncListener (&async);
    manager.deliverPendingNotifications(); // learns the message thread

    std::thread audio ([p] {
        p->setValue (0.25f, true);
        p->setValue (0.5f, true);
        p->beginChangeGesture();
    });
    // The join comes before the checks so that the other thread's writes to the counters are
    // complete and visible here.
    audio.join();

    EXPECT_EQ (sync.changes, 2);
    EXPECT_FALSE (p->isUpdatePending()); // nothing posted from the other thread
    EXPECT_EQ (async.changes, 0);
    manager.deliverPendingNotifications();
    EXPECT_EQ (async.changes, 1);
    // Nothing new has happened since the last delivery, so the count must not move.
    manager.deliverPendingNotifications();
    EXPECT_EQ (async.changes, 1);

    // On the message thread the ordinary coalescing delivery is used.
    p->setValue (0.75f, true);
    EXPECT_TRUE (p->isUpdatePending());
    p->handleUpdateNowIfNeeded();
    EXPECT_EQ (async.changes, 2);
}

// The listener is called although the value stays 0. An ordinary set to the same value would
// notify nobody, which is why a separate call exists.
TEST (ParameterManagerNotifications, RenotifySelectedInstrumentStrip)
{
    ParameterManager manager;
    auto* strip = new EnumParameter (284, "Selected Instrument Strip", "BD;SD", "");
    manager.addParameter (strip);
    Counting sync;
    strip->addListener (&sync);
    manager.renotifySelectedInstrumentStrip();
    EXPECT_EQ (sync.changes, 1);
    EXPECT_EQ (strip->getIntValue(), 0);
}

// The clone is set to 77 before it is added, to show that its default comes from parameter 3's
// captured 13 and not from its own value. This is how a parameter added after the snapshot can
// still be reset.
TEST_F (SmallManager, DerivedParametersTakeTheirSourcesDefault)
{
    auto* copy = manager.getParameter (3)->clone (100009, "Three Copy");
    copy->setText ("77", false);
    EXPECT_TRUE (manager.addDerivedParameter (copy, 3));
    EXPECT_EQ (manager.getDefaultText (100009), "13");
    // The index is already in use by the copy, so derived parameters follow the same rule of
    // unique indices.
    EXPECT_FALSE (manager.addDerivedParameter (new IntParameter (100009, "Clash", 0, 1, 0), 3));

    juce::SparseSet<int> ranges;
    ranges.addRange ({ 100009, 100010 });
    manager.applyPresetValues (PresetValues(), ranges, true);
    EXPECT_EQ (manager.getIntValue (100009), 13);
}
