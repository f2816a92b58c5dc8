/*
 * Turns pattern settings, step bits and look-and-feel colours into what the pattern editor's parts
 * show. One group of functions only computes: grid spacing from rate and modifier, and a glyph
 * number from a step word, in the same order as the glyphs that can be built. Another writes the
 * row accents into a look-and-feel and looks them up again, answering with a transparent colour
 * when none is set, which the accent bar then skips. The drawing functions keep no state between
 * calls and leave their last colour or gradient set in the graphics context they are handed.
 */
#include "drum_editor/PatternEditorStyle.h"

#include "sequencer/StepFlags.h"

namespace PatternEditorStyle
{
// Starts from the struct's defaults of 4 steps per beat and 16 per bar, swaps them for triplets,
// then scales both by the rate. Rate 1 with triplets goes from 6 and 24 to 12 and 48. Dotted (1)
// uses the same numbers as Full.
StepGrouping groupingFor (int rate, int modifier) noexcept
{
    StepGrouping g;

    if (juce::jlimit (0, 2, modifier) == 2)
        g = { 6, 24 };

    // Rate 2 is the unscaled case and falls to the default. At rate 4 a step is as long as a beat,
    // so the beat lines are switched off with 0 and only the bar is divided: 16 becomes 4, or 24
    // becomes 6 for triplets.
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

// Flam has its own picture, so the other enumerators are shifted down by one to index the array:
// subStep4 is 3 and reads entry 2. The -1 that glyphIndexOfStep gives for a plain step must be
// filtered out before it is cast to a Glyph, as it would index outside the array.
std::unique_ptr<juce::Drawable> createGlyph (Glyph glyph)
{
    const char* text = glyph == Glyph::flam ? flamSvg : subStepSvgs[(int) glyph - 1];
    return createDrawableFromSvg (text, (int) std::strlen (text));
}

// The tests run in priority order, so a word with both Flam and SubSteps3 set gives 0. The results
// equal the values of the Glyph enumerators and must be kept in step with them.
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
    // The leading byte is alpha. Row hover (0x16, about 9 percent) and the play step (0x40, about
    // 25 percent) are thin white veils that let the grid below show through.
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

    // The instruments' accents of the skin, in instrument order, then the sequencer's orange.
    const juce::uint32 accents[] = { 0xffff5a36, 0xffffb02e, 0xff7ed957, 0xff2ec4b6, 0xff3fa7ff, 0xff9b6bff, 0xffff5fa2, 0xffff8a2a };
    // Row n gets id trackAccentColourId + n, so eight consecutive ids are taken. The 8 here, the
    // length of the table and the bound in findTrackAccent have to change together.
    for (int row = 0; row < 8; ++row)
        laf.setColour (trackAccentColourId + row, juce::Colour (accents[row]));
}

// Asks whether the colour exists, on the component and then on its look-and-feel, before fetching
// it. JUCE's findColour asserts and returns black for an id nobody set, which would paint black
// accents instead of none.
juce::Colour findTrackAccent (const juce::Component& c, int row)
{
    if (! juce::isPositiveAndBelow (row, 8)
        || (! c.isColourSpecified (trackAccentColourId + row) && ! c.getLookAndFeel().isColourSpecified (trackAccentColourId + row)))
        return {};
    return c.findColour (trackAccentColourId + row);
}

void drawPlate (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour base, float corner)
{
    if (area.isEmpty())
        return;

    // The gradient runs down the plate's own height, from a quarter brighter than the base to a
    // fifth darker.
    g.setGradientFill (juce::ColourGradient (base.withMultipliedBrightness (1.25f), 0.0f, area.getY(),
                                             base.withMultipliedBrightness (0.8f), 0.0f, area.getBottom(), false));
    g.fillRoundedRectangle (area, corner);
    // Light and rim are scaled by the base's alpha, so a half transparent plate gets half as
    // strong edges instead of a hard outline around a faint body.
    g.setColour (juce::Colours::white.withAlpha (0.07f * base.getFloatAlpha()));
    // The highlight starts and ends one corner radius in, where the top edge is straight; at full
    // width it would stick out past the rounding.
    g.drawLine (area.getX() + corner, area.getY() + 0.75f, area.getRight() - corner, area.getY() + 0.75f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.6f * base.getFloatAlpha()));
    // Pulled in by half the line width so that the one pixel rim stays inside the area.
    g.drawRoundedRectangle (area.reduced (0.5f), corner, 1.0f);
}

