#include "widgets/FrontWindow.h"

#include <cmath>

namespace
{
// The uniform scale a window's transform applies (1 without one, or for a degenerate one).
float windowScale (const juce::Component& window)
{
    const auto t = window.getTransform();
    const float s = std::sqrt (std::abs (t.mat00 * t.mat11 - t.mat01 * t.mat10));
    return (std::isfinite (s) && s > 0.0f) ? s : 1.0f;
}

bool isModal (int mode) noexcept
{
    return mode == FrontWindow::modal || mode == FrontWindow::modalAlert;
}

// The cover lies directly under the topmost modal window, so that a modal shown over another
// one blocks the lower one too; it leaves the owner only when no modal window is left.
void placeCover (juce::Component& owner, FrontWindow::Cover& cover, const juce::Array<FrontWindow::Entry>& entries)
{
    for (int i = entries.size(); --i >= 0;)
    {
        const auto& entry = entries.getReference (i);
        auto* window = entry.window.getComponent();

        if (! isModal (entry.mode) || window == nullptr || window->getParentComponent() != &owner)
            continue;

        if (cover.getParentComponent() != &owner)
            owner.addChildComponent (cover);
        cover.setBounds (owner.getLocalBounds());
        cover.setVisible (true);
        cover.toBehind (window);
        return;
    }

    if (cover.getParentComponent() == &owner)
        owner.removeChildComponent (&cover);
}
} // namespace

//==============================================================================
void FrontWindow::Hider::mouseDown (const juce::MouseEvent& e)
{
    auto* clicked = e.originalComponent;

    // A press inside any pop-up of the top group (or inside one of its children) keeps them.
    for (int i = frontWindow.entries.size(); --i >= 0;)
    {
        const auto& entry = frontWindow.entries.getReference (i);
        if (entry.mode != popup)
            break;

        if (auto* window = entry.window.getComponent())
            if (clicked == window || window->isParentOf (clicked))
                return;
    }

    frontWindow.hidePopups (clicked);
}

void FrontWindow::Hider::componentVisibilityChanged (juce::Component& component)
{
    if (component.isVisible())
        return;

    if (&component == &frontWindow.owner)
        frontWindow.hidePopups (nullptr);
    else if (frontWindow.findEntry (&component) != nullptr)
        frontWindow.hideWindow (&component);
}

void FrontWindow::Hider::componentParentHierarchyChanged (juce::Component& component)
{
    if (&component == &frontWindow.owner)
        frontWindow.hidePopups (nullptr);
}

void FrontWindow::Hider::componentBeingDeleted (juce::Component& component)
{
    if (&component == &frontWindow.owner)
        frontWindow.hideAll();
    else if (frontWindow.findEntry (&component) != nullptr)
        frontWindow.hideWindow (&component);
}

void FrontWindow::Hider::handleAsyncUpdate()
{
    frontWindow.attachHider();
}

//==============================================================================
void FrontWindow::FocusKeeper::watch (bool shouldWatch)
{
    if (shouldWatch == watching)
        return;

    watching = shouldWatch;

    if (watching)
    {
        juce::Desktop::getInstance().addFocusChangeListener (this);
    }
    else
    {
        juce::Desktop::getInstance().removeFocusChangeListener (this);
        cancelPendingUpdate();
    }
}

juce::Component* FrontWindow::FocusKeeper::findKeyWindow() const
{
    if (frontWindow.entries.isEmpty())
        return nullptr;

    auto* window = frontWindow.entries.getLast().window.getComponent();
    return window != nullptr && window->isShowing() && window->getWantsKeyboardFocus() ? window : nullptr;
}

void FrontWindow::FocusKeeper::globalFocusChanged (juce::Component* focused)
{
    // Nothing focused: another application has the keys, which stay there. Another window
    // of ours (a menu) is left alone too.
    auto* window = findKeyWindow();

    if (window == nullptr || focused == nullptr || focused == window || window->isParentOf (focused)
        || focused->getPeer() != window->getPeer())
        return;

    triggerAsyncUpdate();
}

void FrontWindow::FocusKeeper::handleAsyncUpdate()
{
    if (auto* window = findKeyWindow())
        if (! window->hasKeyboardFocus (true))
            if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
                if (focused->getPeer() == window->getPeer())
                    giveKeys (*window);
}

