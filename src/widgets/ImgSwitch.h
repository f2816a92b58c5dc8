#pragma once

#include "widgets/ContainedComponent.h"
#include "widgets/DefaultSliderLAF.h"
#include "widgets/ImageStrip.h"
#include "widgets/ParameterController.h"
#include "widgets/ParameterGesture.h"
#include "widgets/WidgetIcon.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Skin;

// The skin's multi-position switch over the whole values of one integer parameter (integer,
// enumeration, note), drawn as one frame of a film strip. Rotary: turned by a vertical drag,
// the values spread over the strip or over a sub-range of it. Vertical and horizontal: a lever
// whose value lies along its length, between margins and the lever's handle.
class ImgSwitch : public juce::Slider,
                  public ImageStripComponent,
                  public ParameterController,
                  public ContainedComponent,
                  public WidgetIcon
{
public:
    // A thumb radius of 0, so that only the switch's own mapping places values along its length.
    class LF : public DefaultSliderLAF
    {
    public:
        explicit LF (ImgSwitch& ownerSwitch) : owner (ownerSwitch) {}
        int getSliderThumbRadius (juce::Slider&) override { return 0; }
        ImgSwitch& getOwner() const noexcept { return owner; }

    private:
        ImgSwitch& owner;
    };

    enum Style
    {
        rotary = 0,
        vertical = 1,
        horizontal = 2
    };

    ImgSwitch (const juce::ValueTree& element, Skin& skin);
    ~ImgSwitch() override;

    // Stores the number; 0 rotary, 1 vertical, 2 horizontal, another number leaves the slider
    // style as it is. The proportion mapping is not recomputed.
    void setStyle (int newStyle);
    int getStyle() const noexcept { return style; }

    // Shows the frame of the current value.
    void updateFrame();

    // Moves the value by whole steps of the interval (1 without one), stopping at the ends;
    // a click on a rotary switch does this.
    void stepValue (int steps);

    juce::BorderSize<int> getBorder() const noexcept { return border; }
    int getThumbSize() const noexcept { return thumbSize; }
    double getProportionScale() const noexcept { return proportionScale; }
    double getProportionOffset() const noexcept { return proportionOffset; }
    bool isNoDrag() const noexcept { return noDrag; }
    bool hasExtraFrame() const noexcept { return imgHasExtraFrame; }
    juce::Range<int> getImgFrames() const noexcept { return imgFrames; }
    juce::Range<int> getFrameRange() const noexcept { return frameRange; }

    // juce::Component
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void enablementChanged() override;
    void paint (juce::Graphics&) override;

    // juce::Slider
    void startedDragging() override;
    void stoppedDragging() override;
    void valueChanged() override;
    double proportionOfLengthToValue (double proportion) override;
    double valueToProportionOfLength (double value) override;

    // AnimatedComponent
    int getPreviousFrame() const override;
    int getNextFrame() const override;
    int getPreviousPageFrame() const override;
    int getNextPageFrame() const override;

    // ImageStripComponent
    void stripChanged() override;
    void frameChanged() override;

    // ParameterController
    bool acceptsParameter (Parameter*) override;
    void updateFromParameter (Parameter*) override;
    void parameterAdded (Parameter*) override;

    using juce::Slider::addListener;
    using juce::Slider::removeListener;
    using ParameterController::addListener;
    using ParameterController::removeListener;

    bool isGestureOpen() const noexcept { return gesture.isOpen(); }

private:
    void recomputeProportionMapping();
    void computeFrameRange();
    bool isSteppingWithinRange() const noexcept;
    int rotaryFrameForValue (double value) const;
    int pageFrame (int valueStep) const;

    LF lookAndFeel { *this };
    int style = rotary;
    // Margins along the length: left at the minimum end, right at the maximum end.
    juce::BorderSize<int> border;
    int thumbSize = 0;
    double proportionScale = 1.0;
    double proportionOffset = 0.0;
    bool noDrag = false;
    bool imgHasExtraFrame = false;
    // 1-based, as the skin gives it.
    juce::Range<int> imgFrames;
    // 0-based first and last frame the rotary style spreads the values over.
    juce::Range<int> frameRange;

    bool pressTaken = false;
    ParameterGesture gesture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImgSwitch)
};
