#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "drum_editor/PatternEditorStyle.h"
#include "widgets/ImgKnob.h"

class PatternEditorComp;

// The random amount of one pattern row, a small knob labelled with the row's track code.
// Hovering it marks the row in the pattern editor. A disabled knob (its row is not among the
// selected rows) draws at half alpha and ignores the mouse.
class PatternEditorRandomizerKnob : public juce::Component
{
public:
    // The toolkit's knob with its own drawing: a ring and a pointer over 290 degrees.
    class Knob : public ImgKnob
    {
    public:
        Knob();
        void paint (juce::Graphics&) override;

        // The pointer angle in radians for a value 0..1, 0 pointing straight up.
        static float angleForValue (double value) noexcept;
    };

    explicit PatternEditorRandomizerKnob (PatternEditorComp& owner);
    ~PatternEditorRandomizerKnob() override;

    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override { lookAndFeelChanged(); }

    GUILabelLF labelLookAndFeel;
    PatternEditorComp& owner;
    int row = -1;
    Knob knob;
    juce::Label label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatternEditorRandomizerKnob)
};
