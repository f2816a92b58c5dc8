#include "parameters/GuardedCallbacks.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace guarded_detail
{
// The callback lock is held while the owner's callback runs: stop() takes it to wait for a
// running callback. It is re-entrant, so the callback may stop its own timer.
// due: when the next call is wanted; ownCallAt: when the JUCE timer fires next (both in
// juce::Time::getMillisecondCounterHiRes time); runningMs: the interval it was last started
// with. All under the callback lock.
struct TimerCore : juce::Timer
{
    void timerCallback() override
    {
        const juce::ScopedLock sl (callbackLock);

        if (! enabled || ! callback)
            return;

        // No frame carried this call: back to the timer's own period. The interval is our own
        // record: juce::Timer's may be written meanwhile by a stop() on another thread.
        if (runningMs != periodMs)
        {
            startTimer (periodMs);
            runningMs = periodMs;
        }

        const double now = juce::Time::getMillisecondCounterHiRes();
        due = now + periodMs;
        ownCallAt = due;
        callback();
    }

    void arm (int intervalMs)
    {
        periodMs = juce::jmax (1, intervalMs);
        runningMs = periodMs;
        due = juce::Time::getMillisecondCounterHiRes() + periodMs;
        ownCallAt = due;
        enabled = true;
    }

    void runIfDue (double now, double frameMs)
    {
        const juce::ScopedLock sl (callbackLock);

        // The frame nearest the due time carries the call. Frames much slower than the
        // period would slow the timer down: it keeps its own.
        if (! enabled || ! callback || frameMs > 1.25 * periodMs || now + 0.5 * frameMs < due)
            return;

        due += periodMs;

        if (due <= now)
            due = now + periodMs;

        // The own timer fires a few frames after the call the frames should carry next, so it
        // stays quiet while they come; it is moved only now and then, as every move wakes the
        // timer thread.
        if (ownCallAt < due + 1.5 * frameMs)
        {
            const int interval = juce::jmax (1, (int) std::ceil (due - now + 4.0 * frameMs) + 1);
            startTimer (interval);
            runningMs = interval;
            ownCallAt = now + interval;
        }

        callback();
    }

    juce::CriticalSection callbackLock;
    bool enabled = false;
    std::function<void()> callback;
    int periodMs = 1, runningMs = 1;
    double due = 0.0, ownCallAt = 0.0;
};

// Every guarded timer of the process, for the frames to carry. Never destroyed: timers may
// go after static destruction began.
struct TimerRegistry
{
    juce::CriticalSection lock;
    std::vector<std::weak_ptr<TimerCore>> cores;
};

TimerRegistry& timerRegistry()
{
    static auto* registry = new TimerRegistry();
    return *registry;
}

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

    auto& registry = guarded_detail::timerRegistry();
    const juce::ScopedLock sl (registry.lock);
    registry.cores.push_back (core);
}

GuardedTimer::~GuardedTimer()
{
    stop();

    {
        auto& registry = guarded_detail::timerRegistry();
        const juce::ScopedLock sl (registry.lock);
        auto& cores = registry.cores;
        cores.erase (std::remove_if (cores.begin(), cores.end(), [this] (const auto& w)
                                     { return w.expired() || w.lock() == core; }),
                     cores.end());
    }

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
        core->arm (intervalMs);
    }

    core->startTimer (intervalMs);
}

void GuardedTimer::stop()
{
    core->stopTimer();

    {
        const juce::ScopedLock sl (core->callbackLock);
        core->enabled = false;
    }

    // A call running meanwhile may have moved the JUCE timer again; none can from now on.
    core->stopTimer();
}

bool GuardedTimer::isRunning() const noexcept
{
    const juce::ScopedLock sl (core->callbackLock);
    return core->enabled;
}

void GuardedTimer::runDueTimers (double frameMs)
{
    runDueTimers (frameMs, juce::Time::getMillisecondCounterHiRes());
}

void GuardedTimer::runDueTimers (double frameMs, double now)
{
    // Message thread only; kept to spare an allocation per frame. A frame inside a callback
    // (a modal loop) leaves the timers to the next one.
    static std::vector<std::shared_ptr<guarded_detail::TimerCore>> running;
    static bool inside = false;

    if (inside)
        return;

    const juce::ScopedValueSetter<bool> nested (inside, true);

    {
        auto& registry = guarded_detail::timerRegistry();
        const juce::ScopedLock sl (registry.lock);

        for (auto& w : registry.cores)
            if (auto c = w.lock())
                running.push_back (std::move (c));
    }

    // Outside the registry's lock: a callback may make or delete a timer.
    const double frame = std::isfinite (frameMs) ? juce::jlimit (0.0, 100.0, frameMs) : 0.0;

    for (auto& c : running)
        c->runIfDue (now, frame);

    running.clear();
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
