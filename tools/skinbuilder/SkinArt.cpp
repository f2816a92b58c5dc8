#include "SkinArt.h"
#include "BrumveltBinaryData.h"

namespace SkinBuilder::Art
{
namespace
{
juce::Image blank (int w, int h)
{
    return juce::Image (juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, h), true, juce::SoftwareImageType());
}
} // namespace

namespace
{
juce::Typeface::Ptr& typefaceSlot (bool bold)
{
    static juce::Typeface::Ptr regular, boldFace;
    return bold ? boldFace : regular;
}
} // namespace

juce::Font font (bool bold, float height)
{
    // Made on first use, never from the system's fonts.
    auto& face = typefaceSlot (bold);

    if (face == nullptr)
        face = bold ? juce::Typeface::createSystemTypefaceFor (BrumveltData::FontBold_ttf, (size_t) BrumveltData::FontBold_ttfSize)
                    : juce::Typeface::createSystemTypefaceFor (BrumveltData::FontRegular_ttf, (size_t) BrumveltData::FontRegular_ttfSize);

    return juce::Font (face).withHeight (height);
}

void releaseFonts()
{
    typefaceSlot (false) = nullptr;
    typefaceSlot (true) = nullptr;
    juce::Typeface::clearTypefaceCache();
}

Palette lightPalette()
{
    return { juce::Colour (0xffe9e6df), juce::Colour (0xffc9c4b8), juce::Colour (0xff8f897c),
             juce::Colour (0xffd9682b), juce::Colour (0xff2b2925) };
}

Palette darkPalette()
{
    return { juce::Colour (0xff34373d), juce::Colour (0xff1f2125), juce::Colour (0xff53575f),
             juce::Colour (0xff3fb6c8), juce::Colour (0xffe4e6ea) };
}

juce::Image background (const Scale& s, int w, int h, const Palette& p, int gridStep, const juce::String& title)
{
    auto image = blank (s (w), s (h));
    juce::Graphics g (image);
    const auto area = image.getBounds().toFloat();

    g.setGradientFill (juce::ColourGradient (p.back, 0.0f, 0.0f, p.backDark, 0.0f, area.getHeight(), false));
    g.fillAll();

    if (gridStep > 0)
    {
        g.setColour (p.line.withAlpha (0.35f));
        const float step = s.f ((float) gridStep);

        for (float x = step; x < area.getWidth(); x += step)
            g.fillRect (juce::Rectangle<float> (x, 0.0f, s.f (1.0f), area.getHeight()));

        for (float y = step; y < area.getHeight(); y += step)
            g.fillRect (juce::Rectangle<float> (0.0f, y, area.getWidth(), s.f (1.0f)));
    }

    g.setColour (p.line);
    g.drawRect (area, s.f (2.0f));

    if (title.isNotEmpty())
    {
        g.setColour (p.text);
        g.setFont (font (true, s.f (16.0f)));
        g.drawText (title, area.reduced (s.f (10.0f), s.f (6.0f)).removeFromTop (s.f (20.0f)),
                    juce::Justification::centredLeft, false);
    }

    return image;
}

