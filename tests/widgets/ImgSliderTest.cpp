/*
 * Checks a slider drawn with a thumb image: its size, where the thumb is painted, the range it
 * takes from its parameter, frames, host changes and mouse gestures. Sliders are built from XML
 * text against a skin holding one 20 by 30 thumb. Paint tests render into an image and search it
 * for the thumb, while the mouse tests derive from the same fixture and send events through a peer
 * window. The parameters outlive each slider and keep their values between cases, so tests that
 * depend on a starting value set it before building the slider.
 */
#include <gtest/gtest.h>

#include "widgets/ImgSlider.h"

#include "ControlTestSupport.h"

using namespace controls_test;

namespace
{
juce::Image solidImage (int w, int h, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.fillAll (colour);
    return image;
}

// Top-left corner of the opaque pixels a slider paints (-1, -1 when it paints none).
juce::Point<int> paintedThumbCorner (ImgSlider& slider)
{
    // Starts fully transparent, so an opaque pixel can only come from the slider's painting.
    juce::Image image (juce::Image::ARGB, slider.getWidth(), slider.getHeight(), true);
    {
        // The inner scope ends the graphics context before the pixels are read, so that drawing is
        // complete by then.
        juce::Graphics g (image);
        slider.paint (g);
    }
    // Rows are searched from the top and each from the left, so for a solid rectangle the first
    // hit is its top-left corner.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() == 255)
                return { x, y };
    return { -1, -1 };
}

class ImgSliderTest : public ::testing::Test
{
protected:
    ImgSliderTest() { skin.addImage ("thumb.png", solidImage (20, 30, juce::Colours::red)); }

    std::unique_ptr<ImgSlider> makeSlider (const juce::String& attributes)
    {
        return std::make_unique<ImgSlider> (element ("<ImgSlider name=\"s\" thumb=\"thumb.png\" " + attributes + "/>"), skin);
    }

