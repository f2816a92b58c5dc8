#pragma once

#include "widgets/AnimatedComponent.h"
#include "widgets/ContainedComponent.h"
#include "widgets/ImageStrip.h"
#include "widgets/ParameterController.h"
#include "widgets/WidgetIcon.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Skin;

// One frame of a film strip: the frame of its bound parameter's normalised value, or the frame
// an editor chooses, flashes or animates. Takes no mouse input of its own.
class ImgAnim : public juce::Component,
                public ImageStripComponent,
                public ParameterController,
                public ContainedComponent,
                public WidgetIcon
{
public:
    // An empty strip at frame 0; the owner sets the strip and calls stripChanged.
    explicit ImgAnim (const juce::String& name);
    ImgAnim (const juce::ValueTree& element, Skin& skin);
    ~ImgAnim() override;

    // juce::Component
    void paint (juce::Graphics&) override;

    // ImageStripComponent / AnimatedComponent
    void stripChanged() override;
    void frameChanged() override;
    void blinkToggled() override;

    // ParameterController
    bool acceptsParameter (Parameter*) override;
    void updateFromParameter (Parameter*) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImgAnim)
};

// One of a list of separate pictures, chosen through the frame operations. Without pictures
// it is a grey box with a one-pixel frame at its skin size.
class ImgPictureDisplay : public juce::Component,
                          public AnimatedComponent
{
public:
    ImgPictureDisplay (const juce::ValueTree& element, Skin& skin);
    ~ImgPictureDisplay() override;

    // juce::Component
    void paint (juce::Graphics&) override;

    // AnimatedComponent: false without pictures; otherwise the index clamped, true.
    bool setFrame (int n) override;
    int getFrame() const override { return currentPicture; }
    int getNumFrames() const override { return pictures.size(); }

    const juce::Array<juce::Image>& getPictures() const noexcept { return pictures; }

private:
    juce::Array<juce::Image> pictures;
    int currentPicture = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImgPictureDisplay)
};
