/*
 * Exercises EnumDisplay from its XML attributes to its picker and mouse gestures. The fixture
 * holds a set of parameters and a skin with image strips; the tests build displays with make() and
 * compare bounds, frames, picker layout and parameter values. A ParameterRecorder counts gestures
 * and writes on the parameter while a ControllerListenerCount counts what the display tells its
 * listeners, which is how a user's change is told from a host's. The mouse tests run the same
 * widget inside a PeerWindow and are skipped where there is no display.
 */
#include <gtest/gtest.h>

#include "widgets/EnumDisplay.h"
#include "widgets/ScaledGUI.h"

#include "DisplayTestSupport.h"

using namespace controls_test;
using namespace display_test;

namespace
{
// The parameters the displays bind to by name. Enum items are separated by semicolons and their
// values count from 0, so "Four" runs from 0 (One) to 3 (Four).
struct EnumParameters
{
    EnumParameters()
    {
        manager.addParameter (new EnumParameter (1, "Four", "One;Two;Three;Four", "One"));
        manager.addParameter (new EnumParameter (2, "Seven", "A;B;C;D;E;F;G", "A"));
        manager.addParameter (new EnumParameter (3, "Three", "Sine;Square;Saw", "Sine"));
        manager.addParameter (new EnumParameter (4, "Long", "Medium;x;Another", "x"));
        manager.addParameter (new EnumParameter (5, "Eight", "0;1;2;3;4;5;6;7", "0"));
        manager.addParameter (new IntParameter (6, "Steps", 1, 16, 1));
        manager.addParameter (new FloatParameter (7, "Level", 0.0f, 1.0f, 0.0f));
    }

    // The lookup result is dereferenced directly, so the name has to be one added in the
    // constructor.
    Parameter& get (const juce::String& name) { return *manager.getParameterByName (name); }

    ParameterManager manager;
};

// An editor stand-in: the owner of a window stack.
struct StackOwner : juce::Component, FrontWindow
{
    // juce::Component is the first base, so it is already constructed when FrontWindow takes the
    // reference to it.
    StackOwner() : FrontWindow (static_cast<juce::Component&> (*this)) { setSize (400, 400); }
    // Runs before either base is destroyed, so the stack is emptied while the owner is still a
    // whole component.
    ~StackOwner() override { hideAll(); }
};

class EnumDisplayTest : public ::testing::Test
{
protected:
    EnumDisplayTest()
    {
        // Frames here are 38 by 18. The picker puts a border of 1 pixel around each, which makes
        // the tiles of 40 by 20 that the layout tests count on.
        skin.addImage ("tiles_7.png", makeStrip (7, 38, 18));
        skin.addImage ("tiles_4.png", makeStrip (4, 20, 10));
        skin.addImage ("tiles_2.png", makeStrip (2, 20, 10));
        skin.addImage ("tiles_3.png", makeStrip (3, 30, 30));
    }

    // Calls the constructor directly rather than the skin's factory, so tests get the concrete
    // type. The attributes are pasted into the opening tag and the children go between the tags as
    // they are.
    std::unique_ptr<EnumDisplay> make (const juce::String& attributes, const juce::String& children = {})
    {
        return std::make_unique<EnumDisplay> (element ("<EnumDisplay name=\"e\" " + attributes + ">" + children + "</EnumDisplay>"), skin);
    }

