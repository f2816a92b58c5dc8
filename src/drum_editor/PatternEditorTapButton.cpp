#include "drum_editor/PatternEditorTapButton.h"

#include "drum_editor/PatternEditorComp.h"

PatternEditorTapButton::PatternEditorTapButton (PatternEditorComp& o) : owner (o)
{
    label.setJustificationType (juce::Justification::centred);
    label.setInterceptsMouseClicks (false, false);
    label.setLookAndFeel (&labelLookAndFeel);
    label.setBorderSize ({});
    addAndMakeVisible (label);
}

PatternEditorTapButton::~PatternEditorTapButton()
{
    label.setLookAndFeel (nullptr);
}

void PatternEditorTapButton::resized()
{
    const int W = getWidth(), H = getHeight();
    const int L = juce::jmin (H, juce::roundToInt (0.275 * H));
    label.setBounds (0, H - L, W, L);

    const int P = H - L;
    padArea = { 0, 0, W, P };
    accentHalf = { 0, 0, W, P - P / 2 };
    normalHalf = { 0, P - P / 2, W, P / 2 };

    const int m = (int) (0.2 * P);
    const int e = (W - (int) (0.42 * W)) / 2;
    accentIndicator = { e, 0, juce::jmax (0, W - 2 * e), juce::jmax (0, m) };
    normalIndicator = { e, P - m, juce::jmax (0, W - 2 * e), juce::jmax (0, m) };
}

void PatternEditorTapButton::paint (juce::Graphics& g)
{
    using namespace PatternEditorStyle;

    if (accentHalf.contains (hoverPoint) || normalHalf.contains (hoverPoint))
    {
        g.setColour (findColour (labelHoverColourId));
        g.fillRect (accentHalf.contains (hoverPoint) ? accentHalf : normalHalf);
    }

    const juce::Colour pressedColour (0xFFFF0000);
    g.setColour (accentPressed ? pressedColour : findColour (row == PatternEditorComp::accentRow ? stepColourId : accentedStepColourId));
    g.fillRect (accentIndicator);
    g.setColour (normalPressed ? pressedColour : findColour (stepColourId));
    g.fillRect (normalIndicator);

    g.setColour (findColour (lineColourId));
    g.drawRect (padArea.toFloat(), 0.025f * (float) getHeight());
}

void PatternEditorTapButton::mouseMove (const juce::MouseEvent& e)
{
    owner.setHoverTrack (row);
    const auto old = hoverPoint;
    hoverPoint = e.getPosition();
    // Only a change of half needs a new picture.
    if (accentHalf.contains (old) != accentHalf.contains (hoverPoint) || normalHalf.contains (old) != normalHalf.contains (hoverPoint))
        repaint();
}

void PatternEditorTapButton::mouseExit (const juce::MouseEvent&)
{
    owner.setHoverTrack (-1);
    hoverPoint = { -1, -1 };
    repaint();
}

void PatternEditorTapButton::mouseDown (const juce::MouseEvent& e)
{
    accentPressed = accentHalf.contains (e.getPosition());
    normalPressed = normalHalf.contains (e.getPosition());
    repaint();

    const auto instrument = (BRUMVELT::InstrumentType) row;
    if (normalPressed && onNormalTap)
        onNormalTap (instrument);
    if (accentPressed && onAccentTap)
        onAccentTap (instrument);
}

void PatternEditorTapButton::mouseUp (const juce::MouseEvent&)
{
    accentPressed = normalPressed = false;
    repaint();
}

void PatternEditorTapButton::lookAndFeelChanged()
{
    if (getLookAndFeel().isColourSpecified (PatternEditorStyle::lineColourId))
        label.setColour (juce::Label::textColourId, findColour (PatternEditorStyle::lineColourId));
}
