#pragma once

#include "widgets/WidgetIcon.h"
#include <juce_gui_basics/juce_gui_basics.h>

class Skin;

// Shows the root panel of another GUI description of the same skin package, or a placeholder
// icon in an outline when that description cannot be built: missing, unparsable, without a
// "Panel", already being built further out (an include cycle) or nested too deep.
class Include : public juce::Component,
                public WidgetIcon
{
public:
    Include (const juce::ValueTree& element, Skin& skin);
    ~Include() override;

    void paint (juce::Graphics&) override;

    // The included root panel; null when nothing could be included.
    juce::Component* getIncludedPanel() const noexcept { return panel.get(); }

private:
    std::unique_ptr<juce::Component> panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Include)
};
