#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The factor between the skin's pixels and the design pixels in which code-built parts are
// laid out: the root panel's width divided by the design width.
//
// Each editor owns an instance for its own subtree (implementing ScaledGUI::Owner), so that two
// editors with skins of different widths do not rescale each other. getInstance is the
// process-wide factor for code that has no editor; forComponent picks the nearest owner's
// factor and falls back to it.
//
// The process-wide instance is deleted with JUCE's other shutdown objects; an editor's own
// instance is an ordinary member (not registered for shutdown deletion, so a shutdown while an
// editor is still open cannot delete it twice).
//
// Message thread only.
class ScaledGUI
{
public:
    // Implemented by the editor: the holder of an instance factor, and the component a
    // pop-up target attaches itself to.
    class Owner
    {
    public:
        virtual ~Owner() = default;
        virtual ScaledGUI& getInstanceScale() = 0;
    };

    // An invisible component standing exactly over an anchor inside its editor, so that a
    // pop-up menu with it as target opens beside the anchor at any scale. Clicks pass through.
    // Without an anchor or an editor above it, it stays unplaced and without a parent.
    class PopupMenuTargetComponent : public juce::Component
    {
    public:
        explicit PopupMenuTargetComponent (juce::Component* anchor);
    };

    ScaledGUI() = default;
    ~ScaledGUI();

    // The process-wide factor, created with 1.0 on the first call.
    static ScaledGUI* getInstance();

    // The factor of the nearest owner at or above the component; the process-wide one when
    // there is none (or the component is null).
    static ScaledGUI& forComponent (const juce::Component* component);
    // The nearest owner at or above the component, or null.
    static Owner* findOwner (const juce::Component* component);

    // Non-finite or non-positive factors are ignored.
    void setScale (float newScale) noexcept;
    float getScale() const noexcept { return scale; }

    // Uniform scale transform by the factor.
    void applyScale (juce::Component& component) const;
    // area is in the parent's coordinates, in the size the component covers on screen: the
    // bounds become area / factor (left and top rounded down, right and bottom rounded up) and
    // the transform a uniform scale by the factor.
    void setScaledBounds (juce::Component& component, juce::Rectangle<int> area) const;

private:
    float scale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE (ScaledGUI)
};

// setScaledBounds with the factor that applies to the component where it stands (its owner's,
// else the process-wide one): call it once the component has its parent.
void setScaledBounds (juce::Component& component, juce::Rectangle<int> area);
