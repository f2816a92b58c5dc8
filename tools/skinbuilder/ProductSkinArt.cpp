/*
 * Paints control graphics and panel backgrounds through JUCE. Functions that return an image pass
 * a per-frame lambda to strip, which allocates one tall image, clips to a cell per frame and calls
 * the lambda with that cell and its index. The index is then decoded into a value, a selected item
 * or a set of state flags. Background functions draw straight into the caller's Graphics, so
 * pieces painted later cover earlier ones. Measurements arrive in design pixels and pass through
 * Scale exactly once on the way. Nothing is kept between calls.
 */
#include "ProductSkinArt.h"

namespace SkinBuilder::ProductArt
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

juce::Image blank (int w, int h)
{
    // A zero or negative size becomes one pixel, so the image is valid even for an empty strip. It
    // starts cleared to transparent, which the uncovered corners of rounded shapes rely on.
    return juce::Image (juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, h), true, juce::SoftwareImageType());
}

// A strip of frames, each drawn into its own cell in skin pixels.
juce::Image strip (const Scale& s, int w, int h, int frames, const std::function<void (juce::Graphics&, juce::Rectangle<float>, int)>& draw)
{
    // The cell height becomes a whole number before it is multiplied, so all frames are equally
    // tall. If s (h) gives 33, four frames make 132 pixels and frame 2 starts at exactly 66.
    // Scaling the total height instead could leave boundaries between pixels.
    const int pw = juce::jmax (1, s (w)), ph = juce::jmax (1, s (h));
    // With zero frames the height is raised to one pixel by blank and the loop below draws
    // nothing.
    auto image = blank (pw, ph * frames);
    juce::Graphics g (image);

    for (int i = 0; i < frames; ++i)
    {
        // Clip reductions accumulate, so the state must be restored on each pass. Without this the
        // second cell would be intersected with the first, and every frame after the first would
        // come out empty.
        juce::Graphics::ScopedSaveState state (g);
        const auto cell = juce::Rectangle<float> (0.0f, (float) (i * ph), (float) pw, (float) ph);
        // Stops glows, shadows and wide strokes from spilling into the neighbouring frame. The
        // cell has integer edges, so the conversion loses nothing.
        g.reduceClipRegion (cell.toNearestInt());
        // The origin is not moved: the cell is in whole-strip coordinates. Each drawing must place
        // its shapes relative to the cell, or they would all land in frame 0 and be clipped away
        // elsewhere.
        draw (g, cell, i);
    }

    return image;
}

// The route from an integer design rectangle to float skin coordinates. Don't pass its result to a
// function that takes a Scale and a design rectangle, or the size is applied twice.
juce::Rectangle<float> scaled (const Scale& s, juce::Rectangle<int> r)
{
    return { s.f ((float) r.getX()), s.f ((float) r.getY()), s.f ((float) r.getWidth()), s.f ((float) r.getHeight()) };
}

// Centre and radius are already in skin pixels. The colour's own alpha is replaced, not
// multiplied.
void glow (juce::Graphics& g, juce::Point<float> c, float radius, juce::Colour colour)
{
    // The second point sits one radius from the centre, so this radial fade reaches zero exactly
    // at the ellipse's edge and leaves no visible rim.
    juce::ColourGradient gradient (colour.withAlpha (0.55f), c.x, c.y, colour.withAlpha (0.0f), c.x + radius, c.y, true);
    g.setGradientFill (gradient);
    g.fillEllipse (juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (c));
}

// Takes skin pixels throughout, so callers scale the corner and line width themselves.
void bevelBox (juce::Graphics& g, juce::Rectangle<float> r, float corner, juce::Colour top, juce::Colour bottom, juce::Colour outline, float line)
{
    g.setGradientFill (juce::ColourGradient (top, 0.0f, r.getY(), bottom, 0.0f, r.getBottom(), false));
    g.fillRoundedRectangle (r, corner);
    g.setColour (outline);
    // A stroke is centred on its path. Insetting by half the line width puts its outer edge on r,
    // so it neither grows the box nor gets cut by a tight clip.
    g.drawRoundedRectangle (r.reduced (line * 0.5f), corner, line);
}
} // namespace

