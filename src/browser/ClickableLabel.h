#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/GlobalGuiTheme.h"

#include <functional>

// A label that can act as a link: while clickable (and enabled) it lights up under the mouse
// and calls onClick on a press.
class ClickableLabel : public juce::Label
{
public:
    explicit ClickableLabel (const juce::String& text);
    ~ClickableLabel() override;

    std::function<void (ClickableLabel&)> onClick;
    bool clickable = false;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;

private:
    bool isLive() const;

    juce::SharedResourcePointer<GlobalGuiTheme> theme;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClickableLabel)
};
