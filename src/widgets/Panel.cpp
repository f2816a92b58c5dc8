/*
 * Builds a component from a skin element, with an optional background image and the child widgets
 * the skin creates. The constructor settles position and size, then takes ownership of the
 * children. Listener registration walks the tree as it stands, so widgets added after the call are
 * not reached.
 */
#include "widgets/Panel.h"
#include "widgets/Include.h"
#include "widgets/AttributeReaders.h"
#include "widgets/ContainedComponent.h"
#include "widgets/Skin.h"

namespace
{
const juce::Identifier backgroundAttribute { "background" };
const juce::Identifier controlsElement { "controls" };
constexpr int sizeWithoutAnything = 200;
} // namespace

Panel::Panel (const juce::ValueTree& element, Skin& skin)
    : FrameComponent (element)
{
    setTopLeftPosition (readPosition (element));

    const auto backgroundName = element.getProperty (backgroundAttribute).toString();
    const auto image = backgroundName.isNotEmpty() ? skin.getImage (backgroundName) : juce::Image();
    if (image != background)
    {
        background = image;
        setFillBackground (! background.isValid());
        if (background.isValid())
            setSize (clampComponentSize (background.getWidth()), clampComponentSize (background.getHeight()));
    }

    // The element's own size counts only without a valid image; otherwise the image has already
    // set it.
    if (! background.isValid())
    {
        const auto size = readSizeWH (element);
        setSize (size.x, size.y);
    }

    // One bad side replaces both: 0 by 50 becomes 200 by 200.
    if (getWidth() < 1 || getHeight() < 1)
        setSize (sizeWithoutAnything, sizeWithoutAnything);

    for (const auto& childElement : element.getChildWithName (controlsElement))
    {
        auto* child = skin.createComponent (childElement);
        if (child == nullptr)
            continue;
        // The destructor deletes every entry, so a component listed twice would be deleted twice.
        if (! children.contains (child))
            children.add (child);
        addAndMakeVisible (child);
    }
}

Panel::~Panel()
{
    children.clear (true);
}

void Panel::paint (juce::Graphics& g)
{
    // Source and destination rectangles match, so the image is drawn unscaled, and a panel smaller
    // than its image shows the top-left part.
    if (background.isValid())
        g.drawImage (background, 0, 0, getWidth(), getHeight(), 0, 0, getWidth(), getHeight());
    FrameComponent::paint (g);
}

void Panel::addParameterControllerListener (ParameterController::Listener* listener)
{
    if (listener == nullptr)
        return;

    for (auto* child : getChildren())
    {
        // Only the first matching type is used: a child that is itself a controller is not also
        // searched as a container.
        if (auto* panel = dynamic_cast<Panel*> (child))
            panel->addParameterControllerListener (listener);
        else if (auto* include = dynamic_cast<Include*> (child))
        {
            // Included widgets are operated like any other: the editor hears them too.
            if (auto* includedPanel = dynamic_cast<Panel*> (include->getIncludedPanel()))
                includedPanel->addParameterControllerListener (listener);
        }
        else if (auto* controller = dynamic_cast<ParameterController*> (child))
            controller->addListener (listener);
        else if (auto* container = dynamic_cast<ContainedComponent::Container*> (child))
            if (auto* widgetController = dynamic_cast<ParameterController*> (&container->getWidget()))
                widgetController->addListener (listener);
    }
}
