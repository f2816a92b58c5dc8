/*
 * Tests the check box from three sides: its parameter changed by the host, its state toggled in
 * code, and mouse clicks in a window. The fixture supplies the parameters and the shared theme,
 * and ParameterRecorder counts writes and gestures, so a test can tell a box that merely follows
 * its parameter from one that writes back. Painting is checked by rendering into an image and
 * reading pixels, while the mouse tests are skipped without a display. The theme tests expect the
 * tick's colour to come from a parent that owns a theme, and otherwise from the shared one.
 */
#include <gtest/gtest.h>

#include "widgets/CheckBox.h"
#include "widgets/DefaultLookAndFeel.h"
#include "widgets/GlobalGuiTheme.h"

#include "ControlTestSupport.h"

using namespace controls_test;

namespace
{
// The colours the tick's shapes are filled with.
juce::Array<juce::Colour> tickColours (const CheckBox& box)
{
    // Each colour is listed once, so a result with a single entry shows that all the tick's shapes
    // share it. The walk is a std::function because a lambda cannot call itself by name.
    juce::Array<juce::Colour> colours;
    std::function<void (juce::Component&)> walk = [&] (juce::Component& c)
    {
        if (auto* shape = dynamic_cast<juce::DrawableShape*> (&c))
            colours.addIfNotAlreadyThere (shape->getFill().colour);
        for (auto* child : c.getChildren())
            walk (*child);
    };
    if (auto* tick = box.getTick())
        walk (*tick);
    return colours;
}

// A parent that owns a theme of its own, as an editor does.
struct ThemedParent : juce::Component, GlobalGuiTheme::Owner
{
    GlobalGuiTheme& getInstanceTheme() override { return theme; }
    GlobalGuiTheme theme;
};

struct ClickCount : juce::Button::Listener
{
    void buttonClicked (juce::Button*) override { ++clicks; }
    int clicks = 0;
};

class CheckBoxTest : public ::testing::Test
{
protected:
    ControlParameters params;
    Parameter& gate = params.get ("Gate");
    juce::SharedResourcePointer<GlobalGuiTheme> theme;

    void TearDown() override
    {
        // Every SharedResourcePointer of this type refers to the same theme, so dark colours left
        // by one test could reach whatever else still holds it. Changing the colours and
        // announcing the change are separate steps.
        theme->setLightColours();
        theme->sendThemeChanged();
    }
};

TEST_F (CheckBoxTest, GeometryOfBoxTickAndCaption)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> box;
        juce::Rectangle<float> tickSquare;
        juce::Rectangle<int> caption;
    };
    // The box is a centred square with the shorter side as its size: in 100 x 20 it starts at (100
    // - 20) / 2 = 40. The tick's square has 0.6 of that side and sits on the whole-number centre:
    // for 31 x 51 that is 18.6 around (15, 25), so it starts at 15 - 9.3 = 5.7. The caption starts
    // at the height plus a fifth, 20 + 4 = 24 or 51 + 10 = 61, and its width is what remains,
    // never below 0.
    const Case cases[] = {
        { 100, 20, { 40, 0, 20, 20 }, { 44.0f, 4.0f, 12.0f, 12.0f }, { 24, 0, 76, 20 } },
        { 20, 20, { 0, 0, 20, 20 }, { 4.0f, 4.0f, 12.0f, 12.0f }, { 24, 0, 0, 20 } },
        { 31, 51, { 0, 10, 31, 31 }, { 5.7f, 15.7f, 18.6f, 18.6f }, { 61, 0, 0, 51 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        CheckBox box ("box");
        box.setSize (c.w, c.h);
        EXPECT_EQ (box.getBoxArea(), c.box);
        EXPECT_EQ (box.getCaptionArea(), c.caption);

        // The tick keeps its proportions, centred in the square.
        ASSERT_NE (box.getTick(), nullptr);
        // The drawable's bounds are in its own coordinates, so its transform has to be applied
        // before they can be compared with the box. The longer side must then fill the square.
        const auto tick = box.getTick()->getDrawableBounds().transformedBy (box.getTick()->getTransform());
        EXPECT_NEAR (tick.getCentreX(), c.tickSquare.getCentreX(), 0.01f);
        EXPECT_NEAR (tick.getCentreY(), c.tickSquare.getCentreY(), 0.01f);
        EXPECT_TRUE (c.tickSquare.expanded (0.01f).contains (tick));
        EXPECT_NEAR (juce::jmax (tick.getWidth(), tick.getHeight()), c.tickSquare.getWidth(), 0.01f);
    }
}

TEST_F (CheckBoxTest, BuiltByTheFactoryUnbound)
{
    ControlSkin skin (&params.manager);
    std::unique_ptr<juce::Component> built (skin.createComponent (element (R"(<CheckBox name="cb" x="3" y="4" w="90" h="18" text="Loop" param="Gate"/>)")));
    auto* box = dynamic_cast<CheckBox*> (built.get());
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "cb");
    EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (3, 4, 90, 18));
    EXPECT_EQ (box->getButtonText(), "Loop");
    EXPECT_FALSE (box->isBound());   // a skin cannot bind a check box
    EXPECT_EQ (skin.findComponent ("cb"), built.get());
}

