#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/GlobalGuiTheme.h"

// A window-like panel shown inside the editor (not a desktop window): an opaque body with a
// dark title bar, a thin frame, inner padding and a close button that hides it. Subclasses lay
// out their content in contentArea and report its size through getContentSize.
class WindowComponent : public juce::Component,
                        public juce::Button::Listener
{
public:
    enum ColourIds
    {
        backgroundColourId = 0x0F001000,
        frameColourId = 0x0F001001
    };

    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;
        virtual juce::Font getWindowTitleFont() = 0;
        // Lets a look-and-feel adjust a window after it was built.
        virtual void decorateWindow (WindowComponent& window) = 0;
    };

    WindowComponent();
    ~WindowComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The size of the content; the default reports 0 x 0.
    virtual void getContentSize (int& width, int& height);

    void buttonClicked (juce::Button* button) override;
    // Escape works the close button while it is shown.
    bool keyPressed (const juce::KeyPress& key) override;

    void setTitleBarVisible (bool shouldBeVisible);
    void setCloseButtonVisible (bool shouldBeVisible);
    bool isTitleBarVisible() const noexcept { return titleBarVisible; }
    bool isCloseButtonVisible() const noexcept { return closeButtonVisible; }

    // Resizes the window around its content, keeping its position.
    void updateSizeFromContent();

    juce::Rectangle<int> getContentArea() const noexcept { return contentArea; }
    juce::DrawableButton& getCloseButton() noexcept { return closeButton; }

protected:
    bool titleBarVisible = true;
    bool closeButtonVisible = true;

public:
    juce::Label titleLabel;
    juce::DrawableButton closeButton { "CloseButton", juce::DrawableButton::ImageFitted };
    juce::BorderSize<int> padding { 10 };
    int borderThickness = 3;
    int titleHeight = 34;
    juce::Rectangle<int> contentArea;
    juce::SharedResourcePointer<GlobalGuiTheme> theme;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowComponent)
};
