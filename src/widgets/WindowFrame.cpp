// Compiled on its own (not in a unity batch): the X headers define macros (None, Bool, Status,
// Window ...) that other sources' names would meet.
#include "widgets/WindowFrame.h"

#if JUCE_LINUX || JUCE_BSD
#include <X11/Xlib.h>
#endif

juce::Rectangle<int> WindowFrame::aroundContentOfSize (juce::Point<int> size) const
{
    return bounds.withSize (bounds.getWidth() - content.getWidth() + size.x,
                            bounds.getHeight() - content.getHeight() + size.y);
}

juce::Point<int> WindowFrame::positionForFrameAt (juce::Point<int> frameTopLeft) const
{
    return frameTopLeft + (content.getPosition() - bounds.getPosition()) - placement;
}

#if JUCE_LINUX || JUCE_BSD
namespace
{
struct Connection
{
    Connection() : display (XOpenDisplay (nullptr)) {}
    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    ::Display* display;
};

// The window's ancestor that is a child of the root: the manager's frame (the window itself
// where nothing frames it). Zero where the window is gone.
::Window topAncestor (::Display* display, ::Window window, ::Window& root)
{
    for (int depth = 0; depth < 64; ++depth)
    {
        ::Window parent = 0, * children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
            return 0;

        if (children != nullptr)
            XFree (children);

        if (parent == 0 || parent == root)
            return window;

        window = parent;
    }

    return 0;
}
} // namespace

std::optional<WindowFrame> WindowFrame::measure (juce::Component& window)
{
    auto* peer = window.getPeer();

    if (peer == nullptr || ! window.isOnDesktop())
        return {};

    const auto handle = (::Window) reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle());
    Connection connection;

    if (handle == 0 || connection.display == nullptr)
        return {};

    auto* display = connection.display;
    ::Window root = 0;
    const auto frame = topAncestor (display, handle, root);

    if (frame == 0)
        return {};

    ::Window child = 0, geometryRoot = 0;
    int contentX = 0, contentY = 0, frameX = 0, frameY = 0, unused = 0;
    unsigned int contentWidth = 0, contentHeight = 0, frameWidth = 0, frameHeight = 0, frameBorder = 0, depth = 0;
    unsigned int ownBorder = 0;

    if (XTranslateCoordinates (display, handle, root, 0, 0, &contentX, &contentY, &child) == 0
        || XGetGeometry (display, handle, &geometryRoot, &unused, &unused, &contentWidth, &contentHeight, &ownBorder, &depth) == 0
        || XGetGeometry (display, frame, &geometryRoot, &frameX, &frameY, &frameWidth, &frameHeight, &frameBorder, &depth) == 0)
        return {};

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto toLogical = [&] (juce::Rectangle<int> physical)
    {
        return displays.physicalToLogical (physical) / juce::Desktop::getInstance().getGlobalScaleFactor();
    };

    WindowFrame measured;
    measured.content = toLogical ({ contentX, contentY, (int) contentWidth, (int) contentHeight });
    measured.bounds = frame == handle ? measured.content
                                      : toLogical ({ frameX, frameY, (int) (frameWidth + 2 * frameBorder),
                                                     (int) (frameHeight + 2 * frameBorder) });

    // A manager JUCE knows no frame of places the frame's inside (within the frame window's own
    // border) where JUCE asks the content to go, as twm does: the content lands lower by the
    // title bar (and right by any left edge).
    const auto known = peer->getFrameSizeIfPresent();
    const bool counted = known && (known->getTopAndBottom() != 0 || known->getLeftAndRight() != 0);

    if (frame != handle && ! counted)
    {
        const auto inside = toLogical ({ frameX + (int) frameBorder, frameY + (int) frameBorder, 1, 1 }).getPosition();
        measured.placement = measured.content.getPosition() - inside;
    }

    return measured;
}
#else
std::optional<WindowFrame> WindowFrame::measure (juce::Component&)
{
    return {};
}
#endif
