#pragma once

// Shared pieces of the dialog tests: a component that owns a front-window stack (as the editor
// does), a caller inside it that records the answers, and key presses.

#include <gtest/gtest.h>

#include "editor/AlertWindow.h"
#include "widgets/FrontWindow.h"
#include "support/TestHelpers.h"

#include <vector>

namespace dialog_test
{
// Stands in for the editor: the windows of its stack become its children.
class StackOwner : public juce::Component,
                   public FrontWindow
{
public:
    StackOwner() : FrontWindow (static_cast<juce::Component&> (*this)) { setSize (1200, 800); }
    ~StackOwner() override { hideAll(); }

    bool shows (juce::Component* window) const { return FrontWindow::isShowing (window); }
};

// A component inside the owner that opens alerts and hears their answers.
class RecordingCaller : public juce::Component,
                        public K48::AlertWindow::Caller
{
public:
    explicit RecordingCaller (StackOwner& owner)
    {
        setBounds (10, 10, 100, 100);
        owner.addAndMakeVisible (this);
    }

    void alertWindowResult (K48::AlertWindow* alert, int resultId) override
    {
        results.push_back (resultId);
        lastAlert = alert;
        if (onResult)
            onResult (alert, resultId);
    }

    std::vector<int> results;
    K48::AlertWindow* lastAlert = nullptr;
    std::function<void (K48::AlertWindow*, int)> onResult;
};

// An alert that records the ids resultChosen was called with.
class RecordingAlert : public K48::AlertWindow
{
public:
    using K48::AlertWindow::AlertWindow;

    void resultChosen (int resultId) override { chosen.push_back (resultId); }

    std::vector<int> chosen;
};

inline bool pressKey (juce::Component& target, int keyCode, juce::ModifierKeys mods = {})
{
    return target.keyPressed (juce::KeyPress (keyCode, mods, 0));
}
} // namespace dialog_test