    // Declared before the skin because the skin is given a pointer to its manager; members are
    // destroyed in reverse order, so the manager also outlives the skin.
    EnumParameters params;
    FontSkin skin { &params.manager };
};

TEST_F (EnumDisplayTest, ModeTextsAreExact)
{
    struct Case
    {
        const char* text;
        int mode;
    };
    // Matching is on case and on the whole word: "cyclicbutton" and "Cyclic" both fall back to
    // ComboBox, as does an empty text.
    const Case cases[] = {
        { "ComboBox", EnumDisplay::ComboBox },     { "CyclicButton", EnumDisplay::CyclicButton },
        { "VerticalSlider", EnumDisplay::VerticalSlider }, { "cyclicbutton", EnumDisplay::ComboBox },
        { "VERTICALSLIDER", EnumDisplay::ComboBox }, { "", EnumDisplay::ComboBox },
        { "Cyclic", EnumDisplay::ComboBox },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (EnumDisplay::parseMode (c.text), c.mode);
        // The same text goes through the constructor, so the attribute and parseMode() cannot
        // drift apart.
        EXPECT_EQ (make (juce::String ("param=\"Four\" mode=\"") + c.text + "\"")->getMode(), c.mode);
    }
}

TEST_F (EnumDisplayTest, SizesFromItsStripItsTextsOrItsPlaceholder)
{
    // Same face and height as the font child below, so the widths measured here are the ones the
    // display arrives at.
    const auto font = embeddedFont (20.0f);
    // Rounded up to whole pixels, so that the widest text is not cut.
    auto widthOf = [&font] (const char* text) { return (int) std::ceil (font.getStringWidthFloat (text)); };
    const juce::String fontChild = R"(<font name="Display.ttf" height="20"/>)";

    struct Case
    {
        const char* attributes;
        juce::String children;
        juce::Rectangle<int> bounds;
        bool icon;
        bool bound;
    };
    // A strip gives the size of one frame, 20 by 10. Without one, the widest item text counts
    // ("Square" among Sine, Square and Saw) or the shadow text if that is wider, with the font
    // height as height. A display with no enum parameter and no usable image becomes a 60 by 60
    // placeholder with an icon.
    const Case cases[] = {
        { R"(x="2" y="3" img="tiles_4.png" param="Four")", {}, { 2, 3, 20, 10 }, false, true },
        { R"(x="2" y="3" param="Three")", fontChild, { 2, 3, widthOf ("Square"), 20 }, false, true },
        { R"(x="2" y="3" param="Three" shadow="WWWWWWWWWW")", fontChild, { 2, 3, widthOf ("WWWWWWWWWW"), 20 }, false, true },
        { R"(x="2" y="3")", fontChild, { 2, 3, 60, 60 }, true, false },
        { R"(x="2" y="3" param="Steps")", fontChild, { 2, 3, 60, 60 }, true, false },   // only enums are taken
        { R"(x="2" y="3" img="missing_3.png" param="Missing")", {}, { 2, 3, 60, 60 }, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        auto display = make (c.attributes, c.children);
        EXPECT_EQ (display->getBounds(), c.bounds);
        EXPECT_EQ (display->getIcon() != nullptr, c.icon);
        EXPECT_EQ (display->isBound(), c.bound);
    }
}

TEST_F (EnumDisplayTest, TextPickerImageHasOneFramePerItem)
{
    // With neither img nor pickerImg, the display draws its item texts into a strip of its own.
    // Frames are stacked downwards, so three items make it three display heights tall.
    auto display = make (R"(param="Three" bkgCol="ff102030" txtCol="ffffffff")", R"(<font name="Display.ttf" height="15"/>)");
    const auto& strip = display->getPickerStrip();
    ASSERT_FALSE (strip.isEmpty());
    EXPECT_EQ (strip.numFrames, 3);
    EXPECT_EQ (strip.image.getWidth(), 15 + display->getWidth());
    EXPECT_EQ (strip.image.getHeight(), 3 * display->getHeight());
    // The top right corner has to be plain bkgCol, which shows that the background fills the full
    // width and no text reaches that pixel.
    EXPECT_EQ (strip.image.getPixelAt (strip.image.getWidth() - 1, 0), juce::Colour (0xff102030u));

    // A skin picker image wins; a display strip leaves the picker to it.
    EXPECT_EQ (make (R"(param="Three" pickerImg="tiles_7.png")")->getPickerStrip().numFrames, 7);
    EXPECT_TRUE (make (R"(param="Three" img="tiles_3.png")")->getPickerStrip().isEmpty());
    // In this mode a click steps the value instead of opening a picker, so no strip is drawn.
    EXPECT_TRUE (make (R"(param="Three" mode="CyclicButton")")->getPickerStrip().isEmpty());
}

TEST_F (EnumDisplayTest, PickerSizeFollowsTilesRowsAndValueLabels)
{
    // The row for the value label grows with the GUI scale, so its height is computed from the
    // current scale instead of being fixed.
    const int label = juce::roundToInt (24.0f * ScaledGUI::getInstance()->getScale());

    struct Case
    {
        const char* attributes;
        int width, height;
    };
    // A tile of 40 by 20 plus a gap of 4 gives steps of 44 and 24; margins of 5 on both sides,
    // less the gap after the last tile, leave 6. Seven tiles at three per row need three rows: 3 *
    // 44 + 6 = 138 wide and 3 * 24 + 6 = 78 high without the label. No tilesInRow, or 0, means a
    // single row. With no tiles only margins and label remain.
    const Case cases[] = {
        { R"(param="Seven" pickerImg="tiles_7.png" tilesInRow="3")", 3 * 44 + 6, 3 * 24 + label + 6 },
        { R"(param="Seven" pickerImg="tiles_7.png" tilesInRow="3" hideValues="1")", 138, 78 },
        { R"(param="Seven" pickerImg="tiles_7.png")", 7 * 44 + 6, 24 + label + 6 },   // one row
        { R"(param="Seven" pickerImg="tiles_7.png" tilesInRow="0")", 7 * 44 + 6, 24 + label + 6 },
        { R"(param="Seven" pickerImg="tiles_7.png" tilesInRow="7")", 7 * 44 + 6, 24 + label + 6 },
        { R"(param="Seven" pickerImg="tiles_7.png" tilesInRow="1" hideValues="1")", 44 + 6, 7 * 24 + 6 },
        { R"(pickerImg="missing_7.png")", 6, label + 6 },   // no tiles
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        auto display = make (c.attributes);
        display->openPicker();
        auto* picker = display->getPicker();
        ASSERT_NE (picker, nullptr);
        EXPECT_EQ (picker->getWidth(), c.width);
        EXPECT_EQ (picker->getHeight(), c.height);
        EXPECT_EQ (picker->getParentComponent(), nullptr);   // no window stack: built, not shown
    }

    // Tiles run left to right, 4 pixels apart, wrapping after each row.
    auto display = make (R"(param="Seven" pickerImg="tiles_7.png" tilesInRow="3")");
    display->openPicker();
    auto* picker = display->getPicker();
    // The last entry is for tile 6, not 4: at three per row it starts the third row, so x = 5 and
    // y = 5 + 2 * 24 = 53.
    const juce::Rectangle<int> expected[] = { { 5, 5, 40, 20 }, { 49, 5, 40, 20 }, { 93, 5, 40, 20 }, { 5, 29, 40, 20 }, { 5, 53, 40, 20 } };
    for (int i : { 0, 1, 2, 3 })
        EXPECT_EQ (picker->getTile (i)->getBounds(), expected[i]);
    EXPECT_EQ (picker->getTile (6)->getBounds(), expected[4]);
    EXPECT_EQ (picker->getTile (1)->button.getBounds(), juce::Rectangle<int> (1, 1, 38, 18));
}

TEST_F (EnumDisplayTest, PickerMarksOnlyAValueThatHasATile)
{
    struct Case
    {
        int value;
        bool marked;
    };
    // The strip has two frames, so values 0 and 1 have a tile to mark. Values 2 and 3 are valid
    // for the parameter but have none, and the marked area stays empty.
    const Case cases[] = { { 0, true }, { 1, true }, { 2, false }, { 3, false } };

    auto& four = params.get ("Four");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        // Set before the display is built, so the result does not depend on a change notification
        // being delivered.
        four.setIntValue (c.value, false);
        auto display = make (R"(param="Four" pickerImg="tiles_2.png")");   // two tiles for four items
        display->openPicker();
        auto* picker = display->getPicker();
        EXPECT_EQ (! picker->getSelectedBounds().isEmpty(), c.marked);
        if (c.marked)
            EXPECT_EQ (picker->getSelectedBounds(), picker->getTile (c.value)->getBounds());
    }
}

TEST_F (EnumDisplayTest, HoverLabelStaysInsideThePicker)
{
    // The items are Medium, x and Another: long texts under the outer tiles, where the label could
    // run over the edge, and a short one in the middle. Frames of 30 by 30 plus the border give
    // the 32.
    auto display = make (R"(param="Long" pickerImg="tiles_3.png")");   // 3 tiles of 32 x 32
    display->openPicker();
    auto* picker = display->getPicker();
    ASSERT_EQ (picker->getNumTiles(), 3);

    EXPECT_TRUE (picker->getHoverLabelBounds().isEmpty());

    picker->setHoverIndex (0);
    // The hover point is the middle of the tile's lower edge. The first tile starts at 5, 5, so
    // the point is 21, 37, and the label begins 6 pixels below it.
    EXPECT_EQ (picker->getHoverPoint(), juce::Point<int> (5 + 16, 5 + 32));
    auto label = picker->getHoverLabelBounds();
    EXPECT_EQ (label.getX(), 5);
    EXPECT_EQ (label.getY(), 5 + 32 + 6);

    picker->setHoverIndex (2);
    label = picker->getHoverLabelBounds();
    // Under the last tile the label is held at the right margin of 5 instead of being centred on
    // the hover point.
    EXPECT_EQ (label.getRight(), picker->getWidth() - 5);

    picker->setHoverIndex (1);   // a short text under the middle tile stays centred under it
    label = picker->getHoverLabelBounds();
    // One pixel of tolerance, because centring an odd width on whole pixels cannot be exact.
    EXPECT_NEAR (label.getCentreX(), picker->getHoverPoint().x, 1);

    // -1 stands for no tile under the mouse and resets both the point and the label.
    picker->setHoverIndex (-1);
    EXPECT_EQ (picker->getHoverPoint(), juce::Point<int>());
    EXPECT_TRUE (picker->getHoverLabelBounds().isEmpty());
}

TEST_F (EnumDisplayTest, ChoosingAValueIsOneGestureAndClosesThePickerWhenAsked)
{
    auto& four = params.get ("Four");
    four.setIntValue (0, false);
    auto display = make (R"(param="Four" pickerImg="tiles_4.png")");
    ControllerListenerCount listener;
    display->addListener (&listener);
    ParameterRecorder recorder (four);

    display->openPicker();
    // The second argument says whether the picker closes. With false it stays open, and the choice
    // is still a complete gesture of begin, one write and end.
    display->selectValue (2, false);
    EXPECT_NE (display->getPicker(), nullptr);
    EXPECT_EQ (four.getIntValue(), 2);
    EXPECT_TRUE (recorder.isOneGestureAroundWrites());
    EXPECT_EQ (recorder.writes, 1);
    EXPECT_EQ (listener.calls, 1);

    // Cleared so that the second choice is judged as a gesture by itself and not together with the
    // first.
    recorder.clear();
    display->selectValue (3, true);
    EXPECT_EQ (display->getPicker(), nullptr);
    EXPECT_EQ (four.getIntValue(), 3);
    EXPECT_TRUE (recorder.isOneGestureAroundWrites());

    // Without a parameter nothing is written, the listeners still hear it.
    auto unbound = make (R"(pickerImg="tiles_4.png")");
    ControllerListenerCount unboundListener;
    unbound->addListener (&unboundListener);
    unbound->openPicker();
    unbound->selectValue (1, true);
    EXPECT_EQ (unbound->getPicker(), nullptr);
    EXPECT_EQ (unboundListener.calls, 1);
}

TEST_F (EnumDisplayTest, FollowsTheHostWithoutWritingBack)
{
    auto& four = params.get ("Four");
    four.setIntValue (0, false);
    auto display = make (R"(param="Four" img="tiles_4.png")");
    ParameterRecorder recorder (four);
    ControllerListenerCount listener;
    display->addListener (&listener);

    struct Case
    {
        int value, frame;
    };
    // The last case goes back to 0, so the display has to follow downwards as well as upwards.
    for (const auto& c : { Case { 2, 2 }, Case { 3, 3 }, Case { 0, 0 } })
    {
        SCOPED_TRACE (c.value);
        four.setIntValue (c.value, true);
        deliver (four);
        EXPECT_EQ (display->currentFrame, c.frame);
        // Reads the frame from the painted pixels, so a display that updates its state but draws
        // the old picture fails here.
        EXPECT_EQ (paintedFrame (*display), c.frame);
    }
    // The three writes are the test's own setIntValue() calls. A display that wrote back would
    // raise the count or open a gesture, and its listeners would be called.
    EXPECT_EQ (recorder.writes, 3);
    EXPECT_EQ (recorder.begins, 0);
    EXPECT_EQ (listener.calls, 0);

    // The frame interface goes through the parameter.
    EXPECT_EQ (display->getNumFrames(), 4);
    EXPECT_TRUE (display->setFrame (1));
    EXPECT_EQ (four.getIntValue(), 1);
    EXPECT_EQ (display->getFrame(), 1);
}

//==============================================================================
class EnumDisplayMouseTest : public EnumDisplayTest
{
protected:
    // Skipping in SetUp() keeps the test body from running, so the tests below can create windows
    // without checking again.
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "needs a display";
    }
};

