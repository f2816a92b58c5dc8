/*
 * Finds the scale factor that applies to a component and uses it to place components. The search
 * climbs the parents to the nearest owner and otherwise ends at a shared instance made on demand.
 * Placing divides an area by the factor and lets a transform enlarge it again, so bounds and
 * transform belong together.
 */
#include "widgets/ScaledGUI.h"

#include <cmath>

namespace
{
ScaledGUI* processWideInstance = nullptr;

// Owns the process-wide factor until JUCE shuts down.
struct ProcessWideScale : juce::DeletedAtShutdown
{
    ScaledGUI scaled;
};
} // namespace

ScaledGUI::~ScaledGUI()
{
    // Instances held by editors also come through here and must leave the shared pointer alone.
    if (processWideInstance == this)
        processWideInstance = nullptr;
}

ScaledGUI* ScaledGUI::getInstance()
{
    // The new object is not leaked: DeletedAtShutdown registers it for deletion.
    if (processWideInstance == nullptr)
        processWideInstance = &(new ProcessWideScale())->scaled;

    return processWideInstance;
}

ScaledGUI::Owner* ScaledGUI::findOwner (const juce::Component* component)
{
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
        if (auto* owner = dynamic_cast<Owner*> (const_cast<juce::Component*> (c)))
            return owner;

    return nullptr;
}

ScaledGUI& ScaledGUI::forComponent (const juce::Component* component)
{
    if (auto* owner = findOwner (component))
        return owner->getInstanceScale();

    return *getInstance();
}

void ScaledGUI::setScale (float newScale) noexcept
{
    // A zero-width root panel (or a corrupt skin) would make every later division infinite.
    if (std::isfinite (newScale) && newScale > 0.0f)
        scale = newScale;
}

void ScaledGUI::applyScale (juce::Component& component) const
{
    component.setTransform (juce::AffineTransform::scale (scale));
}

void ScaledGUI::setScaledBounds (juce::Component& component, juce::Rectangle<int> area) const
{
    const float x = (float) area.getX() / scale;
    const float y = (float) area.getY() / scale;
    const float right = x + (float) area.getWidth() / scale;
    const float bottom = y + (float) area.getHeight() / scale;

    // Edges are rounded, not sizes, so the area stays covered: x 10, width 101 and factor 2 give 5
    // to 55.5, so 5 to 56.
    const int left = (int) std::floor (x);
    const int top = (int) std::floor (y);
    component.setBounds (left, top, (int) std::ceil (right) - left, (int) std::ceil (bottom) - top);
    applyScale (component);
}

void setScaledBounds (juce::Component& component, juce::Rectangle<int> area)
{
    ScaledGUI::forComponent (&component).setScaledBounds (component, area);
}

//==============================================================================
ScaledGUI::PopupMenuTargetComponent::PopupMenuTargetComponent (juce::Component* anchor)
{
    if (anchor == nullptr)
        return;

    juce::Component* editor = nullptr;
    // Starts above the anchor, so an anchor that is itself an owner is not taken.
    for (auto* c = anchor->getParentComponent(); c != nullptr; c = c->getParentComponent())
    {
        if (dynamic_cast<ScaledGUI::Owner*> (c) != nullptr)
        {
            editor = c;
            break;
        }
    }

    if (editor == nullptr)
        return;

    const auto area = editor->getLocalArea (anchor, anchor->getLocalBounds());
    // This component has no parent yet, so the factor is looked up from the editor.
    ScaledGUI::forComponent (editor).setScaledBounds (*this, area);
    setVisible (true);
    editor->addAndMakeVisible (this);
    toFront (false);
    setInterceptsMouseClicks (false, false);
}
