#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "frame/BasePlugin.h"

// Scrolling credits: the text rises one pixel every 50 ms and starts again below the area once
// it has left at the top. It scrolls only while its window is visible.
class CreditsText : public juce::Component,
                    public juce::Timer
{
public:
    class ClickListener
    {
    public:
        virtual ~ClickListener() = default;
        virtual void creditsClicked (CreditsText& credits) = 0;
    };

    explicit CreditsText (const juce::String& text);
    ~CreditsText() override;

    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override { mouseOver = true; }
    void mouseExit (const juce::MouseEvent&) override { mouseOver = false; }
    void timerCallback() override;

    // Puts the text just below the visible area.
    void restart();

    void addClickListener (ClickListener* l) { clickListeners.addIfNotAlreadyThere (l); }
    void removeClickListener (ClickListener* l) { clickListeners.removeFirstMatchingValue (l); }

    juce::Label& getTextLabel() noexcept { return text; }
    int getLineCount() const noexcept { return lineCount; }
    bool isMouseOverCredits() const noexcept { return mouseOver; }

    // Ticks to wait before the scroll moves (the about window sets it each time it shows).
    int startDelay = 0;

private:
    juce::Label text;
    int lineCount = 0;
    juce::Array<ClickListener*> clickListeners;
    bool mouseOver = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CreditsText)
};

// The about box: the product's emblem on the left; on the right the wordmark, the web link,
// the version line (version, platform, architecture and the wrapper the instance runs in) and
// the rights notice; a build label for builds not made from the main branch; optional credits.
class AboutWindow : public juce::Component,
                    public juce::Button::Listener
{
public:
    struct Options
    {
        bool showCredits = false;
        juce::String creditsText;
        // The editor's own logo shown in the info pane (copied); may be null.
        const juce::Drawable* aboutLogo = nullptr;
    };

    // A thin cross, the notice line's grey, white under the mouse; nothing behind it.
    class CloseButton : public juce::Button
    {
    public:
        CloseButton() : juce::Button ("Close") {}
        void paintButton (juce::Graphics& g, bool isMouseOver, bool isDown) override;
    };

    class InfoPane : public juce::Component
    {
    public:
        class ExtraInfo : public juce::Component
        {
        public:
            explicit ExtraInfo (BasePlugin& engine);
            void resized() override;

            juce::HyperlinkButton webLink;
            juce::Label versionLine;
            juce::Label noticeLine;
        };

        InfoPane (BasePlugin& engine, const juce::Drawable* aboutLogo);
        void paint (juce::Graphics& g) override;
        void resized() override;
        // Where the logo, or without one the wordmark, is drawn.
        juce::Rectangle<float> getLogoArea() const;

        std::unique_ptr<juce::Drawable> aboutLogo;
        ExtraInfo extraInfo;
        juce::String productName;
        // In the top right corner: the window's one way to close besides Escape.
        CloseButton closeButton;
    };

    AboutWindow (BasePlugin& engine, const Options& options);
    explicit AboutWindow (BasePlugin& engine) : AboutWindow (engine, Options()) {}
    ~AboutWindow() override;

    void resized() override;
    void paint (juce::Graphics& g) override;
    void visibilityChanged() override;
    // Its close button and Escape close it: it hides itself and the front-window stack reports
    // the close to its owner. Other clicks on the box leave it open.
    bool keyPressed (const juce::KeyPress& key) override;
    void buttonClicked (juce::Button* button) override;

    juce::Drawable* getLogo() const noexcept { return logo.get(); }
    juce::Label& getBuildLabel() noexcept { return buildLabel; }
    InfoPane& getInfoPane() noexcept { return infoPane; }
    CreditsText& getCredits() noexcept { return credits; }
    bool showsCredits() const noexcept { return creditsShown; }

    // "Version 2.0.2 - Linux 64bit VST3 "
    static juce::String makeVersionLine (const BasePlugin& engine);
    // The emblem as SVG text (view box 1000 x 1000), drawn in the program's own design.
    static const char* getLogoSvg() noexcept;
    // The wordmark path of the product name in the embedded display face, fitted to the area.
    static void drawWordmark (juce::Graphics& g, const juce::String& name, juce::Rectangle<float> area);

private:
    BasePlugin& engine;
    std::unique_ptr<juce::Drawable> logo;
    juce::Label buildLabel;
    InfoPane infoPane;
    CreditsText credits;
    bool creditsShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutWindow)
};
