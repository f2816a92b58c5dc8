/*
 * Follows a value through an ImgKnob: from the host to the painted frame, and from the mouse to
 * the parameter. The knob is a JUCE slider from 0 to 1 whose value selects a frame of an image
 * strip. Host changes are set on Level and handed over with deliver, and must not be written back.
 * Mouse tests turn the knob through a PeerWindow while a recorder notes begins, writes and ends,
 * because a touch has to keep its writes inside one gesture. Those tests are skipped without a
 * display.
 */
#include <gtest/gtest.h>

#include "widgets/ImgKnob.h"

#include "ControlTestSupport.h"

using namespace controls_test;

namespace
{
class ImgKnobTest : public ::testing::Test
{
protected:
    ImgKnobTest()
    {
        // The number in a name is the frame count, and plain knob.png has a single frame. With 101
        // frames, one frame stands for a hundredth of the range, which keeps the expected numbers
        // easy to read.
        skin.addImage ("knob_101.png", makeStrip (101, 40, 40));
        skin.addImage ("knob_11.png", makeStrip (11, 30, 30));
        skin.addImage ("knob_64.png", makeStrip (64, 20, 20));
        skin.addImage ("knob_8.png", makeStrip (8, 20, 20));
        skin.addImage ("knob.png", makeStrip (1, 20, 20));
    }

    // Binds to Level unless told otherwise. The parameter's value should be set before this call,
    // as the tests here do, so that the knob starts from it.
    std::unique_ptr<ImgKnob> makeKnob (const juce::String& img, const juce::String& param = "Level")
    {
        return std::make_unique<ImgKnob> (element ("<ImgKnob name=\"k\" x=\"10\" y=\"20\" img=\"" + img + "\" param=\"" + param + "\"/>"),
                                          skin);
    }

    // The skin points into params and level refers to a parameter got from it, so params must stay
    // the first member.
    ControlParameters params;
    ControlSkin skin { &params.manager };
    Parameter& level = params.get ("Level");
};

TEST_F (ImgKnobTest, BuildsFromItsElement)
{
    struct Case
    {
        const char* xml;
        juce::Rectangle<int> bounds;
        bool hasIcon;
        bool bound;
    };
    // Image and binding are independent: an unknown image gives the 60 by 60 icon but still binds
    // to Level, while a good strip with Steps stays unbound. Without x and y the knob sits at 0,
    // 0.
    const Case cases[] = {
        { R"(<ImgKnob name="a" x="10" y="20" img="knob_101.png" param="Level"/>)", { 10, 20, 40, 40 }, false, true },
        { R"(<ImgKnob name="b" x="5" y="6" img="missing_3.png" param="Level"/>)", { 5, 6, 60, 60 }, true, true },
        { R"(<ImgKnob name="c" x="5" y="6"/>)", { 5, 6, 60, 60 }, true, false },
        // Only float parameters are taken.
        { R"(<ImgKnob name="d" img="knob_8.png" param="Steps"/>)", { 0, 0, 20, 20 }, false, false },
        { R"(<ImgKnob name="e" img="knob_8.png" param="Gate"/>)", { 0, 0, 20, 20 }, false, false },
        { R"(<ImgKnob name="f" img="knob_8.png" param="Nothing"/>)", { 0, 0, 20, 20 }, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xml);
        ImgKnob knob (element (c.xml), skin);
        EXPECT_EQ (knob.getBounds(), c.bounds);
        EXPECT_EQ (knob.getIcon() != nullptr, c.hasIcon);
        EXPECT_EQ (knob.isBound(), c.bound);
        EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
        // The name attribute must not end up as the component ID, which stays empty in every case.
        EXPECT_EQ (knob.getComponentID(), juce::String());
        EXPECT_TRUE (knob.resetOnDoubleClick);
    }
}

TEST_F (ImgKnobTest, HostChangeShowsTheFrameWithoutWritingBack)
{
    struct Case
    {
        const char* img;
        float value;
        int frame;
    };
    // The frame is the value times the last frame index, rounded: 0.004 * 100 = 0.4 shows 0, and
    // 0.006 * 100 = 0.6 shows 1. On eleven frames 0.3 gives 3. A single frame leaves 0 for every
    // value.
    const Case cases[] = {
        { "knob_101.png", 0.5f, 50 },   { "knob_101.png", 0.004f, 0 }, { "knob_101.png", 0.006f, 1 },
        { "knob_101.png", 0.0f, 0 },    { "knob_101.png", 1.0f, 100 }, { "knob_11.png", 0.3f, 3 },
        { "knob.png", 0.0f, 0 },        { "knob.png", 1.0f, 0 },       { "knob.png", 0.7f, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.img) + " at " + juce::String (c.value));
        // None of the values in the table is 0.25, so each case is a real change.
        level.setNormalisedValue (0.25f, false);
        auto knob = makeKnob (c.img);
        ControllerListenerCount editor;
        knob->addListener (&editor);

        ParameterRecorder recorder (level);
        level.setNormalisedValue (c.value, true); // the host
        // Forgets the host's own write, so that the counts below belong to the knob alone.
        recorder.clear();
        deliver (level);

        // The parameter holds a float and the slider a double, so the two are compared with a
        // small tolerance.
        EXPECT_NEAR (knob->getValue(), c.value, 1.0e-6);
        EXPECT_EQ (knob->getFrame(), c.frame);
        EXPECT_EQ (paintedFrame (*knob), c.frame);
        EXPECT_EQ (recorder.writes, 0);
        EXPECT_EQ (recorder.begins, 0);
        EXPECT_EQ (editor.calls, 0);
    }
}

