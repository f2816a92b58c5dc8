#pragma once

#include <functional>
#include "parameters/GuardedCallbacks.h"

// Runs a stored callback on the message thread; triggering is safe from any thread,
// the audio thread included, and several triggers before the update give one call.
// Destroying it from any thread waits for a delivery that is running and stops later ones.
class AsyncNotification
{
public:
    AsyncNotification() = default;
    explicit AsyncNotification (std::function<void()> cb) : callback (std::move (cb)) {}

    ~AsyncNotification()
    {
        // A late delivery must not reach the callback while it goes.
        updater.stop();
        callback = nullptr;
    }

    void triggerAsyncUpdate() { updater.trigger(); }
    void cancelPendingUpdate() { updater.cancel(); }
    bool isUpdatePending() const noexcept { return updater.isPending(); }
    void handleUpdateNowIfNeeded() { updater.handleNowIfNeeded(); }
    // Any thread: no delivery from now on, waiting for one that is running.
    void stop() { updater.stop(); }

    void handleAsyncUpdate()
    {
        if (callback)
            callback();
    }

    // Set before the first trigger; runs on the message thread only.
    std::function<void()> callback;

private:
    GuardedAsyncUpdater updater { [this] { handleAsyncUpdate(); } };

    JUCE_DECLARE_NON_COPYABLE (AsyncNotification)
};
