// Editing steps with the mouse: the step words that clicks, control-clicks, right-clicks and
// drags write, the accent row, the mute/solo column and the bar grouping of the grid.
#include "PatternEditorTestSupport.h"

#include "sequencer/StepFlags.h"

using namespace pattern_editor_test;

namespace
{
// Plays mouse events into the pattern grid, the accent row and the mute/solo column, and checks
// the step words and parameters they leave behind. A ViewFixture built on a fresh engine supplies
// the view, its pattern and the helpers that turn a step and a row into a point. Draw-mode
// parameters decide what a press writes, and that press decides what a following drag does, so the
// tests set the modes first and then send mouseDown before mouseDrag. The last test leaves the
// mouse aside and checks how bars and beats are grouped.
class PatternGrid : public ::testing::Test
{
protected:
    void SetUp() override { f = std::make_unique<ViewFixture> (engine); }
    // The view goes first, while the engine it was built on is still whole.
    void TearDown() override { f.reset(); }

    // The two modes combine into the word a click draws: 1 for a hit, plus 2 when the velocity
    // mode is 1, plus 4, 8, 16 or 32 for articulation 1 to 4. Modes 1 and 4 give 1 + 2 + 32 = 35.
    // The grid picks up changed parameters through the message loop, so a click without the pump
    // could still draw the old value.
    void setDrawModes (int velocityMode, int articulationMode)
    {
        f->parameter (PatternEditorComp::drawVelocityModeIndex).setIntValue (velocityMode, true);
        f->parameter (PatternEditorComp::drawArticulationModeIndex).setIntValue (articulationMode, true);
        testing_support::pumpMessages (20);
    }

