/*
 * Remembers where each followed window was last seen on screen and has the others repaint that
 * place when it changes. A timer compares the list with the desktop, adding new windows and
 * dropping those taken off. Between ticks, the listener callbacks report moves, size changes,
 * hiding and deletion. All of these end in uncover(), which swaps the stored area and repaints the
 * old one. A pointer to the live instance lets the static entry point reach the list.
 */
#include "widgets/UncoveredAreaRepaint.h"

#include <utility>

namespace
{
// The instance that lives now, if any (message thread).
UncoveredAreaRepaint* liveUncoveredAreaRepaint = nullptr;
} // namespace

UncoveredAreaRepaint::UncoveredAreaRepaint()
{
    liveUncoveredAreaRepaint = this;
    followDesktop();
    startTimer (lookIntervalMs);
}

UncoveredAreaRepaint::~UncoveredAreaRepaint()
{
    stopTimer();

    for (auto& f : followed)
        if (f.window != nullptr)
            f.window->removeComponentListener (this);

    // Another instance may have been made since and taken the pointer. It must keep it.
    if (liveUncoveredAreaRepaint == this)
        liveUncoveredAreaRepaint = nullptr;
}

void UncoveredAreaRepaint::followWindow (juce::Component& window)
{
    // A menu shown inside a component is painted over by that component.
    if (liveUncoveredAreaRepaint != nullptr && window.isOnDesktop())
        liveUncoveredAreaRepaint->follow (window);
}

void UncoveredAreaRepaint::followDesktop()
{
    // Windows taken off the desktop without being hidden or deleted.
    for (int i = (int) followed.size(); --i >= 0;)
    {
        auto* window = followed[(size_t) i].window.getComponent();

        if (window != nullptr && window->isOnDesktop())
            continue;

        // Comes before the erase, because it needs the entry's stored area and index.
        uncover (i, {});

        if (window != nullptr)
            window->removeComponentListener (this);

        followed.erase (followed.begin() + i);
    }

    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i))
            follow (*window);
}

bool UncoveredAreaRepaint::isFollowing (const juce::Component& window) const
{
    return indexOf (&window) >= 0;
}

void UncoveredAreaRepaint::repaintScreenArea (juce::Rectangle<int> screenArea, const juce::Component* except)
{
    if (screenArea.isEmpty())
        return;

    const auto area = screenArea.expanded (1);
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent (i);

        if (window == nullptr || window == except || ! window->isVisible())
            continue;

        // For an unscaled window at 100, 100 of size 200 by 100, a menu gone from 250, 150 of size
        // 100 by 80 leaves 51 by 51 to repaint at 149, 49.
        const auto local = window->getLocalArea (nullptr, area).getIntersection (window->getLocalBounds());

        if (! local.isEmpty())
            window->repaint (local);
    }
}

void UncoveredAreaRepaint::follow (juce::Component& window)
{
    // The timer offers each desktop window again at every tick, so a known one must not get a
    // second entry.
    if (indexOf (&window) >= 0)
        return;

    window.addComponentListener (this);
    followed.push_back ({ &window, &window, areaOf (window) });
}

int UncoveredAreaRepaint::indexOf (const juce::Component* window) const
{
    // The raw address serves for comparing and is not dereferenced, so it may outlive its window.
    for (size_t i = 0; i < followed.size(); ++i)
        if (followed[i].raw == window)
            return (int) i;

    return -1;
}

void UncoveredAreaRepaint::uncover (int index, juce::Rectangle<int> newArea)
{
    if (index < 0)
        return;

    auto& f = followed[(size_t) index];
    const auto old = std::exchange (f.area, newArea);

    // An empty old area means the window was hidden and covered nothing. An unchanged one means
    // nothing was uncovered.
    if (! old.isEmpty() && old != newArea)
        repaintScreenArea (old, f.raw);
}

juce::Rectangle<int> UncoveredAreaRepaint::areaOf (juce::Component& window)
{
    if (! window.isVisible() || ! window.isOnDesktop())
        return {};

    return window.getScreenBounds();
}

void UncoveredAreaRepaint::componentMovedOrResized (juce::Component& window, bool, bool)
{
    uncover (indexOf (&window), areaOf (window));
}

void UncoveredAreaRepaint::componentVisibilityChanged (juce::Component& window)
{
    uncover (indexOf (&window), areaOf (window));
}

void UncoveredAreaRepaint::componentBeingDeleted (juce::Component& window)
{
    const int index = indexOf (&window);

    if (index < 0)
        return;

    // Passes an empty area instead of asking the window, which may still count as visible while it
    // is being deleted.
    uncover (index, {});
    window.removeComponentListener (this);
    followed.erase (followed.begin() + index);
}

void UncoveredAreaRepaint::timerCallback()
{
    followDesktop();
}
