#pragma once

#include "SkinArt.h"
#include "drum_editor/ProductPalette.h"

// The product skin's drawings: one dark hardware look, drawn from vectors at every scale.
// All sizes are design pixels; the scale turns them into skin pixels.
namespace SkinBuilder::ProductArt
{
namespace Colours
{
const juce::Colour chassis (ProductPalette::chassis);
const juce::Colour panel (ProductPalette::panel);
const juce::Colour panelLight (ProductPalette::panelLight);
const juce::Colour well (ProductPalette::well);
const juce::Colour edge (ProductPalette::edge);
const juce::Colour text (ProductPalette::text);
const juce::Colour textDim (ProductPalette::textDim);
const juce::Colour lcd (ProductPalette::lcd);
const juce::Colour lcdText (ProductPalette::lcdText);
const juce::Colour sequencer (ProductPalette::sequencer);
const juce::Colour bus1 (ProductPalette::bus1);
const juce::Colour bus2 (ProductPalette::bus2);
const juce::Colour master (ProductPalette::master);
const juce::Colour green (ProductPalette::green);
const juce::Colour amber (ProductPalette::amber);
const juce::Colour red (ProductPalette::red);
} // namespace Colours

// One accent per instrument, in instrument order.
juce::Colour instrumentAccent (int instrument);

// Text drawn with an embedded face, at design size.
void text (juce::Graphics& g, const Scale& s, const juce::String& t, juce::Rectangle<int> box, float height, bool bold,
           juce::Colour colour, juce::Justification j = juce::Justification::centred);
// Width of a text at design size, in design pixels.
float textWidth (const juce::String& t, float height, bool bold);

// Backgrounds.
void chassis (juce::Graphics& g, const Scale& s, juce::Rectangle<int> area);
void section (juce::Graphics& g, const Scale& s, juce::Rectangle<int> area, const juce::String& title, juce::Colour accent,
              bool filled = true);
void well (juce::Graphics& g, const Scale& s, juce::Rectangle<int> area, float corner = 4.0f);
void screw (juce::Graphics& g, const Scale& s, juce::Point<int> centre);

// Film strips (frames stacked top to bottom), sized in design pixels.
juce::Image knob (const Scale& s, int size, int frames, juce::Colour accent, bool bipolar);
juce::Image led (const Scale& s, int size, juce::Colour colour);
juce::Image pad (const Scale& s, int w, int h, const juce::String& label, juce::Colour colour);   // 2 frames: off, lit
juce::Image meterLight (const Scale& s, int w, int h, juce::Colour colour, int frames);
juce::Image slotMeter (const Scale& s, int w, int h, int frames);

enum class ButtonKind
{
    lit,    // 6 frames: unlit, unlit pressed, lit, lit pressed, marked, marked pressed
    state,  // 4 frames: normal, hover or on, disabled, pressed
    toggle, // 4 frames: off, off pressed, on, on pressed
    plain   // 2 frames: up, down
};
juce::Image button (const Scale& s, int w, int h, ButtonKind kind, const juce::String& label, juce::Colour accent,
                    float textHeight = 12.0f);
juce::Image drumKey (const Scale& s, int w, int h, bool sharp, juce::Colour accent);
juce::Image labelStrip (const Scale& s, int w, int h, const juce::StringArray& labels, juce::Colour colour, bool lit,
                        float textHeight);
juce::Image segmentSwitch (const Scale& s, int w, int h, const juce::StringArray& items, juce::Colour accent);
juce::Image lcdSwitch (const Scale& s, int w, int h, const juce::StringArray& items, juce::Colour colour);
juce::Image selector (const Scale& s, int w, int h, int positions, juce::Colour accent);
juce::Image dragHandle (const Scale& s, int size, const juce::String& label, juce::Colour accent);
} // namespace SkinBuilder::ProductArt