juce::Colour instrumentAccent (int instrument)
{
    static const juce::uint32 accents[] = { 0xffff5a36, 0xffffb02e, 0xff7ed957, 0xff2ec4b6, 0xff3fa7ff, 0xff9b6bff, 0xffff5fa2 };
    // Out-of-range instruments take the nearest end: -1 gives the first accent and 9 the last. The
    // upper limit is the table's last index and must change along with the table.
    return juce::Colour (accents[juce::jlimit (0, 6, instrument)]);
}

// Measures at the unscaled height, which keeps the result in design pixels for layout. The text
// function draws with the scaled height instead.
float textWidth (const juce::String& t, float height, bool bold)
{
    return Art::font (bold, height).getStringWidthFloat (t);
}

void text (juce::Graphics& g, const Scale& s, const juce::String& t, juce::Rectangle<int> box, float height, bool bold,
           juce::Colour colour, juce::Justification j)
{
    g.setColour (colour);
    g.setFont (Art::font (bold, s.f (height)));
    // The last argument turns the ellipsis off, so a text too long for its box is simply cut
    // short. Check tight boxes with textWidth first.
    g.drawText (t, scaled (s, box), j, false);
}

void chassis (juce::Graphics& g, const Scale& s, juce::Rectangle<int> area)
{
    const auto r = scaled (s, area);
    g.setGradientFill (juce::ColourGradient (Colours::chassis.brighter (0.08f), 0.0f, r.getY(), Colours::chassis.darker (0.25f),
                                             0.0f, r.getBottom(), false));
    g.fillRect (r);

    // A faint brushed texture: fine horizontal lines on the design grid.
    g.setColour (juce::Colours::white.withAlpha (0.018f));
    // Stepping in design pixels gives the same number of lines at every scale: an area 100 high
    // starting at 0 gets them at 4, 8 and so on up to 96. The one-pixel minimum height keeps them
    // from thinning out at small scales.
    for (int y = area.getY() + 4; y < area.getBottom(); y += 4)
        g.fillRect (juce::Rectangle<float> (r.getX(), s.f ((float) y), r.getWidth(), juce::jmax (1.0f, s.f (1.0f))));
}

void well (juce::Graphics& g, const Scale& s, juce::Rectangle<int> area, float corner)
{
    const auto r = scaled (s, area);
    g.setColour (Colours::well);
    g.fillRoundedRectangle (r, s.f (corner));
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawRoundedRectangle (r.reduced (s.f (0.5f)), s.f (corner), s.f (1.0f));
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    // A light lower edge under the dark outline makes the area look sunk in. The line stops one
    // corner radius short at both ends to stay on the straight part of the edge.
    g.drawLine (r.getX() + s.f (corner), r.getBottom() - s.f (0.5f), r.getRight() - s.f (corner), r.getBottom() - s.f (0.5f), s.f (1.0f));
}

void section (juce::Graphics& g, const Scale& s, juce::Rectangle<int> area, const juce::String& title, juce::Colour accent, bool filled)
{
    const auto r = scaled (s, area);
    const float corner = s.f (6.0f);

    // Unfilled sections keep whatever is already painted beneath them and add only the frame and
    // title.
    if (filled)
    {
        g.setGradientFill (juce::ColourGradient (Colours::panelLight, 0.0f, r.getY(), Colours::panel, 0.0f, r.getBottom(), false));
        g.fillRoundedRectangle (r, corner);
    }

    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.drawRoundedRectangle (r.reduced (s.f (0.5f)), corner, s.f (1.0f));
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    // The outline covers the first design pixel, and this highlight, centred at 1.5, covers the
    // second, so the two lie side by side instead of blending.
    g.drawLine (r.getX() + corner, r.getY() + s.f (1.5f), r.getRight() - corner, r.getY() + s.f (1.5f), s.f (1.0f));

    // An empty title also drops the accent bar, so the accent then has no effect.
    if (title.isNotEmpty())
    {
        // Accent bar, then the title in capitals.
        const auto bar = juce::Rectangle<float> (r.getX() + s.f (10.0f), r.getY() + s.f (9.0f), s.f (4.0f), s.f (12.0f));
        g.setColour (accent);
        g.fillRoundedRectangle (bar, s.f (1.5f));
        // Uses area, not r, because text does its own scaling. The bar ends 14 in from the left
        // and the title starts at 20. Both are centred 15 below the top: the bar spans 9 to 21,
        // the text box 6 to 24.
        text (g, s, title.toUpperCase(), { area.getX() + 20, area.getY() + 6, area.getWidth() - 28, 18 }, 12.0f, true,
              Colours::text, juce::Justification::centredLeft);
    }
}

