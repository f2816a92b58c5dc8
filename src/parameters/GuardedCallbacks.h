#pragma once

#include <functional>
#include <memory>
#include <juce_events/juce_events.h>

// A timer and an asynchronous update whose callbacks never reach an owner that is not whole.
//
// Hosts build and destroy a plug-in on their own thread while JUCE delivers timer and
// asynchronous-update callbacks on the message thread. A plain juce::Timer started in a base
// constructor can call into a derived part still being built, and juce::Timer::stopTimer or an
// AsyncUpdater's destructor called off the message thread does not wait for a callback that is
// already running. So:
// - the owner starts these once it is fully constructed (never in a base-class constructor);
// - the owner stops them first in its most-derived destructor; stop() may be called from any
//   thread and returns only when no callback is running and none can start later;
// - the JUCE object underneath is released on the message thread, where none of its deliveries
//   can still be on the way.
// The callback runs under a lock of the object's own: it must not wait for the thread that stops it.

namespace guarded_detail
{
struct TimerCore;
struct UpdateCore;
}

class GuardedTimer
{
public:
    explicit GuardedTimer (std::function<void()> callback);
    // Stops for good, then releases the JUCE timer on the message thread.
    ~GuardedTimer();

    // Any thread. Restarts the period when already running.
    void start (int intervalMs);
    // Any thread, the callback itself included. Waits for a callback running on another thread.
    void stop();
    bool isRunning() const noexcept;

    // Message thread, on a wake-up the thread has anyway (an open window's display frame,
    // frameMs apart): calls every running guarded timer of the process whose next call falls
    // nearer this frame than the next one, and moves its own timer out of the way, so while
    // frames come the timers wake the thread no more. Each keeps its rate on average; when the
    // frames stop, the timers call on their own again, late by a few frames at most once.
    static void runDueTimers (double frameMs);
    // The same at a given juce::Time::getMillisecondCounterHiRes time.
    static void runDueTimers (double frameMs, double nowMs);

private:
    std::shared_ptr<guarded_detail::TimerCore> core;

    JUCE_DECLARE_NON_COPYABLE (GuardedTimer)
};

class GuardedAsyncUpdater
{
public:
    explicit GuardedAsyncUpdater (std::function<void()> callback);
    ~GuardedAsyncUpdater();

    // Any thread; several triggers before the delivery give one call. Nothing after stop().
    void trigger();
    void cancel();
    bool isPending() const noexcept;
    // Message thread: delivers a pending update at once.
    void handleNowIfNeeded();
    // Any thread: no further delivery, waiting for one that is running on another thread.
    void stop();

private:
    std::shared_ptr<guarded_detail::UpdateCore> core;

    JUCE_DECLARE_NON_COPYABLE (GuardedAsyncUpdater)
};
