#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// Paints again what a window of this process covered once it has gone.
//
// The window system asks a window to paint what another one uncovered, but on an X server
// with no window manager that request may wait unread: a round trip made meanwhile (a
// window's check that its last paint has reached the screen) reads it into the client
// library's queue, and nothing reads that queue again until the next event comes. A menu or
// a dialog that closed then stays on screen where it lay, also over a window's frame, which
// no component inside the window paints.
//
// So every window of the process on the desktop (menus, dialogs, the application's window,
// a plug-in's window) is followed: when one is hidden, removed, deleted, moved or resized,
// every other one paints again its part of the area the window covered, frame included.
// Menus are followed from the moment they are made (the look and feel hands them over);
// other windows from the next look at the desktop, a few times a second.
//
// One per process while something holds it (juce::SharedResourcePointer). Message thread only.
class UncoveredAreaRepaint : private juce::ComponentListener,
                             private juce::Timer
{
public:
    UncoveredAreaRepaint();
    ~UncoveredAreaRepaint() override;

    // Follows this window from now on, when an instance lives (else nothing).
    static void followWindow (juce::Component& window);

    // Follows every window on the desktop not yet followed, and lets go of those gone from it
    // (their area is painted again).
    void followDesktop();

    // Every window on the desktop but `except` paints again its part of this area of the
    // screen, widened by a pixel for the roundings of a scaled window.
    static void repaintScreenArea (juce::Rectangle<int> screenArea, const juce::Component* except);

    bool isFollowing (const juce::Component& window) const;

    static constexpr int lookIntervalMs = 50;

private:
    struct Followed
    {
        juce::Component::SafePointer<juce::Component> window;
        juce::Component* raw = nullptr;
        juce::Rectangle<int> area;   // on screen, while it shows; empty while hidden
    };

    void follow (juce::Component& window);
    int indexOf (const juce::Component* window) const;
    void uncover (int index, juce::Rectangle<int> newArea);

    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;
    void timerCallback() override;

    static juce::Rectangle<int> areaOf (juce::Component& window);

    std::vector<Followed> followed;

    JUCE_DECLARE_NON_COPYABLE (UncoveredAreaRepaint)
};
