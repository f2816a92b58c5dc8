/*
 * Exercises the parameter manager of a seven-instrument drum machine: selection proxies, mute and
 * solo clicks, effect chain orders, locking, presets and MIDI controllers. Parameters are
 * addressed by number, and 284 selects the instrument whose copies are mirrored by the proxies 88
 * to 119. The fixture builds a new manager for each test, so changes made in one do not reach the
 * next. Tests write through setters, clicks, controllers or presets and then read values or texts
 * back. The last two send controller input from a second thread.
 */
#include <gtest/gtest.h>

#include "parameters/DrumMachineParameterManager.h"
#include "parameters/MidiControlMap.h"

namespace
{
struct DrumManager : ::testing::Test
{
    // Declared before the manager because the manager's callback reads it through the captured
    // fixture pointer; members are built in this order and destroyed in reverse.
    bool restoring = false;
    BrumveltParameterManager manager { nullptr, [this] { return restoring; } };

    void SetUp() override { manager.buildParameters(); }

    bool on (int index) const { return manager.getBoolValue (index); }

    // Gives one digit per instrument with instrument 0 leftmost, so "1100000" means the first two
    // are muted.
    juce::String muteStates() const
    {
        juce::String s;
        for (int k = 0; k < 7; ++k)
            s << (manager.getMuteParameter (k)->getBoolValue() ? "1" : "0");
        return s;
    }

    juce::String soloStates() const
    {
        juce::String s;
        for (int k = 0; k < 7; ++k)
            s << (manager.getSoloParameter (k)->getBoolValue() ? "1" : "0");
        return s;
    }
};

// Counts callbacks so that a test can check that one click produces exactly one begin and one end.
struct GestureCounter : Parameter::Listener
{
    void parameterChanged (Parameter*) override { ++changes; }
    void gestureBegan (Parameter*) override { ++begins; }
    void gestureEnded (Parameter*) override { ++ends; }
    int changes = 0, begins = 0, ends = 0;
};
} // namespace

TEST_F (DrumManager, ProxiesFollowTheSelectedInstrumentStrip)
{
    // Item k of "Selected Instrument Strip" shows the copies 1000 * (k + 1) + row.
    manager.getParameter (3090)->setValue (500.0f, true);
    // Item 2 selects the copies at 3000 + row, so proxy 90 must now show the 500 already written
    // to 3090.
    manager.setIntValue (284, 2);
    for (int n = 88; n <= 119; ++n)
        EXPECT_EQ (manager.getText (n), manager.getText (3000 + n)) << n;
    EXPECT_EQ (manager.getParameter (90)->getValue(), 500.0f);

    // The starting value of instrument 0's copy is kept to prove that writing the proxy reaches
    // only the selected instrument.
    const float before1097 = manager.getParameter (1097)->getValue();
    manager.getParameter (97)->setValue (6.0f, true);
    EXPECT_EQ (manager.getParameter (3097)->getValue(), 6.0f);
    EXPECT_EQ (manager.getParameter (1097)->getValue(), before1097);

    // Item 4 owns the 5xxx copies but is not selected yet, so this write must stay out of proxy 90
    // until 284 changes.
    manager.getParameter (5090)->setValue (1234.0f, true);
    EXPECT_EQ (manager.getParameter (90)->getValue(), 500.0f);
    manager.setIntValue (284, 4);
    EXPECT_EQ (manager.getParameter (90)->getValue(), manager.getParameter (5090)->getValue());

    // A copy of the selected instrument drives its proxy.
    manager.getParameter (5093)->setValue (3000.0f, true);
    EXPECT_EQ (manager.getParameter (93)->getValue(), 3000.0f);
}

