#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor frame uses these clicks on bound controls (reset, parameter pop-up): a control
// leaves a shift- or right-click to it instead of acting on it.
inline bool isLeftToEditor (const juce::MouseEvent& e) noexcept
{
    return e.mods.isShiftDown() || e.mods.isRightButtonDown();
}
