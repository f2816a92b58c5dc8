#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/GlobalGuiTheme.h"

#include <memory>

// A label that word-wraps its text and takes the height the text needs at its width
// (alert messages and the like).
class MultiLineText : public juce::Label
{
public:
    explicit MultiLineText (const juce::String& text);

    void paint (juce::Graphics& g) override;
    void lookAndFeelChanged() override;
    void textWasChanged() override;
    // Added to a parent that already has its look-and-feel: no look-and-feel change comes.
    void parentHierarchyChanged() override;

private:
    void sizeToText();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiLineText)
};

// A one-pixel separator line in the theme's separator colour.
class HorizontalLine : public juce::Component
{
public:
    HorizontalLine() = default;

    void paint (juce::Graphics& g) override;

    juce::BorderSize<int> insets { 5 };
    juce::SharedResourcePointer<GlobalGuiTheme> theme;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HorizontalLine)
};

// A vector icon drawn in black that can be recoloured any number of times: the colour its
// black parts have now is remembered and replaced exactly.
class Icon : public juce::Component
{
public:
    Icon (std::unique_ptr<juce::Drawable> drawable, juce::Colour colour);
    ~Icon() override;

    void setIconColour (juce::Colour colour);
    // Shows a copy of the drawable (in the icon's current colour); null removes the drawable.
    void setDrawable (const juce::Drawable* newDrawable);

    juce::Colour getIconColour() const noexcept { return iconColour; }
    juce::Drawable* getDrawable() const noexcept { return drawable.get(); }

    void resized() override;

private:
    std::unique_ptr<juce::Drawable> drawable;
    juce::Colour iconColour { 0xFF000000 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Icon)
};

// The toolkit's single-line text field: embedded font, fixed border, and text and background
// colours that follow the enabled and read-only states.
class TextEditorEx : public juce::TextEditor
{
public:
    TextEditorEx();

    // The current font at height 13.6 for all text.
    void applyDefaultFont();
    // Background by state; owners call it after changing the read-only state.
    void updateStateColour();

    void lookAndFeelChanged() override;
    void enablementChanged() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextEditorEx)
};
