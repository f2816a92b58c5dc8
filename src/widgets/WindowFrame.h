#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// The frame a window manager puts around an application's own top-level window, measured from
// the window system itself.
//
// JUCE knows a window's frame only when the manager tells it its size (_NET_FRAME_EXTENTS); a
// manager that does not (twm) leaves it counting none, and then takes each position JUCE asks
// for as the place of the frame, not of the content: a window whose size JUCE sets moves by the
// frame's title bar, and a window moved back onto the screen misses by as much. This measures
// where the frame really stands and how a position asked for lands, so the window can be sized
// and moved by its frame. Message thread only.
struct WindowFrame
{
    // The frame's outer edge on the screen (the window itself where nothing frames it).
    juce::Rectangle<int> bounds;
    // The window's content on the screen.
    juce::Rectangle<int> content;
    // Where the content lands from the position the window's component is given:
    // content = position + placement (zero where JUCE counts the frame itself, or nothing frames
    // the window).
    juce::Point<int> placement;

    // The frame's outer edge around content of another size, the frame standing where it stands.
    juce::Rectangle<int> aroundContentOfSize (juce::Point<int> size) const;

    // The position to give the window's component so that its frame's outer corner goes to
    // frameTopLeft.
    juce::Point<int> positionForFrameAt (juce::Point<int> frameTopLeft) const;

    // Measures the frame around the window of this top-level component on the desktop, in
    // JUCE's screen coordinates; nothing where the window system cannot tell (no X display, the
    // window not on the desktop).
    static std::optional<WindowFrame> measure (juce::Component& window);
};
