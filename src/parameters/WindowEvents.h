#pragma once

#include <juce_events/juce_events.h>

#include <cstdint>
#include <utility>
#include <vector>

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
 #include <sys/socket.h>
#endif

// JUCE's event loop on Linux hands on what its descriptors bring one descriptor after the other,
// in the order of their numbers: its own message queue (the timers, what is posted) before the
// window system's connection, which is opened later. After a long turn of the message thread,
// what was posted meanwhile runs before a click made during that turn unless it lets the
// connection's reader go first.
namespace WindowEvents
{
// The loop's descriptors that are connections to a window system (a socket with a peer address;
// the loop's own message queue is a socket pair, which has none). Message thread.
inline std::vector<int> connections()
{
    std::vector<int> found;

   #if JUCE_LINUX || JUCE_BSD
    for (auto fd : juce::LinuxEventLoopInternal::getRegisteredFds())
    {
        sockaddr_storage peer {};
        socklen_t length = sizeof (peer);

        if (getpeername (fd, reinterpret_cast<sockaddr*> (&peer), &length) == 0 && length > sizeof (sa_family_t))
            found.push_back (fd);
    }
   #endif

    return found;
}

// Message thread: gives each connection's reader its turn now. It hands on what the client
// library has queued (a round trip made elsewhere moves the events that came before its reply
// there, where the loop's poll no longer sees them) and what the socket holds, and returns.
// Nothing happens inside a turn this began (an event handler that runs the loop).
inline void handOn()
{
   #if JUCE_LINUX || JUCE_BSD
    static bool handing = false;

    if (handing)
        return;

    const juce::ScopedValueSetter<bool> during (handing, true);

    for (auto fd : connections())
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
   #endif
}

// The process's turns for the window system's events, each a message of its own (so no caller's
// code is on the stack while the events are handed on: one may close a window or delete what
// asked). Message thread.
struct Turns
{
    std::uint64_t taken = 0;
    bool posted = false;
};

inline Turns& turns()
{
    static Turns t;
    return t;
}

// Asks for a turn unless one is asked for already; the value to give tookTurnSince. False as the
// second when there is no window system's connection to give a turn (nothing to wait for).
inline std::pair<std::uint64_t, bool> askForTurn()
{
    auto& t = turns();

    if (connections().empty())
        return { t.taken, false };

    if (! t.posted)
        t.posted = juce::MessageManager::callAsync ([]
        {
            auto& current = turns();
            current.posted = false;
            handOn();
            ++current.taken;
        });

    return { t.taken, t.posted };
}

// True once a turn asked for by askForTurn has handed the events on.
inline bool tookTurnSince (std::uint64_t asked) { return turns().taken > asked; }
} // namespace WindowEvents
