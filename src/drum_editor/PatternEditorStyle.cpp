#include "drum_editor/PatternEditorStyle.h"

#include "sequencer/StepFlags.h"

namespace PatternEditorStyle
{
StepGrouping groupingFor (int rate, int modifier) noexcept
{
    StepGrouping g;

    if (juce::jlimit (0, 2, modifier) == 2)
        g = { 6, 24 };

    switch (juce::jlimit (0, 4, rate))
    {
        case 0: g.beat *= 4; g.bar *= 4; break;
        case 1: g.beat *= 2; g.bar *= 2; break;
        case 3: g.beat /= 2; g.bar /= 2; break;
        case 4: g.beat = 0;  g.bar /= 4; break;
        default: break;
    }

    return g;
}

namespace
{
// 448 by 512 glyphs: a note with a slash and a slur for the flam, a note with the
// number of sub-steps at its lower right for the others.
const char* const flamSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 448 512" width="448" height="512">
<ellipse cx="170" cy="380" rx="108" ry="76" transform="rotate(-22 170 380)" fill="#000000"/>
<rect x="248" y="40" width="36" height="344" fill="#000000"/>
<path d="M284 40 C300 130 424 160 384 290 C372 220 330 196 284 186 Z" fill="#000000"/>
<rect x="110" y="206" width="300" height="32" transform="rotate(-35 260 222)" fill="#000000"/>
<path d="M36 452 Q224 540 412 452" fill="none" stroke="#000000" stroke-width="32" stroke-linecap="round"/>
</svg>)svg";

const char* const subStepSvgs[3] = {
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 448 512" width="448" height="512">
<ellipse cx="118" cy="300" rx="96" ry="66" transform="rotate(-22 118 300)" fill="#000000"/>
<rect x="184" y="20" width="32" height="288" fill="#000000"/>
<path d="M262 352 Q262 300 346 300 Q428 300 428 356 Q428 404 262 486 L436 486" fill="none" stroke="#000000" stroke-width="40" stroke-linecap="round" stroke-linejoin="round"/>
</svg>)svg",
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 448 512" width="448" height="512">
<ellipse cx="118" cy="300" rx="96" ry="66" transform="rotate(-22 118 300)" fill="#000000"/>
<rect x="184" y="20" width="32" height="288" fill="#000000"/>
<path d="M266 318 Q344 282 414 316 Q438 380 336 394 Q440 404 422 464 Q352 520 262 478" fill="none" stroke="#000000" stroke-width="40" stroke-linecap="round" stroke-linejoin="round"/>
</svg>)svg",
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 448 512" width="448" height="512">
<ellipse cx="118" cy="300" rx="96" ry="66" transform="rotate(-22 118 300)" fill="#000000"/>
<rect x="184" y="20" width="32" height="288" fill="#000000"/>
<path d="M392 490 L392 298 L262 440 L440 440" fill="none" stroke="#000000" stroke-width="40" stroke-linecap="round" stroke-linejoin="round"/>
</svg>)svg"
};
} // namespace

std::unique_ptr<juce::Drawable> createGlyph (Glyph glyph)
{
    const char* text = glyph == Glyph::flam ? flamSvg : subStepSvgs[(int) glyph - 1];
    return createDrawableFromSvg (text, (int) std::strlen (text));
}

int glyphIndexOfStep (int stepWord) noexcept
{
    if ((stepWord & StepFlags::Flam) != 0)      return 0;
    if ((stepWord & StepFlags::SubSteps2) != 0) return 1;
    if ((stepWord & StepFlags::SubSteps3) != 0) return 2;
    if ((stepWord & StepFlags::SubSteps4) != 0) return 3;
    return -1;
}

void writeProductColours (juce::LookAndFeel& laf)
{
    // The factory skin is dark: the grid sits in a near-black well, so lines and text are light
    // and the stronger step is the brighter one; the sequencer's orange marks what is on.
    laf.setColour (backgroundColourId, juce::Colour (0x00000000));
    laf.setColour (lineColourId, juce::Colour (0xFF5E6570));
    laf.setColour (markColourId, juce::Colour (0xFFC9CDD3));
    laf.setColour (muteSoloOnColourId, juce::Colour (0xFFFF8A2A));
    laf.setColour (rowHoverColourId, juce::Colour (0x16FFFFFF));
    laf.setColour (labelColourId, juce::Colour (0xFF1E2125));
    laf.setColour (labelSelectedColourId, juce::Colour (0xFFFF8A2A));
    laf.setColour (labelHoverColourId, juce::Colour (0xFF2C3036));
    laf.setColour (labelSelectedHoverColourId, juce::Colour (0xFFFFA255));
    laf.setColour (labelTextColourId, juce::Colour (0xFFB8BDC4));
    laf.setColour (labelSelectedTextColourId, juce::Colour (0xFF17191C));
    laf.setColour (accentStepColourId, juce::Colour (0xFFE0A030));
    laf.setColour (stepColourId, juce::Colour (0xFFA5521C));
    laf.setColour (accentedStepColourId, juce::Colour (0xFFFF8A2A));
    laf.setColour (hoverStepColourId, juce::Colour (0xFFE3E5E8));
    laf.setColour (playStepColourId, juce::Colour (0x40FFFFFF));
}
} // namespace PatternEditorStyle

juce::Font GUILabelLF::getLabelFont (juce::Label& label)
{
    return juce::Font (SharedFonts::getDisplayTypeface()).withHeight ((float) label.getHeight());
}