TEST_F (DrumManager, ResolveParameterAndFilters)
{
    // Item 0 is selected at first, so 113 resolves to 1113. Number 120 lies outside the proxy rows
    // and resolves to itself.
    EXPECT_EQ (manager.resolveParameter (manager.getParameter (113)), manager.getParameter (1113));
    EXPECT_EQ (manager.resolveParameter (manager.getParameter (120)), manager.getParameter (120));
    manager.setIntValue (284, 6);
    const Parameter* proxy = manager.getParameter (88);
    EXPECT_EQ (manager.resolveParameter (proxy), manager.getParameter (7088));

    // Proxies are not offered for automation, since the copy behind each one changes with the
    // selection; the copy 1090 is.
    for (int id = 88; id <= 119; ++id)
        EXPECT_FALSE (manager.getParameter (id)->isAutomatable()) << id;
    EXPECT_TRUE (manager.getParameter (1090)->isAutomatable());

    auto ordinary = [this] (int id) { return manager.isOrdinaryParameter (manager.getParameter (id)); };
    for (int id : { 273, 274, 281, 291, 292, 294, 297, 327, 335, 342, 343, 351, 364, 100001, 100008 })
        EXPECT_FALSE (ordinary (id)) << id;
    for (int id : { 2, 120, 298, 299, 314, 336, 100000 })
        EXPECT_TRUE (ordinary (id)) << id;
    // The answer depends on current values: 299 and 314 counted as ordinary above and stop doing
    // so once 280 is 1, while 315 still does.
    manager.setIntValue (280, 1);
    EXPECT_FALSE (ordinary (299));
    EXPECT_FALSE (ordinary (314));
    EXPECT_TRUE (ordinary (315));

    auto nonNavigation = [this] (int id) { return manager.isNonNavigationParameter (manager.getParameter (id)); };
    // 298 and 336 passed the ordinary filter above but fail this one, so the two filters are not
    // interchangeable.
    for (int id : { 298, 314, 336, 340, 100003, 100004, 100008 })
        EXPECT_FALSE (nonNavigation (id)) << id;
    EXPECT_TRUE (nonNavigation (315));

    auto continuous = [this] (int id) { return manager.isContinuousParameter (manager.getParameter (id)); };
    EXPECT_TRUE (continuous (65));
    EXPECT_FALSE (continuous (66));
    EXPECT_FALSE (continuous (74));
    EXPECT_FALSE (continuous (57));
}

TEST_F (DrumManager, MuteClicks)
{
    auto* bdMute = manager.getMuteParameter (0);
    GestureCounter gestures;
    bdMute->addListener (&gestures);

    // With false a mute click toggles only its own instrument. With true it leaves that instrument
    // muted alone, or clears everything if it already was alone.
    manager.clickMute (0, false);
    EXPECT_EQ (muteStates(), "1000000");
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    manager.clickMute (0, true); // on alone: all off
    EXPECT_EQ (muteStates(), "0000000");

    manager.clickMute (0, false);
    manager.clickMute (1, false);
    EXPECT_EQ (muteStates(), "1100000");
    manager.clickMute (0, true);
    EXPECT_EQ (muteStates(), "1000000");
    manager.clickMute (0, false);
    EXPECT_EQ (muteStates(), "0000000");
    EXPECT_TRUE (bdMute->isMeta());
}

// The flag works the other way round from mute: false solos one instrument alone, or clears it if
// it was already alone, while true adds to the current set.
TEST_F (DrumManager, SoloClicks)
{
    manager.clickSolo (1, false);
    EXPECT_EQ (soloStates(), "0100000");
    manager.clickSolo (3, true);
    EXPECT_EQ (soloStates(), "0101000");
    manager.clickSolo (3, false);
    EXPECT_EQ (soloStates(), "0001000");
    manager.clickSolo (3, false);
    EXPECT_EQ (soloStates(), "0000000");
    // Only 0 to 6 are instruments, so a click on 9 must change nothing.
    manager.clickSolo (9, false);
    EXPECT_EQ (soloStates(), "0000000");
}

