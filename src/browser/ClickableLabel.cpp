/*
 * Makes a label behave as a link: theme entry 5 colours its text while the mouse is over it, entry
 * 0 otherwise, and a press is passed to onClick.
 */
#include "browser/ClickableLabel.h"

ClickableLabel::ClickableLabel (const juce::String& text) : juce::Label ({}, text)
{
    setBorderSize ({ 0, 0, 0, 0 });
    setColour (juce::Label::textColourId, theme->colours[0]);
}

ClickableLabel::~ClickableLabel() = default;

bool ClickableLabel::isLive() const
{
    return clickable && isEnabled() && (getParentComponent() == nullptr || getParentComponent()->isEnabled());
}

void ClickableLabel::mouseEnter (const juce::MouseEvent&)
{
    if (isLive())
        setColour (juce::Label::textColourId, theme->colours[5]);
}

void ClickableLabel::mouseExit (const juce::MouseEvent&)
{
    if (isLive())
        setColour (juce::Label::textColourId, theme->colours[0]);
}

void ClickableLabel::mouseDown (const juce::MouseEvent&)
{
    if (isLive() && onClick)
        onClick (*this);
}

void ClickableLabel::lookAndFeelChanged()
{
    juce::Label::lookAndFeelChanged();
    // Falls back to the plain colour even under the mouse; the next mouseEnter lights it again.
    setColour (juce::Label::textColourId, theme->colours[0]);
}