void screw (juce::Graphics& g, const Scale& s, juce::Point<int> centre)
{
    const auto c = juce::Point<float> (s.f ((float) centre.x), s.f ((float) centre.y));
    const float r = s.f (4.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5a5f66), c.x - r, c.y - r, juce::Colour (0xff23262a), c.x + r, c.y + r, false));
    g.fillEllipse (c.x - r, c.y - r, r * 2, r * 2);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    // The slot's ends lie about 0.67 of the radius from the centre, so the slanted line stays
    // inside the head.
    g.drawLine (c.x - r * 0.6f, c.y + r * 0.3f, c.x + r * 0.6f, c.y - r * 0.3f, s.f (1.2f));
}

juce::Image knob (const Scale& s, int size, int frames, juce::Colour accent, bool bipolar)
{
    // JUCE arc angles run clockwise from twelve o'clock. The sweep therefore goes from 135 degrees
    // left of the top to 135 degrees right of it, leaving the gap at the bottom.
    constexpr float start = -0.75f * pi, travel = 1.5f * pi;

    return strip (s, size, size, frames, [&] (juce::Graphics& g, juce::Rectangle<float> cell, int i)
    {
        // Dividing by frames - 1 puts the first and last frames exactly on the end stops. A single
        // frame shows the minimum.
        const float p = frames > 1 ? (float) i / (float) (frames - 1) : 0.0f;
        const float px = cell.getWidth();
        const auto c = cell.getCentre();
        // Proportional to the cell, so the knob keeps its shape at any size; only the line widths
        // have a floor. The stroke's outer edge is at 0.43 + 0.0325 = 0.4625 of the width, inside
        // the cell's half width.
        const float arcRadius = px * 0.43f, arcWidth = juce::jmax (1.5f, px * 0.065f);

        juce::Path track;
        track.addCentredArc (c.x, c.y, arcRadius, arcRadius, 0.0f, start, start + travel, true);
        g.setColour (Colours::well);
        g.strokePath (track, juce::PathStrokeType (arcWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        // Bipolar knobs grow their arc from the top centre. With 31 frames, frame 15 gives p = 0.5
        // and an angle of 0, so no arc is drawn and the pointer stands upright. An even frame
        // count has no such exact centre frame.
        const float from = bipolar ? 0.0f : start;
        const float to = start + travel * p;
        if (std::abs (to - from) > 0.001f)
        {
            juce::Path value;
            // Left of centre a bipolar arc has to below from, so the two are ordered to trace both
            // halves clockwise. At p = 0.25 the arc runs from -0.375 pi to 0.
            value.addCentredArc (c.x, c.y, arcRadius, arcRadius, 0.0f, juce::jmin (from, to), juce::jmax (from, to), true);
            g.setColour (accent);
            g.strokePath (value, juce::PathStrokeType (arcWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        // Body: a dark cap with a soft top light and a ring.
        const float bodyRadius = px * 0.33f;
        const auto body = juce::Rectangle<float> (bodyRadius * 2, bodyRadius * 2).withCentre (c);
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.fillEllipse (body.translated (0.0f, px * 0.03f).expanded (px * 0.01f));
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a4f57), c.x, body.getY(), juce::Colour (0xff1d2024), c.x, body.getBottom(), false));
        g.fillEllipse (body);
        const auto cap = body.reduced (px * 0.05f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a3e45), c.x, cap.getY(), juce::Colour (0xff26292e), c.x, cap.getBottom(), false));
        g.fillEllipse (cap);

        // Pointer.
        const float angle = to;
        // The pointer uses the same angle as the moving end of the value arc, so both agree in
        // either mode. It spans 35 to 86 percent of the body radius and stays on the cap side of
        // the arc.
        const auto tip = c.getPointOnCircumference (bodyRadius * 0.86f, angle);
        const auto root = c.getPointOnCircumference (bodyRadius * 0.35f, angle);
        g.setColour (Colours::text);
        g.drawLine ({ root, tip }, juce::jmax (1.5f, px * 0.055f));
    });
}

