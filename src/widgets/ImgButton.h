#pragma once

#include "widgets/ContainedComponent.h"
#include "widgets/ImageStrip.h"
#include "widgets/ParameterController.h"
#include "widgets/ParameterGesture.h"
#include "widgets/WidgetIcon.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Skin;

// The skin's button, drawn as one frame of a film strip and bound to one boolean parameter.
// A toggle flips the parameter on each click; a momentary button holds it true exactly while
// pressed. Each press opens one change gesture that its release closes.
class ImgButton : public juce::Button,
                  public ImageStripComponent,
                  public ParameterController,
                  public ContainedComponent,
                  public WidgetIcon
{
public:
    ImgButton (const juce::ValueTree& element, Skin& skin);
    ~ImgButton() override;

    // Separate frames for hover (1), press (3) and disabled (2); such buttons click on release.
    // The frame follows at the next hover, press or parameter change.
    void useStateFrames();
    bool usesStateFrames() const noexcept { return stateFrames; }

    // Recomputes the frame from the button's state; the editor calls it after changing baseFrame.
    void updateFrameFromState();

    bool isToggle() const noexcept { return getClickingTogglesState(); }

    // Momentary buttons in the plain scheme: the frame while released (pressed shows one more).
    int baseFrame = 0;

    // juce::Component
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void enablementChanged() override;

    // juce::Button
    void clicked (const juce::ModifierKeys&) override;
    void clicked() override;
    void paintButton (juce::Graphics&, bool isMouseOverButton, bool isButtonDown) override;
    void buttonStateChanged() override;

    // AnimatedComponent / ImageStripComponent
    void blinkToggled() override;
    void stripChanged() override;
    void frameChanged() override;

    // ParameterController
    bool acceptsParameter (Parameter*) override;
    void updateFromParameter (Parameter*) override;

    using juce::Button::addListener;
    using juce::Button::removeListener;
    using ParameterController::addListener;
    using ParameterController::removeListener;

    bool isGestureOpen() const noexcept { return gesture.isOpen(); }

protected:
    // Whether the pointer is over the button itself (children excluded); a seam for tests.
    virtual bool isPointerOver() const;
    // Whether a mouse button is held on the button.
    virtual bool isPointerButtonDown() const;

private:
    // Momentary buttons: the pressed state last written to the parameter.
    bool lastDownSent = false;
    bool stateFrames = false;

    bool releasing = false;
    bool pressTaken = false;
    ParameterGesture gesture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImgButton)
};