TEST_F (DrumManager, ChainOrderOperations)
{
    int digits[5];
    // An order is five decimal digits, one effect per position, stored as an integer. The leading
    // zero is lost in 1234 and has to be restored, giving 0, 1, 2, 3, 4.
    DrumMachineParameterManager::splitChainOrder (1234, digits);
    EXPECT_EQ (juce::String (digits[0]) + juce::String (digits[4]), "04");
    EXPECT_EQ (manager.getChainEffect (0, 0), 0);
    EXPECT_EQ (manager.getChainEffect (1, 4), 9);

    // Effect 0 is taken out of 01234 and put back at position 3, which gives 12304; the next move
    // restores the order.
    manager.moveChainEffect (0, 0, 3);
    EXPECT_EQ (manager.getIntValue (120), 12304);
    manager.moveChainEffect (0, 0, 0);
    EXPECT_EQ (manager.getIntValue (120), 1234);
    EXPECT_EQ (manager.findChainPosition (0, 9), -1);
    // Effect 9 sits on the other bus, so this move has no position to start from and leaves the
    // order alone.
    manager.moveChainEffect (0, 9, 0);
    EXPECT_EQ (manager.getIntValue (120), 1234);

    // Exchanges position 0 of the first bus with position 4 of the second: 01234 and 56789 become
    // 91234 and 56780. Each effect still appears once across both buses.
    manager.swapChainEffects (0, 4);
    EXPECT_EQ (manager.getIntValue (120), 91234);
    EXPECT_EQ (manager.getIntValue (125), 56780);
    EXPECT_EQ (manager.getIntValue (282), 9);
    EXPECT_EQ (manager.getIntValue (283), 0);
    EXPECT_TRUE (manager.areChainOrdersConsistent());
}

TEST_F (DrumManager, ChainOrdersFromControllersAndHostsMustBeReordersOfTheBus)
{
    auto* order = manager.getParameter (120);
    MidiControlMap map (&manager);
    map.assign (order, 20);
    // A raw controller value does not map to a permutation of the bus's effects, so the order must
    // stay as it was.
    map.handleController (20, 64);
    EXPECT_EQ (order->getIntValue(), 1234);

    // Every setter has to apply the same rule: 55555 repeats an effect, and 1235 brings in effect
    // 5 from the other bus.
    order->setNormalisedValue (0.37f, true);
    order->setValue (55555.0f, true);
    order->setIntValue (1235, true);
    order->setBoolValue (true, true);
    EXPECT_EQ (order->getIntValue(), 1234);
    order->setIntValue (56789, true); // the other bus's effects
    EXPECT_EQ (order->getIntValue(), 1234);

    order->setIntValue (43210, true);
    EXPECT_EQ (order->getIntValue(), 43210);
    // The position must survive the round trip exactly. Landing one off, on 43211, would repeat
    // effect 1 and be refused.
    const float position = order->getNormalisedValue();
    order->setIntValue (1234, true);
    order->setNormalisedValue (position, true); // a host writing back what it read
    EXPECT_EQ (order->getIntValue(), 43210);

    // Stored texts: any five different effects, nothing else.
    order->setText ("11111", true);
    EXPECT_EQ (order->getIntValue(), 43210);
    order->setText ("garbage", true);
    EXPECT_EQ (order->getIntValue(), 43210);
    order->setText ("01234", true);
    EXPECT_EQ (order->getIntValue(), 1234);
}

TEST_F (DrumManager, PadlockLocksIntSeqExceptDuringStateRestore)
{
    EXPECT_FALSE (manager.isLocked (273));
    manager.setBoolValue (274, true);
    EXPECT_TRUE (manager.getPadlock().isActive());
    EXPECT_TRUE (manager.isLocked (273));
    EXPECT_FALSE (manager.isLocked (272));
    // The callback is consulted on each query, so flipping the flag lifts the lock at once while
    // 274 stays on.
    restoring = true;
    EXPECT_FALSE (manager.isLocked (273));
    restoring = false;

    PresetValues preset;
    preset.addParameterValue (273, "Off");
    juce::SparseSet<int> ranges;
    ranges.addRange ({ 270, 275 });
    // While 274 is on, the preset's Off for 273 is skipped. Once it is off, the same preset takes
    // effect.
    manager.applyPresetValues (preset, ranges, true);
    EXPECT_TRUE (on (273));
    manager.setBoolValue (274, false);
    manager.applyPresetValues (preset, ranges, true);
    EXPECT_FALSE (on (273));
}

