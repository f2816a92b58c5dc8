/*
 * Checks how LabelContainer reserves room for a caption around a widget, where both end up, and
 * how the caption is styled. The geometry test sends each table row through place(), which builds
 * a real panel, widget and container and copies the resulting bounds into a Placed. Those copies
 * are compared with literal numbers, and the container size is derived from widget plus insets.
 * The second test builds one container directly and reads its label, then asks the label's
 * look-and-feel for the font.
 */
#include <gtest/gtest.h>

#include "widgets/LabelContainer.h"

#include "ControlTestSupport.h"

using namespace controls_test;

namespace
{
struct Placed
{
    juce::BorderSize<int> insets;
    juce::Rectangle<int> containerSize;
    juce::Point<int> widgetInContainer;
    juce::Rectangle<int> caption;
    bool captionVisible;
};

// Puts a widget of the given size with the decoration into a panel, as the factory does.
Placed place (const juce::String& containerXml, int w, int h)
{
    juce::Component panel;
    juce::Component widget;
    widget.setBounds (200, 100, w, h);
    // The widget is wrapped while it has no parent and joins the panel afterwards. It starts at
    // (200, 100), yet the first case expects {20, 0}, so by the time it is read its position must
    // be relative to the container.
    LabelContainer container (element (containerXml), widget);
    panel.addAndMakeVisible (widget);

    return { container.getInsets(), { 0, 0, container.getWidth(), container.getHeight() }, widget.getPosition(),
             container.getLabel().getBounds(), container.getLabel().isVisible() };
}

TEST (LabelContainerTest, CaptionRoomAndPlace)
{
    struct Case
    {
        const char* what;
        const char* xml;
        int w, h;
        juce::BorderSize<int> insets;
        juce::Point<int> widgetAt;
        juce::Rectangle<int> caption;
        bool visible;
    };
    // Insets run top, left, bottom, right. In the first case the 120 wide caption exceeds the 80
    // wide widget by 40, giving 20 on each side, and 16 for one line plus a gap of 4 gives 20
    // below. Three lines need 48 against a height of 30, hence 9 above and 9 below.
    const Case cases[] = {
        { "below, narrow widget", R"(<Container type="Label" label="Cutoff"/>)", 80, 30,
          { 0, 20, 20, 20 }, { 20, 0 }, { 0, 34, 120, 16 }, true },
        { "below with offset", R"(<Container type="Label" label="Cutoff" offset="6"/>)", 80, 30,
          { 0, 20, 26, 20 }, { 20, 0 }, { 0, 40, 120, 16 }, true },
        { "three lines to the left", R"(<Container type="Label" justification="centredLeft" label="a;b;c"/>)", 50, 30,
          { 9, 124, 9, 0 }, { 124, 9 }, { 0, 0, 120, 48 }, true },
        { "to the right", R"(<Container type="Label" justification="centredRight" label="Mix"/>)", 50, 30,
          { 0, 0, 0, 124 }, { 0, 0 }, { 54, 0, 120, 30 }, true },
        { "above, wide widget", R"(<Container type="Label" justification="centredTop" label="Drive"/>)", 200, 40,
          { 20, 0, 0, 0 }, { 0, 20 }, { 0, 0, 200, 16 }, true },
        // An offset that would eat more than the widget counts as minus the widget.
        { "above, large negative offset", R"(<Container type="Label" justification="centredTop" label="x" offset="-100"/>)", 200, 30,
          { 0, 0, 0, 0 }, { 0, 0 }, { 0, 0, 200, 16 }, true },
        { "left, large negative offset", R"(<Container type="Label" justification="centredLeft" label="x" offset="-300"/>)", 50, 30,
          { 0, 74, 0, 0 }, { 74, 0 }, { 0, 0, 120, 30 }, true },
        { "empty caption", R"(<Container type="Label" label=""/>)", 80, 30,
          { 0, 0, 0, 0 }, { 0, 0 }, { 0, 0, 0, 0 }, false },
        // A placement that is none of the four: text, but neither room nor bounds.
        { "centred", R"(<Container type="Label" justification="centred" label="Lost"/>)", 80, 30,
          { 0, 0, 0, 0 }, { 0, 0 }, { 0, 0, 0, 0 }, true },
        { "unknown name reads as top-left", R"(<Container type="Label" justification="middle" label="Lost"/>)", 80, 30,
          { 0, 0, 0, 0 }, { 0, 0 }, { 0, 0, 0, 0 }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto placed = place (c.xml, c.w, c.h);
        EXPECT_EQ (placed.insets, c.insets);
        EXPECT_EQ (placed.containerSize.getWidth(), c.w + c.insets.getLeftAndRight());
        EXPECT_EQ (placed.containerSize.getHeight(), c.h + c.insets.getTopAndBottom());
        EXPECT_EQ (placed.widgetInContainer, c.widgetAt);
        EXPECT_EQ (placed.caption, c.caption);
        EXPECT_EQ (placed.captionVisible, c.visible);
    }
}

TEST (LabelContainerTest, CaptionTextColourAndFont)
{
    juce::Component widget;
    widget.setSize (40, 40);
    LabelContainer container (element (R"(<Container type="Label" label="Low;Cut" txtCol="ff336699" justification="centredTop"/>)"),
                              widget);

    auto& label = container.getLabel();
    EXPECT_EQ (label.getText(), "Low\nCut");
    EXPECT_EQ (container.getLabelLines(), 2);
    EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colour (0xff336699));
    // A caption above the widget is aligned to the bottom of its own area, so the text stays next
    // to the widget.
    EXPECT_EQ (label.getJustificationType(), juce::Justification::centredBottom);
    EXPECT_EQ (container.getLabelGap(), 4);
    // Both flags start as true, so the false expected below has to come from the label.
    bool clicks = true, childClicks = true;
    label.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);

    const auto font = LabelContainer::LF().getLabelFont (label);
    EXPECT_FLOAT_EQ (font.getHeight(), 16.0f);
    EXPECT_TRUE (font.isBold());
    EXPECT_FLOAT_EQ (font.getHorizontalScale(), 0.935f);
    EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), -0.06f);
}
} // namespace
