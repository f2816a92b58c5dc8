/*
 * Exercises an ImgButton from its XML element through to the frame it paints and the parameter it
 * writes. The fixture fills a skin with small strips, and each test builds its button against that
 * skin. State tests set two flags on a probe subclass and ask for the frame directly, while mouse
 * tests send input through a PeerWindow and are skipped without a display. A recorder on the Gate
 * parameter shows what is written there, and a listener count shows what the editor hears. Gate
 * outlives the cases of a table, so the loops that write it reset it before building the next
 * button.
 */
#include <gtest/gtest.h>

#include "widgets/ImgButton.h"

#include "ControlTestSupport.h"

using namespace controls_test;

namespace
{
// A button whose hover and held-button state the test decides.
struct ProbeButton : ImgButton
{
    using ImgButton::ImgButton;

    // Answers from a flag instead of the real pointer, so frame selection can be tested without a
    // window or a display.
    bool isPointerOver() const override { return over; }
    bool isPointerButtonDown() const override { return held; }

    // Both flags start false, which stands for a pointer away from the button and no mouse button
    // held.
    bool over = false;
    bool held = false;
};

class ImgButtonTest : public ::testing::Test
{
protected:
    ImgButtonTest()
    {
        // The number in a strip's name is its frame count. A frame is 24 by 16 pixels in all
        // three, and the expected bounds and the click position below rest on that size.
        skin.addImage ("button_2.png", makeStrip (2, 24, 16));
        skin.addImage ("button_3.png", makeStrip (3, 24, 16));
        skin.addImage ("button_4.png", makeStrip (4, 24, 16));
    }

    // Constructs the button directly from an element at x 4, y 5, without going through the skin's
    // factory. The attribute text must bring its own quotes, since it is pasted into the tag as it
    // stands.
    std::unique_ptr<ProbeButton> makeButton (const juce::String& attributes)
    {
        return std::make_unique<ProbeButton> (element ("<ImgButton name=\"b\" x=\"4\" y=\"5\" " + attributes + "/>"), skin);
    }

