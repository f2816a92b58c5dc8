#include "widgets/FrameContainer.h"

FrameContainer::FrameContainer (const juce::ValueTree& containerElement, juce::Component& widget)
    : ContainedComponent::Container (widget),
      frame (containerElement)
{
    // First child, so the widget added later lies on top of the frame.
    addAndMakeVisible (frame, 0);
}

FrameContainer::~FrameContainer()
{
    // The update reads the frame's margins.
    cancelPendingUpdate();
}

void FrameContainer::resized()
{
    frame.setBounds (getLocalBounds());
}

juce::BorderSize<int> FrameContainer::getInsets() const
{
    return frame.getMargins();
}
