/*
 * Checks ImgSwitch, a slider drawn from an image strip and built from an XML element: its style
 * and size, the frame it shows, how positions map to values, and how it exchanges values with a
 * parameter. The fixture supplies the parameters and a skin holding generated strips, and
 * makeSwitch turns attribute text into a control. Host changes travel from setIntValue through
 * deliver to the frame, so deliver has to come before the frame is read. Mouse changes travel the
 * other way, from a PeerWindow through the control to the parameter, while a ParameterRecorder
 * counts gestures and writes.
 */
#include <gtest/gtest.h>

#include "widgets/ImgSwitch.h"

#include "ControlTestSupport.h"

using namespace controls_test;

namespace
{
class ImgSwitchTest : public ::testing::Test
{
protected:
    ImgSwitchTest()
    {
        skin.addImage ("switch_3.png", makeStrip (3, 30, 30));
        skin.addImage ("switch_6.png", makeStrip (6, 30, 100));
        skin.addImage ("lever_5.png", makeStrip (5, 100, 20));
        skin.addImage ("one_1.png", makeStrip (1, 30, 30));
    }

    std::unique_ptr<ImgSwitch> makeSwitch (const juce::String& attributes)
    {
        return std::make_unique<ImgSwitch> (element ("<ImgSwitch name=\"s\" x=\"20\" y=\"150\" " + attributes + "/>"), skin);
    }

    // The frames shown for the values first..last, set as the host would.
    std::vector<int> framesFor (ImgSwitch& s, Parameter& p, int first, int last)
    {
        // Holds one frame per value, in value order. The parameter is left at last, and callers
        // build on that afterwards.
        std::vector<int> frames;
        for (int v = first; v <= last; ++v)
        {
            p.setIntValue (v, true);
            deliver (p);
            frames.push_back (s.getFrame());
        }
        return frames;
    }

