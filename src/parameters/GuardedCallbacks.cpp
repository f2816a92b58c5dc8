#include "parameters/GuardedCallbacks.h"

namespace guarded_detail
{
// The callback lock is held while the owner's callback runs: stop() takes it to wait for a
// running callback. It is re-entrant, so the callback may stop its own timer.
struct TimerCore : juce::Timer
{
    void timerCallback() override
    {
        const juce::ScopedLock sl (callbackLock);

        if (enabled && callback)
            callback();
    }

    juce::CriticalSection callbackLock;
    bool enabled = false;
    std::function<void()> callback;
};

struct UpdateCore : juce::AsyncUpdater
{
    void handleAsyncUpdate() override
    {
        const juce::ScopedLock sl (callbackLock);

        if (enabled && callback)
            callback();
    }

    juce::CriticalSection callbackLock;
    bool enabled = true;
    std::function<void()> callback;
};

namespace
{
// juce::Timer and juce::AsyncUpdater read their own object for a moment after a callback was
// picked for delivery; releasing them on the message thread leaves no such moment.
template <typename Core>
void releaseOnMessageThread (std::shared_ptr<Core> core)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr || mm->isThisTheMessageThread())
        return;

    // A refused post destroys the message, and with it the last reference, right here.
    juce::MessageManager::callAsync ([held = std::move (core)]() mutable { held.reset(); });
}
} // namespace
} // namespace guarded_detail

//==============================================================================
GuardedTimer::GuardedTimer (std::function<void()> callback)
    : core (std::make_shared<guarded_detail::TimerCore>())
{
    core->callback = std::move (callback);
}

GuardedTimer::~GuardedTimer()
{
    stop();

    {
        const juce::ScopedLock sl (core->callbackLock);
        core->callback = nullptr;
    }

    guarded_detail::releaseOnMessageThread (std::move (core));
}

void GuardedTimer::start (int intervalMs)
{
    {
        const juce::ScopedLock sl (core->callbackLock);
        core->enabled = true;
    }

    core->startTimer (intervalMs);
}

void GuardedTimer::stop()
{
    core->stopTimer();
    const juce::ScopedLock sl (core->callbackLock);
    core->enabled = false;
}

bool GuardedTimer::isRunning() const noexcept
{
    const juce::ScopedLock sl (core->callbackLock);
    return core->enabled;
}

//==============================================================================
GuardedAsyncUpdater::GuardedAsyncUpdater (std::function<void()> callback)
    : core (std::make_shared<guarded_detail::UpdateCore>())
{
    core->callback = std::move (callback);
}

GuardedAsyncUpdater::~GuardedAsyncUpdater()
{
    stop();

    {
        const juce::ScopedLock sl (core->callbackLock);
        core->callback = nullptr;
    }

    guarded_detail::releaseOnMessageThread (std::move (core));
}

void GuardedAsyncUpdater::trigger()
{
    core->triggerAsyncUpdate();
}

void GuardedAsyncUpdater::cancel()
{
    core->cancelPendingUpdate();
}

bool GuardedAsyncUpdater::isPending() const noexcept
{
    return core->isUpdatePending();
}

void GuardedAsyncUpdater::handleNowIfNeeded()
{
    core->handleUpdateNowIfNeeded();
}

void GuardedAsyncUpdater::stop()
{
    core->cancelPendingUpdate();
    const juce::ScopedLock sl (core->callbackLock);
    core->enabled = false;
}