TEST_F (DrumManager, FormatterTexts)
{
    auto* gap = manager.getParameterByName ("Dist. Split Gap");
    EXPECT_EQ (gap->getDisplayText(), "0.0 Octaves");
    gap->setNormalisedValue (1.0f, false);
    EXPECT_EQ (gap->getDisplayText(), "3.0 Octaves");

    auto* crusher = manager.getParameterByName ("B.Crusher Frequency");
    crusher->setNormalisedValue (0.0f, false);
    EXPECT_EQ (crusher->getDisplayText(), "44Hz");
    crusher->setNormalisedValue (1.0f, false);
    EXPECT_EQ (crusher->getDisplayText(), "44100Hz");
    // The scale is not linear: a straight line from 44 to 44100 would give about 8855 at 0.2.
    crusher->setNormalisedValue (0.2f, false);
    EXPECT_EQ (crusher->getDisplayText(), "2756Hz");
    EXPECT_EQ (manager.formatText (manager.getParameter (2)), "50%");
}

TEST_F (DrumManager, ProductNumbering)
{
    EXPECT_EQ (manager.getMuteParameterIndex (5), 24);
    EXPECT_EQ (manager.getSoloParameterIndex (6), 26);
    EXPECT_EQ (manager.getMuteParameterIndex (7), -1);
    // Random amounts accept index 7, one more than mute and solo, which already return -1 there.
    EXPECT_EQ (manager.getRandomAmountParameterIndex (7), 341);
    EXPECT_EQ (manager.getRandomAmountParameterIndex (8), -1);
    // The end of a juce::Range is exclusive, so this covers 20 to 22. An index past the
    // instruments gives an empty range.
    EXPECT_EQ (manager.getInstrumentParameterRange (4), juce::Range<int> (20, 23));
    EXPECT_EQ (manager.getInstrumentParameterRange (7), juce::Range<int> (0, 0));
    for (int k = 0; k < 7; ++k)
    {
        EXPECT_EQ (manager.getMuteParameter (k)->getIndex(), manager.getMuteParameterIndex (k));
        EXPECT_EQ (manager.getSoloParameter (k)->getIndex(), manager.getSoloParameterIndex (k));
    }
    EXPECT_EQ (manager.getInstrumentCodes(), "BD;SD;LT;HT;CH;OH;CY");
    // The extra first entry shifts the instruments by one, so BD is item 1 in this list and item 0
    // in the other.
    EXPECT_EQ (manager.getInstrumentCodesWithNone(), "--;BD;SD;LT;HT;CH;OH;CY");
}

TEST_F (DrumManager, PresetsLackingDerivedParametersResetThemToWhatTheyDeriveFrom)
{
    // Move the derived parameters away from their starting values.
    manager.getParameter (1090)->setValue (5000.0f, true);  // BD Lo Cut Freq
    manager.getParameter (1119)->setValue (0.0f, true);     // BD Send Amount
    manager.setText (1109, "Bus 1");                        // BD Route
    manager.setText (500, "Output 5");                      // Master Out
    manager.setText (503, "Output 2");                      // Trigger 1 Out
    manager.setBoolValue (560, false);                      // BD Out Routing Enabled
    manager.setText (600, "Kick");                          // Bass Drum Preset

    juce::SparseSet<int> ranges;
    // Range ends are exclusive, so 1120 is needed to include 1119.
    ranges.addRange ({ 1088, 1120 });
    ranges.addRange ({ 500, 513 });
    ranges.addRange ({ 550, 567 });
    ranges.addRange ({ 600, 607 });
    // The preset is empty, so every parameter in the ranges counts as lacking and must be reset,
    // not left at its current value.
    manager.applyPresetValues (PresetValues(), ranges, true);

    EXPECT_EQ (manager.getParameter (1090)->getValue(), 2.0f);
    EXPECT_EQ (manager.getParameter (1119)->getValue(), -320.0f);
    EXPECT_EQ (manager.getText (1109), "Master");
    EXPECT_EQ (manager.getText (500), "Output 1");
    EXPECT_EQ (manager.getText (503), "Disabled");
    EXPECT_TRUE (on (560));
    EXPECT_EQ (manager.getText (600), "---");
}

