#pragma once

#include "widgets/GlobalGuiTheme.h"
#include "widgets/ParameterController.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The toolkit's check box: a button that toggles on each click, drawn as a rounded square with
// an optional caption to its right and a tick inside while it is on. It keeps the first bound
// parameter equal to its state; a skin cannot bind one, code adds it with addParameter.
//
// A click writes the parameter inside one change gesture; a change from elsewhere shows the new
// state without writing anything back. Shift and right-clicks are left to the editor.
class CheckBox : public juce::TextButton,
                 public ParameterController,
                 private GlobalGuiTheme::Listener
{
public:
    enum ColourIds
    {
        outlineColourId = 0x0F010000,
        fillColourId = 0x0F010001
    };

    explicit CheckBox (const juce::String& name = {});
    ~CheckBox() override;

    // Shows the tick exactly while the button is on, at half opacity while disabled.
    void updateTick();

    // The square the box is drawn in, and the area of the caption.
    juce::Rectangle<int> getBoxArea() const;
    juce::Rectangle<int> getCaptionArea() const;
    // True when a caption is shown beside the box (text given and room to its right).
    bool hasCaption() const;

    juce::Drawable* getTick() const noexcept { return tick.get(); }
    // The colour the tick is drawn in now.
    juce::Colour getTickColour() const noexcept { return tickColour; }

    // juce::Component
    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override;
    void enablementChanged() override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // juce::Button
    void paintButton (juce::Graphics&, bool isMouseOverButton, bool isButtonDown) override;
    void buttonStateChanged() override;

    // ParameterController
    bool acceptsParameter (Parameter*) override;
    void updateFromParameter (Parameter*) override;

    using juce::Button::addListener;
    using juce::Button::removeListener;
    using ParameterController::addListener;
    using ParameterController::removeListener;

private:
    void globalGuiThemeChanged() override;
    // Gives the tick the colour 0 of the theme that applies where the box stands now.
    void recolourTick();
    bool isShownDisabled() const;
    // The toggle state into the first bound parameter, as one change gesture.
    void writeState();

    std::unique_ptr<juce::Drawable> tick;
    juce::Colour tickColour { 0xFF000000 };
    // Keeps the process-wide theme alive while the box listens to it.
    juce::SharedResourcePointer<GlobalGuiTheme> sharedTheme;

    // The press was taken (not left to the editor), so its release reaches the button
    // whatever the modifiers then.
    bool pressTaken = false;
    bool tickLaidOutForCaption = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CheckBox)
};
