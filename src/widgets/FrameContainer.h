#pragma once

#include "widgets/ContainedComponent.h"
#include "widgets/FrameComponent.h"

// The "Frame" decoration: a frame with border and header around the widget.
class FrameContainer : public ContainedComponent::Container
{
public:
    FrameContainer (const juce::ValueTree& containerElement, juce::Component& widget);
    ~FrameContainer() override;

    void resized() override;
    juce::BorderSize<int> getInsets() const override;

    FrameComponent& getFrame() noexcept { return frame; }

private:
    FrameComponent frame;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrameContainer)
};
