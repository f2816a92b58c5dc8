#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace testing_support
{
// What the X server shows of an area of a window of this process (the area in the window's
// own pixels, inside it), everything painted into it included: a picture of the screen, not
// of the components. An invalid image when the server cannot be asked.
juce::Image readWindowPixels (juce::ComponentPeer& peer, juce::Rectangle<int> area);

// The first pixel, row by row, whose colour differs between the two pictures by more than
// the tolerance in a channel (alpha left out), or none; pictures of different sizes differ
// at (0, 0). A window paints an area's edges a step apart from a picture of the area alone
// (the edges of a shape drawn across the clip): a tolerance of 2 takes that.
std::optional<juce::Point<int>> firstDifference (const juce::Image& a, const juce::Image& b, int tolerance = 2);

// The window's component as it paints itself into an area of its window (no cached
// pictures of it are used; its children draw as they would on screen).
juce::Image paintWindowArea (juce::Component& window, juce::Rectangle<int> area);
} // namespace testing_support
