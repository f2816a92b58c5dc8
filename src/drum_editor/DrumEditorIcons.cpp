/*
 * Turns fixed SVG texts into drawables and draws the about logo from glyph outlines and rounded
 * squares. Each call of create parses the text anew under a size limit, so the caller owns its
 * drawable and may recolour it freely. The logo uses no SVG: its filled paths are stacked in one
 * composite with a fixed bounding box.
 */
#include "drum_editor/DrumEditorIcons.h"
#include "parameters/BoundedXml.h"

#include "widgets/DefaultLookAndFeel.h"

namespace DrumEditorIcons
{
const char* getSvgText (Id id) noexcept
{
    // The paths name no fill, so SVG's default black applies, the colour the editor's
    // replaceColour calls look for.
    switch (id)
    {
        case Id::cross:
            return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path d=\"M5 3.6 12 10.6 19 3.6 20.4 5 13.4 12 20.4 19 19 20.4 12 13.4 5 20.4 3.6 19 10.6 12 3.6 5Z\"/></svg>";
        case Id::chevronLeft:
            return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path d=\"M15.4 3.5 17.5 5.6 11.1 12 17.5 18.4 15.4 20.5 6.9 12Z\"/></svg>";
        case Id::chevronRight:
            return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path d=\"M8.6 3.5 6.5 5.6 12.9 12 6.5 18.4 8.6 20.5 17.1 12Z\"/></svg>";
        case Id::swapArrows:
            return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path d=\"M16 3 22 8 16 13 16 9.5 4 9.5 4 6.5 16 6.5ZM8 11 8 14.5 20 14.5 20 17.5 8 17.5 8 21 2 16Z\"/></svg>";
    }

    return "";
}

std::unique_ptr<juce::Drawable> create (Id id)
{
    if (auto xml = BoundedXml::parse (juce::String::fromUTF8 (getSvgText (id)), BoundedXml::maxSettingsBytes))
        if (auto drawable = juce::Drawable::createFromSVG (*xml))
            return drawable;

    // Draws nothing, but lets callers dereference the result unchecked.
    return std::make_unique<juce::DrawablePath>();
}

std::unique_ptr<juce::Drawable> createAboutLogo (const juce::String& productName)
{
    constexpr float width = 786.0f, nameHeight = 150.0f, stepTop = 176.0f, stepSize = 29.7f;
    auto logo = std::make_unique<juce::DrawableComposite>();

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (SharedFonts::display (100.0f), productName, 0.0f, 0.0f);
    juce::Path name;
    glyphs.createPath (name);

    if (! name.isEmpty())
    {
        // Keeps the proportions while fitting the name into 786 x 150, so the font height of 100
        // doesn't decide the final size; a long name gets lower, not wider.
        name.applyTransform (name.getTransformToScaleToFit ({ 0.0f, 0.0f, width, nameHeight }, true, juce::Justification::centred));
        auto text = std::make_unique<juce::DrawablePath>();
        text->setPath (name);
        text->setFill (juce::Colour (0xFFF4F1EA));
        // The composite deletes its children, hence the release.
        logo->addAndMakeVisible (text.release());
    }

    // Sixteen steps across the width, the downbeats lit.
    const float gap = (width - 16.0f * stepSize) / 15.0f;
    juce::Path lit, unlit;

    // The gap is (786 - 475.2) / 15 = 20.72, so steps start every 50.42 units and the last one,
    // from 756.3, ends at the right edge.
    for (int i = 0; i < 16; ++i)
        (i % 4 == 0 ? lit : unlit).addRoundedRectangle ((float) i * (stepSize + gap), stepTop, stepSize, stepSize, 5.0f);

    auto unlitSteps = std::make_unique<juce::DrawablePath>();
    unlitSteps->setPath (unlit);
    unlitSteps->setFill (juce::Colour (0xFF5B6475));
    logo->addAndMakeVisible (unlitSteps.release());

    auto litSteps = std::make_unique<juce::DrawablePath>();
    litSteps->setPath (lit);
    litSteps->setFill (juce::Colour (0xFFF25E0D));
    logo->addAndMakeVisible (litSteps.release());

    // Set by hand so that the logo measures 786 x 205.7 whatever the name's outline, even an empty
    // one.
    logo->setBoundingBox (juce::Rectangle<float> (0.0f, 0.0f, width, stepTop + stepSize));
    return logo;
}
} // namespace DrumEditorIcons