TEST_F (CheckBoxTest, ConstructionSettings)
{
    CheckBox box ("box");
    EXPECT_EQ (box.getName(), "box");
    EXPECT_FALSE (box.getWantsKeyboardFocus());
    EXPECT_TRUE (box.getClickingTogglesState());
    ASSERT_NE (box.getTick(), nullptr);
    EXPECT_FALSE (box.getTick()->isVisible());
    bool clicks = true, childClicks = true;
    // Both flags start as true, so a false result must come from the tick. It lets clicks through
    // to the box, which would otherwise miss presses on the tick.
    box.getTick()->getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
}

TEST_F (CheckBoxTest, HostChangeShowsTheTickWithoutWritingOrClicking)
{
    CheckBox box ("box");
    box.setSize (100, 20);
    box.addParameter (&gate);
    ClickCount clicks;
    // Button and ParameterController each have an addListener, so the call has to name the base it
    // means.
    box.juce::Button::addListener (&clicks);
    ParameterRecorder recorder (gate);

    for (bool on : { true, false, true })
    {
        SCOPED_TRACE (on ? "on" : "off");
        recorder.clear();
        gate.setBoolValue (on, true);
        deliver (gate);

        EXPECT_EQ (box.getToggleState(), on);
        EXPECT_EQ (box.getTick()->isVisible(), on);
        EXPECT_EQ (recorder.writes, 1);   // the host's own write only
        EXPECT_EQ (recorder.begins, 0);
        EXPECT_EQ (clicks.clicks, 0);
    }

    // The listener was declared after the box and is destroyed first, so it is removed while both
    // still exist.
    box.juce::Button::removeListener (&clicks);
}

TEST_F (CheckBoxTest, StateChangesWriteTheFirstBoundParameterInOneGesture)
{
    CheckBox box ("box");
    box.addParameter (&gate);
    auto& other = params.get ("Level");
    // Bound second, so it must stay untouched: only the first parameter receives the box's state.
    box.addParameter (&other);
    ParameterRecorder recorder (gate);
    ParameterRecorder otherRecorder (other);

    box.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (gate.getBoolValue());
    EXPECT_TRUE (recorder.isOneGestureAroundWrites()) << recorder.events.joinIntoString (", ").toStdString();
    EXPECT_EQ (recorder.writes, 1);
    EXPECT_EQ (otherRecorder.writes, 0);

    // Hover and press changes of an unchanged state write nothing.
    recorder.clear();
    // JUCE reports hover and press changes through the same state callback as toggles, so the box
    // has to notice that its toggle state is unchanged. Otherwise moving the mouse across it would
    // write to the host.
    box.setState (juce::Button::buttonOver);
    box.setState (juce::Button::buttonNormal);
    EXPECT_EQ (recorder.writes, 0);
    EXPECT_EQ (recorder.begins, 0);
}

TEST_F (CheckBoxTest, WorksWithoutParameter)
{
    CheckBox box ("box");
    box.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (box.getTick()->isVisible());
    box.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (box.getTick()->isVisible());
}