juce::Image led (const Scale& s, int size, juce::Colour colour)
{
    // Frame 0 is off and frame 1 is on. The glow goes down first so the dot covers its centre, and
    // its radius is half the cell, so it has faded out by the time it meets the clip.
    return strip (s, size, size, 2, [&] (juce::Graphics& g, juce::Rectangle<float> cell, int i)
    {
        const auto c = cell.getCentre();
        const float r = cell.getWidth() * 0.3f;
        if (i == 1)
            glow (g, c, cell.getWidth() * 0.5f, colour);
        const auto dot = juce::Rectangle<float> (r * 2, r * 2).withCentre (c);
        g.setColour (juce::Colours::black.withAlpha (0.7f));
        g.fillEllipse (dot.expanded (s.f (1.0f)));
        // The off state keeps the hue at 28 to 18 percent brightness, so the lamp's colour can
        // still be told when dark.
        g.setGradientFill (juce::ColourGradient (i == 1 ? colour.brighter (0.6f) : colour.withMultipliedBrightness (0.28f),
                                                 c.x, dot.getY(), i == 1 ? colour : colour.withMultipliedBrightness (0.18f), c.x, dot.getBottom(), false));
        g.fillEllipse (dot);
    });
}

juce::Image pad (const Scale& s, int w, int h, const juce::String& label, juce::Colour colour)
{
    return strip (s, w, h, 2, [&] (juce::Graphics& g, juce::Rectangle<float> cell, int i)
    {
        const auto r = cell.reduced (s.f (1.0f));
        bevelBox (g, r, s.f (3.0f), i == 1 ? colour.brighter (0.2f) : Colours::panelLight.brighter (0.1f),
                  i == 1 ? colour.darker (0.2f) : Colours::panel, juce::Colours::black.withAlpha (0.7f), s.f (1.0f));
        // Black reads on the bright lit face, the dim text colour on the dark one. The label is
        // drawn as given, without the capitals that labelStrip applies.
        g.setColour (i == 1 ? juce::Colours::black : Colours::textDim);
        g.setFont (Art::font (true, s.f (11.0f)));
        g.drawText (label, r, juce::Justification::centred, false);
    });
}

juce::Image meterLight (const Scale& s, int w, int h, juce::Colour colour, int frames)
{
    return strip (s, w, h, frames, [&] (juce::Graphics& g, juce::Rectangle<float> cell, int i)
    {
        // Each frame is a brightness step of one lamp, unlike slotMeter, where frames light more
        // segments.
        const float level = frames > 1 ? (float) i / (float) (frames - 1) : 0.0f;
        const auto r = cell.reduced (s.f (0.5f));
        g.setColour (juce::Colours::black.withAlpha (0.8f));
        g.fillRoundedRectangle (r, s.f (1.5f));
        // Both factors reach 1 at full level. With five frames, frame 2 has level 0.5, giving
        // brightness 0.61 and saturation 0.75.
        g.setColour (colour.withMultipliedBrightness (0.22f + 0.78f * level).withMultipliedSaturation (0.5f + 0.5f * level));
        g.fillRoundedRectangle (r.reduced (s.f (1.0f)), s.f (1.0f));
        // With 2 to 100 frames only the last one passes and gets the white glint. A single frame
        // stays at level 0 and never does.
        if (level > 0.99f)
        {
            g.setColour (juce::Colours::white.withAlpha (0.35f));
            g.fillRect (r.reduced (s.f (1.5f)).removeFromTop (s.f (1.0f)));
        }
    });
}

juce::Image slotMeter (const Scale& s, int w, int h, int frames)
{
    return strip (s, w, h, frames, [&] (juce::Graphics& g, juce::Rectangle<float> cell, int i)
    {
        const auto r = cell.reduced (s.f (0.5f));
        g.setColour (juce::Colours::black.withAlpha (0.85f));
        g.fillRoundedRectangle (r, s.f (1.0f));
        // Frame 0 shows an unlit meter, so there is one segment fewer than frames, and frame i
        // lights the lowest i segments.
        const int segments = frames - 1;
        const float segH = (r.getHeight() - s.f (1.0f)) / (float) segments;
        for (int k = 0; k < segments; ++k)
        {
            // Counted upward from the bottom edge, since y grows downward. The 0.6 taken off the
            // height is the gap between neighbours.
            const auto seg = juce::Rectangle<float> (r.getX() + s.f (1.0f), r.getBottom() - s.f (1.0f) - segH * (float) (k + 1),
                                                     r.getWidth() - s.f (2.0f), segH - s.f (0.6f));
            // The top segment is red, the next two amber, the rest green. With 13 frames there are
            // 12 segments: 11 is red, 9 and 10 amber, 0 to 8 green.
            const auto colour = k >= segments - 1 ? Colours::red : (k >= segments - 3 ? Colours::amber : Colours::green);
            g.setColour (k < i ? colour : colour.withMultipliedBrightness (0.2f));
            g.fillRect (seg);
        }
    });
}

