/*
 * Paints linear sliders as a grey bar with gradient-filled thumbs. For the two horizontal styles
 * it handles, drawLinearSliderThumb gets the rectangles from getThumbRectangles and passes each to
 * drawThumb; thumbs of other styles go to LookAndFeel_V2. Both helpers are static and keep no
 * state, so other drawing code can call them without an instance.
 */
#include "widgets/DefaultSliderLAF.h"

DefaultSliderLAF::DefaultSliderLAF()
{
    setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xFF000000));
    setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xFF808080));
}

DefaultSliderLAF::~DefaultSliderLAF() = default;

void DefaultSliderLAF::drawLinearSliderBackground (juce::Graphics& g, int x, int y, int width, int height,
                                                   float, float, float, const juce::Slider::SliderStyle,
                                                   juce::Slider&)
{
    // One horizontal bar whatever the style: the skinned sliders draw their own tracks.
    g.setColour (juce::Colour (0xFF808080));
    // The bar is 6 pixels thick and centred: at height 20 it covers y + 7 to y + 13.
    g.fillRect (x, y + height / 2 - 3, width, 6);
}

juce::Array<juce::Rectangle<int>> DefaultSliderLAF::getThumbRectangles (int y, int height, float sliderPos,
                                                                        float minSliderPos, float maxSliderPos,
                                                                        juce::Slider::SliderStyle style,
                                                                        int thumbRadius)
{
    // The radius serves as the thumb's full width, capped at 8, so the 10 from
    // getSliderThumbRadius gives a thumb 8 wide.
    const int m = juce::jmin (thumbRadius, 8);
    juce::Array<juce::Rectangle<int>> thumbs;
    if (style == juce::Slider::LinearHorizontal)
    {
        // Centred on the slider position: position 50 with width 8 covers x 46 to 54.
        thumbs.add ({ (int) sliderPos - m / 2, y, m, height });
    }
    else if (style == juce::Slider::TwoValueHorizontal)
    {
        // The thumbs sit just outside the selected range.
        thumbs.add ({ (int) minSliderPos - m + 1, y, m, height });
        // With a range of 30 to 80 and width 8, the lower thumb covers x 23 to 31 and the upper
        // one 80 to 88.
        thumbs.add ({ (int) maxSliderPos, y, m, height });
    }
    return thumbs;
}

void DefaultSliderLAF::drawThumb (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour c)
{
    const float x = (float) area.getX(), y = (float) area.getY();
    const float w = (float) area.getWidth(), h = (float) area.getHeight();

    juce::Path outline;
    // The half-pixel inset keeps the one-pixel outline inside the area and on whole pixels.
    outline.addRoundedRectangle (x + 0.5f, y + 0.5f, w - 1.0f, h - 1.0f, 2.0f);

    g.setGradientFill (juce::ColourGradient (c.brighter (0.2f), 0.0f, 0.0f, c.darker (0.25f), 0.0f, h, false));
    g.fillPath (outline);

    const float a = c.getFloatAlpha();
    const float b = c.getBrightness();
    // Guards the division by h in the transform below.
    if (h > 0.0f)
    {
        // Squaring the brightness makes the highlight fade quickly on dark colours: an opaque
        // colour gets 0.4 at brightness 1 but only 0.1 at 0.5.
        g.setColour (juce::Colours::white.withAlpha (0.4f * a * b * b));
        g.strokePath (outline, juce::PathStrokeType (1.0f),
                      juce::AffineTransform::translation (0.0f, 1.0f).scaled (1.0f, (h - 1.6f) / h));
    }

    // Drawn last, so the dark edge lies over the highlight.
    g.setColour (juce::Colours::black.withAlpha (0.4f * a));
    g.strokePath (outline, juce::PathStrokeType (1.0f));
}

void DefaultSliderLAF::drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height,
                                              float sliderPos, float minSliderPos, float maxSliderPos,
                                              const juce::Slider::SliderStyle style, juce::Slider& slider)
{
    if (style != juce::Slider::LinearHorizontal && style != juce::Slider::TwoValueHorizontal)
    {
        juce::LookAndFeel_V2::drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos,
                                                     maxSliderPos, style, slider);
        return;
    }

    const auto base = findColour (juce::TextButton::buttonColourId);
    for (auto r : getThumbRectangles (y, height, sliderPos, minSliderPos, maxSliderPos, style,
                                      getSliderThumbRadius (slider)))
        drawThumb (g, r, base);
}

int DefaultSliderLAF::getSliderThumbRadius (juce::Slider&) { return 10; }

juce::Label* DefaultSliderLAF::createSliderTextBox (juce::Slider& slider)
{
    // The caller owns the label. For the LinearBar style, bold is added to the font's existing
    // style flags rather than replacing them.
    auto* label = juce::LookAndFeel_V2::createSliderTextBox (slider);
    if (label != nullptr && slider.getSliderStyle() == juce::Slider::LinearBar)
        label->setFont (label->getFont().withStyle (label->getFont().getStyleFlags() | juce::Font::bold));
    return label;
}
