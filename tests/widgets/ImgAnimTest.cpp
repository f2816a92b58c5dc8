/*
 * Checks how two skin-built widgets choose their size and the frame they paint. Each test builds a
 * widget from an XML element and the fixture's in-memory images, drives it through a parameter or
 * direct calls, then compares its state and often its rendered pixels. ImgAnim steps through the
 * frames of one strip, while ImgPictureDisplay treats each loaded file as one whole picture.
 */
#include <gtest/gtest.h>

#include "widgets/ImgAnim.h"

#include "DisplayTestSupport.h"

using namespace controls_test;
using namespace display_test;

namespace
{
class ImgAnimTest : public ::testing::Test
{
protected:
    ImgAnimTest()
    {
        // The number after the underscore is the frame count: lamp_10.png splits into ten 40 x 40
        // frames, while dot.png has no number and stays a single 12 x 8 frame.
        skin.addImage ("lamp_10.png", makeStrip (10, 40, 40));
        skin.addImage ("dot.png", makeStrip (1, 12, 8));
        skin.addImage ("first.png", makeStrip (1, 30, 20));
        skin.addImage ("third.png", makeStrip (3, 50, 50));   // one picture, frames are not split
    }

    // Must stay declared before skin, whose initialiser takes the address of params.manager;
    // members are built in declaration order and destroyed in reverse.
    ControlParameters params;
    FontSkin skin { &params.manager };
};

TEST_F (ImgAnimTest, TakesTheSizeOfOneFrameOrShowsItsPlaceholder)
{
    struct Case
    {
        const char* xml;
        juce::Rectangle<int> bounds;
        bool icon;
        bool bound;
    };
    // A loaded strip overrides the element's size, so w and h of 99 still give 40 x 40. Without an
    // image the placeholder brings 60 x 60, and a parameter is bound even then.
    const Case cases[] = {
        { R"(<ImgAnim name="a" x="3" y="4" w="99" h="99" img="lamp_10.png" param="Level"/>)", { 3, 4, 40, 40 }, false, true },
        { R"(<ImgAnim name="b" x="3" y="4" img="dot.png"/>)", { 3, 4, 12, 8 }, false, false },
        { R"(<ImgAnim name="c" x="3" y="4" img="missing_4.png" param="Level"/>)", { 3, 4, 60, 60 }, true, true },
        { R"(<ImgAnim name="d"/>)", { 0, 0, 60, 60 }, true, false },
        // Every parameter kind is taken.
        { R"(<ImgAnim img="lamp_10.png" param="Shape"/>)", { 0, 0, 40, 40 }, false, true },
        { R"(<ImgAnim img="lamp_10.png" param="Label"/>)", { 0, 0, 40, 40 }, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xml);
        ImgAnim anim (element (c.xml), skin);
        EXPECT_EQ (anim.getBounds(), c.bounds);
        EXPECT_EQ (anim.getIcon() != nullptr, c.icon);
        EXPECT_EQ (anim.isBound(), c.bound);
    }

    // The plain constructor waits for its owner's strip.
    ImgAnim plain ("channel");
    EXPECT_EQ (plain.getName(), "channel");
    EXPECT_TRUE (plain.strip.isEmpty());
    // The strip is filled directly here, so stripChanged() is called by hand before the 16 x 24
    // frame size is expected.
    plain.strip.setImage (makeStrip (4, 16, 24), 4);
    plain.stripChanged();
    EXPECT_EQ (plain.getBounds(), juce::Rectangle<int> (0, 0, 16, 24));
}

TEST_F (ImgAnimTest, FrameFollowsTheNormalisedValueWithoutWritingBack)
{
    struct Case
    {
        float normalised;
        int frame;
    };
    // With ten frames the expected index is the value times 9, rounded with halves going up: 0.05
    // gives 0.45 and frame 0, 0.06 gives 0.54 and frame 1, 0.5 gives 4.5 and frame 5.
    const Case cases[] = { { 0.0f, 0 }, { 0.55f, 5 }, { 0.05f, 0 }, { 0.06f, 1 }, { 0.5f, 5 }, { 1.0f, 9 } };

    auto& level = params.get ("Level");
    // Set before the recorder exists, so this write is not counted and the first case changes
    // nothing. The other five cases each differ from the one before, which accounts for every
    // expected write.
    level.setNormalisedValue (0.0f, false);
    ImgAnim anim (element (R"(<ImgAnim img="lamp_10.png" param="Level"/>)"), skin);
    ParameterRecorder recorder (level);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.normalised);
        level.setNormalisedValue (c.normalised, true);
        deliver (level);
        EXPECT_EQ (anim.getFrame(), c.frame);
        EXPECT_EQ (paintedFrame (anim), c.frame);
    }

    EXPECT_EQ (recorder.writes, (int) std::size (cases) - 1);   // the first value was already set
    EXPECT_EQ (recorder.begins, 0);
}