//==============================================================================
void FrontWindow::giveKeys (juce::Component& target)
{
    if (! target.isShowing())
        return;

    target.grabKeyboardFocus();

    // The grab fails while the window system has not given our window the focus; the focus
    // event that comes then is handled by whoever watches for it.
    auto* peer = target.getPeer();
    juce::Component::SafePointer<juce::Component> focused (juce::Component::getCurrentlyFocusedComponent());

    if (peer == nullptr || focused == nullptr || ! (focused == &target || target.isParentOf (focused)))
        return;

    // The window remembers the component that has the keys when it loses them, and gives them
    // back to it on the next focus gain: a loss told here, and the keys taken again at once,
    // make that the target.
    peer->handleFocusLoss();

    if (focused != nullptr && focused->isShowing())
        focused->grabKeyboardFocus();
}

//==============================================================================
void FrontWindow::Cover::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0x40ffffffu));
}

void FrontWindow::Cover::parentSizeChanged()
{
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
}

//==============================================================================
FrontWindow::FrontWindow (juce::Component& ownerComponent)
    : owner (ownerComponent)
{
    owner.addComponentListener (&hider);
}

FrontWindow::~FrontWindow()
{
    owner.removeComponentListener (&hider);
    detachHider();
    focusKeeper.watch (false);

    // The owner normally hid everything first; a window still shown must not keep a listener
    // that is about to go.
    for (const auto& entry : entries)
        if (auto* window = entry.window.getComponent())
            window->removeComponentListener (&hider);

    entries.clear();
}

FrontWindow* FrontWindow::findFor (juce::Component* component)
{
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
        if (auto* stack = dynamic_cast<FrontWindow*> (c))
            return stack;

    return nullptr;
}

void FrontWindow::showCentred (juce::Component* from, juce::Component* window, int mode)
{
    if (auto* stack = findFor (from))
        stack->showWindow (from, window, nullptr, juce::Justification::centred, juce::Justification::centred, {}, mode);
}

void FrontWindow::showNextTo (juce::Component* from, juce::Component* window, juce::Component* reference,
                              juce::Justification windowJustification, juce::Justification referenceJustification,
                              juce::Point<int> offset)
{
    if (auto* stack = findFor (from))
        stack->showWindow (from, window, reference, windowJustification, referenceJustification, offset, popup);
}

juce::Point<int> FrontWindow::computePosition (juce::Rectangle<int> area, juce::Rectangle<int> ownerBounds,
                                               juce::Component& window, juce::Justification windowJustification,
                                               juce::Justification referenceJustification, juce::Point<int> offset)
{
    const float s = windowScale (window);
    const int w = juce::roundToInt ((float) window.getWidth() * s);
    const int h = juce::roundToInt ((float) window.getHeight() * s);

    int x = area.getX();
    if (referenceJustification.testFlags (juce::Justification::horizontallyCentred))
        x += area.getWidth() / 2;
    else if (referenceJustification.testFlags (juce::Justification::right))
        x += area.getWidth();

    if (windowJustification.testFlags (juce::Justification::horizontallyCentred))
        x -= w / 2;
    else if (windowJustification.testFlags (juce::Justification::right))
        x -= w;

    int y = area.getY();
    if (referenceJustification.testFlags (juce::Justification::verticallyCentred))
        y += area.getHeight() / 2;
    else if (referenceJustification.testFlags (juce::Justification::bottom))
        y += area.getHeight();

    if (windowJustification.testFlags (juce::Justification::verticallyCentred))
        y -= h / 2;
    else if (windowJustification.testFlags (juce::Justification::bottom))
        y -= h;

    x += offset.x;
    y += offset.y;

    x = x < 0 ? 0 : juce::jmin (x, juce::jmax (0, ownerBounds.getWidth() - w));
    y = y < 0 ? 0 : juce::jmin (y, juce::jmax (0, ownerBounds.getHeight() - h));
    return { x, y };
}

void FrontWindow::showWindow (juce::Component* from, juce::Component* window, juce::Component* reference,
                              juce::Justification windowJustification, juce::Justification referenceJustification,
                              juce::Point<int> offset, int mode)
{
    if (window == nullptr)
        return;

    if (reference == nullptr)
        reference = &owner;

    const auto area = owner.getLocalArea (reference, reference->getLocalBounds());
    const auto position = computePosition (area, owner.getLocalBounds(), *window, windowJustification,
                                           referenceJustification, offset);
    const float inverse = 1.0f / windowScale (*window);
    window->setBounds ((int) ((float) position.x * inverse), (int) ((float) position.y * inverse),
                       window->getWidth(), window->getHeight());

    addWindow (window, mode, dynamic_cast<Callback*> (from));
}