void drawAccentBar (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour accent)
{
    if (accent.isTransparent() || area.isEmpty())
        return;
    g.setColour (accent);
    // The radius is capped at half the width: a bar 2 pixels wide gets 1.0 and one of 3 or more
    // gets 1.5.
    g.fillRoundedRectangle (area, juce::jmin (1.5f, area.getWidth() * 0.5f));
}

// Paints from back to front: track arc, value arc, shadow, body, cap, pointer. All measures are
// fractions of the shorter side, so the knob stays round and centred in an oblong area. Angles are
// radians clockwise from straight up.
void drawKnob (juce::Graphics& g, juce::Rectangle<float> area, float angle, juce::Colour accent, juce::Colour pointer, float alpha)
{
    const float size = juce::jmin (area.getWidth(), area.getHeight());
    if (size <= 0.0f)
        return;

    const auto c = area.getCentre();
    // 2.5307274 radians are 145 degrees to each side of the top, 290 in all.
    const float start = -2.5307274f, end = 2.5307274f;
    // At size 40 the arc has radius 17.2 and width 2.8, so its outer edge lies at 18.6, inside the
    // 20 available.
    const float arcRadius = size * 0.43f, arcWidth = juce::jmax (1.5f, size * 0.07f);
    const juce::PathStrokeType stroke (arcWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (c.x, c.y, arcRadius, arcRadius, 0.0f, start, end, true);
    g.setColour (juce::Colour (0xff111315).withMultipliedAlpha (alpha));
    g.strokePath (track, stroke);

    // At the lowest value no arc is drawn, since the rounded stroke ends would leave a coloured
    // dot there. The upper end is limited so that the arc cannot run past the track.
    if (angle > start + 0.001f)
    {
        juce::Path value;
        value.addCentredArc (c.x, c.y, arcRadius, arcRadius, 0.0f, start, juce::jmin (angle, end), true);
        g.setColour (accent.withMultipliedAlpha (alpha));
        g.strokePath (value, stroke);
    }

    const float bodyRadius = size * 0.33f;
    const auto body = juce::Rectangle<float> (bodyRadius * 2.0f, bodyRadius * 2.0f).withCentre (c);
    g.setColour (juce::Colours::black.withAlpha (0.5f * alpha));
    g.fillEllipse (body.translated (0.0f, size * 0.03f).expanded (size * 0.01f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a4f57).withMultipliedAlpha (alpha), c.x, body.getY(),
                                             juce::Colour (0xff1d2024).withMultipliedAlpha (alpha), c.x, body.getBottom(), false));
    g.fillEllipse (body);
    const auto cap = body.reduced (size * 0.05f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a3e45).withMultipliedAlpha (alpha), c.x, cap.getY(),
                                             juce::Colour (0xff26292e).withMultipliedAlpha (alpha), c.x, cap.getBottom(), false));
    g.fillEllipse (cap);

    // The pointer runs from the cap's rim to the arc, leaving the cap free for a label.
    const auto tip = c.getPointOnCircumference (arcRadius, angle);
    // The pointer starts at 0.264 of the size, just inside the cap's edge at 0.28, so no gap shows
    // between them.
    const auto root = c.getPointOnCircumference (bodyRadius * 0.8f, angle);
    g.setColour (pointer.withMultipliedAlpha (alpha));
    g.drawLine ({ root, tip }, juce::jmax (1.5f, size * 0.06f));
}

juce::Font captionFont (float height)
{
    // The lower limit keeps the font height positive for a label that has not been given a size
    // yet.
    return SharedFonts::bold (juce::jmax (1.0f, height));
}
} // namespace PatternEditorStyle

// Reads the height at each call, so the text follows the label when it is resized: 20 pixels give
// a 14 point high caption.
juce::Font GUILabelLF::getLabelFont (juce::Label& label)
{
    // The skin's bold caption face, as its other labels; its capitals fill the label as the
    // thin display face's did.
    return PatternEditorStyle::captionFont (0.7f * (float) label.getHeight());
}
