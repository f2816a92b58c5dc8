// The pattern editor view: layout, row selection and the knobs it enables, the track
// clipboard, the pattern parameters it follows, scrolling, and its listener registrations.
#include "PatternEditorTestSupport.h"

#include "drum_editor/DrumMachineEditor.h"
#include "sequencer/StepFlags.h"

using namespace pattern_editor_test;

namespace
{
// Drives a pattern editor view with simulated mouse events and engine parameters, then checks the
// view's state and the pattern it edits. Each fixture test starts with a fresh engine and a fresh
// ViewFixture on top of it. Mouse events and direct calls are checked at once, while parameter
// changes need the message loop pumped before their effect can be read. Rows are numbered by
// track, 0 to 6 for the instruments and 7 for the accent track, in whatever order they are shown.
class PatternView : public ::testing::Test
{
protected:
    void SetUp() override { f = std::make_unique<ViewFixture> (engine); }
    void TearDown() override { f.reset(); }

    PatternEditorComp& view() { return *f->view; }
    // Asks for rows 0 to 7 in turn, so the result is ascending whatever order the rows were
    // clicked in, and can be compared with a sorted list.
    juce::Array<int> selected()
    {
        juce::Array<int> rows;
        for (int r = 0; r < 8; ++r)
            if (view().getSelectedRows().contains (r))
                rows.add (r);
        return rows;
    }

    // Clicks the vertical middle of the label of a track. rowTable turns the track number into the
    // row it is shown on, so the same call hits the right label in both track orders.
    void clickLabel (int track, bool control = false)
    {
        auto& labels = view().trackLabels;
        const int row = labels.rowTable[(size_t) track];
        labels.mouseDown (mouseAt (labels, { 10.0f, ((float) row + 0.5f) * labels.rowHeight }, control ? ctrlClick : leftButton));
    }

    // The accent label is a component of its own outside trackLabels, so row 7 needs this separate
    // click.
    void clickAccentLabel (bool control = false)
    {
        view().accentLabel.mouseDown (mouseAt (view().accentLabel, { 5.0f, 5.0f }, control ? ctrlClick : leftButton));
    }

    // Works a command parameter like a button: on, time for the message loop to deliver the
    // change, then off again. Without the return to false a second press of the same command would
    // not be a change of value.
    void press (int index)
    {
        f->parameter (index).setBoolValue (true, true);
        testing_support::pumpMessages (20);
        f->parameter (index).setBoolValue (false, false);
    }

