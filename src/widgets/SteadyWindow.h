#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Keeps an application's own window where it stands on the screen while it paints.
//
// JUCE's window on X lets go of the image it paints into once the window has painted nothing
// for three seconds, and each time it makes that image anew (the first paint, and the first
// paint after such a rest: a click on a button, on a panel) it sends the window's position
// again, as the position of the window's content. A window manager that puts its own frame
// around the window and does not tell the window how large that frame is (twm) takes a
// position asked for so, by the window system's rules for a window that says nothing of its
// gravity, as the place of the frame's top-left corner: the window moved down by the height
// of the frame's title bar at each such paint. (A press that moved the window under the
// pointer could also miss its button, which then did not act.)
//
// So the followed window makes its image before it first shows and keeps it: a few times in
// those three seconds it is told to paint what waits (mostly nothing), which counts as use.
//
// A size change sends the content's position too. Before one, holdFrame() gives the window the
// position that such a manager takes for the frame where it stands (WindowFrame), so the frame's
// top-left corner stays. Message thread only.
class SteadyWindow : private juce::Timer
{
public:
    SteadyWindow() = default;
    ~SteadyWindow() override;

    // Follows this top-level window from now on (null: none).
    void follow (juce::Component* window);

    // Call just before the followed window's size changes: its frame stays where it stands.
    void holdFrame();

    static constexpr int keepIntervalMs = 1000;

private:
    void timerCallback() override;
    void keepImage();

    juce::Component::SafePointer<juce::Component> window;
    juce::ComponentPeer* preparedPeer = nullptr;

    JUCE_DECLARE_NON_COPYABLE (SteadyWindow)
};