TEST_F (EnumDisplayMouseTest, CyclicButtonStepsOnAPlainClickAndWraps)
{
    const auto left = juce::ModifierKeys::leftButtonModifier;
    const auto right = juce::ModifierKeys::rightButtonModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;

    struct Case
    {
        int start;
        juce::ModifierKeys keys, button;
        int expected;
        bool written;
    };
    // With four items, 3 steps to 0 and 1 steps to 2. A right click, or a left click with shift
    // held, leaves the value at 3 and opens no gesture.
    const Case cases[] = {
        { 3, {}, left, 0, true },
        { 1, {}, left, 2, true },
        { 3, {}, right, 3, false },
        { 3, shift, left, 3, false },
    };

    auto& four = params.get ("Four");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + " " + juce::String (c.keys.getRawFlags()) + " " + juce::String (c.button.getRawFlags()));
        four.setIntValue (c.start, false);
        auto display = make (R"(param="Four" img="tiles_4.png" mode="CyclicButton")");
        ParameterRecorder recorder (four);
        ControllerListenerCount listener;
        display->addListener (&listener);

        PeerWindow window (*display);
        ASSERT_TRUE (window.isReady());
        // The empty list of drag points makes this a press and release on one spot.
        window.touch ({ 5.0f, 5.0f }, {}, c.keys, c.button);

        EXPECT_EQ (four.getIntValue(), c.expected);
        EXPECT_EQ (recorder.writes, c.written ? 1 : 0);
        EXPECT_EQ (recorder.begins, c.written ? 1 : 0);
        EXPECT_EQ (recorder.ends, c.written ? 1 : 0);
        EXPECT_EQ (listener.calls, c.written ? 1 : 0);
        EXPECT_EQ (display->getPicker(), nullptr);
    }
}

