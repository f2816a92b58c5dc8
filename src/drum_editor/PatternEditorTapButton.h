#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

#include "drum_editor/PatternEditorStyle.h"
#include "parameters/InstrumentTypes.h"

class PatternEditorComp;

// A tap pad of one pattern row: the upper half taps with accent, the lower half without.
// Each half has an indicator bar that lights red while it is held.
class PatternEditorTapButton : public juce::Component
{
public:
    explicit PatternEditorTapButton (PatternEditorComp& owner);
    ~PatternEditorTapButton() override;

    std::function<void (BRUMVELT::InstrumentType)> onNormalTap;
    std::function<void (BRUMVELT::InstrumentType)> onAccentTap;

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override { lookAndFeelChanged(); }

    GUILabelLF labelLookAndFeel;
    PatternEditorComp& owner;
    juce::Label label;
    int row = -1;

    juce::Rectangle<int> padArea, accentHalf, normalHalf, accentIndicator, normalIndicator;
    juce::Point<int> hoverPoint { -1, -1 };
    bool accentPressed = false, normalPressed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatternEditorTapButton)
};
