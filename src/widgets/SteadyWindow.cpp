#include "widgets/SteadyWindow.h"
#include "widgets/WindowFrame.h"

SteadyWindow::~SteadyWindow()
{
    stopTimer();
}

void SteadyWindow::follow (juce::Component* newWindow)
{
    if (newWindow == window.getComponent())
        return;

    window = newWindow;
    preparedPeer = nullptr;

    if (newWindow == nullptr)
    {
        stopTimer();
        return;
    }

    keepImage();
    startTimer (keepIntervalMs);
}

void SteadyWindow::holdFrame()
{
    if (window == nullptr || ! window->isShowing())
        return;

    // Where JUCE would place the frame itself, or nothing frames the window, the position it
    // sends is right already.
    if (const auto frame = WindowFrame::measure (*window); frame && frame->placement != juce::Point<int>())
        window->setTopLeftPosition (frame->positionForFrameAt (frame->bounds.getPosition()));
}

void SteadyWindow::timerCallback()
{
    if (window == nullptr)
    {
        stopTimer();
        return;
    }

    keepImage();
}

void SteadyWindow::keepImage()
{
    auto* peer = window->getPeer();

    if (peer == nullptr)
        return;

    // A window not yet on screen (or on the desktop anew) paints itself whole once, now: the
    // image is made while no window manager places the window, and the position sent with it
    // goes to a window that is not managed yet.
    if (peer != preparedPeer)
    {
        preparedPeer = peer;

        if (! window->isShowing())
            peer->repaint (window->getLocalBounds());
    }

    // Paints what waits, if anything; either way the image counts as used.
    peer->performAnyPendingRepaintsNow();
}
