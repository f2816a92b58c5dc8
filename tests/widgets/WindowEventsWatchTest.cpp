#include <gtest/gtest.h>

#include "widgets/WindowEventsWatch.h"

#include "ControlTestSupport.h"

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

using namespace controls_test;

namespace
{
// Runs the message thread's own loop (what the process's descriptors bring, in their order) until
// the condition holds, within a generous limit. Unlike the tests' usual wait, it never reads the
// window system's connection itself.
bool runTheLoopUntil (const std::function<bool()>& condition)
{
    const auto end = juce::Time::getMillisecondCounter() + 30000;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}
} // namespace

// A click made by the window system while the message thread waits for a reply of its own (here a
// pointer query; in the application a menu's or a focus check, a paint's sync) is read with that
// reply into the client library's queue, and nothing more comes on the connection. With the watch
// running it acts as the loop runs on; without it, it waited for the next event (a pointer move),
// in a quiet session for ever: a click on a menu's item that did not take.
TEST (WindowEventsWatch, AClickReadWithAReplyActsWithNoFurtherEvent)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";

    juce::TextButton button ("Press");
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    button.setSize (200, 80);
    PeerWindow window (button, PeerWindow::Pointer::leave, { 100, 100, 200, 80 });
    ASSERT_TRUE (window.isReady());

    WindowEventsWatch watch;
    watch.start();

    // A first click shows that the window takes the window system's clicks.
    const auto centre = button.getScreenBounds().getCentre();
    ASSERT_TRUE (xdotool ({ "mousemove", juce::String (centre.x), juce::String (centre.y), "click", "1" }));
    ASSERT_TRUE (testing_support::waitUntil ([&] { return clicks == 1; }));
    PeerWindow::settle();

    for (int i = 2; i <= 4; ++i)
    {
        SCOPED_TRACE (i);
        // xdotool ends a while after the click, so the server has sent the press and the release
        // before the query below goes out; its reply comes after them.
        ASSERT_TRUE (xdotool ({ "click", "1", "sleep", "0.1" }));
        juce::ComponentPeer::getCurrentModifiersRealtime();
        EXPECT_TRUE (runTheLoopUntil ([&] { return clicks == i; })) << clicks << " clicks";
    }

    watch.stop();
}
