#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <memory>

#include "widgets/DefaultLookAndFeel.h"

// Look helpers shared by the pattern editor and its knobs and pads.
namespace PatternEditorStyle
{
// Colours of the pattern editor and its knobs and pads, read from the look-and-feel. The same
// ids as the drum-machine editor's PatternEditorColourIds, which writes them; the two thumb
// colours are copied by the pattern editor into its scroll bar's own look-and-feel.
enum ColourIds : int
{
    backgroundColourId = (int) 0xFF00A000u,
    lineColourId = (int) 0xFF00A001u,
    markColourId = (int) 0xFF00A003u,
    muteSoloOnColourId = (int) 0xFF00A004u,
    rowHoverColourId = (int) 0xFF00A005u,
    labelColourId = (int) 0xFF00A006u,
    labelSelectedColourId = (int) 0xFF00A007u,
    labelHoverColourId = (int) 0xFF00A008u,
    labelSelectedHoverColourId = (int) 0xFF00A009u,
    labelTextColourId = (int) 0xFF00A00Au,
    labelSelectedTextColourId = (int) 0xFF00A00Bu,
    accentStepColourId = (int) 0xFF00A00Cu,
    stepColourId = (int) 0xFF00A00Du,
    accentedStepColourId = (int) 0xFF00A00Eu,
    hoverStepColourId = (int) 0xFF00A00Fu,
    thumbColourId = (int) 0xFF00A010u,
    thumbHoverColourId = (int) 0xFF00A011u,
    playStepColourId = (int) 0xFF00A012u
};

// Steps per beat and per bar of a pattern's grid. A beat of 0 means no beat lines.
struct StepGrouping
{
    int beat = 4;
    int bar = 16;
};

// rate 0 "1/64" .. 4 "1/4", modifier 0 "Full", 1 "Dotted", 2 "Triplet"; out-of-range values
// are clamped so a damaged pattern still draws a sensible grid.
StepGrouping groupingFor (int rate, int modifier) noexcept;

// The articulation glyphs, drawn in black: flam, sub-step 2, 3 and 4.
enum class Glyph { flam, subStep2, subStep3, subStep4 };
std::unique_ptr<juce::Drawable> createGlyph (Glyph glyph);

// The glyph of a step word's first articulation bit, or -1 when it has none.
int glyphIndexOfStep (int stepWord) noexcept;

// The product's pattern-editor colours, matched to the dark factory skin. The product's editor
// writes them into its look-and-feel; previews and tools use them the same way.
void writeProductColours (juce::LookAndFeel& laf);

// The accent of a row (0 to 6 the instruments, 7 the global accent), as the skin marks each
// instrument: ids trackAccentColourId + row, written only by the product's colours. Without
// them (another editor) the labels draw no accent.
constexpr int trackAccentColourId = (int) 0xFF00A020u;
juce::Colour findTrackAccent (const juce::Component& c, int row);

// The skin's hardware look for the parts drawn from code, so that they sit beside the
// skin's own film strips: a raised plate (a vertical gradient of the base colour, a dark rim
// and a faint light along its top edge) ...
void drawPlate (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour base, float corner);
// ... a small accent bar as the skin's section titles have ...
void drawAccentBar (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour accent);
// ... and a knob: a dark track arc with the value in the accent over 290 degrees centred on the
// top, a dark cap with a light at its top, and a pointer from the cap's rim to the arc.
// alpha dims a disabled knob.
void drawKnob (juce::Graphics& g, juce::Rectangle<float> area, float angle, juce::Colour accent, juce::Colour pointer,
               float alpha);
// The bold embedded face the skin's captions use.
juce::Font captionFont (float height);
} // namespace PatternEditorStyle

// Labels of the knobs and pads: the small embedded face at the label's own height.
class GUILabelLF : public DefaultLookAndFeel
{
public:
    juce::Font getLabelFont (juce::Label& label) override;
};
