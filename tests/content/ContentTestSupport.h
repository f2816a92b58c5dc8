#pragma once

#include "support/TestHelpers.h"
#include <juce_events/juce_events.h>

namespace juce { bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); }

namespace content_test
{
// Delivers every message already posted to the message thread (the test thread).
inline void pumpMessages()
{
    for (int i = 0; i < 10000; ++i)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            break;
}
} // namespace content_test
