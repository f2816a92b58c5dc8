#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Linear sliders drawn as a flat grey bar with small glassy rounded thumbs. The base of the
// default look-and-feel and of the skinned sliders' own look-and-feels.
class DefaultSliderLAF : public juce::LookAndFeel_V3
{
public:
    DefaultSliderLAF();
    ~DefaultSliderLAF() override;

    void drawLinearSliderBackground (juce::Graphics&, int x, int y, int width, int height,
                                     float sliderPos, float minSliderPos, float maxSliderPos,
                                     const juce::Slider::SliderStyle, juce::Slider&) override;

    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height,
                                float sliderPos, float minSliderPos, float maxSliderPos,
                                const juce::Slider::SliderStyle, juce::Slider&) override;

    int getSliderThumbRadius (juce::Slider&) override;

    juce::Label* createSliderTextBox (juce::Slider&) override;

    // The thumb rectangles a linear slider style gets (empty for styles drawn by JUCE).
    static juce::Array<juce::Rectangle<int>> getThumbRectangles (int y, int height, float sliderPos,
                                                                 float minSliderPos, float maxSliderPos,
                                                                 juce::Slider::SliderStyle style,
                                                                 int thumbRadius);

    // One glassy thumb in the given base colour.
    static void drawThumb (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour baseColour);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DefaultSliderLAF)
};