    // The order of these members matters: the skin takes the address of params.manager and gate
    // refers to a parameter got from params, so params must be constructed first and destroyed
    // last.
    ControlParameters params;
    ControlSkin skin { &params.manager };
    Parameter& gate = params.get ("Gate");
};

TEST_F (ImgButtonTest, BuildsFromItsElement)
{
    struct Case
    {
        const char* attributes;
        juce::Rectangle<int> bounds;
        bool hasIcon, bound, toggle, onPress;
    };
    // With a known strip the size is that of one frame, 24 by 16, however many frames there are.
    // An image name the skin does not hold gives 60 by 60 and an icon, yet still binds. Steps and
    // Level leave the button unbound where Gate binds it, so naming a parameter is not enough.
    const Case cases[] = {
        { R"(img="button_4.png" param="Gate")", { 4, 5, 24, 16 }, false, true, false, false },
        { R"(img="button_2.png" param="Gate" toggle="1" clickOnPress="true")", { 4, 5, 24, 16 }, false, true, true, true },
        { R"(img="nothing_2.png" param="Gate")", { 4, 5, 60, 60 }, true, true, false, false },
        { R"(img="button_2.png" param="Steps")", { 4, 5, 24, 16 }, false, false, false, false },
        { R"(img="button_2.png" param="Level")", { 4, 5, 24, 16 }, false, false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        auto button = makeButton (c.attributes);
        EXPECT_EQ (button->getBounds(), c.bounds);
        EXPECT_EQ (button->getIcon() != nullptr, c.hasIcon);
        EXPECT_EQ (button->isBound(), c.bound);
        EXPECT_EQ (button->isToggle(), c.toggle);
        EXPECT_EQ (button->getTriggeredOnMouseDown(), c.onPress);
        // Holds for every case: no attribute may make the button take the keyboard focus.
        EXPECT_FALSE (button->getWantsKeyboardFocus());
    }
}

// Puts a button into each combination of flags, asks for the frame once, and compares the result
// with both the stored frame and the painted one.
TEST_F (ImgButtonTest, FrameFromState)
{
    struct Case
    {
        const char* what;
        const char* img;
        bool toggle, stateFrames;
        int baseFrame;
        bool disabled, pressed, on, over, held;
        int frame;
    };
    // State frames: hover or on alone gives 1, a press or on with hover gives 3, and disabled
    // gives 2 whatever else is set. A plain four-frame toggle shows 1 when held off and 3 when
    // held on, but 0 when held with the pointer away. A momentary press adds one to baseFrame: 2
    // becomes 3 on four frames and stays 2 on three, where 2 is the last. Disabled plain buttons
    // show 0, even with baseFrame 2.
    const Case cases[] = {
        // State frames on four frames.
        { "released away", "button_4.png", true, true, 0, false, false, false, false, false, 0 },
        { "hover", "button_4.png", true, true, 0, false, false, false, true, false, 1 },
        { "pressed", "button_4.png", true, true, 0, false, true, false, true, true, 3 },
        { "on away", "button_4.png", true, true, 0, false, false, true, false, false, 1 },
        { "on hover", "button_4.png", true, true, 0, false, false, true, true, false, 3 },
        { "disabled", "button_4.png", true, true, 0, true, false, false, false, false, 2 },
        { "disabled on hover", "button_4.png", true, true, 0, true, false, true, true, false, 2 },
        // State frames on two frames: 3 is clamped to 1.
        { "2 hover", "button_2.png", true, true, 0, false, false, false, true, false, 1 },
        { "2 pressed", "button_2.png", true, true, 0, false, true, false, true, true, 1 },
        // Plain toggles.
        { "toggle 2 on", "button_2.png", true, false, 0, false, false, true, false, false, 1 },
        { "toggle 2 off held", "button_2.png", true, false, 0, false, false, false, true, true, 0 },
        { "toggle 3 on", "button_3.png", true, false, 0, false, false, true, false, false, 2 },
        { "toggle 3 on held", "button_3.png", true, false, 0, false, false, true, true, true, 2 },
        { "toggle 4 on held", "button_4.png", true, false, 0, false, false, true, true, true, 3 },
        { "toggle 4 off held", "button_4.png", true, false, 0, false, false, false, true, true, 1 },
        { "toggle 4 off held away", "button_4.png", true, false, 0, false, false, false, false, true, 0 },
        { "toggle disabled", "button_4.png", true, false, 0, true, false, true, false, false, 0 },
        // Plain momentary buttons: baseFrame, one more while pressed.
        { "momentary", "button_4.png", false, false, 0, false, false, false, false, false, 0 },
        { "momentary pressed", "button_4.png", false, false, 0, false, true, false, true, true, 1 },
        { "base 2", "button_4.png", false, false, 2, false, false, false, false, false, 2 },
        { "base 2 pressed", "button_4.png", false, false, 2, false, true, false, true, true, 3 },
        { "base 2 of 3 pressed", "button_3.png", false, false, 2, false, true, false, true, true, 2 },
        { "momentary disabled", "button_4.png", false, false, 2, true, true, false, true, true, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Unbound, so that pressing by hand writes nothing.
        auto button = makeButton ("img=\"" + juce::String (c.img) + "\"" + (c.toggle ? " toggle=\"1\"" : ""));
        // The state-frame mode is switched on by a call after construction, so the same element
        // text serves both kinds of case.
        if (c.stateFrames)
            button->useStateFrames();
        button->baseFrame = c.baseFrame;
        button->over = c.over;
        button->held = c.held;
        button->setToggleState (c.on, juce::dontSendNotification);
        button->setState (c.pressed ? juce::Button::buttonDown : juce::Button::buttonNormal);
        // Enabling or disabling comes last, and the explicit update follows it, so the frame is
        // chosen from the finished combination and not from a step on the way there.
        button->setEnabled (! c.disabled);

        button->updateFrameFromState();
        EXPECT_EQ (button->getFrame(), c.frame);
        // The painted frame is checked as well, because a correct number in getFrame would not
        // show that the right part of the strip is drawn.
        EXPECT_EQ (paintedFrame (*button), c.frame);
    }
}

// The attribute is applied at construction and useStateFrames afterwards, so the call has to undo
// the trigger on mouse down. The first check proves that the attribute was taken; without it the
// last one could pass on a button that never clicked on press.
TEST_F (ImgButtonTest, StateFramesClickOnRelease)
{
    auto button = makeButton (R"(img="button_4.png" toggle="1" clickOnPress="1")");
    EXPECT_TRUE (button->getTriggeredOnMouseDown());
    button->useStateFrames();
    EXPECT_TRUE (button->usesStateFrames());
    EXPECT_FALSE (button->getTriggeredOnMouseDown());
}

// Plays the host's part: the parameter changes with notification, then deliver passes the change
// on to the button. The button must show it without writing to the parameter or calling the
// editor, or each automation step would come back as a user edit.
TEST_F (ImgButtonTest, HostChangeIsShownAndNeverWrittenBack)
{
    struct Case
    {
        const char* attributes;
        bool value;
        int frame;
    };
    const Case cases[] = {
        { R"(img="button_2.png" param="Gate" toggle="1")", true, 1 },
        { R"(img="button_2.png" param="Gate" toggle="1")", false, 0 },
        // A momentary button shows the host's press without sending it back.
        { R"(img="button_4.png" param="Gate")", true, 1 },
        { R"(img="button_4.png" param="Gate")", false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.attributes) + (c.value ? " on" : " off"));
        // Starting from the opposite value makes the later change a real one in both directions.
        // The button is built while the parameter still holds the old value.
        gate.setBoolValue (! c.value, false);
        auto button = makeButton (c.attributes);
        ControllerListenerCount editor;
        button->addListener (&editor);
        ParameterRecorder recorder (gate);

        gate.setBoolValue (c.value, true);
        // Drops what the host's own change recorded, so a write counted below can only come from
        // the button's reaction to deliver.
        recorder.clear();
        deliver (gate);

        EXPECT_EQ (button->getFrame(), c.frame);
        // The value shows up in different places: a toggle keeps it as its toggle state, while a
        // momentary button goes into JUCE's down state although no mouse is involved.
        if (button->isToggle())
            EXPECT_EQ (button->getToggleState(), c.value);
        else
            EXPECT_EQ (button->getState() == juce::Button::buttonDown, c.value);
        EXPECT_EQ (recorder.writes, 0);
        EXPECT_EQ (editor.calls, 0);
        EXPECT_EQ (gate.getBoolValue(), c.value);
    }
}

//==============================================================================
class ImgButtonMouseTest : public ImgButtonTest
{
protected:
    // GTEST_SKIP in SetUp also keeps the test body from running, so no window is opened on a
    // machine without a display.
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "no display";
    }

    // The first point is the centre of a 24 by 16 frame; the second lies beyond both its right and
    // its bottom edge.
    const juce::Point<float> middle { 12.0f, 8.0f };
    const juce::Point<float> outside { 80.0f, 80.0f };
};

// Gate is true just as long as the mouse is held down. With baseFrame 2 the press shows 2 + 1 = 3,
// and the release goes back to 2.
TEST_F (ImgButtonMouseTest, MomentaryHoldsTheParameterWhilePressed)
{
    auto button = makeButton (R"(img="button_4.png" param="Gate")");
    button->baseFrame = 2;
    PeerWindow window (*button, PeerWindow::Pointer::follow);
    ParameterRecorder recorder (gate);
    ControllerListenerCount editor;
    button->addListener (&editor);

    window.move (middle);
    EXPECT_EQ (button->getFrame(), 2);
    window.press (middle);
    EXPECT_TRUE (gate.getBoolValue());
    EXPECT_EQ (button->getFrame(), 3);
    window.release (middle);
    EXPECT_FALSE (gate.getBoolValue());
    EXPECT_EQ (button->getFrame(), 2);

    // Both writes lie inside one gesture that opens before the first and closes after the second.
    // The editor is told about each of the two changes.
    EXPECT_EQ (recorder.events.joinIntoString (", "), "begin, set true, set false, end");
    EXPECT_EQ (editor.calls, 2);
}

// Without clickOnPress the value flips at the release, and only if the pointer is still over the
// button. With it the value flips at the press, and the place of the release no longer matters.
TEST_F (ImgButtonMouseTest, ToggleFlipsOnReleaseOverItOrOnPress)
{
    struct Case
    {
        const char* what;
        const char* attributes;
        bool releaseOutside;
        bool afterPress;
        bool afterRelease;
    };
    const Case cases[] = {
        { "click", R"(toggle="1")", false, false, true },
        { "release outside", R"(toggle="1")", true, false, false },
        { "click on press", R"(toggle="1" clickOnPress="1")", false, true, true },
        { "click on press, release outside", R"(toggle="1" clickOnPress="1")", true, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        gate.setBoolValue (false, false);
        auto button = makeButton ("img=\"button_2.png\" param=\"Gate\" " + juce::String (c.attributes));
        PeerWindow window (*button, PeerWindow::Pointer::follow);
        ParameterRecorder recorder (gate);

        window.move (middle);
        window.press (middle);
        EXPECT_EQ (gate.getBoolValue(), c.afterPress);
        // The pointer is dragged to the end point before the release, so the button sees it leave
        // while the mouse is still down.
        const auto end = c.releaseOutside ? outside : middle;
        window.drag (end);
        window.release (end);
        window.pause();

        EXPECT_EQ (gate.getBoolValue(), c.afterRelease);
        EXPECT_EQ (button->getToggleState(), c.afterRelease);
        EXPECT_EQ (button->getFrame(), c.afterRelease ? 1 : 0);
        // The gesture belongs to the touch, not to the write: a release outside gives one begin
        // and one end with no write between them.
        EXPECT_EQ (recorder.begins, 1);
        EXPECT_EQ (recorder.ends, 1);
        EXPECT_EQ (recorder.writes, c.afterRelease ? 1 : 0);
        EXPECT_FALSE (button->isGestureOpen());
    }
}

TEST_F (ImgButtonMouseTest, ShiftAndRightClicksNeverPressIt)
{
    const juce::ModifierKeys none;
    struct Case
    {
        const char* attributes;
        juce::ModifierKeys keys;
        juce::ModifierKeys button;
    };
    const Case cases[] = {
        { R"(img="button_4.png" param="Gate")", juce::ModifierKeys::shiftModifier, juce::ModifierKeys::leftButtonModifier },
        { R"(img="button_4.png" param="Gate")", none, juce::ModifierKeys::rightButtonModifier },
        { R"(img="button_2.png" param="Gate" toggle="1")", juce::ModifierKeys::shiftModifier, juce::ModifierKeys::leftButtonModifier },
        { R"(img="button_2.png" param="Gate" toggle="1" clickOnPress="1")", none, juce::ModifierKeys::rightButtonModifier },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        gate.setBoolValue (false, false);
        auto button = makeButton (c.attributes);
        PeerWindow window (*button, PeerWindow::Pointer::follow);
        ParameterRecorder recorder (gate);

        // The empty braces are the drag path, so the touch is a press and a release on the same
        // spot.
        window.touch (middle, {}, c.keys, c.button);

        EXPECT_FALSE (gate.getBoolValue());
        // Only the down state is ruled out, as the pointer may rest over the button after the
        // touch. No events at all means that not even an empty gesture was opened.
        EXPECT_NE (button->getState(), juce::Button::buttonDown);
        EXPECT_EQ (recorder.events.size(), 0);
    }
}

// Shift keeps a press from starting, but it must not block the release of a press already under
// way. Otherwise Gate would stay true and its gesture open after the mouse is up.
TEST_F (ImgButtonMouseTest, ReleaseWithShiftStillReleasesAMomentaryButton)
{
    auto button = makeButton (R"(img="button_4.png" param="Gate")");
    PeerWindow window (*button, PeerWindow::Pointer::follow);
    ParameterRecorder recorder (gate);

    window.move (middle);
    window.press (middle);
    // The release checks would mean little if the press had not taken hold, so the test stops here
    // in that case.
    ASSERT_TRUE (gate.getBoolValue());
    window.release (middle, juce::ModifierKeys::shiftModifier);

    EXPECT_FALSE (gate.getBoolValue());
    EXPECT_EQ (recorder.events.joinIntoString (", "), "begin, set true, set false, end");
    EXPECT_FALSE (button->isGestureOpen());
}

// With no param attribute nothing is written to a parameter, and the listener count is the one
// sign that the click was noticed.
TEST_F (ImgButtonMouseTest, UnboundButtonStillTellsTheEditor)
{
    struct Case
    {
        const char* attributes;
        int calls;
    };
    // A momentary press and release are two changes; a toggle click one.
    const Case cases[] = { { R"(img="button_4.png")", 2 }, { R"(img="button_2.png" toggle="1")", 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        auto button = makeButton (c.attributes);
        ControllerListenerCount editor;
        button->addListener (&editor);
        PeerWindow window (*button, PeerWindow::Pointer::follow);

        window.click (middle);
        EXPECT_EQ (editor.calls, c.calls);
    }
}
} // namespace