int FrontWindow::indexOf (juce::Component* window) const
{
    for (int i = 0; i < entries.size(); ++i)
        if (entries.getReference (i).window.getComponent() == window)
            return i;

    return -1;
}

void FrontWindow::addWindow (juce::Component* window, int mode, Callback* callback)
{
    for (const auto& entry : entries)
        if (entry.window.getComponent() == window && entry.mode == mode)
            return;

    if (mode == popup)
        hidePopups (nullptr);

    if (window == nullptr)
        return;

    Entry entry;
    entry.window = window;
    entry.mode = mode;
    entry.callback = callback;
    if (auto* callbackComponent = dynamic_cast<juce::Component*> (callback))
    {
        entry.callbackComponent = callbackComponent;
        entry.callbackIsComponent = true;
    }
    entries.add (entry);

    if (isModal (mode))
    {
        cover.setVisible (true);
        if (cover.getParentComponent() != &owner)
            owner.addChildComponent (cover);
        cover.setBounds (owner.getLocalBounds());
    }

    window->setVisible (true);
    owner.addChildComponent (window);
    window->toFront (false);
    if (isModal (mode))
        placeCover (owner, cover, entries);
    window->sendLookAndFeelChange();
    window->addComponentListener (&hider);

    // A window that wants the keys gets them (Escape closes it), and keeps them while it is
    // the top window.
    if (window->getWantsKeyboardFocus() && window->isShowing())
    {
        giveKeys (*window);
        focusKeeper.watch (true);
    }

    // Attached once this event has been delivered, so the press that showed the pop-up
    // cannot close it.
    if (mode == popup)
        hider.triggerAsyncUpdate();
}

void FrontWindow::closeEntry (const Entry& entry, juce::Component* clicked)
{
    if (entries.isEmpty())
        focusKeeper.watch (false);

    // The entry has left the list: the cover moves under the next modal window, or goes.
    if (isModal (entry.mode))
        placeCover (owner, cover, entries);

    auto* window = entry.window.getComponent();
    if (window == nullptr)
        return;

    window->removeComponentListener (&hider);
    window->setVisible (false);
    if (window->getParentComponent() == &owner)
        owner.removeChildComponent (window);

    // A component that asked to hear of the close may have gone meanwhile.
    if (entry.callback != nullptr && (! entry.callbackIsComponent || entry.callbackComponent != nullptr))
        entry.callback->frontWindowClosed (window, clicked);
}

bool FrontWindow::hideWindow (juce::Component* window)
{
    if (window == nullptr || indexOf (window) < 0)
        return false;

    hidePopups (nullptr);

    const int index = indexOf (window);
    if (index >= 0)
    {
        const auto entry = entries.getReference (index);
        entries.remove (index);
        closeEntry (entry, nullptr);
    }

    return true;
}

void FrontWindow::hidePopups (juce::Component* clicked)
{
    // Each entry leaves the list before it is closed, so a callback that shows or hides
    // windows finds a consistent stack.
    while (! entries.isEmpty() && entries.getLast().mode == popup)
    {
        const auto entry = entries.getLast();
        entries.removeLast();
        closeEntry (entry, clicked);
        detachHider();
    }
}

void FrontWindow::hideAll()
{
    while (! entries.isEmpty())
    {
        const auto entry = entries.getLast();
        entries.removeLast();
        closeEntry (entry, nullptr);
    }

    entries.clearQuick();
    entries.minimiseStorageOverheads();
    detachHider();
    focusKeeper.watch (false);
}

bool FrontWindow::isShowing (juce::Component* window) const
{
    return window != nullptr && indexOf (window) >= 0;
}

const FrontWindow::Entry* FrontWindow::findEntry (juce::Component* window) const
{
    const int index = window != nullptr ? indexOf (window) : -1;
    return index >= 0 ? &entries.getReference (index) : nullptr;
}

void FrontWindow::attachHider()
{
    owner.addMouseListener (&hider, true);
    hiderAttached = true;
}

void FrontWindow::detachHider()
{
    owner.removeMouseListener (&hider);
    hider.cancelPendingUpdate();
    hiderAttached = false;
}
