#include "drum_editor/PatternEditorRandomizerKnob.h"

#include "drum_editor/PatternEditorComp.h"

#include <cmath>

PatternEditorRandomizerKnob::Knob::Knob()
{
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setRange (0.0, 1.0, 0.0);
    setValue (0.0, juce::dontSendNotification);
}

float PatternEditorRandomizerKnob::Knob::angleForValue (double value) noexcept
{
    // 290 degrees centred on the top.
    return (float) (5.0614548 * juce::jlimit (0.0, 1.0, value) - 2.5307274);
}

void PatternEditorRandomizerKnob::Knob::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const bool enabled = isEnabled() && (getParentComponent() == nullptr || getParentComponent()->isEnabled());
    const auto colour = findColour (PatternEditorStyle::lineColourId).withAlpha ((juce::uint8) (enabled ? 255 : 128));
    const float d = 0.035f * h;

    g.setColour (colour);
    g.drawEllipse (d, d, juce::jmax (0.0f, w - 2.0f * d), juce::jmax (0.0f, h - 2.0f * d), d);

    const float a = angleForValue (getValue());
    const float r = 0.45f * w, cx = w * 0.5f, cy = h * 0.5f;
    const float s = std::sin (a), c = std::cos (a);
    g.drawLine (cx + 0.6f * r * s, cy - 0.6f * r * c, cx + r * s, cy - r * c, 1.5f * d);
}

//==============================================================================
PatternEditorRandomizerKnob::PatternEditorRandomizerKnob (PatternEditorComp& o) : owner (o)
{
    // The label lies under the knob and lets the clicks through.
    label.setJustificationType (juce::Justification::centred);
    label.setInterceptsMouseClicks (false, false);
    label.setLookAndFeel (&labelLookAndFeel);
    label.setBorderSize ({});
    addAndMakeVisible (label);
    addAndMakeVisible (knob);
    knob.addMouseListener (this, true);
}

PatternEditorRandomizerKnob::~PatternEditorRandomizerKnob()
{
    knob.removeMouseListener (this);
    label.setLookAndFeel (nullptr);
}

void PatternEditorRandomizerKnob::resized()
{
    const int w = getWidth(), h = getHeight();
    knob.setBounds (getLocalBounds());
    const int labelHeight = juce::roundToInt (0.4 * h);
    label.setBounds (juce::Rectangle<int> (w, labelHeight)
                         .withCentre ({ w / 2, h / 2 + juce::roundToInt (0.02 * w) }));
}

void PatternEditorRandomizerKnob::mouseMove (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;
    owner.setHoverTrack (row);
}

void PatternEditorRandomizerKnob::mouseExit (const juce::MouseEvent&)
{
    owner.setHoverTrack (-1);
}

void PatternEditorRandomizerKnob::lookAndFeelChanged()
{
    if (getLookAndFeel().isColourSpecified (PatternEditorStyle::lineColourId))
        label.setColour (juce::Label::textColourId, findColour (PatternEditorStyle::lineColourId));
}