TEST_F (CheckBoxTest, DisabledParentHalvesBoxCaptionAndTick)
{
    struct Case
    {
        const char* what;
        juce::uint32 fill;
        bool parentEnabled;
        int expectedAlpha;   // of the box's centre; -1: nothing drawn
        float tickAlpha;
    };
    // The fill's own alpha only decides whether the box is drawn at all: 0x40 still comes out at
    // 255, while 0 draws nothing. A disabled parent then halves the result to 128, and the tick's
    // alpha to 0.5 even when the box is not drawn.
    const Case cases[] = {
        { "enabled", 0xff20c040, true, 255, 1.0f },
        { "disabled parent", 0xff20c040, false, 128, 0.5f },
        { "half-transparent fill when enabled", 0x4020c040, true, 255, 1.0f },
        { "transparent fill stays undrawn", 0x0020c040, true, -1, 1.0f },
        { "transparent fill stays undrawn when disabled", 0x0020c040, false, -1, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::Component parent;
        CheckBox box ("box");
        parent.addAndMakeVisible (box);
        // At 40 x 20 the box covers x from 10 to 30 and the tick's square starts at (14, 4), so
        // the pixel read below at (12, 2) shows the box's fill alone.
        box.setSize (40, 20);
        box.setColour (CheckBox::fillColourId, juce::Colour (c.fill));
        // A transparent outline cannot add colour to the pixel being measured.
        box.setColour (CheckBox::outlineColourId, juce::Colour (0x00000000));
        box.setToggleState (true, juce::dontSendNotification);
        parent.setEnabled (c.parentEnabled);

        EXPECT_NEAR (box.getTick()->getAlpha(), c.tickAlpha, 0.01f);

        juce::Image image (juce::Image::ARGB, 40, 20, true);
        {
            juce::Graphics g (image);
            box.paintButton (g, false, false);
        }
        // A corner of the box, away from the tick.
        const auto pixel = image.getPixelAt (12, 2);

        if (c.expectedAlpha < 0)
            EXPECT_EQ (pixel.getAlpha(), 0);
        else
            EXPECT_NEAR (pixel.getAlpha(), c.expectedAlpha, 1);
    }
}

TEST_F (CheckBoxTest, TickFollowsEveryThemeChange)
{
    CheckBox box ("box");

    struct Step
    {
        const char* what;
        bool dark;
    };
    const Step steps[] = { { "dark", true }, { "light", false }, { "dark again", true }, { "light again", false } };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        if (s.dark)
            theme->setDarkColours();
        else
            theme->setLightColours();
        theme->sendThemeChanged();

        EXPECT_EQ (box.getTickColour(), theme->colours[0]);
        EXPECT_EQ (tickColours (box), juce::Array<juce::Colour> { theme->colours[0] });
    }
}

TEST_F (CheckBoxTest, TickTakesTheThemeOfItsEditor)
{
    ThemedParent editor;
    editor.theme.setDarkColours();
    // If the two themes had the same first colour, the checks below could not tell which one the
    // tick took.
    ASSERT_NE (editor.theme.colours[0], theme->colours[0]);

    CheckBox box ("box");
    editor.addAndMakeVisible (box);
    EXPECT_EQ (tickColours (box), juce::Array<juce::Colour> { editor.theme.colours[0] });

    // The editor changes its own theme and repaints: the tick follows at the next paint.
    editor.theme.setLightColours();
    // No theme message is sent here, so painting is what has to pick up the new colour; the box
    // needs a size before there is something to paint.
    box.setSize (20, 20);
    {
        juce::Image image (juce::Image::ARGB, 20, 20, true);
        juce::Graphics g (image);
        box.paintButton (g, false, false);
    }
    EXPECT_EQ (tickColours (box), juce::Array<juce::Colour> { editor.theme.colours[0] });

    editor.theme.setDarkColours();
    // Dark again, the editor's theme differs from the shared one, so the tick must show that
    // leaving the parent returned it to the shared theme.
    editor.removeChildComponent (&box);
    EXPECT_EQ (tickColours (box), juce::Array<juce::Colour> { theme->colours[0] });
}

//==============================================================================
class CheckBoxMouseTest : public CheckBoxTest
{
protected:
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "no display";
    }

    // The look-and-feel that gives the box its colours in an editor.
    DefaultLookAndFeel lookAndFeel;
};

TEST_F (CheckBoxMouseTest, ClicksToggleInOneGestureEach)
{
    CheckBox box ("box");
    // The look-and-feel belongs to the fixture and outlives this local box, so the pointer stays
    // valid until the box is gone.
    box.setLookAndFeel (&lookAndFeel);
    box.setSize (100, 20);
    box.addParameter (&gate);
    ControllerListenerCount editor;
    box.ParameterController::addListener (&editor);
    PeerWindow window (box, PeerWindow::Pointer::follow);
    ParameterRecorder recorder (gate);

    for (bool expected : { true, false })
    {
        SCOPED_TRACE (expected ? "on" : "off");
        recorder.clear();
        window.click ({ 50.0f, 10.0f });

        EXPECT_EQ (box.getToggleState(), expected);
        EXPECT_EQ (gate.getBoolValue(), expected);
        EXPECT_EQ (box.getTick()->isVisible(), expected);
        EXPECT_EQ (recorder.writes, 1);
        EXPECT_TRUE (recorder.isOneGestureAroundWrites()) << recorder.events.joinIntoString (", ").toStdString();
    }

    // The editor's listener hears one call for each of the two clicks.
    EXPECT_EQ (editor.calls, 2);
}