    // Declaration order matters: skin takes the address of params.manager and the two references
    // come out of params, so params has to be built first and destroyed last.
    ControlParameters params;
    ControlSkin skin { &params.manager };
    Parameter& shape = params.get ("Shape");
    Parameter& wide = params.get ("Wide");
};

TEST_F (ImgSwitchTest, StyleBorderAndSizeFromTheElement)
{
    struct Case
    {
        const char* attributes;
        int style;
        juce::Slider::SliderStyle sliderStyle;
        juce::Rectangle<int> bounds;
        int minEndMargin, maxEndMargin;
        bool hasIcon;
    };
    // The first border number belongs to the top or left edge. A vertical switch has its minimum
    // at the bottom, so 10;30 gives 30 at the minimum end, while a horizontal one gives 10. A
    // single 7 leaves the other edge at 0. Absent or unknown style text falls back to rotary, and
    // a missing image to a 60 by 60 control with an icon.
    const Case cases[] = {
        { R"(img="switch_3.png")", 0, juce::Slider::RotaryVerticalDrag, { 20, 150, 30, 30 }, 0, 0, false },
        { R"(img="switch_3.png" style="Rotary")", 0, juce::Slider::RotaryVerticalDrag, { 20, 150, 30, 30 }, 0, 0, false },
        { R"(img="switch_3.png" style="rotary")", 0, juce::Slider::RotaryVerticalDrag, { 20, 150, 30, 30 }, 0, 0, false },
        { R"(img="switch_3.png" style="Knob")", 0, juce::Slider::RotaryVerticalDrag, { 20, 150, 30, 30 }, 0, 0, false },
        { R"(img="switch_6.png" style="Vertical" border="10;30")", 1, juce::Slider::LinearVertical, { 20, 150, 30, 100 }, 30, 10, false },
        { R"(img="lever_5.png" style="Horizontal" border="10;30")", 2, juce::Slider::LinearHorizontal, { 20, 150, 100, 20 }, 10, 30, false },
        { R"(img="lever_5.png" style="Horizontal" border="7")", 2, juce::Slider::LinearHorizontal, { 20, 150, 100, 20 }, 7, 0, false },
        { R"(img="missing_4.png" style="Vertical")", 1, juce::Slider::LinearVertical, { 20, 150, 60, 60 }, 0, 0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        auto s = makeSwitch (c.attributes);
        EXPECT_EQ (s->getStyle(), c.style);
        EXPECT_EQ (s->getSliderStyle(), c.sliderStyle);
        EXPECT_EQ (s->getBounds(), c.bounds);
        EXPECT_EQ (s->getBorder().getLeft(), c.minEndMargin);
        EXPECT_EQ (s->getBorder().getRight(), c.maxEndMargin);
        EXPECT_EQ (s->getIcon() != nullptr, c.hasIcon);
    }
}

TEST_F (ImgSwitchTest, RotaryFramesSpreadOverTheStripOrItsSubRange)
{
    struct Case
    {
        const char* attributes;
        std::vector<int> frames;
    };
    // imgFrames counts from 1 and getFrame from 0, so 2;4 means frames 1 to 3, in either order.
    // The middle of three values sits halfway along the range: 5;9 is held to frames 4 and 5, and
    // 4.5 rounds up to 5. A lone number or empty text selects the whole strip.
    const Case cases[] = {
        { R"(img="switch_3.png")", { 0, 1, 2 } },
        { R"(img="switch_6.png" imgFrames="2;4")", { 1, 2, 3 } },
        { R"(img="switch_6.png" imgFrames="4;2")", { 1, 2, 3 } },
        { R"(img="switch_6.png" imgFrames="3")", { 0, 3, 5 } },   // 2.5 rounds up
        { R"(img="switch_6.png" imgFrames="")", { 0, 3, 5 } },
        { R"(img="switch_6.png" imgFrames="5;9")", { 4, 5, 5 } },  // past the strip: clamped to it
        { R"(img="switch_6.png" imgFrames="0;2")", { 0, 1, 1 } },
        { R"(img="one_1.png")", { 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        auto s = makeSwitch (juce::String (c.attributes) + " param=\"Shape\"");
        EXPECT_EQ (framesFor (*s, shape, 0, 2), c.frames);
        EXPECT_EQ (paintedFrame (*s), c.frames.back());
    }
}

TEST_F (ImgSwitchTest, LinearFramesAndTheDisabledFrame)
{
    auto s = makeSwitch (R"(img="switch_6.png" style="Vertical" imgHasExtraFrame="1" param="Wide")");
    EXPECT_EQ (framesFor (*s, wide, 0, 4), (std::vector<int> { 0, 1, 2, 3, 4 }));

    wide.setIntValue (2, true);
    deliver (wide);
    // The parent takes no ownership of a component added by reference, so s is still deleted by
    // its unique_ptr.
    juce::Component parent;
    parent.addAndMakeVisible (*s);

    // The switch or a parent disabled shows the extra frame; enabled again, the value's frame.
    s->setEnabled (false);
    EXPECT_EQ (s->getFrame(), 5);
    s->setEnabled (true);
    EXPECT_EQ (s->getFrame(), 2);
    parent.setEnabled (false);
    EXPECT_EQ (s->getFrame(), 5);
    parent.setEnabled (true);
    EXPECT_EQ (s->getFrame(), 2);
    parent.removeChildComponent (s.get());

    // Without the extra frame the values use the whole strip and disabling changes nothing.
    auto plain = makeSwitch (R"(img="switch_6.png" style="Vertical" param="Wide")");
    // Six frames over the values 0 to 4 advance by 1.25 per value: 2 gives 2.5, rounded up to 3,
    // and 3 gives 3.75, rounded to 4.
    EXPECT_EQ (framesFor (*plain, wide, 0, 4), (std::vector<int> { 0, 1, 3, 4, 5 }));
    plain->setEnabled (false);
    EXPECT_EQ (plain->getFrame(), 5);

    // A disabled rotary switch keeps showing its value.
    auto rotary = makeSwitch (R"(img="switch_6.png" imgHasExtraFrame="1" param="Wide")");
    wide.setIntValue (1, true);
    deliver (wide);
    const int shown = rotary->getFrame();
    rotary->setEnabled (false);
    EXPECT_EQ (rotary->getFrame(), shown);
}

TEST_F (ImgSwitchTest, ProportionMappingPlacesTheEndsInsideMarginsAndHandle)
{
    // 100 wide, handle 20, margins 10 and 10: the minimum at 20 pixels, the maximum at 80.
    auto s = makeSwitch (R"(img="lever_5.png" style="Horizontal" thumb="20" border="10;10" param="Wide")");
    // Each end sits at its margin plus half the handle: 10 + 10 is 0.2 of the length, 100 - 10 -
    // 10 is 0.8. The values 0 to 4 fill the 0.6 between, so 0.35 maps back to (0.35 - 0.2) / 0.6 *
    // 4 = 1, and positions outside that span are held to the ends.
    EXPECT_NEAR (s->valueToProportionOfLength (0.0), 0.2, 1.0e-12);
    EXPECT_NEAR (s->valueToProportionOfLength (4.0), 0.8, 1.0e-12);
    EXPECT_NEAR (s->valueToProportionOfLength (2.0), 0.5, 1.0e-12);
    EXPECT_DOUBLE_EQ (s->proportionOfLengthToValue (0.0), 0.0);
    EXPECT_DOUBLE_EQ (s->proportionOfLengthToValue (1.0), 4.0);
    EXPECT_NEAR (s->proportionOfLengthToValue (0.35), 1.0, 1.0e-12);

    // Margins and handle that leave no room fall back to the whole length.
    auto crowded = makeSwitch (R"(img="lever_5.png" style="Horizontal" thumb="40" border="40;40" param="Wide")");
    // Two margins of 40 and a handle of 40 need 120 of the 100 pixels, which would make the scale
    // negative.
    EXPECT_DOUBLE_EQ (crowded->getProportionOffset(), 0.0);
    EXPECT_DOUBLE_EQ (crowded->getProportionScale(), 1.0);
}

TEST_F (ImgSwitchTest, TakesOnlyIntegerKindsAndTheirRange)
{
    struct Case
    {
        const char* param;
        bool bound;
        double minimum, maximum, interval;
    };
    // A refused kind leaves the switch unbound, with the range 0 to 1 and no interval. Steps
    // starts at 1, which shows that the minimum is taken over along with the maximum.
    const Case cases[] = {
        { "Steps", true, 1.0, 16.0, 1.0 },
        { "Shape", true, 0.0, 2.0, 1.0 },
        { "Level", false, 0.0, 1.0, 0.0 },
        { "Gate", false, 0.0, 1.0, 0.0 },
        { "Label", false, 0.0, 1.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.param);
        auto s = makeSwitch ("img=\"switch_3.png\" param=\"" + juce::String (c.param) + "\"");
        EXPECT_EQ (s->isBound(), c.bound);
        EXPECT_EQ (s->getMinimum(), c.minimum);
        EXPECT_EQ (s->getMaximum(), c.maximum);
        EXPECT_EQ (s->getInterval(), c.interval);
    }
}

TEST_F (ImgSwitchTest, OneValueRangeShowsTheFirstFrameAndStaysThere)
{
    auto s = makeSwitch (R"(img="switch_6.png" imgFrames="2;5" param="Single")");
    auto& single = params.get ("Single");
    // With one value there is no span to spread frames over, so the first frame of 2;5, index 1,
    // stands for it.
    EXPECT_EQ (s->getFrame(), 1);

    ParameterRecorder recorder (single);
    s->setValue (s->getMaximum(), juce::sendNotificationSync);
    EXPECT_EQ (single.getIntValue(), 3);
    EXPECT_EQ (s->getValue(), 3.0);
    EXPECT_EQ (s->getFrame(), 1);
    EXPECT_EQ (recorder.writes, 0);
}

TEST_F (ImgSwitchTest, SteppingStaysWithinTheFrameRange)
{
    struct Case
    {
        int value;
        int previous, next, previousPage, nextPage;
    };
    // Frames 1 to 3 of six for the values 0 to 2.
    const Case cases[] = {
        { 0, 1, 2, 1, 2 },
        { 1, 1, 3, 1, 3 },
        { 2, 2, 3, 2, 3 },
    };

    // Value 0 shows frame 1 and steps back to 1, not to frame 0, which is in the strip but outside
    // imgFrames; value 2 is held to frame 3 in the same way. With so few frames a page step moves
    // as far as a single one.
    auto s = makeSwitch (R"(img="switch_6.png" imgFrames="2;4" param="Shape")");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        shape.setIntValue (c.value, true);
        deliver (shape);
        EXPECT_EQ (s->getPreviousFrame(), c.previous);
        EXPECT_EQ (s->getNextFrame(), c.next);
        EXPECT_EQ (s->getPreviousPageFrame(), c.previousPage);
        EXPECT_EQ (s->getNextPageFrame(), c.nextPage);
    }
}

TEST_F (ImgSwitchTest, HostChangeMovesTheSwitchWithoutWritingBack)
{
    auto s = makeSwitch (R"(img="switch_3.png" param="Shape")");
    ControllerListenerCount editor;
    s->addListener (&editor);
    ParameterRecorder recorder (shape);

    shape.setIntValue (2, true);
    // The host's own change may already be recorded; clearing it here means that writes counts
    // only what the delivery causes.
    recorder.clear();
    deliver (shape);

    EXPECT_EQ (s->getValue(), 2.0);
    EXPECT_EQ (s->getFrame(), 2);
    EXPECT_EQ (recorder.writes, 0);
    EXPECT_EQ (editor.calls, 0);
}

//==============================================================================
class ImgSwitchMouseTest : public ImgSwitchTest
{
protected:
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "no display";
    }
};

TEST_F (ImgSwitchMouseTest, ClicksAndDragsSetWholeValuesInOneGesture)
{
    struct Case
    {
        const char* what;
        const char* attributes;
        juce::Point<float> from;
        std::vector<juce::Point<float>> through;
        int expected;
    };
    // Positions are in the control's own pixels. For the vertical click, 25 from the top of 100 is
    // 0.75 up from the bottom, so value 3; dragging on to 95 leaves 0.05 of the range, or 0.2,
    // which rounds to 0. The rotary drag rises from 15 to -110, 125 of 250 pixels, so half of 0 to
    // 4.
    const Case cases[] = {
        { "horizontal click at the middle", R"(img="lever_5.png" style="Horizontal" thumb="20" border="10;10")", { 50, 10 }, {}, 2 },
        { "horizontal click at the minimum", R"(img="lever_5.png" style="Horizontal" thumb="20" border="10;10")", { 20, 10 }, {}, 0 },
        { "horizontal click at the maximum", R"(img="lever_5.png" style="Horizontal" thumb="20" border="10;10")", { 80, 10 }, {}, 4 },
        { "horizontal click in the margin", R"(img="lever_5.png" style="Horizontal" thumb="20" border="10;10")", { 3, 10 }, {}, 0 },
        // Vertical: the minimum at the bottom.
        { "vertical click", R"(img="switch_6.png" style="Vertical")", { 15, 25 }, {}, 3 },
        { "vertical noDrag", R"(img="switch_6.png" style="Vertical" noDrag="1")", { 15, 25 }, { { 15, 60 }, { 15, 95 } }, 3 },
        { "vertical drag", R"(img="switch_6.png" style="Vertical")", { 15, 25 }, { { 15, 60 }, { 15, 95 } }, 0 },
        // Rotary: 250 pixels of vertical drag for the whole range; noDrag means nothing here.
        { "rotary drag", R"(img="switch_3.png")", { 15, 15 }, { { 15, -40 }, { 15, -110 } }, 2 },
        { "rotary noDrag drag", R"(img="switch_3.png" noDrag="1")", { 15, 15 }, { { 15, -40 }, { 15, -110 } }, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        wide.setIntValue (0, false);
        auto s = makeSwitch (juce::String (c.attributes) + " param=\"Wide\"");
        PeerWindow window (*s);
        ParameterRecorder recorder (wide);

        window.move (c.from);
        window.press (c.from);
        auto last = c.from;
        for (auto p : c.through)
            window.drag (last = p);
        window.release (last);

        EXPECT_EQ (wide.getIntValue(), c.expected);
        EXPECT_EQ (recorder.begins, 1);
        EXPECT_EQ (recorder.ends, 1);
        // A click that lands on the current value 0 opens and closes a gesture without needing a
        // write, so the order is checked only when there was one.
        if (recorder.writes > 0)
            EXPECT_TRUE (recorder.isOneGestureAroundWrites()) << recorder.events.joinIntoString (", ").toStdString();
        EXPECT_FALSE (s->isGestureOpen());
    }
}

TEST_F (ImgSwitchMouseTest, RotaryClicksStepUpInTheUpperHalfAndDownInTheLowerHalf)
{
    // A 30-pixel switch over the values 0 to 4 of "Wide" (clamped at both ends); each click
    // is one gesture around its one write, a click at an end writes nothing.
    struct Click
    {
        float y;
        int expected;
    };
    const Click clicks[] = { { 5, 1 }, { 14, 2 }, { 25, 1 }, { 16, 0 }, { 29, 0 }, { 2, 1 }, { 2, 2 }, { 2, 3 }, { 2, 4 }, { 2, 4 } };

    wide.setIntValue (0, false);
    auto s = makeSwitch (R"(img="switch_3.png" param="Wide")");
    s->setRange (0.0, 4.0, 1.0);
    PeerWindow window (*s);

    for (const auto& c : clicks)
    {
        const int before = wide.getIntValue();
        ParameterRecorder recorder (wide);
        window.click ({ 15, c.y });

        EXPECT_EQ (wide.getIntValue(), c.expected) << "click at y " << c.y << " from " << before;
        // Three frames over five values advance by half a frame per value; adding 0.5 and
        // truncating rounds halves up, so value 1 gives frame 1 and value 3 gives frame 2.
        EXPECT_EQ (s->getFrame(), (int) (c.expected * 0.5 + 0.5)) << "the frame follows";
        EXPECT_EQ (recorder.begins, 1);
        EXPECT_EQ (recorder.ends, 1);
        EXPECT_EQ (recorder.writes, c.expected != before ? 1 : 0);
        if (recorder.writes > 0)
            EXPECT_TRUE (recorder.isOneGestureAroundWrites()) << recorder.events.joinIntoString (", ").toStdString();
    }

    // A drag is a turn, not a click; linear switches keep their own click.
    wide.setIntValue (2, true);
    deliver (wide);
    // Moving 35 pixels down is 35 / 250 of the range, about 0.56, so 2 becomes 1. Taken for a
    // click in the upper half, it would have risen to 3.
    window.touch ({ 15, 5 }, { { 15, 20 }, { 15, 40 } });
    EXPECT_LT (wide.getIntValue(), 2) << "dragged down from the upper half";
}

TEST_F (ImgSwitchMouseTest, ShiftRightAndDisabledAreIgnored)
{
    const juce::ModifierKeys none;
    struct Case
    {
        const char* what;
        juce::ModifierKeys keys;
        juce::ModifierKeys button;
        bool disabled;
    };
    const Case cases[] = {
        { "shift", juce::ModifierKeys::shiftModifier, juce::ModifierKeys::leftButtonModifier, false },
        { "right", none, juce::ModifierKeys::rightButtonModifier, false },
        { "disabled", none, juce::ModifierKeys::leftButtonModifier, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        wide.setIntValue (0, false);
        auto s = makeSwitch (R"(img="switch_3.png" param="Wide")");
        s->setEnabled (! c.disabled);
        PeerWindow window (*s);
        ParameterRecorder recorder (wide);

        // The same path gives 2 in the rotary drag case above, so a value still at 0 means the
        // input was refused.
        window.touch ({ 15, 15 }, { { 15, -40 }, { 15, -110 } }, c.keys, c.button);

        EXPECT_EQ (wide.getIntValue(), 0);
        EXPECT_EQ (recorder.writes, 0);
        // A gesture need not be absent, but one that was begun has to be ended.
        EXPECT_EQ (recorder.begins, recorder.ends);
    }
}
} // namespace