juce::Image button (const Scale& s, int w, int h, ButtonKind kind, const juce::String& label, juce::Colour accent, float textHeight)
{
    // These counts must stay in step with the frame lists at ButtonKind and with the decoding
    // below.
    const int frames = kind == ButtonKind::lit ? 6 : (kind == ButtonKind::plain ? 2 : 4);

    return strip (s, w, h, frames, [&] (juce::Graphics& g, juce::Rectangle<float> cell, int i)
    {
        // With every flag false, frame 0 is the resting look for all kinds.
        bool pressed = false, lit = false, marked = false, hover = false, disabled = false;

        switch (kind)
        {
            // Frames come in pairs: the remainder gives the pressed half, the quotient the state.
            // Frame 3 is 3 / 2 = 1 with remainder 1, so lit and pressed; frame 4 is marked and
            // released.
            case ButtonKind::lit:    pressed = (i % 2) == 1; lit = i / 2 == 1; marked = i / 2 == 2; break;
            case ButtonKind::state:  hover = i == 1; disabled = i == 2; pressed = i == 3; break;
            case ButtonKind::toggle: pressed = (i % 2) == 1; lit = i >= 2; break;
            case ButtonKind::plain:  pressed = i == 1; break;
        }

        const auto r = cell.reduced (s.f (1.0f));
        const float corner = s.f (3.5f);
        auto top = Colours::panelLight.brighter (0.25f), bottom = Colours::panelLight.darker (0.1f);
        if (hover)
            top = top.brighter (0.15f), bottom = bottom.brighter (0.15f);
        // Reversing the gradient puts the darker end on top, which makes the face look pushed in.
        // The swap must come before the darkening so that the new top is the one darkened.
        if (pressed)
            std::swap (top, bottom), top = top.darker (0.2f);
        if (disabled)
            top = Colours::panel, bottom = Colours::panel;
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        // The shadow is shifted down by the same amount that r is inset, so it has room inside the
        // cell.
        g.fillRoundedRectangle (r.translated (0.0f, s.f (1.0f)), corner);
        bevelBox (g, r, corner, top, bottom, juce::Colours::black.withAlpha (0.75f), s.f (1.0f));

        // A lamp strip at the top edge shows lit and marked states.
        const auto lamp = juce::Rectangle<float> (r.getX() + s.f (5.0f), r.getY() + s.f (3.0f), r.getWidth() - s.f (10.0f), s.f (2.5f));
        // In the state kind, frame 1 serves for both hover and on, so it lights the lamp as well
        // as brightening the face.
        if (lit || marked || hover && kind == ButtonKind::state)
        {
            const auto colour = marked ? accent.withAlpha (0.55f) : accent;
            // withAlpha replaces the alpha, so the halo is equally strong for lit and marked. Only
            // the lamp itself, painted over it, is fainter when marked.
            g.setColour (colour.withAlpha (0.35f));
            g.fillRoundedRectangle (lamp.expanded (s.f (1.5f)), s.f (2.0f));
            g.setColour (colour);
            g.fillRoundedRectangle (lamp, s.f (1.2f));
        }
        else
        {
            g.setColour (juce::Colours::black.withAlpha (0.5f));
            g.fillRoundedRectangle (lamp, s.f (1.2f));
        }

        if (label.isNotEmpty())
        {
            auto textColour = disabled ? Colours::textDim.withAlpha (0.5f) : (lit ? Colours::text : Colours::text.withAlpha (0.85f));
            g.setColour (textColour);
            g.setFont (Art::font (true, s.f (textHeight)));
            // Trimming the top centres the label in the space below the lamp, and the half-pixel
            // nudge makes it move with the press.
            g.drawText (label, r.withTrimmedTop (s.f (4.0f)).translated (0.0f, pressed ? s.f (0.5f) : 0.0f), juce::Justification::centred, false);
        }
    });
}