    // The skin takes the address of the manager inside params, and level and steps refer to
    // parameters in it, so params has to be declared first.
    ControlParameters params;
    ControlSkin skin { &params.manager };
    Parameter& level = params.get ("Level");
    Parameter& steps = params.get ("Steps");
};

TEST_F (ImgSliderTest, SizeComesFromTheThumbAndTheTrackLength)
{
    struct Case
    {
        const char* xml;
        juce::Rectangle<int> bounds;
        juce::Slider::SliderStyle style;
        bool hasIcon;
    };
    // The thumb gives the breadth, 20 when vertical and 30 when horizontal, and "h" or "w" gives
    // the length. A missing thumb or length falls back to 60 and brings the placeholder icon.
    const Case cases[] = {
        { R"(<ImgSlider x="3" y="4" h="200" thumb="thumb.png"/>)", { 3, 4, 20, 200 }, juce::Slider::LinearVertical, false },
        { R"(<ImgSlider w="150" style="Horizontal" thumb="thumb.png"/>)", { 0, 0, 150, 30 }, juce::Slider::LinearHorizontal, false },
        // Only the exact text selects horizontal; "w" then means nothing.
        { R"(<ImgSlider w="150" h="90" style="horizontal" thumb="thumb.png"/>)", { 0, 0, 20, 90 }, juce::Slider::LinearVertical, false },
        { R"(<ImgSlider h="200"/>)", { 0, 0, 60, 200 }, juce::Slider::LinearVertical, true },
        { R"(<ImgSlider h="200" thumb="missing.png"/>)", { 0, 0, 60, 200 }, juce::Slider::LinearVertical, true },
        { R"(<ImgSlider thumb="thumb.png"/>)", { 0, 0, 20, 60 }, juce::Slider::LinearVertical, true },
        { R"(<ImgSlider style="Horizontal" thumb="thumb.png"/>)", { 0, 0, 60, 30 }, juce::Slider::LinearHorizontal, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xml);
        ImgSlider slider (element (c.xml), skin);
        EXPECT_EQ (slider.getBounds(), c.bounds);
        EXPECT_EQ (slider.getSliderStyle(), c.style);
        EXPECT_EQ (slider.getIcon() != nullptr, c.hasIcon);
        EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    }
}

TEST_F (ImgSliderTest, ThumbTravelsTheTrackInsetByHalfItsLength)
{
    struct Case
    {
        const char* attributes;
        float value;
        juce::Point<int> corner;
    };
    // The travel is the length minus the thumb: 200 - 30 = 170 and 150 - 20 = 130. The vertical
    // direction is reversed, so value 1 sits at the top. At 0.25 the horizontal thumb is at 130 *
    // 0.25 = 32.5, which shows as 32.
    const Case cases[] = {
        // Vertical, 200 high, thumb 30 high: radius 15, the thumb's top from 170 down to 0.
        { R"(h="200" param="Level")", 0.0f, { 0, 170 } },
        { R"(h="200" param="Level")", 1.0f, { 0, 0 } },
        { R"(h="200" param="Level")", 0.5f, { 0, 85 } },
        // Horizontal, 150 wide, thumb 20 wide: radius 10, the left edge from 0 to 130.
        { R"(w="150" style="Horizontal" param="Level")", 0.0f, { 0, 0 } },
        { R"(w="150" style="Horizontal" param="Level")", 1.0f, { 130, 0 } },
        { R"(w="150" style="Horizontal" param="Level")", 0.25f, { 32, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.attributes) + " at " + juce::String (c.value));
        // Set before the slider is built, so the slider has to pick up the current value on
        // construction.
        level.setNormalisedValue (c.value, false);
        auto slider = makeSlider (c.attributes);
        EXPECT_EQ (paintedThumbCorner (*slider), c.corner);
    }

    // Without a thumb nothing is painted at all.
    ImgSlider bare (element (R"(<ImgSlider h="100"/>)"), skin);
    EXPECT_EQ (paintedThumbCorner (bare), juce::Point<int> (-1, -1));
}

TEST_F (ImgSliderTest, AdoptsTheKindAndRangeOfItsParameter)
{
    struct Case
    {
        const char* param;
        bool bound;
        double minimum, maximum, interval;
        bool integerMode;
        int numFrames;
    };
    // A continuous parameter gets one frame per pixel of length, 200 here. Stepped ones get
    // maximum - minimum + 1, so 1 to 16 gives 16 frames. The last two names leave the slider
    // unbound with a plain 0 to 1 range.
    const Case cases[] = {
        { "Level", true, 0.0, 1.0, 0.0, false, 200 },
        { "Steps", true, 1.0, 16.0, 1.0, true, 16 },
        { "Shape", true, 0.0, 2.0, 1.0, true, 3 },
        { "Gate", true, 0.0, 1.0, 1.0, true, 2 },
        { "Label", false, 0.0, 1.0, 0.0, false, 200 },
        { "Nothing", false, 0.0, 1.0, 0.0, false, 200 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.param);
        auto slider = makeSlider ("h=\"200\" param=\"" + juce::String (c.param) + "\"");
        EXPECT_EQ (slider->isBound(), c.bound);
        EXPECT_EQ (slider->getMinimum(), c.minimum);
        EXPECT_EQ (slider->getMaximum(), c.maximum);
        EXPECT_EQ (slider->getInterval(), c.interval);
        EXPECT_EQ (slider->isIntegerMode(), c.integerMode);
        EXPECT_EQ (slider->getNumFrames(), c.numFrames);
    }
}

TEST_F (ImgSliderTest, IntegerFramesCountFromTheMinimum)
{
    auto slider = makeSlider (R"(h="200" param="Steps")");
    ParameterRecorder recorder (steps);

    struct Case
    {
        int frame;
        int value;
    };
    // The value is the minimum plus the frame, so frame 3 means 4. Frames beyond the ends are
    // limited: 40 becomes 15 and gives 16, -2 becomes 0 and gives 1.
    const Case cases[] = { { 0, 1 }, { 3, 4 }, { 15, 16 }, { 40, 16 }, { -2, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frame);
        EXPECT_TRUE (slider->setFrame (c.frame));
        EXPECT_EQ (steps.getIntValue(), c.value);
        EXPECT_EQ (slider->getFrame(), c.value - 1);
    }
}

TEST_F (ImgSliderTest, PixelFramesFollowTheValue)
{
    level.setNormalisedValue (0.5f, false);
    auto slider = makeSlider (R"(h="200" param="Level")");
    EXPECT_EQ (slider->getNumFrames(), 200);
    EXPECT_EQ (slider->getFrame(), 100); // 199 * 0.5 = 99.5 rounds away from zero

    // The last frame is 199, not 200, and has to reach exactly 1.0: 199 / 199.
    slider->setFrame (199);
    EXPECT_FLOAT_EQ (level.getNormalisedValue(), 1.0f);
    slider->setFrame (0);
    EXPECT_FLOAT_EQ (level.getNormalisedValue(), 0.0f);
}

TEST_F (ImgSliderTest, HostChangeMovesTheThumbWithoutWritingBack)
{
    struct Case
    {
        const char* param;
        float normalised;
        double shown;
    };
    // The slider shows plain values, not normalised ones: for "Steps" 0.2 becomes 1 + 0.2 * 15 =
    // 4.
    const Case cases[] = {
        { "Level", 0.25f, 0.25 },
        { "Steps", 0.2f, 4.0 },
        { "Gate", 1.0f, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.param);
        auto& p = params.get (c.param);
        p.setNormalisedValue (0.0f, false);
        auto slider = makeSlider ("h=\"200\" param=\"" + juce::String (c.param) + "\"");
        ControllerListenerCount editor;
        slider->addListener (&editor);
        ParameterRecorder recorder (p);

        p.setNormalisedValue (c.normalised, true);
        // Drops the host's own write, so that the count below covers only what the slider does in
        // response to deliver.
        recorder.clear();
        deliver (p);

        EXPECT_DOUBLE_EQ (slider->getValue(), c.shown);
        EXPECT_EQ (recorder.writes, 0);
        EXPECT_EQ (editor.calls, 0);
    }
}

//==============================================================================
class ImgSliderMouseTest : public ImgSliderTest
{
protected:
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "no display";
    }
};