    // Declared before the fixture pointer, because members are destroyed in reverse order and the
    // view must go before the engine it was built on.
    Brumvelt engine;
    std::unique_ptr<ViewFixture> f;
};

// The view and the editor each declare their own colour ids. A colour set under one id is found
// under the other only while the numbers agree, so an id changed on one side must change on the
// other.
TEST (PatternEditorColours, TheViewReadsTheIdsTheEditorWrites)
{
    const std::pair<int, int> ids[] = {
        { PatternEditorStyle::backgroundColourId, PatternEditorColourIds::backgroundColourId },
        { PatternEditorStyle::lineColourId, PatternEditorColourIds::lineColourId },
        { PatternEditorStyle::markColourId, PatternEditorColourIds::markColourId },
        { PatternEditorStyle::muteSoloOnColourId, PatternEditorColourIds::muteSoloOnColourId },
        { PatternEditorStyle::rowHoverColourId, PatternEditorColourIds::rowHoverColourId },
        { PatternEditorStyle::labelColourId, PatternEditorColourIds::labelColourId },
        { PatternEditorStyle::labelSelectedColourId, PatternEditorColourIds::labelSelectedColourId },
        { PatternEditorStyle::labelHoverColourId, PatternEditorColourIds::labelHoverColourId },
        { PatternEditorStyle::labelSelectedHoverColourId, PatternEditorColourIds::labelSelectedHoverColourId },
        { PatternEditorStyle::labelTextColourId, PatternEditorColourIds::labelTextColourId },
        { PatternEditorStyle::labelSelectedTextColourId, PatternEditorColourIds::labelSelectedTextColourId },
        { PatternEditorStyle::accentStepColourId, PatternEditorColourIds::accentStepColourId },
        { PatternEditorStyle::stepColourId, PatternEditorColourIds::stepColourId },
        { PatternEditorStyle::accentedStepColourId, PatternEditorColourIds::accentedStepColourId },
        { PatternEditorStyle::hoverStepColourId, PatternEditorColourIds::hoverStepColourId },
        { PatternEditorStyle::playStepColourId, PatternEditorColourIds::playStepColourId },
    };
    for (const auto& [view, editor] : ids)
        EXPECT_EQ (view, editor);
}

// Pins the geometry the fixture's size leads to. Tolerances are used where positions are fractions
// of a pixel, exact values where they are whole component bounds.
TEST_F (PatternView, LayoutAtTheDesignSize)
{
    auto& v = view();
    EXPECT_NEAR (v.thinLine, 0.928f, 1e-3f);
    // Eight rows' height besides the frame and the bar numbers' strip of 16 pixels.
    EXPECT_NEAR (v.rowHeight, (200.0f - 2.0f * 0.928f - 16.0f) / 8.0f, 1e-3f);
    // The strip for the bar numbers lies between the accent row above and the instrument rows
    // below, which is why its 16 pixels are also taken off the row height.
    EXPECT_NEAR (v.tracksArea.getY() - v.accentArea.getBottom(), 16.0f, 1e-3f);
    EXPECT_NEAR (v.textHeight, 15.0f, 1e-4f);
    EXPECT_NEAR (v.stepWidth * 16.0f, v.tracksArea.getWidth(), 1e-3f);
    EXPECT_NEAR (v.tracksArea.getRight(), 752.0f - v.thinLine, 1.0f);
    // The areas are fractional but component bounds are whole pixels, so they are rounded outwards
    // and no edge of the steps is cut off.
    EXPECT_EQ (v.tracksViewport.getBounds(), v.tracksArea.getSmallestIntegerContainer());
    EXPECT_EQ (v.muteSolo->getBounds(), v.muteSoloArea.getSmallestIntegerContainer());
    EXPECT_EQ (v.scrollBar.getY(), 218);
    EXPECT_EQ (v.scrollBar.getBottom(), 230);
    // 16 visible steps of the 16-step pattern, and the scroll bar covers exactly them.
    EXPECT_EQ (v.tracks.getWidth(), (int) (16.0f * v.tracks.stepWidth));
    EXPECT_DOUBLE_EQ (v.scrollBar.getCurrentRangeSize(), 16.0 * v.tracks.stepWidth);
}

// A series of clicks and the selection left after the last one. The selected list must be
// ascending, as selected() returns it.
struct SelectionCase
{
    const char* what;
    std::vector<std::pair<int, bool>> clicks; // row (7 the accent label), control held
    std::vector<int> selected;
};

// Runs each click series with both track orders, since a selection names tracks and must not
// depend on where they are shown.
TEST_F (PatternView, LabelClicksSelectRowsAndEnableTheirKnobs)
{
    const SelectionCase cases[] = {
        { "one plain click selects", { { 2, false } }, { 2 } },
        { "a second plain click on it deselects", { { 2, false }, { 2, false } }, {} },
        { "a plain click elsewhere replaces", { { 2, false }, { 5, false } }, { 5 } },
        { "control adds", { { 2, false }, { 5, true }, { 7, true } }, { 2, 5, 7 } },
        { "control removes", { { 2, false }, { 5, true }, { 2, true } }, { 5 } },
        { "a plain click on one of several keeps only it", { { 2, false }, { 5, true }, { 5, false } }, { 5 } },
        { "the accent label", { { 7, false } }, { 7 } },
        { "the accent label toggles too", { { 7, false }, { 7, false } }, {} },
    };

    for (bool bdOnBottom : { false, true })
    {
        view().setTracksOrder (bdOnBottom);
        for (const auto& c : cases)
        {
            int changes = 0;
            view().onSelectionChanged = [&changes] { ++changes; };
            // The clicks go through the labels' own mouse handling, not through selectRow, so the
            // position lookup and the control key are tested as well.
            for (const auto& [row, control] : c.clicks)
                row == 7 ? clickAccentLabel (control) : clickLabel (row, control);

            EXPECT_EQ (selected(), juce::Array<int> (c.selected.data(), (int) c.selected.size())) << c.what;
            // One notification per click, even when a click changes several rows: a plain click on
            // row 5 with 2 and 5 selected drops row 2 and still counts once.
            EXPECT_EQ (changes, (int) c.clicks.size()) << c.what;

            // With nothing selected all eight knobs are enabled; otherwise only the knobs of the
            // selected rows are. After selecting 2 and 5, knobs 2 and 5 are on and the other six
            // are off.
            for (int k = 0; k < 8; ++k)
                EXPECT_EQ (view().randomizerKnobs[(size_t) k]->isEnabled(), c.selected.empty() || view().getSelectedRows().contains (k))
                    << c.what << ", knob " << k;

            // Clear for the next case.
            while (! view().getSelectedRows().isEmpty())
                view().selectRow (view().getSelectedRows()[0], false);
        }
    }
}

// The selected strip follows a newly selected instrument row only. Adding the accent row leaves it
// at 4, as the accent track is no instrument.
TEST_F (PatternView, SelectingAnInstrumentRowSelectsItsStrip)
{
    clickLabel (4);
    EXPECT_EQ (f->parameter (PatternEditing::selectedStrip).getIntValue(), 4);
    clickAccentLabel (true);
    EXPECT_EQ (f->parameter (PatternEditing::selectedStrip).getIntValue(), 4);
    clickLabel (4, true); // deselecting leaves the strip
    EXPECT_EQ (f->parameter (PatternEditing::selectedStrip).getIntValue(), 4);
}

// Rows to copy, rows to paste into, and the outcome for some of the target rows. Rows listed with
// source -1 must keep their own steps.
struct ClipboardCase
{
    const char* what;
    std::vector<int> copyRows, pasteRows;
    std::vector<std::pair<int, int>> expected; // target row, source row (-1 untouched)
};

// Copied rows are paired with pasted rows one to one. Rows 0 and 2 pasted into 3, 4, 5 and 6 fill
// 3 from 0 and 4 from 2; the clipboard does not start over, so 5 and 6 stay as they were.
TEST_F (PatternView, TrackClipboardCopiesAndPastesSelectedRows)
{
    const ClipboardCase cases[] = {
        { "accent and one track", { 7, 1 }, { 7, 3 }, { { 7, 7 }, { 3, 1 }, { 0, -1 }, { 1, -1 } } },
        { "two tracks into four rows", { 0, 2 }, { 3, 4, 5, 6 }, { { 3, 0 }, { 4, 2 }, { 5, -1 }, { 6, -1 } } },
        { "one track into the accent row takes only its on bits", { 5 }, { 7 }, { { 7, 5 } } },
        { "accent into a track", { 7 }, { 2 }, { { 2, 7 } } },
    };

    // Steps inside the 16-step length: a track copy carries only those.
    auto fill = [this]
    {
        // The generator is made anew with a fixed seed on each call, so every case starts from the
        // same steps and a failure can be repeated.
        juce::Random r (7);
        for (int row = 0; row < 8; ++row)
            for (int s = 0; s < 16; ++s)
                f->pattern().track (row).setStep (s, row == 7 ? r.nextInt (2) : StepFlags::fromChar ("oOxX2@3#4$."[r.nextInt (11)]));
    };

    for (const auto& c : cases)
    {
        fill();
        // Taken before the copy and the paste, so expected values come from the untouched pattern
        // even where a row is both a source and a possible target.
        Pattern original;
        original.copyFrom (f->pattern());

        // With false as its second argument selectRow toggles one row and leaves the others alone,
        // so the calls add up to a selection of several rows.
        for (int row : c.copyRows)
            view().selectRow (row, false);
        press (PatternEditing::copyTrack);
        EXPECT_EQ (view().getClipboardCount(), (int) c.copyRows.size()) << c.what;
        // The copied rows must be deselected first, or the paste would go into them too. Each call
        // removes one row, so taking the first remaining one until none is left avoids walking a
        // list that is shrinking.
        while (! view().getSelectedRows().isEmpty())
            view().selectRow (view().getSelectedRows()[0], false);

        for (int row : c.pasteRows)
            view().selectRow (row, false);
        // A marked pattern would have an asterisk after its name, so a plain name set just before
        // the paste shows whether a mark was added.
        f->pattern().name = "Beat";
        press (PatternEditing::pasteTrack);
        // Neither the copy nor the paste marks the pattern modified.
        EXPECT_EQ (f->pattern().name, "Beat") << c.what;

        for (const auto& [target, source] : c.expected)
            for (int s = 0; s < 64; ++s)
            {
                int want = source < 0 ? original.track (target).getStep (s) : original.track (source).getStep (s);
                // The accent track stores only 0 or 1, so a step pasted into it is reduced to its
                // on bit, whatever other flags the source step carried.
                if (target == 7 && source >= 0)
                    want = (want & StepFlags::On) != 0 ? 1 : 0;
                // Stops at the first wrong step, as one misplaced row would otherwise report up to
                // 64 failures.
                ASSERT_EQ (f->pattern().track (target).getStep (s), want) << c.what << ": row " << target << " step " << s;
            }

        while (! view().getSelectedRows().isEmpty())
            view().selectRow (view().getSelectedRows()[0], false);
    }
}

// Although a paste leaves the name unmarked, whoever listens for changes must still hear of it,
// while a copy must stay silent.
TEST_F (PatternView, APasteReachesTheBankAsAChange)
{
    int changes = 0;
    // Both callbacks feed one counter, so the test asks only that some notification arrives, not
    // which one or how many.
    engine.getPatternBank().onPatternChanged = [&changes] (PatternBank&, int) { ++changes; };
    f->pattern().onChange = [&changes] (const Pattern&) { ++changes; };

    view().selectRow (1, false);
    press (PatternEditing::copyTrack);
    EXPECT_EQ (changes, 0) << "a copy changes nothing";
    press (PatternEditing::pasteTrack);
    EXPECT_GT (changes, 0);
    // The callbacks refer to the local counter, and the engine lives on after this body, so they
    // are removed before the counter goes out of scope.
    f->pattern().onChange = nullptr;
    engine.getPatternBank().onPatternChanged = nullptr;
}

// Commands without what they need must do nothing: neither the steps nor the name may change, and
// nothing may be marked.
TEST_F (PatternView, TrackCommandsNeedASelectionAndPasteNeedsAClipboard)
{
    f->pattern().track (2).setStep (0, 3);
    f->pattern().name = "Keep";

    // This loop also presses the copy command with no row selected. That must leave the clipboard
    // empty, which the second half of the test relies on.
    for (int index : { PatternEditing::copyTrack, PatternEditing::pasteTrack, PatternEditing::clearTrack,
                       PatternEditing::shiftTrackLeft, PatternEditing::shiftTrackRight })
        press (index);
    EXPECT_EQ (f->pattern().track (2).getStep (0), 3);
    EXPECT_EQ (f->pattern().name, "Keep");

    // Now a row is selected, so only the empty clipboard can hold the paste back. Pasting
    // emptiness over the row would lose the step with value 3.
    view().selectRow (2, false);
    press (PatternEditing::pasteTrack);
    EXPECT_EQ (f->pattern().name, "Keep") << "nothing copied yet";
    EXPECT_EQ (f->pattern().track (2).getStep (0), 3);
}

// One command, the rows selected for it, and the single step that shows its effect.
struct CommandCase
{
    int index;
    std::vector<int> selectedRows;
    int row, step, before, expectedStep; // a step of row is checked after the command
};

// Track commands touch the selected rows only: clearing with row 3 selected leaves the hit on row
// 2. Pattern commands are run with no selection and still reach row 2.
TEST_F (PatternView, TrackAndPatternCommandsActOnTheirRows)
{
    const CommandCase cases[] = {
        { PatternEditing::clearTrack, { 2 }, 2, 5, 3, 0 },
        { PatternEditing::clearTrack, { 3 }, 2, 5, 3, 3 },
        { PatternEditing::shiftTrackRight, { 2 }, 2, 6, 0, 3 },
        { PatternEditing::shiftTrackLeft, { 2 }, 2, 4, 0, 3 },
        { PatternEditing::shiftPatternRight, {}, 2, 6, 0, 3 },
        { PatternEditing::shiftPatternLeft, {}, 2, 4, 0, 3 },
        { PatternEditing::patternClear, {}, 2, 5, 3, 0 },
    };

    for (const auto& c : cases)
    {
        // Each case starts with one hit of value 3 on step 5, so a shift to the right must show it
        // on step 6 and a shift to the left on step 4.
        f->pattern().track (2).clearAll();
        f->pattern().track (2).setStep (5, 3);
        for (int r : c.selectedRows)
            view().selectRow (r, false);
        press (c.index);
        EXPECT_EQ (f->pattern().track (c.row).getStep (c.step), c.expectedStep) << c.index;
        while (! view().getSelectedRows().isEmpty())
            view().selectRow (view().getSelectedRows()[0], false);
    }
}

// Ties a parameter to the pattern member it controls. The pointer to member lets one loop read any
// of the settings, and marks tells whether the change must add the asterisk to the name.
struct SettingCase
{
    int index, value;
    std::atomic<int> Pattern::* field;
    int expected;
    bool marks;
};

// The last case sends 70 to the normal velocity a second time. As the value is already 70, nothing
// changes and the pattern must not be marked.
TEST_F (PatternView, PatternParametersReachThePattern)
{
    const SettingCase cases[] = {
        { PatternEditing::scaleRate, 4, &Pattern::rate, 4, true },
        { PatternEditing::scaleModifier, 2, &Pattern::modifier, 2, true },
        { PatternEditing::shuffle, 40, &Pattern::shuffle, 40, true },
        { PatternEditing::length, 40, &Pattern::length, 40, true },
        { PatternEditing::dynamicsNormal, 70, &Pattern::normalVelocity, 70, true },
        { PatternEditing::dynamicsAccented, 110, &Pattern::accentedVelocity, 110, true },
        { PatternEditing::dynamicsBoost, 12, &Pattern::globalAccentBoost, 12, true },
        { PatternEditing::flamDelay, 60, &Pattern::graceDelay, 60, true },
        { PatternEditing::flamVolume, 30, &Pattern::graceVolume, 30, true },
        { PatternEditing::subStepStart, 20, &Pattern::startVolume, 20, true },
        { PatternEditing::subStepEnd, 80, &Pattern::endVolume, 80, true },
        { PatternEditing::dynamicsNormal, 70, &Pattern::normalVelocity, 70, false },
    };

    for (const auto& c : cases)
    {
        // Reset for each case, so that an asterisk left by the case before cannot pass for a new
        // one.
        f->pattern().name = "P";
        f->parameter (c.index).setIntValue (c.value, true);
        testing_support::pumpMessages (20);
        EXPECT_EQ ((f->pattern().*c.field).load(), c.expected) << c.index;
        EXPECT_EQ (f->pattern().name == "P*", c.marks) << c.index;
    }

    // A longer pattern widens the scrolled rows.
    EXPECT_EQ (view().tracks.getWidth(), (int) (40.0f * view().tracks.stepWidth));
    // The table left the length at 40, so the bar ranges over 40 columns. Reordering the cases
    // matters here and for the shuffle value of 40 checked below.
    EXPECT_DOUBLE_EQ (view().scrollBar.getMaximumRangeLimit(), 40.0 * view().tracks.stepWidth);

    // With the internal sequencer off no pattern is edited.
    f->parameter (273).setBoolValue (false, true);
    // The new value 77 must not arrive, so the pattern keeps the 40 from the table.
    f->parameter (PatternEditing::shuffle).setIntValue (77, true);
    testing_support::pumpMessages (20);
    EXPECT_EQ (f->pattern().shuffle.load(), 40);
}

// Only the vertical wheel over the accent steps or the track steps may scroll; over the labels and
// the mute and solo buttons it does nothing.
TEST_F (PatternView, WheelScrollsOnlyOverTheSteps)
{
    // The length is set on the pattern itself, so the view is told to resize its content by hand.
    // With 64 steps and 16 shown there are 48 columns to scroll through.
    f->pattern().setLength (64);
    view().updateContentSize();
    juce::MouseWheelDetails down { 0.0f, -1.0f, false, false, false };
    juce::MouseWheelDetails up { 0.0f, 1.0f, false, false, false };
    juce::MouseWheelDetails sideways { 1.0f, 0.0f, false, false, false };

    // Wheel events go to the component under the mouse and climb to the view.
    view().muteSolo->mouseWheelMove (mouseAt (*view().muteSolo, { 5.0f, 5.0f }), down);
    view().trackLabels.mouseWheelMove (mouseAt (view().trackLabels, { 5.0f, 5.0f }), down);
    view().tracks.mouseWheelMove (mouseAt (view().tracks, { 5.0f, 5.0f }), sideways);
    EXPECT_EQ (view().scrollBar.getCurrentRangeStart(), 0.0);

    view().tracks.mouseWheelMove (mouseAt (view().tracks, { 5.0f, 5.0f }), down);
    // One full turn of the wheel moves by one column. The rows slide left by the rounded width,
    // and the accent row must move equally or its steps would no longer stand above theirs.
    EXPECT_NEAR (view().scrollBar.getCurrentRangeStart(), view().tracks.stepWidth, 1e-3);
    EXPECT_EQ (view().tracks.getX(), -juce::roundToInt (view().tracks.stepWidth));
    EXPECT_EQ (view().accentTrack.getX(), view().tracks.getX());

    // Two turns up after a single turn down: the second would go below zero and must be held at
    // the start.
    view().accentTrack.mouseWheelMove (mouseAt (view().accentTrack, { 5.0f, 5.0f }), up);
    view().accentTrack.mouseWheelMove (mouseAt (view().accentTrack, { 5.0f, 5.0f }), up);
    EXPECT_EQ (view().scrollBar.getCurrentRangeStart(), 0.0);

    // Never past the last 16 steps.
    for (int i = 0; i < 100; ++i)
        view().tracks.mouseWheelMove (mouseAt (view().tracks, { 5.0f, 5.0f }), down);
    EXPECT_NEAR (view().scrollBar.getCurrentRangeStart(), 48.0 * view().tracks.stepWidth, 1e-3);
}

// With the reversed order the lowest of the seven instrument rows, row 6, shows track 0. The hover
// is reported as a track, not as a row on the screen, and is -1 when the mouse has left.
TEST_F (PatternView, HoverMarksTheTrackInTheRightRow)
{
    auto& t = view().tracks;
    view().setTracksOrder (true);
    t.mouseMove (mouseAt (t, f->cell (3, 6)));
    EXPECT_EQ (view().getHoverTrack(), 0) << "bass drum at the bottom";
    EXPECT_EQ (t.hoverColumn, 3);
    t.mouseExit (mouseAt (t, { -5.0f, -5.0f }));
    EXPECT_EQ (view().getHoverTrack(), -1);

    view().accentTrack.mouseMove (mouseAt (view().accentTrack, f->accentCell (2)));
    EXPECT_EQ (view().getHoverTrack(), 7);
}

// A listener left behind would be called after its view is gone. The counts per parameter must
// therefore be the same after a second view has come and gone.
TEST_F (PatternView, EveryRegistrationGoesWithTheView)
{
    auto& manager = engine.getParameterManager();
    // Counted while the fixture's own view is open, so its listeners are part of the baseline.
    // Missing parameters get a 0, which keeps the list in step with the parameter index.
    std::vector<int> before;
    for (int i = 0; i < manager.getNumParameters(); ++i)
        before.push_back (manager.getParameter (i) != nullptr ? manager.getParameter (i)->getNumAsyncListeners() : 0);

    {
        ViewFixture second (engine);
        int added = 0;
        for (int i = 0; i < manager.getNumParameters(); ++i)
            if (auto* p = manager.getParameter (i))
                added += p->getNumAsyncListeners() - before[(size_t) i];
        // Shows that the second view did register; otherwise equal counts afterwards would prove
        // nothing.
        EXPECT_GT (added, 0);
    }

    for (int i = 0; i < manager.getNumParameters(); ++i)
        if (auto* p = manager.getParameter (i))
            EXPECT_EQ (p->getNumAsyncListeners(), before[(size_t) i]) << p->getName();

    // A notification after the view went reaches nobody.
    f.reset();
    // There is no expectation after this point: the test passes if the changes are delivered
    // without calling into the destroyed view.
    for (int index : { 289, 316, 319, 327, 1, 32 })
        manager.getParameter (index)->setIntValue (1, true);
    testing_support::pumpMessages (20);
}

// While the page follows the playhead, a playhead off the shown page turns the page to it;
// a page the user scrolled to while playing stays until the playhead comes back onto it or
// playing starts again; without following the page never turns.
TEST_F (PatternView, ThePageTurnsWithThePlayheadUnlessTheUserScrolledAway)
{
    // Two pages of 16 columns, so the first shown column is 0 or 16 in the events below.
    f->pattern().setLength (32);
    view().updateContentSize();
    ASSERT_GT (view().tracks.stepWidth, 0.0f);

    enum Kind { play, scroll, follow };
    // The events build on each other, since the view remembers whether the user scrolled away.
    // Inserting or moving one can change what the later ones must show.
    struct Event
    {
        Kind kind;
        int value;      // the play step (-1 stopped), the column scrolled to, or following on (1) / off (0)
        int firstShown; // the first column shown afterwards
    };

    const Event events[] = {
        { follow, 1, 0 },
        { play, 0, 0 },   { play, 15, 0 },  { play, 16, 16 }, { play, 31, 16 },
        { play, 0, 0 },   // the loop starts again
        { play, 3, 0 },   { scroll, 16, 16 }, { play, 10, 16 }, // scrolled away: the page stays
        { play, 16, 16 }, // the playhead came onto the page: following again
        { play, 0, 0 },   { play, -1, 0 },
        { scroll, 16, 16 }, { play, 0, 0 }, // a page chosen while stopped gives way when playing starts
        { scroll, 16, 16 }, { play, 20, 16 }, { scroll, 0, 0 }, { play, 21, 0 }, { play, 31, 0 },
        { follow, 1, 16 }, // turning following on again shows the playhead
        { follow, 0, 16 }, { play, 0, 16 }, { play, 5, 16 },
    };

    int i = 0;
    for (const auto& e : events)
    {
        // Puts the event's place in the list into a failure message, as several events have the
        // same kind and value.
        SCOPED_TRACE (i++);
        if (e.kind == play)
            view().setPlayStep (e.value);
        else if (e.kind == scroll)
            view().scrollBar.setCurrentRangeStart ((double) e.value * view().tracks.stepWidth, juce::sendNotificationSync);
        else
            view().setPageFollowsPlayhead (e.value != 0);

        // Checked straight after each event with no messages pumped; the scroll bar is therefore
        // moved with a synchronous notification. The column and the pixel position must agree.
        EXPECT_EQ (view().getFirstShownColumn(), e.firstShown);
        EXPECT_EQ (view().tracks.getX(), -juce::roundToInt ((float) e.firstShown * view().tracks.stepWidth));
    }
}

} // namespace
