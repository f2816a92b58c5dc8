#pragma once

#include "widgets/ContainedComponent.h"
#include "widgets/ImageStrip.h"
#include "widgets/ParameterController.h"
#include "widgets/ParameterGesture.h"
#include "widgets/WidgetIcon.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Skin;

// The skin's rotary knob: a slider from 0 to 1 over the normalised value of one float
// parameter, drawn as one frame of a film strip. Turning it writes the parameter inside one
// change gesture per touch; a change from elsewhere moves it without writing back.
//
// Presses, drags and releases with Shift or the right button are left to the editor (reset,
// parameter pop-up); a release still ends the gesture its own press opened.
class ImgKnob : public juce::Slider,
                public ImageStripComponent,
                public ParameterController,
                public ContainedComponent,
                public WidgetIcon
{
public:
    ImgKnob (const juce::ValueTree& element, Skin& skin);
    // The same slider settings without an element: no name, strip, parameter or decoration.
    ImgKnob();
    ~ImgKnob() override;

    // juce::Component
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // juce::Slider
    void startedDragging() override;
    void stoppedDragging() override;
    void valueChanged() override;

    // AnimatedComponent / ImageStripComponent
    bool setFrame (int frame) override;
    int getPreviousPageFrame() const override;
    int getNextPageFrame() const override;
    void stripChanged() override;
    void frameChanged() override;

    // ParameterController
    bool acceptsParameter (Parameter*) override;
    void updateFromParameter (Parameter*) override;

    // Both the slider's and the controller's listeners.
    using juce::Slider::addListener;
    using juce::Slider::removeListener;
    using ParameterController::addListener;
    using ParameterController::removeListener;

    // True while a change gesture opened by this knob is open.
    bool isGestureOpen() const noexcept { return gesture.isOpen(); }

private:
    void initialiseSlider();
    void showFrameOfValue();
    int getPageStep() const;

    // The slider took the press, so the release goes to it whatever the modifiers.
    bool pressTaken = false;
    // The parameter whose gesture this knob opened; closed at the latest when the knob goes.
    ParameterGesture gesture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImgKnob)
};