TEST_F (ImgKnobTest, SetFrameMovesTheValueAndWritesIt)
{
    struct Case
    {
        const char* img;
        int frame;
        double value;
        int shown;
    };
    // The value is the frame divided by the last frame index, worked out in float. The expected
    // number is built the same way, because a plain 0.3 would differ too much for the strict
    // double comparison. Frames out of range stop at the ends: -4 gives 0 and 99 gives 10.
    const Case cases[] = {
        { "knob_11.png", 3, (double) (3.0f / 10.0f), 3 },
        { "knob_11.png", -4, 0.0, 0 },
        { "knob_11.png", 99, 1.0, 10 },
        // One frame: no steps, the value 0.
        { "knob.png", 5, 0.0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.img) + " frame " + juce::String (c.frame));
        // Each case expects a value other than 0.5, so a setFrame that did nothing would fail.
        level.setNormalisedValue (0.5f, false);
        auto knob = makeKnob (c.img);

        EXPECT_TRUE (knob->setFrame (c.frame));
        EXPECT_DOUBLE_EQ (knob->getValue(), c.value);
        EXPECT_EQ (knob->getFrame(), c.shown);
        EXPECT_FLOAT_EQ (level.getNormalisedValue(), (float) c.value);
    }
}

TEST_F (ImgKnobTest, PageStepsAreATenthOfTheStrip)
{
    struct Case
    {
        const char* img;
        float value;
        int previous;
        int next;
    };
    // A page is a tenth of the frame count, rounded down: 6 for 64 frames, and 0 for 8, where
    // paging stays on the same frame. The results stop at the ends of the strip, so from frame 63
    // the next page is still 63 and the previous one is 57.
    const Case cases[] = {
        { "knob_64.png", 0.5f, 32 - 6, 32 + 6 }, // 31.5 shows frame 32
        { "knob_64.png", 0.0f, 0, 6 },
        { "knob_64.png", 1.0f, 57, 63 },
        { "knob_8.png", 0.5f, 4, 4 },
        { "knob.png", 0.0f, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.img);
        level.setNormalisedValue (c.value, false);
        auto knob = makeKnob (c.img);
        EXPECT_EQ (knob->getPreviousPageFrame(), c.previous);
        EXPECT_EQ (knob->getNextPageFrame(), c.next);
    }
}

TEST_F (ImgKnobTest, WorksUnboundAndWithoutStrip)
{
    ImgKnob knob (element (R"(<ImgKnob x="1" y="2"/>)"), skin);
    // With neither parameter nor strip the knob must still work as a slider and keep its value
    // exactly.
    knob.setValue (0.7, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.7);
    EXPECT_EQ (knob.getFrame(), 0);
    // No strip frame is drawn here, only the icon, so the helper is expected to report -1.
    EXPECT_EQ (paintedFrame (knob), -1);

    // The default-constructed knob has the same slider settings and nothing else.
    ImgKnob plain;
    EXPECT_EQ (plain.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (plain.getMinimum(), 0.0);
    EXPECT_EQ (plain.getMaximum(), 1.0);
    EXPECT_EQ (plain.getInterval(), 0.0);
    // An element without an image gives the knob an icon; a knob made without an element has none.
    EXPECT_EQ (plain.getIcon(), nullptr);
    EXPECT_FALSE (plain.isBound());
}

//==============================================================================
// Touches through a real window.
class ImgKnobMouseTest : public ImgKnobTest
{
protected:
    // Checked before each test, since the tests below need a window that can receive input.
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "no display";
    }
};

