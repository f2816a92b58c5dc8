#pragma once

#include "parameters/GuardedCallbacks.h"
#include "parameters/WindowEvents.h"

// The window system's client library reads every event that reaches it while it waits for the
// reply to a request (a pointer or focus query, a sync after a paint). An event read that way
// sits in the library's own queue while the connection holds nothing more, and the event loop,
// which waits on the connection, does not hand it on until something else arrives: a click
// released on a menu item acted only when the pointer next moved, or never in a quiet session.
// While the watch runs, the connection's reader gets a turn of its own every interval (a
// message of its own: an event handed on may close the window that owns the watch); a turn with
// nothing queued costs a look at the connection. The owner starts it once whole and stops it
// first, as any guarded timer.
class WindowEventsWatch
{
public:
    static constexpr int intervalMs = 20;

    void start() { turns.start (intervalMs); }
    void stop() { turns.stop(); }

private:
    GuardedTimer turns { [] { WindowEvents::askForTurn(); } };
};
