/*
 * Checks how triggers turn into callbacks: a trigger leaves an update pending, and draining the
 * message loop delivers it on the message thread. Triggers that pile up before a drain share one
 * call.
 */
#include <gtest/gtest.h>

#include "support/TestHelpers.h"

#include <thread>

#include "sequencer/AsyncNotification.h"

namespace
{
void pumpMessages() { testing_support::drainMessages(); }

TEST (AsyncNotification, SeveralTriggersGiveOneCall)
{
    int calls = 0;
    AsyncNotification n;
    n.callback = [&calls] { ++calls; };

    n.triggerAsyncUpdate();
    n.triggerAsyncUpdate();
    n.triggerAsyncUpdate();
    pumpMessages();
    EXPECT_EQ (calls, 1);

    n.triggerAsyncUpdate();
    pumpMessages();
    EXPECT_EQ (calls, 2);
}

TEST (AsyncNotification, TriggerFromAnotherThreadRunsOnMessageThread)
{
    bool onMessageThread = false;
    int calls = 0;
    AsyncNotification n;
    n.callback = [&] { ++calls; onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread(); };

    std::thread t ([&n] { n.triggerAsyncUpdate(); });
    // Joining first makes sure the trigger has happened before the queue is drained.
    t.join();
    pumpMessages();
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (onMessageThread);
}

TEST (AsyncNotification, DestroyedWithPendingUpdateNeverCalls)
{
    int calls = 0;
    {
        // The inner scope destroys the object while its update is pending; the counter lives
        // outside so it can still be read.
        AsyncNotification n;
        n.callback = [&calls] { ++calls; };
        n.triggerAsyncUpdate();
    }
    pumpMessages();
    EXPECT_EQ (calls, 0);
}

TEST (AsyncNotification, WithoutCallbackDoesNothing)
{
    AsyncNotification n;
    n.triggerAsyncUpdate();
    pumpMessages();
    SUCCEED();
}
} // namespace
