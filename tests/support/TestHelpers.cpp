#include "support/TestHelpers.h"
#include "support/HostileNames.h"
#include <juce_events/juce_events.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace testing_support
{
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
