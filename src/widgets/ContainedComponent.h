#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Mixin for skin widgets that may carry a decoration (frame, scale or caption) described by a
// "Container" child of their element. The widget owns its container.
class ContainedComponent
{
public:
    class Container;

    ContainedComponent() = default;
    virtual ~ContainedComponent();

    // Builds the decoration named by the element's first "Container" child, if any; call it as
    // the last step of the widget's constructor, after bounds and binding.
    void createContainer (const juce::ValueTree& element, juce::Component& widget);

    Container* getContainer() const noexcept { return container.get(); }

private:
    std::unique_ptr<Container> container;

    JUCE_DECLARE_NON_COPYABLE (ContainedComponent)
};

// Puts itself in the widget's place in its parent, takes the widget inside, grows by the room
// of the decoration and follows the widget's position, size and visibility.
class ContainedComponent::Container : public juce::Component,
                                      public juce::ComponentListener,
                                      public juce::AsyncUpdater
{
public:
    explicit Container (juce::Component& widget);
    ~Container() override;

    virtual juce::BorderSize<int> getInsets() const;
    virtual void layoutDecorations();
    virtual void paintDecorations (juce::Graphics&);
    virtual void updateLabelVisibility();

    void paint (juce::Graphics&) override;

    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void handleAsyncUpdate() override;

    juce::Component& getWidget() const noexcept { return *widget; }
    juce::Point<int> getRequestedPosition() const noexcept { return requestedPosition; }
    bool isAttached() const noexcept { return attached; }
    bool areDecorationsEnabled() const noexcept { return decorationsEnabled; }

private:
    juce::Component* widget;
    juce::Point<int> requestedPosition;
    bool attached = false;
    bool decorationsEnabled = true;
    bool placingWidget = false; // our own moves of the widget are not requests

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Container)
};
