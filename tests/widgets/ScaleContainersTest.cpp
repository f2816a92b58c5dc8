/*
 * Checks the tick marks, value texts, captions and background plates that are laid out around a
 * widget, along an edge or around a dial. A helper gives a bare widget a size, builds the
 * container from an XML element and that widget, and puts the widget into a panel. The layout
 * tests then compare the insets added around the widget with the areas set aside for ticks and
 * texts, which have to add up. The painting test renders the decoration alone into an image and
 * probes single pixels. Where sizes depend on the font, the tests compare areas with each other
 * instead of with fixed numbers.
 */
#include <gtest/gtest.h>

#include "widgets/ScaleContainers.h"

#include "ControlTestSupport.h"

using namespace controls_test;

namespace
{
// A widget in a panel with its decoration attached, as the factory leaves it.
template <typename Kind>
struct Decorated
{
    // The widget has its size before the container is built around it, since strips and insets are
    // worked out from that size. It joins the panel last.
    Decorated (const juce::String& xml, int w, int h)
    {
        widget.setBounds (100, 100, w, h);
        container = std::make_unique<Kind> (element (xml), widget);
        panel.setSize (600, 600);
        panel.addAndMakeVisible (widget);
    }

    // Drops the container while the widget and the panel still exist. The member order below gives
    // the same result, since members are destroyed in reverse, so moving the container up would
    // not upset this.
    ~Decorated() { container.reset(); }

    // The decoration alone, painted into an image of the container's size.
    juce::Image paintDecorations()
    {
        // The image starts out transparent, so alpha 0 at a pixel means that nothing was drawn
        // there. At least one pixel each way is needed for a valid image when a container has no
        // size.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, container->getWidth()), juce::jmax (1, container->getHeight()), true);
        juce::Graphics g (image);
        container->paintDecorations (g);
        return image;
    }