TEST_F (ImgKnobMouseTest, DragTurnsTheKnobInOneGesture)
{
    struct Case
    {
        float start;
        float dy;   // positive: downwards
        double expected;
    };
    // Moving up means a negative dy and raises the value: 50 pixels up is 50 / 250 = 0.2. From
    // 0.9, a move of 100 up would reach 1.3 and stops at 1.
    const Case cases[] = {
        { 0.0f, -50.0f, 0.2 },   // a full sweep takes 250 pixels
        { 0.5f, 25.0f, 0.4 },
        { 0.9f, -100.0f, 1.0 },  // stops at the end
        { 0.1f, 80.0f, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("from " + juce::String (c.start) + " by " + juce::String (c.dy));
        level.setNormalisedValue (c.start, false);
        auto knob = makeKnob ("knob_101.png");
        ControllerListenerCount editor;
        knob->addListener (&editor);
        PeerWindow window (*knob);
        ParameterRecorder recorder (level);

        const juce::Point<float> centre (20.0f, 20.0f);
        // Both points are measured from the centre, so the second one gives the whole distance and
        // the two steps do not add up to more.
        window.touch (centre, { centre.translated (0.0f, c.dy * 0.5f), centre.translated (0.0f, c.dy) });

        EXPECT_NEAR (knob->getValue(), c.expected, 1.0e-6);
        EXPECT_NEAR (level.getNormalisedValue(), c.expected, 1.0e-6);
        EXPECT_EQ (knob->getFrame(), juce::roundToInt (c.expected * 100.0));
        EXPECT_TRUE (recorder.isOneGestureAroundWrites()) << recorder.events.joinIntoString (", ").toStdString();
        // How many writes the drag makes is left open. What counts is that there is at least one,
        // that they share a gesture, and that the editor hears of each.
        EXPECT_GE (recorder.writes, 1);
        EXPECT_EQ (editor.calls, recorder.writes);
        EXPECT_FALSE (knob->isGestureOpen());
    }
}

TEST_F (ImgKnobMouseTest, WheelStepsInOneGestureEach)
{
    struct Case
    {
        float start;
        float delta;
        double expected;
    };
    // One unit of wheel movement changes the value by 0.15, so 0.95 would go to 1.1 and stops at
    // 1.
    const Case cases[] = {
        { 0.5f, 1.0f, 0.65 },
        { 0.5f, -1.0f, 0.35 },
        { 0.95f, 1.0f, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.delta));
        level.setNormalisedValue (c.start, false);
        auto knob = makeKnob ("knob_101.png");
        PeerWindow window (*knob);
        ParameterRecorder recorder (level);

        window.wheel ({ 20.0f, 20.0f }, c.delta);

        EXPECT_NEAR (level.getNormalisedValue(), c.expected, 1.0e-6);
        // The wheel has no press or release, so each step has to open and close a gesture of its
        // own around its single write.
        EXPECT_EQ (recorder.writes, 1);
        EXPECT_TRUE (recorder.isOneGestureAroundWrites()) << recorder.events.joinIntoString (", ").toStdString();
    }
}

TEST_F (ImgKnobMouseTest, ShiftAndRightButtonAreLeftToTheEditor)
{
    struct Case
    {
        const char* what;
        juce::ModifierKeys keys;
        juce::ModifierKeys button;
    };
    const Case cases[] = {
        { "shift drag", juce::ModifierKeys::shiftModifier, juce::ModifierKeys::leftButtonModifier },
        { "right drag", {}, juce::ModifierKeys::rightButtonModifier },
        { "shift right drag", juce::ModifierKeys::shiftModifier, juce::ModifierKeys::rightButtonModifier },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        level.setNormalisedValue (0.5f, false);
        auto knob = makeKnob ("knob_101.png");
        PeerWindow window (*knob);
        ParameterRecorder recorder (level);

        // The path ends 60 pixels up, which would turn the knob by 60 / 250 = 0.24 if the touch
        // were accepted.
        window.touch ({ 20.0f, 20.0f }, { { 20.0f, 0.0f }, { 20.0f, -40.0f } }, c.keys, c.button);

        EXPECT_DOUBLE_EQ (knob->getValue(), 0.5);
        EXPECT_EQ (recorder.writes, 0);
        // Even an empty gesture would tell the host that Level was touched, so begins and ends
        // must be zero as well.
        EXPECT_EQ (recorder.begins, 0);
        EXPECT_EQ (recorder.ends, 0);
    }
}

