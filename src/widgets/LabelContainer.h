#pragma once

#include "widgets/ContainedComponent.h"
#include "widgets/DefaultLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The "Label" decoration: a caption of one or more lines above, below, left or right of a
// widget. Pure decoration: it reads its settings once and takes no input.
class LabelContainer : public ContainedComponent::Container
{
public:
    // The look-and-feel of every caption a decoration makes: the default one with its own
    // narrow bold caption font.
    class LF : public DefaultLookAndFeel
    {
    public:
        LF();
        ~LF() override;

        juce::Font getLabelFont (juce::Label&) override;

        juce::Font labelFont;
    };

    LabelContainer (const juce::ValueTree& containerElement, juce::Component& widget);
    ~LabelContainer() override;

    juce::BorderSize<int> getInsets() const override;
    void layoutDecorations() override;
    void updateLabelVisibility() override;

    // Pixels between caption and widget.
    virtual int getLabelGap() const { return 4; }

    bool hasLabelText() const { return label.getText().isNotEmpty(); }

    juce::Label& getLabel() noexcept { return label; }
    int getLabelPlacement() const noexcept { return labelPlacement; }
    int getLabelOffset() const noexcept { return labelOffset; }
    int getLabelLines() const noexcept { return labelLines; }

    // Height of one caption line.
    static constexpr int lineHeight = 16;
    // Least width of a caption, and width of one beside the widget.
    static constexpr int captionWidth = 120;

private:
    LF lf;
    juce::Label label;
    int labelPlacement = juce::Justification::centredBottom;
    int labelOffset = 0;
    juce::BorderSize<int> insets;
    int labelLines = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabelContainer)
};
