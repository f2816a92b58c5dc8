/*
 * Checks a window's geometry, child layout, close behaviour and painting without putting it on the
 * desktop. The sizing tests feed a fixed content size through a small subclass and compare the
 * resulting bounds and content area, while the layout tests set the size directly and read the
 * children back. Painting is checked by drawing into an in-memory image and sampling single pixels
 * on both sides of each edge. Only the close test needs the message loop, because its click
 * arrives asynchronously.
 */
#include <gtest/gtest.h>

#include "widgets/DefaultLookAndFeel.h"
#include "widgets/WindowComponent.h"

#include "support/TestHelpers.h"

namespace
{
// Reports a fixed content size through the virtual getContentSize, so the outer size that
// updateSizeFromContent arrives at can be worked out by hand.
class SizedWindow : public WindowComponent
{
public:
    SizedWindow (int w, int h) : contentWidth (w), contentHeight (h) {}

    void getContentSize (int& width, int& height) override
    {
        width = contentWidth;
        height = contentHeight;
    }

    int contentWidth, contentHeight;
};

// Draws the component and its children into a cleared ARGB image of its own size, so a pixel
// nothing paints stays transparent. The software image type keeps the pixels in ordinary memory,
// where getPixelAt can read them. The component needs a non-empty size first.
juce::Image render (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}
} // namespace

TEST (WindowComponentTest, SizeFromContent)
{
    struct Row
    {
        int contentW, contentH;
        bool titleBar;
        int border;
        juce::Rectangle<int> expectedBounds;
        juce::Rectangle<int> expectedContent;
    };
    // Each side adds the border plus 10 pixels of padding, and a visible title bar takes 34 pixels
    // in place of the top border. For 400 x 300 with border 3, the width is 400 + 2 * 13 = 426 and
    // the height is 34 + 10 + 300 + 10 + 3 = 357, or 326 without the bar. Where the 150 x 80
    // minimum applies, the content area grows to fill it: 150 - 26 = 124 wide, 80 - 57 = 23 high.
    // The last row hits the minimum in width only.
    const Row rows[] = {
        // The computed 26 x 57 is below the minimum.
        { 0, 0, true, 3, { 0, 0, 150, 80 }, { 13, 44, 124, 23 } },
        { 400, 300, true, 3, { 0, 0, 426, 357 }, { 13, 44, 400, 300 } },
        { 400, 300, false, 3, { 0, 0, 426, 326 }, { 13, 13, 400, 300 } },
        // Without a frame the frame adds nothing.
        { 400, 300, true, 0, { 0, 0, 420, 354 }, { 10, 44, 400, 300 } },
        { 400, 300, false, 0, { 0, 0, 420, 320 }, { 10, 10, 400, 300 } },
        { 120, 60, true, 3, { 0, 0, 150, 117 }, { 13, 44, 124, 60 } },
    };
    for (const auto& row : rows)
    {
        SizedWindow window (row.contentW, row.contentH);
        // Border and title bar both enter the sum, so they are set before the size is computed.
        window.borderThickness = row.border;
        window.setTitleBarVisible (row.titleBar);
        window.updateSizeFromContent();
        EXPECT_EQ (window.getBounds(), row.expectedBounds) << row.contentW << "x" << row.contentH;
        EXPECT_EQ (window.contentArea, row.expectedContent) << row.contentW << "x" << row.contentH;
    }
}

TEST (WindowComponentTest, KeepsItsPositionWhenResizingAroundContent)
{
    SizedWindow window (400, 300);
    window.setTopLeftPosition (70, 80);
    window.updateSizeFromContent();
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (70, 80, 426, 357));
}

TEST (WindowComponentTest, CloseButtonAndTitleLayout)
{
    WindowComponent window;
    window.setSize (300, 200);
    // The button is a 34-pixel square flush with the right edge, 300 - 34 = 266. Its indent of 10
    // on each side leaves 14 pixels for the cross.
    EXPECT_EQ (window.closeButton.getBounds(), juce::Rectangle<int> (266, 0, 34, 34));
    EXPECT_EQ (window.closeButton.getEdgeIndent(), 10);
    EXPECT_FALSE (window.closeButton.getWantsKeyboardFocus());
    EXPECT_EQ (window.closeButton.getName(), "CloseButton");
    // A 20-pixel label centred in the 34-pixel bar starts at y = 7.
    EXPECT_EQ (window.titleLabel.getBounds(), juce::Rectangle<int> (10, 7, 232, 20));
    EXPECT_EQ (window.titleLabel.getBorderSize(), juce::BorderSize<int> (0));
    EXPECT_EQ (window.titleLabel.findColour (juce::Label::textColourId).getARGB(), 0xFFFFFFFFu);
    EXPECT_TRUE (window.isOpaque());

    struct Row { bool titleBar; bool closeButton; bool closeShown; bool titleShown; };
    // The close button shows only when both flags are set, while the title follows the title bar
    // alone. The final row repeats the first, proving that both children come back after being
    // hidden.
    const Row rows[] = {
        { true, true, true, true },
        { true, false, false, true },
        { false, true, false, false },
        { false, false, false, false },
        { true, true, true, true },
    };
    for (const auto& row : rows)
    {
        window.setTitleBarVisible (row.titleBar);
        window.setCloseButtonVisible (row.closeButton);
        EXPECT_EQ (window.closeButton.isVisible(), row.closeShown);
        EXPECT_EQ (window.titleLabel.isVisible(), row.titleShown);
    }
}

