#include "support/TestHelpers.h"
#include "support/HostileNames.h"
#include "parameters/WindowEvents.h"
#include <juce_events/juce_events.h>

#include <fstream>

#include <unistd.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace testing_support
{
namespace
{
// The event loop reads the window system's connection when its socket has data. A round trip
// made outside that reading (a focus query, a window's attributes) moves every event that came
// before the reply into the client library's own queue, where the loop's poll no longer sees
// it: a map or focus event may then wait there until something else arrives, which in a quiet
// test may be never. The connection's reader gets a turn of its own; it reads only what is
// queued.
void deliverQueuedWindowEvents()
{
    WindowEvents::handOn();
}
} // namespace

void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    // What is pending now is delivered whatever the time: on a loaded machine the thread may
    // lose the processor for longer than the whole time asked for.
    drainMessages();

    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

void drainMessages()
{
    deliverQueuedWindowEvents();
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i) {}
}

bool waitUntil (const std::function<bool()>& condition, int limitMilliseconds)
{
    const auto start = juce::Time::getMillisecondCounter();

    for (;;)
    {
        drainMessages();

        if (condition())
            return true;

        if (juce::Time::getMillisecondCounter() - start > (juce::uint32) limitMilliseconds)
            return condition();

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
}

long long residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    long long pages = 0, resident = -1;
    if (! (statm >> pages >> resident))
        return -1;
    return resident * (long long) sysconf (_SC_PAGESIZE);
}

TempFolder::TempFolder()
    // Test programs run in parallel: a unique name keeps one from deleting another's folder.
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("brumvelt-test-" + juce::Uuid().toDashedString()))
{
    folder.createDirectory();
}

TempFolder::~TempFolder()
{
    // Without JUCE's listing: tests leave names in here that are not UTF-8.
    hostile_names::removeTree (folder);
}
} // namespace testing_support