    juce::Component panel;
    juce::Component widget;
    std::unique_ptr<Kind> container;
};

using Linear = Decorated<LinearScaleContainer>;
using Circular = Decorated<CircularScaleContainer>;

TEST (LinearScaleTest, LayoutByPosition)
{
    struct Case
    {
        const char* what;
        const char* xml;
        int w, h;
        // In the order top, left, bottom, right.
        juce::BorderSize<int> insets;
        juce::Rectangle<float> ticks;
        juce::Rectangle<float> values;
    };
    // First case: 12 for the strip, 1 for the gap and 14 for the values give the inset of 27. With
    // padding, the leading 2 moves the strip from 20 to 22 and adds to its 9 for an inset of 11,
    // while the two 5s narrow it from 100 to 90. An unknown position reserves no space, even
    // though ticks are given.
    const Case cases[] = {
        { "bottom with values", R"(<Container type="LinearScale" scale="-.-" values="0;5;10"/>)", 100, 20,
          { 0, 0, 27, 0 }, { 0, 20, 100, 12 }, { 0, 33, 100, 14 } },
        // At the top the widget moves down by the strip, the values and the gap between them.
        { "top with values", R"(<Container type="LinearScale" scale="-.-" values="0;5;10" position="top"/>)", 100, 20,
          { 27, 0, 0, 0 }, { 0, 15, 100, 12 }, { 0, 0, 100, 14 } },
        // Minor ticks only: a strip of 9.
        { "bottom, minor ticks, padding", R"(<Container type="LinearScale" scale="..." padding="2;5;0;5"/>)", 100, 20,
          { 0, 0, 11, 0 }, { 5, 22, 90, 9 }, {} },
        { "no ticks, no values", R"(<Container type="LinearScale"/>)", 50, 50, { 0, 0, 0, 0 }, {}, {} },
        { "position that is no edge", R"(<Container type="LinearScale" scale="---" position="centred"/>)", 50, 50,
          { 0, 0, 0, 0 }, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Linear d (c.xml, c.w, c.h);
        auto& scale = *d.container;
        EXPECT_EQ (scale.getInsets(), c.insets);
        EXPECT_EQ (scale.getWidth(), c.w + c.insets.getLeftAndRight());
        EXPECT_EQ (scale.getHeight(), c.h + c.insets.getTopAndBottom());
        // The position is measured inside the container, so it equals the left and top insets
        // whatever place the widget was given before.
        EXPECT_EQ (d.widget.getPosition(), juce::Point<int> (c.insets.getLeft(), c.insets.getTop()));
        EXPECT_EQ (scale.getTickArea(), c.ticks);
        EXPECT_EQ (scale.getValuesArea(), c.values);
    }

    // Values beside the widget without ticks take the strip's place and their own width.
    Linear d (R"(<Container type="LinearScale" values="1;22" position="right"/>)", 40, 100);
    const auto values = d.container->getValuesArea();
    EXPECT_EQ (values.getX(), 40.0f);
    EXPECT_EQ (values.getHeight(), 100.0f);
    // The width comes from the text and its font, so there is just a lower bound here; the inset
    // check below ties the space reserved to the width used.
    EXPECT_GT (values.getWidth(), 8.0f);
    EXPECT_EQ (d.container->getInsets().getRight(), (int) values.getWidth());
    EXPECT_EQ (d.container->getInsets().getLeft(), 0);
}

TEST (LinearScaleTest, TickPatternCountsCharactersUpTo32)
{
    struct Case
    {
        juce::String pattern;
        int ticks;
        bool anyMajor;
    };
    // A dash is a major tick and any other character in these patterns a minor one. Forty
    // characters stop at 32. The last pattern has five bytes but three characters, so counting
    // bytes would give 5.
    const Case cases[] = {
        { "", 0, false },
        { "-", 1, true },
        { "....", 4, false },
        { juce::String::repeatedString ("-.", 20), 32, true },
        { juce::String (juce::CharPointer_UTF8 ("\xc3\xa9\xc3\xa9-")), 3, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pattern);
        juce::Component widget;
        LinearScaleContainer scale (element ("<Container type=\"LinearScale\" scale=\"" + c.pattern + "\"/>"), widget);
        EXPECT_EQ (scale.getNumTicks(), c.ticks);
        EXPECT_EQ (scale.hasMajorTickMarks(), c.anyMajor);
    }
}

TEST (LinearScaleTest, WhatIsPainted)
{
    // Ticks at the running positions; count - 1 intervals over the strip.
    {
        // Two semicolons separate three empty values, so there are three positions for two ticks.
        // Spacing by the number of ticks would put the second one at the end of the strip, not at
        // its middle.
        Linear d (R"(<Container type="LinearScale" scale="--" values=";;" txtCol="ff0000ff"/>)", 100, 20);
        const auto image = d.paintDecorations();
        // Three pixels into the strip, a row that major and minor ticks both reach.
        const int y = (int) d.container->getTickArea().getY() + 3;
        EXPECT_EQ (image.getPixelAt (0, y).getAlpha(), 255);   // tick 0 at the start (e - 1 .. e + 1)
        EXPECT_EQ (image.getPixelAt (50, y).getAlpha(), 255);  // tick 1 at half: three values, two intervals
        EXPECT_EQ (image.getPixelAt (99, y).getAlpha(), 0);    // no third tick
        EXPECT_EQ (image.getPixelAt (50, y).getBlue(), 255);
    }

    // One position: the only tick at the start of the strip.
    {
        // With a single position there are no intervals to divide by, and the tick has to fall
        // back to the start. On the left the strip runs downwards, so the start is its top and the
        // probe moves across by 5.
        Linear d (R"(<Container type="LinearScale" scale="-" values="x" position="left"/>)", 30, 100);
        const auto image = d.paintDecorations();
        const auto ticks = d.container->getTickArea();
        EXPECT_EQ (image.getPixelAt ((int) ticks.getX() + 5, (int) ticks.getY()).getAlpha(), 255);
        EXPECT_EQ (image.getPixelAt ((int) ticks.getX() + 5, (int) ticks.getY() + 50).getAlpha(), 0);
    }

    // Ticks alone (neither values nor caption) are drawn too.
    {
        // Without values the tick count sets the positions: three ticks leave two intervals, at 0,
        // 50 and 100, and 25 falls between them.
        Linear d (R"(<Container type="LinearScale" scale="-.-"/>)", 100, 20);
        EXPECT_EQ (d.container->getInsets().getBottom(), 12);
        const auto image = d.paintDecorations();
        const int y = (int) d.container->getTickArea().getY() + 3;
        EXPECT_EQ (image.getPixelAt (50, y).getAlpha(), 255);
        EXPECT_EQ (image.getPixelAt (25, y).getAlpha(), 0);
    }
    {
        // The plate covers the widget's 100 x 20 less 2 pixels on each side, so x = 1 stays clear
        // and the strip below gets no fill.
        Linear d (R"(<Container type="LinearScale" scale="-.-" bkgState="1" bkgInset="2"/>)", 100, 20);
        const auto image = d.paintDecorations();
        EXPECT_EQ (image.getPixelAt (50, 10), juce::Colour (0xff555555));
        EXPECT_EQ (image.getPixelAt (1, 10).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (25, 25).getAlpha(), 0);   // below the plate, between two ticks
    }
}

TEST (LinearScaleTest, PlateColour)
{
    struct Case
    {
        const char* attributes;
        juce::Colour fill;
    };
    // Without a usable background colour the fill is the text colour moved a third of the way to
    // white: 0 becomes 85, which is 55 in hex, and 128 becomes 170, which is aa. A background with
    // alpha 0 counts as not given, while an opaque one is taken as it is.
    const Case cases[] = {
        { R"(txtCol="ff000000")", juce::Colour (0xff555555) },
        { R"(txtCol="ff808080")", juce::Colour (0xffaaaaaa) },
        { R"(txtCol="ff000000" bkgCol="00ff0000")", juce::Colour (0xff555555) },
        { R"(txtCol="ff000000" bkgCol="ff00ff00")", juce::Colour (0xff00ff00) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        juce::Component widget;
        LinearScaleContainer scale (element ("<Container type=\"LinearScale\" bkgState=\"1\" " + juce::String (c.attributes) + "/>"),
                                    widget);
        EXPECT_EQ (scale.getBackgroundFill(), c.fill);
    }
}

TEST (LinearScaleTest, Caption)
{
    struct Case
    {
        const char* label;
        int w;
        bool visible;
        float height;
        float width;
    };
    // A semicolon starts a new line of 16 pixels, so A;B needs 32. The long captions stay on one
    // line: they gain width, not height.
    const Case cases[] = {
        { "", 100, false, 0.0f, 100.0f },
        { "A;B", 100, true, 32.0f, 100.0f },
        // A long caption gets 120 pixels, unless the scale itself is wider.
        { "A very long caption for a small slider", 40, true, 16.0f, 120.0f },
        { "A very long caption for a small slider", 200, true, 16.0f, 200.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        Linear d ("<Container type=\"LinearScale\" label=\"" + juce::String (c.label) + "\"/>", c.w, 20);
        EXPECT_EQ (d.container->getLabel().isVisible(), c.visible);
        EXPECT_FLOAT_EQ (d.container->getLabelArea().getHeight(), c.height);
        EXPECT_FLOAT_EQ (d.container->getLabelArea().getWidth(), c.width);
        EXPECT_EQ (d.container->getLabel().getText().isNotEmpty(), c.visible);
    }
}

//==============================================================================
TEST (CircularScaleTest, TickAngles)
{
    struct Case
    {
        const char* attributes;
        int ticks;
        std::vector<float> angles;
    };
    // Ticks are spread evenly from one end of the sweep to the other, so the default of 150 with
    // eleven ticks steps by 300 / 10 = 30. A missing scale gives these eleven, an empty one gives
    // none. -200 is held to half a circle on either side, and both 30 and a word that is no number
    // put the ticks at 0.
    const Case cases[] = {
        { "", 11, { -150.0f, -120.0f, -90.0f, -60.0f, -30.0f, 0.0f, 30.0f, 60.0f, 90.0f, 120.0f, 150.0f } },
        { R"(scale="-")", 1, { -150.0f } },
        { R"(scale="---" angle="0")", 3, { 0.0f, 0.0f, 0.0f } },
        { R"(scale="---" angle="-200")", 3, { -180.0f, 0.0f, 180.0f } },
        { R"(scale="--" angle="30")", 2, { 0.0f, 0.0f } },
        { R"(scale="--" angle="wide")", 2, { 0.0f, 0.0f } },
        { R"(scale="" )", 0, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        Circular d ("<Container type=\"CircularScale\" " + juce::String (c.attributes) + "/>", 40, 40);
        // Stops the case here on a mismatch, since the loop asks the container for every tick the
        // table expects.
        ASSERT_EQ (d.container->getNumTicks(), c.ticks);
        for (int i = 0; i < c.ticks; ++i)
            EXPECT_NEAR (d.container->getTickAngle (i), c.angles[(size_t) i], 1.0e-4);
    }

    // Angle 0 points straight up from the centre, 8 pixels beyond the dial.
    Circular up (R"(<Container type="CircularScale" scale="-" angle="0"/>)", 40, 40);
    const auto centre = up.container->getCentre();
    const auto end = up.container->getTickEnd (0);
    EXPECT_NEAR (end.x, centre.x, 1.0e-4);
    // The dial's radius of 20 plus the 8 beyond it makes 28, and y grows downwards, so the tip has
    // the smaller y.
    EXPECT_NEAR (end.y, centre.y - 28.0f, 1.0e-4);
    EXPECT_TRUE (up.container->isTickMajor (0));
}

TEST (CircularScaleTest, Layout)
{
    struct Case
    {
        const char* what;
        const char* attributes;
        int w, h;
        juce::BorderSize<int> insets;
        juce::Point<float> centre;
    };
    // The inset of 8 leaves room for the ticks, so the centre is 8 + 20 = 28. A caption of 120
    // around a 40 pixel dial needs 40 more on each side, and 18 below the ticks. In the 60 x 40
    // widget the dial is 40 wide and ends with its ticks at 56, inside the widget's own right edge
    // at 68, so nothing is added there.
    const Case cases[] = {
        { "ticks only", "", 40, 40, { 8, 8, 8, 8 }, { 28, 28 } },
        { "caption widened to 120", R"(label="Cut")", 40, 40, { 8, 40, 26, 40 }, { 60, 28 } },
        { "text above", R"(mid="0")", 40, 40, { 24, 10, 8, 10 }, { 30, 44 } },
        // The container always holds the whole widget, dial or not.
        { "not square", "", 60, 40, { 8, 8, 8, 0 }, { 28, 28 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Circular d ("<Container type=\"CircularScale\" " + juce::String (c.attributes) + "/>", c.w, c.h);
        EXPECT_EQ (d.container->getInsets(), c.insets);
        EXPECT_EQ (d.widget.getPosition(), juce::Point<int> (c.insets.getLeft(), c.insets.getTop()));
        EXPECT_EQ (d.container->getCentre(), c.centre);
    }

    // The end texts sit beside the arc's ends, below the centre.
    Circular ends (R"(<Container type="CircularScale" min="0" max="10"/>)", 40, 40);
    const auto centre = ends.container->getCentre();
    EXPECT_LT (ends.container->getMinArea().getRight(), centre.x);
    EXPECT_GT (ends.container->getMaxArea().getX(), centre.x);
    EXPECT_GT (ends.container->getMinArea().getY(), centre.y);
    EXPECT_TRUE (ends.container->getMidArea().isEmpty());
}
} // namespace
