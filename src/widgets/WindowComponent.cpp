/*
 * Draws a panel with an optional title bar, close button and border, and works out the area left
 * for content. Sizing runs both ways: resized() derives the content area from the window, and
 * updateSizeFromContent() derives the window from the content. Both use the same title height,
 * border and padding, so a change to one sum needs the same change in the other. Closing by button
 * or by Escape takes one path, which hides the window and does not delete it.
 */
#include "widgets/WindowComponent.h"
#include "widgets/DefaultLookAndFeel.h"
#include "widgets/EmbeddedIcons.h"

WindowComponent::WindowComponent()
{
    // Two separate drawables are needed, because recolouring changes a drawable in place and the
    // hover image has its own colour.
    auto normal = EmbeddedIcons::create (EmbeddedIcons::Id::closeCross);
    auto over = EmbeddedIcons::create (EmbeddedIcons::Id::closeCross);
    if (normal != nullptr)
        normal->replaceColour (juce::Colour (0xFF000000), juce::Colour (0xFFE6E6E6));
    if (over != nullptr)
        over->replaceColour (juce::Colour (0xFF000000), juce::Colour (0xFFFF6C00));

    closeButton.setWantsKeyboardFocus (false);
    closeButton.setSize (titleHeight, titleHeight);
    // Leaves a cross of 14 pixels: a title height of 30 gives an indent of 8 on each side.
    closeButton.setEdgeIndent ((titleHeight - 14) / 2);
    closeButton.addListener (this);
    closeButton.setColour (juce::DrawableButton::backgroundColourId, juce::Colour (0x00000000));
    closeButton.setColour (DefaultLookAndFeel::buttonOutlineColourId, juce::Colour (0x00000000));
    // The button keeps its own copies, so the local drawables may go when the constructor ends.
    closeButton.setImages (normal.get(), over.get());
    addChildComponent (closeButton);

    titleLabel.setBorderSize (juce::BorderSize<int> (0));
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (0xFFFFFFFF));
    addChildComponent (titleLabel);

    // Promises that paint() covers every pixel, which holds as long as the background colour is
    // opaque.
    setOpaque (true);

    closeButton.setVisible (titleBarVisible && closeButtonVisible);
    titleLabel.setVisible (titleBarVisible);

    resized();
}

WindowComponent::~WindowComponent()
{
    closeButton.removeListener (this);
}

void WindowComponent::getContentSize (int& width, int& height)
{
    // With no content, updateSizeFromContent() is left with title bar, border, padding and its
    // minimum size.
    width = 0;
    height = 0;
}

void WindowComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    if (w < 1 || h < 1)
        return;

    // The title bar takes the place of the top border. With a title height of 24, a border of 1
    // and no padding, a window of 200 by 100 has its content at 1, 24, sized 198 by 75.
    const int t = titleBarVisible ? titleHeight : borderThickness;
    const int b = borderThickness;
    contentArea = { b + padding.getLeft(), t + padding.getTop(),
                    w - 2 * b - padding.getLeft() - padding.getRight(),
                    h - b - padding.getBottom() - t - padding.getTop() };

    closeButton.setTopLeftPosition (w - closeButton.getWidth(), 0);
    titleLabel.setBounds ((titleHeight - 14) / 2, (titleHeight - 20) / 2, w - 2 * titleHeight, 20);
}

void WindowComponent::updateSizeFromContent()
{
    int w = 0, h = 0;
    getContentSize (w, h);

    // Reverses resized(): content of 198 by 75 with the same measures gives 200 by 100 again.
    int height = h + (titleBarVisible ? titleHeight : borderThickness) + padding.getTop() + padding.getBottom();
    if (borderThickness >= 1)
        height += borderThickness;
    int width = w + padding.getLeft() + padding.getRight();
    if (borderThickness >= 1)
        width += 2 * borderThickness;

    // The minimum can make the content area larger than the content asked for.
    setSize (juce::jmax (150, width), juce::jmax (80, height));
}

void WindowComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (findColour (backgroundColourId));

    const auto frame = findColour (frameColourId);
    g.setColour (frame);
    if (titleBarVisible)
        g.fillRect (0, 0, w, juce::jmax (0, titleHeight));

    if (borderThickness >= 1)
    {
        // A visible title bar has already filled the top edge in the same colour.
        if (! titleBarVisible)
            g.fillRect (0, 0, w, borderThickness);
        g.fillRect (0, h - borderThickness, w, borderThickness);
        g.fillRect (0, 0, borderThickness, h);
        g.fillRect (w - borderThickness, 0, borderThickness, h);
    }
}

bool WindowComponent::keyPressed (const juce::KeyPress& key)
{
    // Escape works only while the close button is shown. Otherwise the key is reported as unused,
    // so that a parent can handle it.
    if (key.getKeyCode() != juce::KeyPress::escapeKey || ! closeButton.isVisible())
        return false;

    buttonClicked (&closeButton);
    return true;
}

void WindowComponent::buttonClicked (juce::Button* button)
{
    if (button == &closeButton)
        setVisible (false);
}

void WindowComponent::setTitleBarVisible (bool shouldBeVisible)
{
    if (shouldBeVisible == titleBarVisible)
        return;
    titleBarVisible = shouldBeVisible;
    // The button shows only when both flags are set. Hiding the bar leaves the button's own flag
    // alone, so showing the bar again restores the earlier choice.
    closeButton.setVisible (closeButtonVisible && titleBarVisible);
    repaint();
    titleLabel.setVisible (titleBarVisible);
    // The top inset switches between title height and border, so the content area must be worked
    // out again although the window's size is the same.
    resized();
}

void WindowComponent::setCloseButtonVisible (bool shouldBeVisible)
{
    if (shouldBeVisible == closeButtonVisible)
        return;
    closeButtonVisible = shouldBeVisible;
    closeButton.setVisible (titleBarVisible && closeButtonVisible);
    repaint();
}
