#pragma once

#include "widgets/TextDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The name display of a preset bar: a text display bound to a preset name, with optional
// previous and next arrows shown while the mouse is over it, a click action on the name and a
// small menu on a right click or a Shift click. It does nothing with presets itself: each
// gesture becomes an action number for its listeners.
class PresetNameDisplay : public TextDisplay,
                          public juce::Button::Listener
{
public:
    // Action bits; the same numbers reach the listeners.
    enum Action
    {
        actionPrevious = 1,
        actionNext = 2,
        actionNameClick = 4,
        actionSave = 8,
        actionInit = 16,
        actionReload = 32,
        actionSetName = 64,

        menuActions = actionSave | actionInit | actionReload | actionSetName,
        allActions = 0x7f
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        // display is never null when a display calls; an editor may call with null for its
        // own preset bar when the skin has no name display.
        virtual void presetNameDisplayAction (PresetNameDisplay* display, int action) { juce::ignoreUnused (display, action); }
    };

    // One arrow: an icon in the text colour on a background that lightens towards the text
    // colour under the mouse.
    class ArrowButton : public juce::DrawableButton
    {
    public:
        ArrowButton (juce::Drawable& icon, juce::Colour textColour, juce::Colour backgroundColour);

        void paintButton (juce::Graphics&, bool isMouseOverButton, bool isButtonDown) override;
        juce::Rectangle<float> getImageBounds() const override;

        // The fill for these mouse states.
        juce::Colour getFillColour (bool mouseOver, bool buttonDown) const;
    };

    PresetNameDisplay (const juce::ValueTree& element, Skin& skin);
    ~PresetNameDisplay() override;

    // Null is ignored; a listener is registered once. Listeners live as long as the display.
    void addListener (Listener* listener);
    void removeListener (Listener* listener);
    using ParameterController::addListener;
    using ParameterController::removeListener;

    // Adds actions (never removes any).
    void enableActions (int mask);
    int getActions() const noexcept { return actions; }

    // juce::Component
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void resized() override;

    // TextDisplay
    juce::Rectangle<float> getTextArea() const override;

    // ParameterController: only preset names (text parameters).
    bool acceptsParameter (Parameter*) override;

    // juce::Button::Listener
    void buttonClicked (juce::Button*) override;
    void buttonStateChanged (juce::Button*) override {}

    // The menu's items for the current actions (empty when there are none).
    juce::PopupMenu createMenu() const;
    // Shows the menu beside the display; false when no menu action is enabled.
    bool showMenu();
    // What a closing menu hands back: 0 when dismissed.
    void menuItemChosen (int result);

    // Calls every listener, the last registered first.
    void notify (int action);

    ArrowButton* getPreviousButton() const noexcept { return previousButton.get(); }
    ArrowButton* getNextButton() const noexcept { return nextButton.get(); }

    // The arrows' background for the display's background and shadow colours.
    static juce::Colour arrowBackground (juce::Colour background, juce::Colour shadow);

private:
    void buildArrows();
    void setArrowsVisible (bool shouldBeVisible);

    juce::Array<Listener*> listeners;
    std::unique_ptr<ArrowButton> previousButton;
    std::unique_ptr<ArrowButton> nextButton;
    int actions = actionNameClick;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetNameDisplay)
};