juce::Image knobStrip (const Scale& s, int size, int frames, const Palette& p)
{
    frames = juce::jmax (1, frames);
    const int px = s (size);
    auto image = blank (px, px * frames);
    juce::Graphics g (image);

    constexpr float startAngle = juce::MathConstants<float>::pi * 1.25f;
    constexpr float travel = juce::MathConstants<float>::pi * 1.5f;

    for (int i = 0; i < frames; ++i)
    {
        const auto cell = juce::Rectangle<float> (0.0f, (float) (i * px), (float) px, (float) px);
        const auto body = cell.reduced ((float) px * 0.12f);
        const float proportion = frames > 1 ? (float) i / (float) (frames - 1) : 0.0f;
        const float angle = startAngle + travel * proportion - juce::MathConstants<float>::twoPi;
        const auto centre = body.getCentre();
        const float radius = body.getWidth() * 0.5f;

        juce::Path track;
        track.addCentredArc (centre.x, centre.y, radius + (float) px * 0.07f, radius + (float) px * 0.07f, 0.0f,
                             -travel * 0.5f, travel * 0.5f, true);
        g.setColour (p.line);
        g.strokePath (track, juce::PathStrokeType ((float) px * 0.04f));

        juce::Path value;
        value.addCentredArc (centre.x, centre.y, radius + (float) px * 0.07f, radius + (float) px * 0.07f, 0.0f,
                             -travel * 0.5f, -travel * 0.5f + travel * proportion, true);
        g.setColour (p.accent);
        g.strokePath (value, juce::PathStrokeType ((float) px * 0.04f));

        g.setGradientFill (juce::ColourGradient (p.back.brighter (0.2f), body.getX(), body.getY(),
                                                 p.backDark, body.getRight(), body.getBottom(), false));
        g.fillEllipse (body);
        g.setColour (p.line.darker (0.3f));
        g.drawEllipse (body, s.f (1.0f));

        const auto tip = centre.getPointOnCircumference (radius * 0.8f, angle);
        const auto root = centre.getPointOnCircumference (radius * 0.25f, angle);
        g.setColour (p.text);
        g.drawLine ({ root, tip }, juce::jmax (1.0f, (float) px * 0.06f));
    }

    return image;
}

juce::Image buttonStrip (const Scale& s, int w, int h, int frames, const Palette& p, const juce::String& label)
{
    frames = juce::jmax (1, frames);
    const int pw = s (w), ph = s (h);
    auto image = blank (pw, ph * frames);
    juce::Graphics g (image);

    for (int i = 0; i < frames; ++i)
    {
        const bool down = (i % 2) == 1;
        const auto cell = juce::Rectangle<float> (0.0f, (float) (i * ph), (float) pw, (float) ph).reduced (s.f (1.0f));
        g.setColour (down ? p.accent : p.back.brighter (0.1f));
        g.fillRoundedRectangle (cell, s.f (4.0f));
        g.setColour (p.line.darker (0.2f));
        g.drawRoundedRectangle (cell, s.f (4.0f), s.f (1.0f));

        if (label.isNotEmpty())
        {
            g.setColour (down ? p.back : p.text);
            g.setFont (font (true, (float) ph * 0.45f));
            g.drawText (label, cell, juce::Justification::centred, false);
        }
    }

    return image;
}

juce::Image switchStrip (const Scale& s, int w, int h, int frames, const Palette& p)
{
    frames = juce::jmax (1, frames);
    const int pw = s (w), ph = s (h);
    auto image = blank (pw, ph * frames);
    juce::Graphics g (image);

    for (int i = 0; i < frames; ++i)
    {
        const auto cell = juce::Rectangle<float> (0.0f, (float) (i * ph), (float) pw, (float) ph).reduced (s.f (1.0f));
        g.setColour (p.backDark);
        g.fillRoundedRectangle (cell, cell.getWidth() * 0.3f);

        const float slot = cell.getHeight() / (float) frames;
        const auto thumb = juce::Rectangle<float> (cell.getX(), cell.getY() + slot * (float) i, cell.getWidth(), slot)
                               .reduced (s.f (2.0f));
        g.setColour (p.accent);
        g.fillRoundedRectangle (thumb, thumb.getWidth() * 0.3f);
    }

    return image;
}

juce::Image sliderThumb (const Scale& s, int w, int h, const Palette& p)
{
    auto image = blank (s (w), s (h));
    juce::Graphics g (image);
    const auto area = image.getBounds().toFloat().reduced (s.f (1.0f));
    g.setColour (p.back.brighter (0.2f));
    g.fillRoundedRectangle (area, s.f (3.0f));
    g.setColour (p.accent);
    g.fillRect (area.withSizeKeepingCentre (area.getWidth(), s.f (2.0f)));
    g.setColour (p.line.darker (0.2f));
    g.drawRoundedRectangle (area, s.f (3.0f), s.f (1.0f));
    return image;
}

juce::Image plain (int w, int h, juce::Colour c)
{
    auto image = blank (w, h);
    image.clear (image.getBounds(), c);
    return image;
}
} // namespace SkinBuilder::Art