TEST_F (EnumDisplayMouseTest, WheelStepsWithoutWrapping)
{
    struct Case
    {
        int start;
        float delta;
        int expected;
    };
    // A positive delta moves to a lower value and a negative one to a higher. At 0 and 3 the value
    // holds instead of wrapping, unlike the click in CyclicButton mode.
    const Case cases[] = { { 0, 1.0f, 0 }, { 0, -1.0f, 1 }, { 3, -1.0f, 3 }, { 2, 1.0f, 1 } };

    auto& four = params.get ("Four");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + " " + juce::String (c.delta));
        four.setIntValue (c.start, false);
        auto display = make (R"(param="Four" img="tiles_4.png")");
        ParameterRecorder recorder (four);

        PeerWindow window (*display);
        ASSERT_TRUE (window.isReady());
        window.wheel ({ 5.0f, 5.0f }, c.delta);

        EXPECT_EQ (four.getIntValue(), c.expected);
        // The gesture is opened and closed even at the end of the range, where nothing is written.
        EXPECT_EQ (recorder.begins, 1);
        EXPECT_EQ (recorder.ends, 1);
        EXPECT_EQ (recorder.writes, c.expected != c.start ? 1 : 0);
    }

    // While a picker is open the wheel does nothing.
    four.setIntValue (1, false);
    auto display = make (R"(param="Four" img="tiles_4.png")");
    PeerWindow window (*display);
    // This display has no window stack around it, so the picker is built but not shown; that is
    // enough to block the wheel.
    display->openPicker();
    window.wheel ({ 5.0f, 5.0f }, -1.0f);
    EXPECT_EQ (four.getIntValue(), 1);
}