    Brumvelt engine;
    std::unique_ptr<ViewFixture> f;
};

struct StepCase
{
    const char* what;
    int velocityMode, articulationMode; // the draw modes (parameters 289 and 290)
    int before;
    juce::ModifierKeys mods;
    int after;
};

// A plain click compares the step with the draw value: equal erases, anything else is overwritten.
// Control flips only the accent bit, so 7 becomes 5. A right-click moves the articulation one
// place on and keeps hit and accent: 3, 7, 11, 19, 35 and back to 3.
TEST_F (PatternGrid, OneClickWritesTheExpectedStepWord)
{
    const StepCase cases[] = {
        { "click on an empty step draws accented", 1, 0, 0, leftButton, 3 },
        { "click on the draw value erases", 1, 0, 3, leftButton, 0 },
        { "click on another word overwrites", 1, 0, 1, leftButton, 3 },
        { "normal draw value", 0, 0, 0, leftButton, 1 },
        { "flam draw value", 0, 1, 0, leftButton, 5 },
        { "sub-step 4 accented draw value", 1, 4, 0, leftButton, 35 },
        { "control on empty flips the draw value's accent", 0, 0, 0, ctrlClick, 3 },
        { "control on a word flips its accent", 1, 0, 7, ctrlClick, 5 },
        { "control removes an accent", 1, 0, 3, ctrlClick, 1 },
        { "right on an off step does nothing", 1, 0, 0, rightButton, 0 },
        { "right: none to flam", 1, 0, 3, rightButton, 7 },
        { "right: flam to sub-step 2", 1, 0, 7, rightButton, 11 },
        { "right: sub-step 2 to 3", 1, 0, 11, rightButton, 19 },
        { "right: sub-step 3 to 4", 1, 0, 19, rightButton, 35 },
        { "right: sub-step 4 back to none", 1, 0, 35, rightButton, 3 },
        { "right keeps a normal velocity", 0, 0, 1, rightButton, 5 },
        { "shift picks without writing", 0, 0, 19, shiftClick, 19 },
    };

    for (int track : { 0, 4, 6 })
    {
        for (const auto& c : cases)
        {
            setDrawModes (c.velocityMode, c.articulationMode);
            auto& steps = f->pattern().track (track);
            steps.setStep (5, c.before);
            f->clickStep (track, 5, c.mods);
            EXPECT_EQ (steps.getStep (5), c.after) << c.what << ", track " << track;
            EXPECT_EQ (steps.getStep (4), 0) << c.what << ": the neighbour stays";
            EXPECT_EQ (steps.getStep (6), 0) << c.what << ": the neighbour stays";
            // The next case uses the same track and checks the same neighbours, so nothing may be
            // left on it.
            steps.clearAll();
        }
    }
}

struct PickCase
{
    int word;
    int velocityMode, articulationMode, drawValue;
};

// Picking is drawing in reverse: the word is split back into the two modes. 33 is 1 + 32, so
// velocity mode 0 and articulation mode 4.
TEST_F (PatternGrid, ShiftClickPicksTheDrawModesOfAStep)
{
    const PickCase cases[] = {
        { 19, 1, 3, 19 }, { 1, 0, 0, 1 }, { 3, 1, 0, 3 }, { 5, 0, 1, 5 }, { 11, 1, 2, 11 }, { 33, 0, 4, 33 },
    };

    for (const auto& c : cases)
    {
        // Starts from the opposite velocity mode, so the expected value can only come from the
        // pick.
        setDrawModes (c.velocityMode == 0 ? 1 : 0, 0);
        f->pattern().track (2).setStep (3, c.word);
        f->clickStep (2, 3, shiftClick);
        EXPECT_EQ (f->parameter (PatternEditorComp::drawVelocityModeIndex).getIntValue(), c.velocityMode) << c.word;
        EXPECT_EQ (f->parameter (PatternEditorComp::drawArticulationModeIndex).getIntValue(), c.articulationMode) << c.word;
        EXPECT_EQ (f->pattern().track (2).getStep (3), c.word);

        testing_support::pumpMessages (20);
        EXPECT_EQ (f->view->tracks.drawValue.load(), c.drawValue) << c.word;
        // A pick must not begin a paint stroke, or moving the mouse afterwards would write steps.
        EXPECT_FALSE (f->view->tracks.painting);
    }
}

struct DragCase
{
    const char* what;
    int length, firstShown, from, to;
    int filledFrom, filledTo; // inclusive; -1 -1 none
};

// A stroke is cut off at both the pattern's end and the sixteen visible columns. With column 16
// shown first, a drag from 20 to 40 stops at 31, and one from 20 to 3 stops at 16.
TEST_F (PatternGrid, ADragFillsOnlyTheVisibleColumnsInsideThePattern)
{
    const DragCase cases[] = {
        { "one fast move", 16, 0, 2, 9, 2, 9 },
        { "backwards", 16, 0, 9, 2, 2, 9 },
        { "past the pattern's end", 12, 0, 6, 15, 6, 11 },
        { "past the visible columns", 64, 16, 20, 40, 20, 31 },
        { "before the visible columns", 64, 16, 20, 3, 16, 20 },
    };

    setDrawModes (1, 0);
    for (const auto& c : cases)
    {
        f->pattern().setLength (c.length);
        // The content takes on the new length before the scroll. The case after the 12-step one
        // starts at column 16, which the shorter grid does not have.
        f->view->updateContentSize();
        f->scrollTo (c.firstShown);

        auto& t = f->view->tracks;
        const int row = t.rowTable[1];
        t.mouseDown (mouseAt (t, f->cell (c.from, row)));
        // A single drag event jumps straight to the last cell, so the columns in between are
        // filled only if the grid bridges the gap.
        t.mouseDrag (mouseAt (t, f->cell (c.to, row)));

        // Looks at all 64 steps, including those past the pattern's length, so a write beyond the
        // end is caught too.
        for (int track = 0; track < 7; ++track)
            for (int s = 0; s < 64; ++s)
            {
                const bool filled = track == 1 && s >= c.filledFrom && s <= c.filledTo;
                ASSERT_EQ (f->pattern().track (track).getStep (s), filled ? 3 : 0)
                    << c.what << ": track " << track << " step " << s;
            }

        f->pattern().clearTracks ([] { juce::SparseSet<int> all; all.addRange ({ 0, 8 }); return all; }());
        f->scrollTo (0);
    }
}

// The first press sets the mode of the stroke. Step 4 already holds the draw value 3, so the press
// erases it and the drag erases up to 7. A right press changes its own step from 3 to 7 and starts
// no stroke.
TEST_F (PatternGrid, ADragAfterAnEraseErasesAndAfterARightClickWritesNothing)
{
    setDrawModes (1, 0);
    auto& steps = f->pattern().track (3);
    for (int s = 0; s < 16; ++s)
        steps.setStep (s, 3);

    auto& t = f->view->tracks;
    const int row = t.rowTable[3];
    t.mouseDown (mouseAt (t, f->cell (4, row)));
    t.mouseDrag (mouseAt (t, f->cell (7, row)));
    for (int s = 0; s < 16; ++s)
        EXPECT_EQ (steps.getStep (s), s >= 4 && s <= 7 ? 0 : 3) << s;

    t.mouseDown (mouseAt (t, f->cell (10, row), rightButton));
    t.mouseDrag (mouseAt (t, f->cell (13, row), rightButton));
    EXPECT_EQ (steps.getStep (10), 7);
    EXPECT_EQ (steps.getStep (11), 3);
    EXPECT_EQ (steps.getStep (13), 3);
}

TEST_F (PatternGrid, EditsMarkThePatternModifiedAndNothingHappensWithoutAPattern)
{
    f->pattern().name = "Groove";
    f->clickStep (0, 0);
    EXPECT_EQ (f->pattern().name, "Groove*");

    // Taking the pattern away from the view does not destroy it, so the test can still read it to
    // prove that the clicks wrote nothing.
    f->view->setPattern (nullptr);
    EXPECT_FALSE (f->view->isEnabled());
    f->clickStep (0, 1);
    f->view->accentTrack.mouseDown (mouseAt (f->view->accentTrack, f->accentCell (1)));
    EXPECT_EQ (f->pattern().track (0).getStep (1), 0);
    EXPECT_EQ (f->pattern().globalAccent().getStep (1), 0);
}

// Accent steps are plain 0 or 1, with no draw modes. The first stroke sets 2 to 6; the second
// starts on the set step 4 and clears 4 to 6, leaving 2 and 3.
TEST_F (PatternGrid, TheAccentRowTogglesAndDragsTheSameWay)
{
    auto& accent = f->pattern().globalAccent();
    auto& a = f->view->accentTrack;

    a.mouseDown (mouseAt (a, f->accentCell (2)));
    a.mouseDrag (mouseAt (a, f->accentCell (6)));
    for (int s = 0; s < 16; ++s)
        EXPECT_EQ (accent.getStep (s), s >= 2 && s <= 6 ? 1 : 0) << s;

    // Pressing on a set step clears, and the drag clears what it passes.
    a.mouseDown (mouseAt (a, f->accentCell (4)));
    a.mouseDrag (mouseAt (a, f->accentCell (6)));
    for (int s = 0; s < 16; ++s)
        EXPECT_EQ (accent.getStep (s), s >= 2 && s <= 3 ? 1 : 0) << s;
}

TEST_F (PatternGrid, MuteAndSoloCellsFollowTheRowOrder)
{
    auto& m = *f->view->muteSolo;
    auto& manager = engine.getParameterManager();
    auto* dm = f->view->parameterManager;
    ASSERT_NE (dm, nullptr);

    // Column 0 holds the mutes and column 1 the solos. Adding a half aims at the middle of the
    // cell, away from its borders.
    auto cellCentre = [&m] (int column, int displayRow)
    { return juce::Point<float> (((float) column + 0.5f) * m.cellWidth, ((float) displayRow + 0.5f) * m.cellHeight); };

    for (bool bdOnBottom : { false, true })
    {
        f->view->setTracksOrder (bdOnBottom);
        // With seven rows, the bass drum on track 0 moves from row 0 to row 6 when the order is
        // turned round. The click has to reach track 0 in both cases.
        const int bdRow = bdOnBottom ? 6 : 0;
        EXPECT_EQ (f->view->trackLabels.rowTable[(size_t) bdRow], 0);

        // A plain click on the bass drum's mute cell toggles its mute.
        const bool before = manager.getParameter (dm->getMuteParameterIndex (0))->getBoolValue();
        m.mouseDown (mouseAt (m, cellCentre (0, bdRow)));
        EXPECT_NE (manager.getParameter (dm->getMuteParameterIndex (0))->getBoolValue(), before) << bdOnBottom;
        // The second click also puts the mute back, so the next order and the drag below start
        // from the same state.
        m.mouseDown (mouseAt (m, cellCentre (0, bdRow)));
        EXPECT_EQ (manager.getParameter (dm->getMuteParameterIndex (0))->getBoolValue(), before);
        EXPECT_EQ (m.hoverCell, juce::Point<int> (0, bdRow));
    }
    f->view->setTracksOrder (false);

    // Turning the row-1 mute on and dragging down to row 5 turns on rows 1 to 5.
    m.mouseDown (mouseAt (m, cellCentre (0, 1)));
    // The drag applies the state that the press produced instead of toggling each cell, so this
    // must be on for rows 1 to 5 to end up on.
    ASSERT_TRUE (m.paintState);
    m.mouseDrag (mouseAt (m, cellCentre (0, 5)));
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (manager.getParameter (dm->getMuteParameterIndex (i))->getBoolValue(), i >= 1 && i <= 5) << i;

    // A plain solo click is exclusive; control adds.
    m.mouseDown (mouseAt (m, cellCentre (1, 2)));
    m.mouseDown (mouseAt (m, cellCentre (1, 4)));
    EXPECT_FALSE (manager.getParameter (dm->getSoloParameterIndex (2))->getBoolValue());
    EXPECT_TRUE (manager.getParameter (dm->getSoloParameterIndex (4))->getBoolValue());
    m.mouseDown (mouseAt (m, cellCentre (1, 2), ctrlClick));
    EXPECT_TRUE (manager.getParameter (dm->getSoloParameterIndex (2))->getBoolValue());
    EXPECT_TRUE (manager.getParameter (dm->getSoloParameterIndex (4))->getBoolValue());

    // Outside the cells nothing is switched, and a drag from there does nothing.
    m.mouseDown (mouseAt (m, { m.cellWidth, (float) m.getHeight() + 10.0f }));
    // Mute 0 is still off here, so a drag that wrongly went on painting would show up in it.
    m.mouseDrag (mouseAt (m, cellCentre (0, 0)));
    EXPECT_FALSE (manager.getParameter (dm->getMuteParameterIndex (0))->getBoolValue());
}

struct BarCase
{
    int length, rate, modifier;
    // Pairs of first column and bar number.
    std::vector<std::pair<int, int>> bars;
    int beat;
};

// Rate 2 gives bars of 16 columns with beats of 4, and each step up in rate halves both. Modifier
// 2 makes them half as long again, so 24 and 6; modifier 1 changes nothing here. At rate 4 the
// beat is 0. A last bar that is cut short still gets its number: 17 columns have a second bar at
// 16.
TEST_F (PatternGrid, BarNumbersAndBeatsFollowRateAndModifier)
{
    // Every bar is numbered, the first at column 0.
    const BarCase cases[] = {
        { 64, 2, 0, { { 0, 1 }, { 16, 2 }, { 32, 3 }, { 48, 4 } }, 4 },
        { 16, 2, 0, { { 0, 1 } }, 4 },
        { 17, 2, 0, { { 0, 1 }, { 16, 2 } }, 4 },
        { 64, 2, 2, { { 0, 1 }, { 24, 2 }, { 48, 3 } }, 6 },
        { 64, 3, 0, { { 0, 1 }, { 8, 2 }, { 16, 3 }, { 24, 4 }, { 32, 5 }, { 40, 6 }, { 48, 7 }, { 56, 8 } }, 2 },
        { 64, 1, 0, { { 0, 1 }, { 32, 2 } }, 8 },
        { 64, 0, 0, { { 0, 1 } }, 16 },
        { 20, 4, 0, { { 0, 1 }, { 4, 2 }, { 8, 3 }, { 12, 4 }, { 16, 5 } }, 0 },
        { 13, 4, 2, { { 0, 1 }, { 6, 2 }, { 12, 3 } }, 0 },
        { 64, 2, 1, { { 0, 1 }, { 16, 2 }, { 32, 3 }, { 48, 4 } }, 4 },
    };

    for (const auto& c : cases)
    {
        f->pattern().setLength (c.length);
        f->pattern().rate = c.rate;
        f->pattern().modifier = c.modifier;
        const auto numbers = f->view->getBarNumbers();
        ASSERT_EQ ((size_t) numbers.size(), c.bars.size()) << c.length << " " << c.rate << " " << c.modifier;
        for (int i = 0; i < numbers.size(); ++i)
            EXPECT_EQ (numbers[i], c.bars[(size_t) i]);
        EXPECT_EQ (PatternEditorStyle::groupingFor (c.rate, c.modifier).beat, c.beat);
    }

    // Damaged settings still give a grid that ends.
    EXPECT_GT (PatternEditorStyle::groupingFor (99, -3).bar, 0);
    EXPECT_GT (PatternEditorStyle::groupingFor (-1, 7).bar, 0);
}
} // namespace