TEST (WindowComponentTest, CloseButtonImagesAreGreyAndOrange)
{
    WindowComponent window;
    window.setSize (300, 200);
    ASSERT_NE (window.closeButton.getNormalImage(), nullptr);
    ASSERT_NE (window.closeButton.getOverImage(), nullptr);

    // The shown (normal) cross fills the middle 14 x 14 of the button.
    juce::Image shown (juce::Image::ARGB, 34, 34, true, juce::SoftwareImageType());
    {
        juce::Graphics g (shown);
        window.closeButton.paintEntireComponent (g, false);
    }
    EXPECT_EQ (shown.getPixelAt (17, 17).getARGB(), 0xFFE6E6E6u);
    // With an indent of 10 the cross spans x = 10 to 23, so 5 and 28 fall in the margins either
    // side and must stay transparent.
    EXPECT_EQ (shown.getPixelAt (5, 17).getAlpha(), 0);
    EXPECT_EQ (shown.getPixelAt (28, 17).getAlpha(), 0);

    juce::Image over (juce::Image::ARGB, 32, 32, true, juce::SoftwareImageType());
    {
        juce::Graphics g (over);
        window.closeButton.getOverImage()->drawWithin (g, { 0.0f, 0.0f, 32.0f, 32.0f },
                                                        juce::RectanglePlacement::centred, 1.0f);
    }
    EXPECT_EQ (over.getPixelAt (16, 16).getARGB(), 0xFFFF6C00u);

    EXPECT_EQ (window.closeButton.findColour (juce::DrawableButton::backgroundColourId).getARGB(), 0u);
    EXPECT_EQ (window.closeButton.findColour (DefaultLookAndFeel::buttonOutlineColourId).getARGB(), 0u);
}

TEST (WindowComponentTest, ClickingCloseHidesButDoesNotDelete)
{
    juce::Component parent;
    auto window = std::make_unique<WindowComponent>();
    // Becomes null if the window is deleted, which tells hiding apart from deletion. The parent
    // does not own its child; the unique_ptr does.
    juce::Component::SafePointer<WindowComponent> watch (window.get());
    parent.addAndMakeVisible (*window);
    window->setSize (300, 200);

    window->closeButton.triggerClick();
    // triggerClick only posts a message, so the click takes effect once messages are pumped.
    testing_support::pumpMessages();
    EXPECT_FALSE (window->isVisible());
    EXPECT_NE (watch.getComponent(), nullptr);
    EXPECT_EQ (window->getParentComponent(), &parent);

    // Other buttons are left to subclasses.
    window->setVisible (true);
    juce::TextButton other;
    window->buttonClicked (&other);
    EXPECT_TRUE (window->isVisible());
}

// A zero in either dimension leaves the last content area in place instead of computing an empty
// or negative one.
TEST (WindowComponentTest, ZeroWidthKeepsTheContentArea)
{
    WindowComponent window;
    window.setSize (300, 200);
    const auto before = window.contentArea;
    window.setSize (0, 200);
    EXPECT_EQ (window.contentArea, before);
    window.setSize (300, 0);
    EXPECT_EQ (window.contentArea, before);
}

TEST (WindowComponentTest, PaintsBodyTitleBarAndFrameInTheLookAndFeelColours)
{
    GlobalGuiTheme theme;
    DefaultLookAndFeel laf (&theme);

    for (bool dark : { false, true })
    {
        if (dark)
            theme.setDarkColours();
        else
            theme.setLightColours();
        // Sent after the colours change and before a window is painted, so that the look and feel
        // can pick up the new set.
        theme.sendThemeChanged();
        const auto body = theme.colours[9];
        const auto frame = theme.colours[10];

        for (bool titleBar : { true, false })
        {
            WindowComponent window;
            window.setLookAndFeel (&laf);
            window.setTitleBarVisible (titleBar);
            window.setCloseButtonVisible (false);
            window.setSize (200, 120);
            auto image = render (window);

            // The samples straddle each boundary of the 200 x 120 window. With a 3-pixel frame,
            // columns 0 to 2 and 197 to 199 are frame, as are rows 117 to 119, and the
            // neighbouring pixels at 3, 196 and 116 are body.
            EXPECT_EQ (image.getPixelAt (100, 60), body);
            EXPECT_EQ (image.getPixelAt (100, 33), titleBar ? frame : body);   // last row of the title bar
            EXPECT_EQ (image.getPixelAt (100, 34), body);
            EXPECT_EQ (image.getPixelAt (100, 2), frame);                     // title bar or top edge
            // Row 3 is the first below a plain top edge but still inside a 34-row title bar, so it
            // separates the two layouts.
            EXPECT_EQ (image.getPixelAt (100, 3), titleBar ? frame : body);
            EXPECT_EQ (image.getPixelAt (2, 60), frame);
            EXPECT_EQ (image.getPixelAt (3, 60), body);
            EXPECT_EQ (image.getPixelAt (197, 60), frame);
            EXPECT_EQ (image.getPixelAt (196, 60), body);
            EXPECT_EQ (image.getPixelAt (100, 117), frame);
            EXPECT_EQ (image.getPixelAt (100, 116), body);
            window.setLookAndFeel (nullptr);
        }
    }
}