TEST_F (EnumDisplayMouseTest, PickerOpensOverTheDisplayAndItsSecondTileChooses)
{
    auto& four = params.get ("Four");
    four.setIntValue (0, false);

    // Declared before the display, so the display is destroyed first and leaves its parent while
    // that still exists.
    StackOwner owner;
    auto display = make (R"(x="150" y="150" param="Four" img="tiles_4.png" pickerImg="tiles_4.png")");
    owner.addAndMakeVisible (*display);
    ParameterRecorder recorder (four);
    ControllerListenerCount listener;
    display->addListener (&listener);

    PeerWindow window (owner, PeerWindow::Pointer::leave, { 40, 40, 400, 400 });
    ASSERT_TRUE (window.isReady());

    // Shift and right presses open nothing.
    window.click ({ 155.0f, 155.0f }, juce::ModifierKeys::shiftModifier);
    window.touch ({ 155.0f, 155.0f }, {}, {}, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (display->getPicker(), nullptr);

    window.click ({ 155.0f, 155.0f });
    auto* picker = display->getPicker();
    ASSERT_NE (picker, nullptr);
    // The picker is a child of the stack's owner, not of the display, whose 20 by 10 area would
    // clip it.
    EXPECT_EQ (picker->getParentComponent(), &owner);
    // Qualified because juce::Component has an isShowing() too, and the name alone would be
    // ambiguous between the two bases.
    EXPECT_TRUE (owner.FrontWindow::isShowing (picker));
    EXPECT_EQ (picker->getBounds().getCentre(), display->getBounds().getCentre());
    EXPECT_EQ (recorder.writes, 0);
    PeerWindow::settle();   // the stack starts listening for outside clicks
    EXPECT_TRUE (owner.isHiderAttached());

    // Clicks are given in the window content's coordinates, so the tile's own area is converted to
    // the owner's before its centre is taken.
    const auto tile = owner.getLocalArea (picker->getTile (1), picker->getTile (1)->getLocalBounds()).getCentre().toFloat();
    window.click (tile);

    EXPECT_EQ (display->getPicker(), nullptr);
    EXPECT_EQ (owner.getNumEntries(), 0);
    EXPECT_EQ (four.getIntValue(), 1);
    EXPECT_TRUE (recorder.isOneGestureAroundWrites());
    EXPECT_EQ (recorder.writes, 1);
    EXPECT_EQ (listener.calls, 1);
}

TEST_F (EnumDisplayMouseTest, AClickOutsideClosesThePickerWithoutWriting)
{
    auto& four = params.get ("Four");
    four.setIntValue (2, false);

    StackOwner owner;
    // Covers the point 20, 20 clicked at the end, so that the outside click lands on a sibling and
    // not on the bare owner.
    juce::Component elsewhere;
    elsewhere.setBounds (0, 0, 50, 50);
    owner.addAndMakeVisible (elsewhere);
    auto display = make (R"(x="150" y="150" param="Four" img="tiles_4.png")");
    owner.addAndMakeVisible (*display);
    ParameterRecorder recorder (four);

    PeerWindow window (owner);
    ASSERT_TRUE (window.isReady());
    window.click ({ 155.0f, 155.0f });
    ASSERT_NE (display->getPicker(), nullptr);
    // Needed before the outside click: the stack starts listening for such clicks only once
    // pending messages have run.
    PeerWindow::settle();

    // A press inside the picker but off its tiles keeps it.
    auto* picker = display->getPicker();
    // The point 2, 2 lies in the picker's margin, since the first tile starts at 5, 5.
    window.click (owner.getLocalPoint (picker, juce::Point<float> (2.0f, 2.0f)));
    EXPECT_EQ (display->getPicker(), picker);

    window.click ({ 20.0f, 20.0f });
    EXPECT_EQ (display->getPicker(), nullptr);
    EXPECT_EQ (owner.getNumEntries(), 0);
    EXPECT_EQ (four.getIntValue(), 2);
    // No begin, write or end at all: dismissing the picker is not even an empty gesture.
    EXPECT_EQ (recorder.events, juce::StringArray());
}

TEST_F (EnumDisplayMouseTest, VerticalSliderDragsTheValueInOneGesture)
{
    auto& eight = params.get ("Eight");
    eight.setIntValue (0, false);
    auto display = make (R"(param="Eight" img="tiles_4.png" mode="VerticalSlider")");
    auto* slider = display->getFrontSlider();
    ASSERT_NE (slider, nullptr);
    EXPECT_EQ (slider->getBounds(), display->getLocalBounds());
    EXPECT_DOUBLE_EQ (slider->getMinimum(), 0.0);
    // Eight items give the range 0 to 7. It comes from the parameter and not from the strip, which
    // has four frames.
    EXPECT_DOUBLE_EQ (slider->getMaximum(), 7.0);

    ParameterRecorder recorder (eight);
    ControllerListenerCount listener;
    display->addListener (&listener);

    PeerWindow window (*display);
    ASSERT_TRUE (window.isReady());

    // Shift drags are the editor's.
    window.touch ({ 5.0f, 5.0f }, { { 5.0f, -60.0f }, { 5.0f, -120.0f } }, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (eight.getIntValue(), 0);
    EXPECT_EQ (recorder.events, juce::StringArray());

    // Dragging upwards, past the top of the display, raises the value. The test asks for a rise
    // and not for an exact value, and for one listener call per write.
    window.touch ({ 5.0f, 5.0f }, { { 5.0f, -60.0f }, { 5.0f, -120.0f } });
    EXPECT_GT (eight.getIntValue(), 0);
    EXPECT_TRUE (recorder.isOneGestureAroundWrites());
    EXPECT_GE (listener.calls, 1);
    EXPECT_EQ (listener.calls, recorder.writes);
    EXPECT_FALSE (slider->isGestureOpen());

    // A host change moves the slider without writing.
    recorder.clear();
    eight.setIntValue (6, true);
    deliver (eight);
    EXPECT_DOUBLE_EQ (slider->getValue(), 6.0);
    // This one write is the test's own setIntValue(); the slider moving to 6 must not add another.
    EXPECT_EQ (recorder.writes, 1);
    EXPECT_EQ (recorder.begins, 0);
}
} // namespace
