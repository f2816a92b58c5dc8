#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/ParameterController.h"

#include <array>
#include <memory>

// A text button that draws a vector icon left of its text, with one recoloured copy of the
// icon per button state, and that can be bound to a parameter (its toggle state follows it).
// The icon's black parts take the button's text colours.
class TextButtonWithIcon : public juce::TextButton,
                           public ParameterController
{
public:
    enum ImageIndex
    {
        normalImage,
        normalOnImage,
        overImage,
        overOnImage,
        disabledImage,
        disabledOnImage,
        numImages
    };

    explicit TextButtonWithIcon (const juce::String& buttonName = {});
    ~TextButtonWithIcon() override;

    // Takes six copies of the drawable (drawn in black) and shows the one for the current state.
    void setIcon (const juce::Drawable& drawable);
    // Sizes the button to its text and icon at a height of 20, keeping its position.
    void setSizeToFit();

    // Re-reads the text colours into the six images.
    void updateIconColours();
    // Shows the image of the current state.
    void updateCurrentImage();

    void resized() override;
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void buttonStateChanged() override;
    void enablementChanged() override;
    void lookAndFeelChanged() override;
    void colourChanged() override;

    // ParameterController
    void updateFromParameter (Parameter* parameter) override;

    juce::Drawable* getImage (int index) const noexcept;
    juce::Colour getImageColour (int index) const noexcept;
    juce::Drawable* getCurrentImage() const noexcept { return currentImage; }
    juce::Rectangle<int> getIconArea() const noexcept { return iconArea; }

    std::array<std::unique_ptr<juce::Drawable>, numImages> images;
    std::array<juce::Colour, numImages> imageColours;
    float textScale = 0.65f;
    float iconScale = 0.75f;

protected:
    juce::Drawable* currentImage = nullptr;
    juce::Rectangle<int> iconArea;

private:
    void fitCurrentImage();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextButtonWithIcon)
};
