#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/GlobalGuiTheme.h"

#include <utility>

// The read-only "Patterns" list of a scene: one row per slot that holds a pattern, giving the
// slot ("A01" to "D12") and the pattern's name.
class PatternAllocationComp : public juce::Component
{
public:
    class Item : public juce::Component
    {
    public:
        Item (const juce::String& slot, const juce::String& patternName);
        ~Item() override;

        void resized() override;
        void paint (juce::Graphics& g) override;

        juce::Label slotLabel;
        juce::Label nameLabel;
        juce::SharedResourcePointer<GlobalGuiTheme> theme;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Item)
    };

    static constexpr int rowHeight = 20;
    static constexpr int rowStep = 23;

    explicit PatternAllocationComp (const juce::Array<std::pair<juce::String, juce::String>>& pairs);
    ~PatternAllocationComp() override;

    void resized() override;

    juce::OwnedArray<Item> items;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatternAllocationComp)
};
