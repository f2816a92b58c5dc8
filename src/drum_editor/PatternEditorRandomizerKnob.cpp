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
    // Drawn as the skin's knobs: the amount as an arc in the row's accent (the sequencer's
    // orange without one) round a dark cap; the row's code sits on the cap.
    const bool enabled = isEnabled() && (getParentComponent() == nullptr || getParentComponent()->isEnabled());
    const auto* holder = dynamic_cast<const PatternEditorRandomizerKnob*> (getParentComponent());
    auto accent = holder != nullptr ? PatternEditorStyle::findTrackAccent (*this, holder->row) : juce::Colour();
    if (accent.isTransparent())
        accent = findColour (PatternEditorStyle::muteSoloOnColourId);

    PatternEditorStyle::drawKnob (g, getLocalBounds().toFloat(), angleForValue (getValue()), accent,
                                  findColour (PatternEditorStyle::markColourId), enabled ? 1.0f : 0.5f);
}

//==============================================================================
PatternEditorRandomizerKnob::PatternEditorRandomizerKnob (PatternEditorComp& o) : owner (o)
{
    // The label lets the clicks through to the knob.
    label.setJustificationType (juce::Justification::centred);
    label.setInterceptsMouseClicks (false, false);
    label.setLookAndFeel (&labelLookAndFeel);
    label.setBorderSize ({});
    addAndMakeVisible (label);
    addAndMakeVisible (knob);
    // The knob's cap is opaque: the code is read on top of it, and still lets clicks through.
    label.toFront (false);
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
    // The code is read on the knob's dark cap: the light label text, not the line colour.
    if (getLookAndFeel().isColourSpecified (PatternEditorStyle::labelTextColourId))
        label.setColour (juce::Label::textColourId, findColour (PatternEditorStyle::labelTextColourId));
}