TEST_F (ImgKnobMouseTest, ReleaseWithShiftStillEndsTheGesture)
{
    level.setNormalisedValue (0.5f, false);
    auto knob = makeKnob ("knob_101.png");
    PeerWindow window (*knob);
    ParameterRecorder recorder (level);

    const juce::Point<float> centre (20.0f, 20.0f);
    window.move (centre);
    window.press (centre);
    window.drag (centre.translated (0.0f, -25.0f));
    // Shift goes down before the release: the drag stops there and the gesture closes.
    window.drag (centre.translated (0.0f, -60.0f), juce::ModifierKeys::shiftModifier);
    window.release (centre.translated (0.0f, -60.0f), juce::ModifierKeys::shiftModifier);

    // Only the first 25 pixels count: 0.5 + 25 / 250 = 0.6. If the move made with Shift were taken
    // too, the value would be 0.74.
    EXPECT_NEAR (level.getNormalisedValue(), 0.6, 1.0e-6);
    EXPECT_TRUE (recorder.isOneGestureAroundWrites()) << recorder.events.joinIntoString (", ").toStdString();
    EXPECT_FALSE (knob->isGestureOpen());
}

TEST_F (ImgKnobMouseTest, DoubleClickDoesNotResetInTheKnobItself)
{
    level.setNormalisedValue (0.7f, false);
    auto knob = makeKnob ("knob_101.png");
    PeerWindow window (*knob);
    ParameterRecorder recorder (level);

    window.doubleClick ({ 20.0f, 20.0f });

    // The reset to the default is the editor's (it checks resetOnDoubleClick); the knob keeps
    // its value and each of the two presses is a touch of its own.
    EXPECT_TRUE (knob->resetOnDoubleClick);
    EXPECT_FLOAT_EQ (level.getNormalisedValue(), 0.7f);
    // Nothing is written, but each of the two presses still opens and closes its own gesture.
    EXPECT_EQ (recorder.writes, 0);
    EXPECT_EQ (recorder.begins, 2);
    EXPECT_EQ (recorder.ends, 2);
}

TEST_F (ImgKnobMouseTest, HostChangeDuringADragIsShownAndNotEchoed)
{
    level.setNormalisedValue (0.0f, false);
    auto knob = makeKnob ("knob_101.png");
    PeerWindow window (*knob);
    ParameterRecorder recorder (level);

    const juce::Point<float> centre (20.0f, 20.0f);
    window.move (centre);
    window.press (centre);
    window.drag (centre.translated (0.0f, -50.0f));
    ASSERT_NEAR (level.getNormalisedValue(), 0.2, 1.0e-6);

    level.setNormalisedValue (0.8f, true); // automation arrives while the user holds the knob
    // Read after the host's change, so that change is not counted against the knob.
    const int writesSoFar = recorder.writes;
    deliver (level);

    EXPECT_NEAR (knob->getValue(), 0.8, 1.0e-6);
    EXPECT_EQ (knob->getFrame(), 80);
    EXPECT_EQ (recorder.writes, writesSoFar);

    // The user's next move wins again, still inside the one gesture.
    window.drag (centre.translated (0.0f, -75.0f));
    window.release (centre.translated (0.0f, -75.0f));

    // The drag is measured from where it began, value 0 at the centre, so 75 pixels give 75 / 250
    // = 0.3. The host's 0.8 is shown in between but does not become the new starting point.
    EXPECT_NEAR (level.getNormalisedValue(), 0.3, 1.0e-6);
    EXPECT_EQ (recorder.begins, 1);
    EXPECT_EQ (recorder.ends, 1);
    EXPECT_EQ (recorder.events[recorder.events.size() - 1], "end");
}

// Destroying the knob while the mouse is down means that no release will reach it, so its
// destruction has to end the gesture. A gesture left open would leave the parameter marked as
// being edited.
TEST_F (ImgKnobMouseTest, KnobDestroyedDuringADragClosesItsGesture)
{
    level.setNormalisedValue (0.0f, false);
    auto knob = makeKnob ("knob_101.png");
    // Declared outside the block so that it is still listening when the knob goes away.
    ParameterRecorder recorder (level);
    {
        PeerWindow window (*knob);
        window.move ({ 20.0f, 20.0f });
        window.press ({ 20.0f, 20.0f });
        window.drag ({ 20.0f, 0.0f });
        ASSERT_TRUE (knob->isGestureOpen());
        // The window still exists and the mouse button is still down at this moment; the pause
        // afterwards gives the window a chance to run on without its knob.
        knob.reset();
        window.pause();
    }
    // JUCE keeps the current modifiers in one static variable. No release was sent, so a held
    // mouse button could otherwise carry over into later tests.
    juce::ModifierKeys::currentModifiers = {};

    EXPECT_EQ (recorder.begins, 1);
    EXPECT_EQ (recorder.ends, 1);
    EXPECT_FALSE (level.isGestureActive());
}
} // namespace
