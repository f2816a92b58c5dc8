/*
 * Shows a two-part tap pad with a caption below it and turns mouse presses into calls of the
 * accent or normal callback. The layout step cuts the component into rectangles that both painting
 * and the mouse handlers use, so what is drawn and what reacts cannot drift apart. The mouse
 * handlers only change the hover point and the two pressed flags and ask for a repaint; painting
 * reads them back. Hovering is also passed to the owner, which has to outlive the pad because it
 * is held by reference.
 */
#include "drum_editor/PatternEditorTapButton.h"

#include "drum_editor/PatternEditorComp.h"

PatternEditorTapButton::PatternEditorTapButton (PatternEditorComp& o) : owner (o)
{
    label.setJustificationType (juce::Justification::centred);
    // Lets the mouse through to the pad component, so hovering the caption still marks the row.
    label.setInterceptsMouseClicks (false, false);
    label.setLookAndFeel (&labelLookAndFeel);
    label.setBorderSize ({});
    addAndMakeVisible (label);
}

PatternEditorTapButton::~PatternEditorTapButton()
{
    // Takes the look-and-feel off while both members still exist, so teardown does not depend on
    // their declaration order.
    label.setLookAndFeel (nullptr);
}

// At 40 by 80 the caption takes 22 pixels and the pad 58, split into halves of 29. The lamps are
// then 11 high and 16 wide, starting 12 from the left, one at the pad's top and one at its bottom.
void PatternEditorTapButton::resized()
{
    const int W = getWidth(), H = getHeight();
    const int L = juce::jmin (H, juce::roundToInt (0.275 * H));
    label.setBounds (0, H - L, W, L);

    const int P = H - L;
    padArea = { 0, 0, W, P };
    // The upper half takes the spare pixel of an odd height: 59 splits into 30 and 29, with no gap
    // or overlap between them.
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

    // A pad as the skin draws its keys: a raised plate whose hovered half lightens, split by a
    // groove, with a lamp along its top (accented taps) and its bottom (normal taps).
    const auto pad = padArea.toFloat().reduced (0.5f);
    const float corner = juce::jmin (4.0f, pad.getHeight() * 0.08f);
    drawPlate (g, pad, findColour (labelColourId).withMultipliedBrightness (1.6f), corner);

    // After mouseExit the hover point is (-1, -1), which lies in neither half, so nothing is
    // lightened.
    if (accentHalf.contains (hoverPoint) || normalHalf.contains (hoverPoint))
    {
        const auto half = (accentHalf.contains (hoverPoint) ? accentHalf : normalHalf).toFloat().getIntersection (pad.reduced (1.0f));
        g.setColour (findColour (labelHoverColourId).brighter (0.5f).withAlpha (0.45f));
        g.fillRoundedRectangle (half, corner);
    }

    const float groove = (float) normalHalf.getY();
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillRect (pad.getX() + 2.0f, groove - 0.5f, juce::jmax (0.0f, pad.getWidth() - 4.0f), 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.fillRect (pad.getX() + 2.0f, groove + 0.5f, juce::jmax (0.0f, pad.getWidth() - 4.0f), 1.0f);

    const juce::Colour pressedColour (0xFFFF0000);
    auto lamp = [&g, corner] (juce::Rectangle<int> area, juce::Colour colour, bool lit)
    {
        // Trims a quarter of the height, at least one pixel, from top and bottom: an 11 pixel area
        // leaves a 5.5 pixel lamp. A lit lamp gets a translucent halo behind it.
        const auto r = area.toFloat().reduced (0.0f, juce::jmax (1.0f, (float) area.getHeight() * 0.25f));
        if (lit)
        {
            g.setColour (colour.withAlpha (0.35f));
            g.fillRoundedRectangle (r.expanded (2.0f), corner);
        }
        g.setColour (colour);
        g.fillRoundedRectangle (r, juce::jmin (corner, r.getHeight() * 0.5f));
    };
    // On the accent row the upper lamp uses the plain step colour, so both lamps look alike there.
    lamp (accentIndicator, accentPressed ? pressedColour : findColour (row == PatternEditorComp::accentRow ? stepColourId : accentedStepColourId), accentPressed);
    lamp (normalIndicator, normalPressed ? pressedColour : findColour (stepColourId), normalPressed);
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

// Taps fire on the press, not on the release. A press on the caption lies in neither half and
// calls nothing. The row is cast to the instrument as it stands, so it must have been set
// beforehand.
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

// JUCE sends this to the component that took the press even when the mouse is released elsewhere,
// so a lamp cannot stay lit.
void PatternEditorTapButton::mouseUp (const juce::MouseEvent&)
{
    accentPressed = normalPressed = false;
    repaint();
}

// Copies the colour onto the label itself because the label has its own look-and-feel. The check
// avoids JUCE's assertion for an unset colour while the pad is not yet under a parent that
// supplies it.
void PatternEditorTapButton::lookAndFeelChanged()
{
    // Read below the pad on the panel: the light label text, as the skin's captions.
    if (getLookAndFeel().isColourSpecified (PatternEditorStyle::labelTextColourId))
        label.setColour (juce::Label::textColourId, findColour (PatternEditorStyle::labelTextColourId));
}
