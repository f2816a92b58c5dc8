#pragma once

#include "widgets/AnimatedComponent.h"
#include "widgets/ContainedComponent.h"
#include "widgets/DefaultSliderLAF.h"
#include "widgets/ParameterController.h"
#include "widgets/ParameterGesture.h"
#include "widgets/WidgetIcon.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Skin;

// The skin's linear fader: a vertical or horizontal slider whose only drawing is a thumb
// image moving along a track that belongs to the panel's background. A float parameter is
// driven through its normalised value (0 to 1); an integer or boolean parameter through its
// whole values, the slider taking the parameter's range.
class ImgSlider : public juce::Slider,
                  public ParameterController,
                  public ContainedComponent,
                  public WidgetIcon,
                  public AnimatedComponent
{
public:
    // Draws the owner's thumb image unscaled; the track is left to the background.
    class LF : public DefaultSliderLAF
    {
    public:
        explicit LF (ImgSlider& ownerSlider) : owner (ownerSlider) {}

        void drawLinearSliderBackground (juce::Graphics&, int x, int y, int width, int height,
                                         float sliderPos, float minSliderPos, float maxSliderPos,
                                         const juce::Slider::SliderStyle, juce::Slider&) override;
        void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height,
                                    float sliderPos, float minSliderPos, float maxSliderPos,
                                    const juce::Slider::SliderStyle, juce::Slider&) override;
        // Half the thumb image along the track; JUCE insets the track by it at both ends.
        int getSliderThumbRadius (juce::Slider&) override;

    private:
        ImgSlider& owner;
    };

    enum Style
    {
        vertical = 0,
        horizontal = 1
    };

    ImgSlider (const juce::ValueTree& element, Skin& skin);
    ~ImgSlider() override;

    // 0 vertical, 1 horizontal; another number is stored but leaves the slider style as it is.
    void setStyle (int newStyle);
    int getStyle() const noexcept { return style; }

    const juce::Image& getThumbImage() const noexcept { return thumbImage; }
    bool isIntegerMode() const noexcept { return integerMode; }

    // juce::Component
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // juce::Slider
    void startedDragging() override;
    void stoppedDragging() override;
    void valueChanged() override;

    // ParameterController
    bool acceptsParameter (Parameter*) override;
    void updateFromParameter (Parameter*) override;
    void parameterAdded (Parameter*) override;

    // AnimatedComponent: frames are pixels along the track, or in integer mode the whole
    // values counted from the minimum (frame 0 is the minimum).
    bool setFrame (int frame) override;
    int getFrame() const override;
    int getNumFrames() const override;

    using juce::Slider::addListener;
    using juce::Slider::removeListener;
    using ParameterController::addListener;
    using ParameterController::removeListener;

    bool isGestureOpen() const noexcept { return gesture.isOpen(); }

private:
    juce::Image thumbImage;
    int style = vertical;
    bool integerMode = false;
    LF lookAndFeel { *this };

    bool pressTaken = false;
    ParameterGesture gesture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImgSlider)
};
