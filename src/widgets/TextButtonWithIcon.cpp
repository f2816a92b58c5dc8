/*
 * Keeps a toggle button's icon in step with its state, its colours and, if one is bound, its
 * parameter. Setting an icon stores one copy per state. Any change of state then picks one copy
 * and makes it a child component, so the child draws itself while the button paints just
 * background and caption. The raw pointer to the shown child borrows from the array of copies, so
 * the child comes off the button before its copy is replaced or destroyed. Sizing sets the icon's
 * square, and painting places the caption from the same numbers.
 */
#include "widgets/TextButtonWithIcon.h"
#include "widgets/DefaultLookAndFeel.h"

#include <cmath>

TextButtonWithIcon::TextButtonWithIcon (const juce::String& buttonName)
    : juce::TextButton (buttonName)
{
    // Records the colour that the recolourable parts of each copy have now. updateIconColours()
    // searches for this colour, so it must match what the copies really hold.
    imageColours.fill (juce::Colour (0xFF000000));
    setWantsKeyboardFocus (false);
}

TextButtonWithIcon::~TextButtonWithIcon()
{
    if (currentImage != nullptr)
        removeChildComponent (currentImage);
    currentImage = nullptr;
}

juce::Drawable* TextButtonWithIcon::getImage (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) numImages) ? images[(size_t) index].get() : nullptr;
}

juce::Colour TextButtonWithIcon::getImageColour (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) numImages) ? imageColours[(size_t) index] : juce::Colour();
}

void TextButtonWithIcon::setIcon (const juce::Drawable& drawable)
{
    // The shown image is about to be deleted: take it off the button first.
    if (currentImage != nullptr)
        removeChildComponent (currentImage);
    // Without this reset, a new copy allocated at the old one's address would look like the image
    // already shown, and updateCurrentImage() would not add it.
    currentImage = nullptr;

    for (size_t i = 0; i < images.size(); ++i)
    {
        images[i] = drawable.createCopy();
        if (images[i] != nullptr)
        {
            // The icon lies on top of the button as a child. Clicks and hovering must pass through
            // it to the button.
            images[i]->setInterceptsMouseClicks (false, false);
            images[i]->setMouseClickGrabsKeyboardFocus (false);
        }
        // Fresh copies are black again, so the record goes back to black, or the next recolouring
        // would search for a colour they do not contain.
        imageColours[i] = juce::Colour (0xFF000000);
    }

    updateCurrentImage();
    updateIconColours();
}

void TextButtonWithIcon::updateIconColours()
{
    const auto on = findColour (juce::TextButton::textColourOnId);
    const auto off = findColour (juce::TextButton::textColourOffId);
    // The order is that of ImageIndex: off and on for normal, over and disabled. The disabled pair
    // takes alpha 128 of 255, about half opaque.
    const std::array<juce::Colour, numImages> wanted { off, on, off, on,
                                                       off.withAlpha ((juce::uint8) 128),
                                                       on.withAlpha ((juce::uint8) 128) };
    for (size_t i = 0; i < images.size(); ++i)
    {
        // Recolours from the last recorded colour, not from black: after black became white, a
        // change to red must replace white.
        if (images[i] != nullptr && imageColours[i] != wanted[i])
            images[i]->replaceColour (imageColours[i], wanted[i]);
        imageColours[i] = wanted[i];
    }
    repaint();
}

void TextButtonWithIcon::updateCurrentImage()
{
    const bool on = getToggleState();
    int index;
    // Disabled wins over hovering, and hovering or pressing wins over normal.
    if (! isEnabled())
        index = on ? disabledOnImage : disabledImage;
    else if (isOver() || isDown())
        index = on ? overOnImage : overImage;
    else
        index = on ? normalOnImage : normalImage;

    auto* image = images[(size_t) index].get();
    if (image != currentImage)
    {
        if (currentImage != nullptr)
            removeChildComponent (currentImage);
        currentImage = image;
        if (currentImage != nullptr)
            addAndMakeVisible (currentImage);
    }
    fitCurrentImage();
}

void TextButtonWithIcon::fitCurrentImage()
{
    // An icon set before the button has a size is left unfitted here. resized() fits it once the
    // area exists.
    if (currentImage != nullptr && ! iconArea.isEmpty())
        currentImage->setTransformToFit (iconArea.toFloat(), juce::RectanglePlacement::centred);
}

void TextButtonWithIcon::resized()
{
    const int h = getHeight();
    const int s = (int) ((float) h * iconScale);
    // At height 20 the side is 15, so the icon lies at x 8, y 2.
    iconArea = { (h - s) / 2 + 6, (h - s) / 2, s, s };
    fitCurrentImage();
}

void TextButtonWithIcon::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                      bool shouldDrawButtonAsDown)
{
    auto& lf = getLookAndFeel();
    lf.drawButtonBackground (g, *this,
                             findColour (getToggleState() ? juce::TextButton::buttonOnColourId
                                                          : juce::TextButton::buttonColourId),
                             shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    const int h = getHeight();
    auto font = lf.getTextButtonFont (*this, h);
    // At height 20 the gap is 9.75 rounded up to 10, so the caption starts at 15 + 6 + 10 = 31, 8
    // pixels right of the icon.
    const int gap = (int) std::ceil ((float) h * textScale * 0.75f);
    const int left = (int) ((float) h * iconScale) + 6 + gap;
    drawButtonCaption (g, *this, { left, 0, juce::jmax (0, getWidth() - left), h }, font,
                       juce::Justification::centredLeft);
}

void TextButtonWithIcon::setSizeToFit()
{
    auto font = getLookAndFeel().getTextButtonFont (*this, 20);
    // Uses the sums of paintButton() at height 20, plus 13 pixels of room after the text: a text
    // 50 wide gives 50 + 10 + 13 + 15 + 6 = 94.
    const int width = (int) std::ceil (font.getStringWidthFloat (getButtonText()))
                      + (int) std::ceil (20.0f * textScale * 0.75f)
                      + (int) std::ceil (20.0f * textScale)
                      + (int) (20.0f * iconScale) + 6;
    setSize (width, 20);
}

void TextButtonWithIcon::buttonStateChanged()
{
    updateCurrentImage();

    // Showing the parameter's value never writes it back, and hovering writes nothing.
    if (isUpdatingFromParameter())
        return;
    // Hovering and pressing also lead here. The comparison lets a write through only when the
    // toggle state differs from the parameter.
    if (auto* p = getParameter (0))
        if (p->getBoolValue() != getToggleState())
            p->setBoolValue (getToggleState(), true);
}

void TextButtonWithIcon::enablementChanged()
{
    juce::TextButton::enablementChanged();
    updateCurrentImage();
}

void TextButtonWithIcon::lookAndFeelChanged()
{
    juce::TextButton::lookAndFeelChanged();
    // The text colours may come from the look and feel, so a new one can change them without any
    // call to setColour().
    updateIconColours();
}

void TextButtonWithIcon::colourChanged()
{
    juce::TextButton::colourChanged();
    updateIconColours();
}

void TextButtonWithIcon::updateFromParameter (Parameter* parameter)
{
    if (parameter != nullptr)
        setToggleState (parameter->getBoolValue(), juce::dontSendNotification);
}