TEST_F (ImgSliderMouseTest, ClickAndDragSetTheValueInOneGesture)
{
    struct Case
    {
        const char* what;
        const char* attributes;
        const char* param;
        juce::Point<float> from;
        juce::Point<float> to;
        float startNormalised;
        juce::String expectedText;
    };
    // Clicks have equal start and end points. On the vertical track of 170 pixels, y 32 gives (185
    // - 32) / 170 = 0.9, and y 199 lies past the end and gives 0. The integer drag reaches 0.5, so
    // 1 + 7.5 = 8.5 rounds to 9. In the last case 50 pixels add 0.2, which is 250 pixels for the
    // full range and not the track length.
    const Case cases[] = {
        // Vertical track from y 15 (maximum) to 185 (minimum).
        { "click to the middle", R"(h="200")", "Level", { 10, 100 }, { 10, 100 }, 0.0f, "0.5" },
        { "click near the top", R"(h="200")", "Level", { 10, 32 }, { 10, 32 }, 0.0f, "0.9" },
        { "drag to the bottom", R"(h="200")", "Level", { 10, 100 }, { 10, 199 }, 0.7f, "0" },
        // Horizontal track from x 10 to 140.
        { "horizontal click", R"(w="150" style="Horizontal")", "Level", { 75, 10 }, { 75, 10 }, 0.0f, "0.5" },
        // Whole numbers for an integer parameter: 1 + 0.2 * 15 = 4.
        { "integer click", R"(h="200")", "Steps", { 10, 151 }, { 10, 151 }, 0.0f, "4" },
        { "integer drag", R"(h="200")", "Steps", { 10, 151 }, { 10, 100 }, 0.0f, "9" },
        // Drag only: a click away from the thumb changes nothing, a drag moves relative to the value.
        { "drag only click", R"(h="200" dragOnly="1")", "Level", { 10, 32 }, { 10, 32 }, 0.5f, "0.5" },
        { "drag only drag", R"(h="200" dragOnly="1")", "Level", { 10, 150 }, { 10, 100 }, 0.5f, "0.7" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& p = params.get (c.param);
        p.setNormalisedValue (c.startNormalised, false);
        auto slider = makeSlider (juce::String (c.attributes) + " param=\"" + c.param + "\"");
        PeerWindow window (*slider);
        ParameterRecorder recorder (p);

        window.touch (c.from, { c.to });

        // Turns 0.500 into 0.5 and 4.000 into 4. Zeros and the point are trimmed in two steps,
        // because trimming both at once would turn 10.000 into 1.
        const auto shown = juce::String (p.getValue(), 3).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
        EXPECT_EQ (shown.isEmpty() ? juce::String ("0") : shown, c.expectedText);
        // The gesture opens and closes once in each case, even for the drag only click that leaves
        // the value alone.
        EXPECT_EQ (recorder.begins, 1);
        EXPECT_EQ (recorder.ends, 1);
        // A click that changes nothing may write nothing, so the order of writes within the
        // gesture is checked only if there were some.
        if (recorder.writes > 0)
            EXPECT_TRUE (recorder.isOneGestureAroundWrites()) << recorder.events.joinIntoString (", ").toStdString();
        EXPECT_FALSE (slider->isGestureOpen());
    }
}

TEST_F (ImgSliderMouseTest, ShiftAndRightClicksAreLeftToTheEditor)
{
    const juce::ModifierKeys none;
    struct Case
    {
        juce::ModifierKeys keys;
        juce::ModifierKeys button;
    };
    const Case cases[] = {
        { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::leftButtonModifier },
        { none, juce::ModifierKeys::rightButtonModifier },
    };

    for (const auto& c : cases)
    {
        // Starts from 0, the bottom of the track, so a press at y 100 or a drag to y 40 that got
        // through would show up as a higher value.
        level.setNormalisedValue (0.0f, false);
        auto slider = makeSlider (R"(h="200" param="Level")");
        PeerWindow window (*slider);
        ParameterRecorder recorder (level);

        window.touch ({ 10, 100 }, { { 10, 40 } }, c.keys, c.button);

        EXPECT_DOUBLE_EQ (slider->getValue(), 0.0);
        // Counts every recorded event, so not even an empty gesture may reach the parameter.
        EXPECT_EQ (recorder.events.size(), 0);
    }
}
} // namespace