juce::Image drumKey (const Scale& s, int w, int h, bool sharp, juce::Colour accent)
{
    return strip (s, w, h, 3, [&] (juce::Graphics& g, juce::Rectangle<float> cell, int i)
    {
        // Frame 0 is an unmapped key, 1 a mapped one and 2 a mapped one held down. There is no
        // frame for pressing an unmapped key, so the pressed colours always come with the accent
        // bar.
        const bool mapped = i >= 1, pressed = i == 2;
        // Only the sides and bottom are inset; the key's top stays flush with the cell.
        const auto r = cell.reduced (s.f (sharp ? 0.5f : 0.75f), 0.0f).withTrimmedBottom (s.f (0.5f));
        const float corner = s.f (2.5f);
        if (sharp)
            bevelBox (g, r, corner, juce::Colour (pressed ? 0xff3a3e45 : 0xff2a2d32), juce::Colour (0xff0c0d0f), juce::Colours::black, s.f (1.0f));
        else
            bevelBox (g, r, corner, juce::Colour (pressed ? 0xffc9ccd0 : 0xffeceef0), juce::Colour (0xffbfc3c8), juce::Colour (0xff5b6067), s.f (1.0f));

        if (mapped)
        {
            const auto bar = juce::Rectangle<float> (r.getX() + s.f (2.0f), r.getBottom() - s.f (6.0f), r.getWidth() - s.f (4.0f), s.f (3.0f));
            g.setColour (accent.withAlpha (0.4f));
            g.fillRoundedRectangle (bar.expanded (s.f (1.0f)), s.f (1.5f));
            g.setColour (accent);
            g.fillRoundedRectangle (bar, s.f (1.0f));
        }
    });
}

juce::Image labelStrip (const Scale& s, int w, int h, const juce::StringArray& labels, juce::Colour colour, bool lit, float textHeight)
{
    // One frame per label, in list order, so the frame index is the label index. The lit flag
    // applies to the whole strip; showing both looks takes two strips. An empty list gives a blank
    // image one pixel high.
    return strip (s, w, h, labels.size(), [&] (juce::Graphics& g, juce::Rectangle<float> cell, int i)
    {
        const auto r = cell.reduced (s.f (0.5f));
        g.setColour (lit ? colour.withAlpha (0.22f) : juce::Colours::black.withAlpha (0.45f));
        g.fillRoundedRectangle (r, s.f (3.0f));
        g.setColour (lit ? colour : colour.withAlpha (0.25f));
        g.drawRoundedRectangle (r.reduced (s.f (0.5f)), s.f (3.0f), s.f (1.0f));
        g.setColour (lit ? colour.brighter (0.4f) : Colours::textDim);
        g.setFont (Art::font (true, s.f (textHeight)));
        g.drawText (labels[i].toUpperCase(), r, juce::Justification::centred, false);
    });
}

juce::Image segmentSwitch (const Scale& s, int w, int h, const juce::StringArray& items, juce::Colour accent)
{
    // An empty list still yields one frame with a single blank segment, and the division by n
    // below stays valid.
    const int n = juce::jmax (1, items.size());

    return strip (s, w, h, n, [&] (juce::Graphics& g, juce::Rectangle<float> cell, int i)
    {
        const auto r = cell.reduced (s.f (0.5f));
        g.setColour (Colours::well);
        g.fillRoundedRectangle (r, s.f (3.5f));
        const float segW = r.getWidth() / (float) n;
        for (int k = 0; k < n; ++k)
        {
            const auto seg = juce::Rectangle<float> (r.getX() + segW * (float) k, r.getY(), segW, r.getHeight()).reduced (s.f (1.5f));
            // Every frame draws all the items and raises only the one matching its index. With
            // three items, frame 1 has the middle third raised with black text.
            if (k == i)
                bevelBox (g, seg, s.f (2.5f), accent.brighter (0.1f), accent.darker (0.25f), juce::Colours::black.withAlpha (0.6f), s.f (1.0f));
            g.setColour (k == i ? juce::Colours::black : Colours::textDim);
            g.setFont (Art::font (true, s.f (10.5f)));
            g.drawText (items[k].toUpperCase(), seg, juce::Justification::centred, false);
        }
    });
}

