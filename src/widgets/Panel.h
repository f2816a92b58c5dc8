#pragma once

#include "widgets/FrameComponent.h"
#include "widgets/ParameterController.h"

class Skin;

// A rectangle of the skin, sized by its background image or by "w" and "h", holding the
// components built from its "controls" element. The root of every GUI is a panel.
class Panel : public FrameComponent
{
public:
    Panel (const juce::ValueTree& element, Skin& skin);
    ~Panel() override;

    void paint (juce::Graphics&) override;

    const juce::Image& getBackground() const noexcept { return background; }

    // The components built from "controls", in document order (owned by the panel).
    const juce::OwnedArray<juce::Component>& getChildrenBuilt() const noexcept { return children; }
    int getNumChildrenBuilt() const noexcept { return children.size(); }
    juce::Component* getChildBuilt (int index) const noexcept { return children[index]; }

    // Gives the listener to every parameter-bound widget of this panel and of nested panels,
    // widgets wrapped in a decoration and widgets inside includes included.
    void addParameterControllerListener (ParameterController::Listener* listener);

private:
    juce::Image background;
    juce::OwnedArray<juce::Component> children;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Panel)
};