TEST_F (DrumManager, ControllerOnAnotherThreadMovesProxyAndCopy)
{
    MidiControlMap map (&manager);
    auto* proxy = manager.getParameter (90);
    map.assign (proxy, 21);
    manager.setIntValue (284, 2);

    std::thread audio ([&map] { map.handleController (21, 127); }); // item 2 owns the 3xxx copies
    // Joining first ensures that the checks see the finished writes. Controller value 127 maps to
    // the top of the range, 22000, while instrument 0's copy keeps its 2.0.
    audio.join();

    EXPECT_EQ (proxy->getValue(), 22000.0f);
    EXPECT_EQ (manager.getParameter (3090)->getValue(), 22000.0f);
    EXPECT_EQ (manager.getParameter (1090)->getValue(), 2.0f);
}

TEST_F (DrumManager, ControllersOnTheAudioThreadWhileTheMessageThreadWorks)
{
    struct Counting : Parameter::Listener
    {
        void parameterChanged (Parameter*) override { ++changes; }
        // A plain int, so the test relies on these callbacks arriving on this thread through
        // deliverPendingNotifications.
        int changes = 0;
    } gui;

    MidiControlMap map (&manager);
    auto* proxy = manager.getParameter (97); // "Peak EQ 1 Gain"
    auto* level = manager.getParameter (2);
    map.assign (proxy, 1);
    map.assign (level, 2);
    proxy->addAsyncListener (&gui);
    manager.deliverPendingNotifications();

    // Atomic because the second thread sets it after its last event while the loop below polls it.
    std::atomic<bool> finished { false };
    std::thread audio ([&] {
        for (int i = 0; i < 20000; ++i)
        {
            map.handleController (1, i % 128);
            // 7 and 128 share no factor, so this controller also runs through all 128 values, but
            // in a different order from the first.
            map.handleController (2, (i * 7) % 128);
        }
        finished = true;
    });

    int selections = 0;
    while (! finished.load())
    {
        // Moves the selection through 0 to 6 while the other thread writes the proxy, so the copy
        // being driven changes in the middle of the stream.
        manager.setIntValue (284, selections++ % 7);
        manager.deliverPendingNotifications();
        // Alternates the assignment between controllers 2 and 3, so the map is edited while the
        // other thread is looking things up in it.
        map.assign (level, selections % 2 == 0 ? 2 : 3);
    }
    audio.join();
    manager.deliverPendingNotifications();

    // Settle: the proxy and the selected instrument's copy agree again.
    map.assign (level, 2);
    map.handleController (1, 127);
    // The loop stops at an arbitrary selection, so the copy's number is worked out from it: item
    // 4, for example, gives 5097.
    const int k = manager.getIntValue (284);
    EXPECT_EQ (proxy->getValue(), 24.0f);
    EXPECT_EQ (manager.getParameter (1000 * (k + 1) + 97)->getValue(), 24.0f);
    manager.deliverPendingNotifications();
    EXPECT_GT (gui.changes, 0);
    // The listener is a local that goes away before the fixture's manager, so it must be detached
    // here.
    proxy->removeAsyncListener (&gui);
}