juce::Image lcdSwitch (const Scale& s, int w, int h, const juce::StringArray& items, juce::Colour colour)
{
    // Unlike segmentSwitch, each frame shows just its own item, so long names have nearly the full
    // width. An empty list gives one frame with no text.
    return strip (s, w, h, juce::jmax (1, items.size()), [&] (juce::Graphics& g, juce::Rectangle<float> cell, int i)
    {
        const auto r = cell.reduced (s.f (0.5f));
        g.setColour (Colours::lcd);
        g.fillRoundedRectangle (r, s.f (3.0f));
        g.setColour (juce::Colours::black);
        g.drawRoundedRectangle (r.reduced (s.f (0.5f)), s.f (3.0f), s.f (1.0f));
        // Up and down marks on the right: it turns like a knob.
        const float ax = r.getRight() - s.f (8.0f), ay = r.getCentreY();
        juce::Path arrows;
        arrows.addTriangle (ax - s.f (3.0f), ay - s.f (2.0f), ax + s.f (3.0f), ay - s.f (2.0f), ax, ay - s.f (6.0f));
        arrows.addTriangle (ax - s.f (3.0f), ay + s.f (2.0f), ax + s.f (3.0f), ay + s.f (2.0f), ax, ay + s.f (6.0f));
        g.setColour (colour.withAlpha (0.45f));
        g.fillPath (arrows);
        g.setColour (colour);
        g.setFont (Art::font (true, s.f (11.0f)));
        // The arrows span 5 to 11 from the right edge, so trimming 14 keeps the text 3 clear of
        // them. The item's letter case is kept.
        g.drawText (items[i], r.withTrimmedRight (s.f (14.0f)), juce::Justification::centred, false);
    });
}

juce::Image selector (const Scale& s, int w, int h, int positions, juce::Colour accent)
{
    return strip (s, w, h, positions, [&] (juce::Graphics& g, juce::Rectangle<float> cell, int i)
    {
        const auto r = cell.reduced (s.f (0.5f));
        g.setColour (Colours::well);
        g.fillRoundedRectangle (r, r.getHeight() * 0.5f);
        // With zero positions strip never calls this lambda, so the division is not reached.
        const float slotW = r.getWidth() / (float) positions;
        for (int k = 0; k < positions; ++k)
        {
            const auto notch = juce::Rectangle<float> (s.f (2.0f), s.f (2.0f)).withCentre ({ r.getX() + slotW * ((float) k + 0.5f), r.getCentreY() });
            g.setColour (Colours::textDim.withAlpha (0.5f));
            g.fillEllipse (notch);
        }
        // Drawn after the notches so it hides the one it rests on. It is 12 narrower than its
        // slot, so w must be well above 12 per position. At one skin pixel per design pixel, w =
        // 121 with three positions gives slots of 40 and a thumb 28 wide.
        const auto thumb = juce::Rectangle<float> (r.getX() + slotW * (float) i, r.getY(), slotW, r.getHeight()).reduced (s.f (6.0f), s.f (1.5f));
        g.setColour (accent.withAlpha (0.3f));
        g.fillRoundedRectangle (thumb.expanded (s.f (1.5f)), thumb.getHeight() * 0.5f);
        g.setColour (accent);
        g.fillRoundedRectangle (thumb, thumb.getHeight() * 0.5f);
    });
}

juce::Image dragHandle (const Scale& s, int size, const juce::String& label, juce::Colour accent)
{
    return strip (s, size, size, 2, [&] (juce::Graphics& g, juce::Rectangle<float> cell, int i)
    {
        const auto r = cell.reduced (s.f (2.0f));
        // Frame 1 tints the top with the accent at partial alpha, so what lies behind the handle
        // shows through there. The outline is the full accent in both frames.
        bevelBox (g, r, s.f (8.0f), i == 1 ? accent.withAlpha (0.35f) : Colours::panelLight, Colours::panel, accent, s.f (1.5f));
        // A grip of dots and the label.
        g.setColour (accent);
        // Subtracting 1 from col centres the three columns on the handle. The rows start 30
        // percent down and are 7 apart, while the label is centred in the lower half, so a very
        // small handle would bring the two together.
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 3; ++col)
                g.fillEllipse (juce::Rectangle<float> (s.f (3.0f), s.f (3.0f))
                                   .withCentre ({ r.getCentreX() + s.f (8.0f) * (float) (col - 1), r.getY() + r.getHeight() * 0.3f + s.f (7.0f) * (float) row }));
        g.setColour (Colours::text);
        g.setFont (Art::font (true, s.f (11.0f)));
        g.drawText (label, r.withTrimmedTop (r.getHeight() * 0.5f), juce::Justification::centred, false);
    });
}
} // namespace SkinBuilder::ProductArt
