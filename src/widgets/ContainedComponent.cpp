#include "widgets/ContainedComponent.h"
#include "widgets/FrameContainer.h"
#include "widgets/LabelContainer.h"
#include "widgets/ScaleContainers.h"
#include "parameters/SharedIdentifiers.h"
#include "widgets/SkinLimits.h"

namespace
{
using ContainerMaker = std::unique_ptr<ContainedComponent::Container> (*) (const juce::ValueTree&, juce::Component&);

template <typename Kind>
std::unique_ptr<ContainedComponent::Container> makeContainer (const juce::ValueTree& element, juce::Component& widget)
{
    return std::make_unique<Kind> (element, widget);
}

std::unique_ptr<ContainedComponent::Container> makeFrameContainer (const juce::ValueTree& element, juce::Component& widget)
{
    return std::make_unique<FrameContainer> (element, widget);
}

struct ContainerKind
{
    const juce::Identifier& type;
    ContainerMaker make; // null: this kind of decoration builds nothing yet
};

// Tested in this order; the first kind whose type matches is built.
const ContainerKind containerKinds[] = {
    { SharedIdentifiers::FrameContainerType::CircularScale, makeContainer<CircularScaleContainer> },
    { SharedIdentifiers::FrameContainerType::Label, makeContainer<LabelContainer> },
    { SharedIdentifiers::FrameContainerType::Frame, makeFrameContainer },
    { SharedIdentifiers::FrameContainerType::LinearScale, makeContainer<LinearScaleContainer> },
};

// The sum of a widget's size and the insets stays a sane component size, whatever the skin says.
int clampedSide (int widgetSide, int before, int after)
{
    const auto total = (juce::int64) widgetSide + before + after;
    return (int) juce::jlimit ((juce::int64) 0, (juce::int64) SkinLimits::maxComponentSize, total);
}
} // namespace

ContainedComponent::~ContainedComponent() = default;

void ContainedComponent::createContainer (const juce::ValueTree& element, juce::Component& widget)
{
    const auto containerElement = element.getChildWithName (SharedIdentifiers::FrameContainerType::Container);
    if (! containerElement.isValid() || ! containerElement.hasProperty ("type"))
        return;

    const auto type = containerElement.getProperty ("type").toString();

    for (const auto& kind : containerKinds)
    {
        if (kind.type.toString() != type)
            continue;
        if (kind.make == nullptr)
            return;

        // The new container listens from here on; one already wrapped around the widget stops
        // listening and hands the widget back to its own parent, where the new one takes it.
        auto made = kind.make (containerElement, widget);

        if (auto* old = container.get())
        {
            widget.removeComponentListener (old);
            auto* parent = old->getParentComponent();
            if (parent != nullptr && widget.getParentComponent() == old)
            {
                const auto shownAt = old->isUpdatePending() ? old->getRequestedPosition()
                                                            : widget.getPosition() + old->getPosition();
                old->cancelPendingUpdate();
                widget.setTopLeftPosition (shownAt);
                parent->addChildComponent (widget);
            }
        }

        container = std::move (made);
        return;
    }
}

//==============================================================================
ContainedComponent::Container::Container (juce::Component& w)
    : widget (&w)
{
    setInterceptsMouseClicks (false, true);
    widget->removeComponentListener (this);
    widget->addComponentListener (this);
}

ContainedComponent::Container::~Container()
{
    cancelPendingUpdate();
    widget->removeComponentListener (this);
}

juce::BorderSize<int> ContainedComponent::Container::getInsets() const { return {}; }
void ContainedComponent::Container::layoutDecorations() {}
void ContainedComponent::Container::paintDecorations (juce::Graphics&) {}
void ContainedComponent::Container::updateLabelVisibility() {}

void ContainedComponent::Container::paint (juce::Graphics& g)
{
    if (decorationsEnabled)
        paintDecorations (g);
}

void ContainedComponent::Container::componentParentHierarchyChanged (juce::Component& component)
{
    if (&component != widget)
        return;

    auto* parent = widget->getParentComponent();
    if (parent == nullptr || parent == this)
        return;

    // Take the widget's place: on top in its parent, with the widget inside.
    parent->addAndMakeVisible (this);
    widget->setVisible (true);
    addAndMakeVisible (widget);

    if (! attached)
    {
        attached = true;
        componentMovedOrResized (*widget, true, true);
    }
}

void ContainedComponent::Container::componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized)
{
    if (&component != widget || widget->getParentComponent() != this || placingWidget)
        return;

    // Decorations whose room depends on the widget's size (scales, captions) report it only
    // once laid out for that size.
    if (wasResized)
        layoutDecorations();

    const auto insets = getInsets();

    if (wasResized)
    {
        setBounds (getX(), getY(),
                   clampedSide (widget->getWidth(), insets.getLeft(), insets.getRight()),
                   clampedSide (widget->getHeight(), insets.getTop(), insets.getBottom()));
    }

    if (wasMoved)
    {
        // A burst of moves ends where the last one asked, so every move records its position.
        requestedPosition = widget->getPosition();
        triggerAsyncUpdate();

        const juce::ScopedValueSetter<bool> placing (placingWidget, true);
        widget->setTopLeftPosition (insets.getLeft(), insets.getTop());
    }
}

void ContainedComponent::Container::componentVisibilityChanged (juce::Component& component)
{
    if (&component == widget && widget->getParentComponent() == this)
        setVisible (widget->isVisible());
}

void ContainedComponent::Container::handleAsyncUpdate()
{
    const auto insets = getInsets();
    setTopLeftPosition (requestedPosition.x - insets.getLeft(), requestedPosition.y - insets.getTop());
}