TEST_F (ImgAnimTest, EditorsCanSetAndFlashFramesWithoutAParameter)
{
    ImgAnim anim (element (R"(<ImgAnim img="lamp_10.png"/>)"), skin);
    // Time moves only through advance(), so no real waiting is needed. The clock is declared after
    // anim and destroyed first, hence the setClock (nullptr) at the end.
    ManualAnimationClock clock;
    anim.setClock (&clock);

    EXPECT_TRUE (anim.setFrame (7));
    EXPECT_EQ (paintedFrame (anim), 7);

    // The flash covers frame 7 without replacing it: once 150 has passed the length of 100, the
    // next timer callback brings 7 back.
    anim.startFlash (2, 100);
    EXPECT_EQ (paintedFrame (anim), 2);
    clock.advance (150);
    anim.timerCallback();
    EXPECT_EQ (paintedFrame (anim), 7);
    anim.stopAnimation();
    anim.setClock (nullptr);
}

//==============================================================================
TEST_F (ImgAnimTest, PictureDisplayKeepsOnlyThePicturesThatLoad)
{
    // The missing file is dropped without leaving a gap, and the child's tag name does not matter,
    // so first.png becomes frame 0 and third.png frame 1.
    const auto xml = R"(<ImgPictureDisplay name="pics" x="5" y="6" w="40" h="30">
                          <pictures><p file="first.png"/><p file="missing.png"/><other file="third.png"/></pictures>
                        </ImgPictureDisplay>)";
    ImgPictureDisplay display (element (xml), skin);

    EXPECT_EQ (display.getBounds(), juce::Rectangle<int> (5, 6, 40, 30));
    EXPECT_EQ (display.getName(), juce::String());
    EXPECT_EQ (display.getNumFrames(), 2);
    EXPECT_EQ (display.getFrame(), 0);

    struct Case
    {
        int asked;
        int shown;
    };
    // Requests are clamped to 0..1, and setFrame() returns true even for the repeated 1, unlike a
    // strip's setFrame(), which reports only changes.
    const Case cases[] = { { 5, 1 }, { 0, 0 }, { -3, 0 }, { 1, 1 }, { 1, 1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.asked);
        EXPECT_TRUE (display.setFrame (c.asked));
        EXPECT_EQ (display.getFrame(), c.shown);
    }

    // A picture larger than the display is cut off, not scaled: the display's corner pixel
    // is the picture's pixel at the same place (frame 2 of the stacked picture).
    display.setFrame (1);
    const auto image = render (display);
    EXPECT_EQ (image.getPixelAt (39, 29), frameColour (0));
    // At 50 x 150 the whole stacked picture fits, and row 125 lies in its third 50-row band.
    display.setSize (50, 150);
    EXPECT_EQ (render (display).getPixelAt (25, 125), frameColour (2));

    display.setFrame (0);
    display.setSize (40, 30);
    EXPECT_EQ (render (display).getPixelAt (20, 10), frameColour (0));
    EXPECT_EQ (render (display).getPixelAt (35, 25).getAlpha(), 0);   // outside the 30 x 20 picture
}

TEST_F (ImgAnimTest, PictureDisplayWithoutPicturesIsAGreyBox)
{
    // Covers both ways to end up empty: no pictures child, and a list whose only file fails to
    // load.
    for (auto* xml : { R"(<ImgPictureDisplay w="20" h="10"/>)", R"(<ImgPictureDisplay w="20" h="10"><pictures><p file="nothing.png"/></pictures></ImgPictureDisplay>)" })
    {
        SCOPED_TRACE (xml);
        ImgPictureDisplay display (element (xml), skin);
        EXPECT_EQ (display.getNumFrames(), 0);
        // With no pictures even frame 0 is refused.
        EXPECT_FALSE (display.setFrame (0));
        EXPECT_FALSE (display.setFrame (3));

        const auto image = render (display);
        EXPECT_EQ (image.getPixelAt (10, 5), juce::Colour (0xff808080u));
        EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (0xff000000u));
        EXPECT_EQ (image.getPixelAt (19, 9), juce::Colour (0xff000000u));
    }

    // No size in the skin: no size at all.
    ImgPictureDisplay unsized (element (R"(<ImgPictureDisplay x="1" y="2"/>)"), skin);
    // Unlike ImgAnim, there is no 60 x 60 fallback here.
    EXPECT_EQ (unsized.getBounds(), juce::Rectangle<int> (1, 2, 0, 0));
}
} // namespace
