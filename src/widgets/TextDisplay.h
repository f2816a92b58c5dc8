#pragma once

#include "widgets/ContainedComponent.h"
#include "widgets/ParameterController.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Skin;

// One line of text: the display text of its bound parameter, or a text the editor sets. Draws
// a rounded background, an optional "shadow" text underneath and the text (the placeholder
// while the text is empty), in the skin's colours and font. Takes no mouse input of its own.
class TextDisplay : public juce::Component,
                    public ParameterController,
                    public juce::SettableTooltipClient,
                    public ContainedComponent
{
public:
    // Also the colours of the numeric and enum displays and of the preset arrows.
    static constexpr int backgroundColourId = (int) 0xf0009000u;
    static constexpr int textColourId = (int) 0xf0009001u;
    static constexpr int shadowColourId = (int) 0xf0009002u;

    // Plain display: empty texts, "Tahoma" 13, left and vertically centred, default colours.
    explicit TextDisplay (const juce::String& name = {});
    TextDisplay (const juce::ValueTree& element, Skin& skin);
    ~TextDisplay() override;

    // juce::Component
    void paint (juce::Graphics&) override;
    void colourChanged() override;

    // Where the texts are laid out.
    virtual juce::Rectangle<float> getTextArea() const;

    // ParameterController
    bool acceptsParameter (Parameter*) override;
    void updateFromParameter (Parameter*) override;

    // Nothing when the text is already shown.
    void setText (const juce::String& newText);
    // With tooltipWhenTruncated: the whole text as tooltip when it is wider than the text area.
    void updateTooltip();

    const juce::String& getText() const noexcept { return text; }
    const juce::String& getPlaceholder() const noexcept { return placeholder; }
    const juce::String& getShadow() const noexcept { return shadow; }
    const juce::Font& getFont() const noexcept { return font; }
    juce::Justification getJustification() const noexcept { return justification; }
    bool isTooltipWhenTruncated() const noexcept { return tooltipWhenTruncated; }

    // The shadow text of an element without one: 200 yen signs.
    static juce::String getDefaultShadow();

protected:
    juce::String text;
    juce::String placeholder;
    juce::String shadow;
    bool tooltipWhenTruncated = false;
    juce::Font font;
    juce::Justification justification { 33 };

private:
    void initialiseColours();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextDisplay)
};

// A font child ("name", "height", "kerning") of a display's element, read through the skin.
// Without the child: the fallback font unchanged.
juce::Font readDisplayFont (const juce::ValueTree& element, Skin& skin, const juce::Font& fallback);

// Reads "txtCol", "bkgCol" and "shdCol" (each only when present) into the display colours.
void readDisplayColours (const juce::ValueTree& element, juce::Component& component);