TEST_F (CheckBoxMouseTest, ShiftAndRightButtonAreLeftToTheEditor)
{
    struct Case
    {
        const char* what;
        juce::ModifierKeys keys;
        juce::ModifierKeys button;
    };
    const Case cases[] = {
        { "shift", juce::ModifierKeys::shiftModifier, juce::ModifierKeys::leftButtonModifier },
        { "right", {}, juce::ModifierKeys::rightButtonModifier },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CheckBox box ("box");
        box.setLookAndFeel (&lookAndFeel);
        box.setSize (100, 20);
        box.addParameter (&gate);
        PeerWindow window (box, PeerWindow::Pointer::follow);
        ParameterRecorder recorder (gate);

        // The modifier or button is already down at the press, so the box must not open a gesture
        // at all, let alone toggle.
        window.touch ({ 50.0f, 10.0f }, {}, c.keys, c.button);

        EXPECT_FALSE (box.getToggleState());
        EXPECT_EQ (recorder.writes, 0);
        EXPECT_EQ (recorder.begins, 0);
    }
}

TEST_F (CheckBoxMouseTest, ReleaseWithShiftStillFinishesThePress)
{
    CheckBox box ("box");
    box.setLookAndFeel (&lookAndFeel);
    box.setSize (100, 20);
    box.addParameter (&gate);
    PeerWindow window (box, PeerWindow::Pointer::follow);
    ParameterRecorder recorder (gate);

    const juce::Point<float> at (50.0f, 10.0f);
    window.move (at);
    window.press (at);
    // Shift arrives only after a plain press has begun. Ignoring this release as a shift-click
    // would leave the button down and the host's gesture open, which the last two checks rule out.
    window.release (at, juce::ModifierKeys::shiftModifier);
    window.pause();

    EXPECT_TRUE (box.getToggleState());
    EXPECT_TRUE (recorder.isOneGestureAroundWrites()) << recorder.events.joinIntoString (", ").toStdString();
    EXPECT_NE (box.getState(), juce::Button::buttonDown);
    EXPECT_FALSE (gate.isGestureActive());
}
} // namespace

// The caption is drawn at a readable size: asked for at height 0, the look-and-feel's
// text-button font has no size and the caption would never show.
TEST_F (CheckBoxTest, CaptionIsDrawnRightOfTheBox)
{
    // With a caption the box moves to the left edge so the caption never lies under it.
    {
        CheckBox box ("box");
        box.setSize (100, 20);
        box.setButtonText ("Caption");
        // The same 100 x 20 size without a caption puts the box at x = 40, on top of the caption
        // area that starts at 24.
        EXPECT_EQ (box.getBoxArea(), juce::Rectangle<int> (0, 0, 20, 20));
        EXPECT_EQ (box.getCaptionArea(), juce::Rectangle<int> (24, 0, 76, 20));
    }

    DefaultLookAndFeel lookAndFeel;
    CheckBox box ("box");
    box.setLookAndFeel (&lookAndFeel);
    box.setButtonText ("Caption");
    box.setSize (160, 20);
    box.setColour (juce::Label::textColourId, juce::Colour (0xffff0000));

    juce::Image image (juce::Image::ARGB, 160, 20, true);
    {
        juce::Graphics g (image);
        box.paintButton (g, false, false);
    }

    // Only the caption area is scanned, for pixels that are fairly opaque and clearly red, the
    // text colour set above. Faint smoothed edges of the letters are left out, so more than 20
    // hits mean that text of a real size was drawn.
    int redPixels = 0;
    const auto caption = box.getCaptionArea();
    for (int y = caption.getY(); y < caption.getBottom(); ++y)
        for (int x = caption.getX(); x < caption.getRight(); ++x)
            if (const auto p = image.getPixelAt (x, y); p.getAlpha() > 128 && p.getRed() > 200 && p.getGreen() < 80)
                ++redPixels;

    EXPECT_GT (redPixels, 20);
    box.setLookAndFeel (nullptr);
}
