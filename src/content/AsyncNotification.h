#pragma once

#include <functional>
#include <juce_events/juce_events.h>

// Runs a stored callback on the message thread; triggering is safe from any thread,
// the audio thread included, and several triggers before the update give one call.
class AsyncNotification : public juce::AsyncUpdater
{
public:
    AsyncNotification() = default;
    explicit AsyncNotification (std::function<void()> cb) : callback (std::move (cb)) {}

    ~AsyncNotification() override
    {
        // The base cancels a pending update; make sure a late one cannot reach the callback.
        cancelPendingUpdate();
        callback = nullptr;
    }

    void handleAsyncUpdate() override
    {
        if (callback)
            callback();
    }

    std::function<void()> callback;

private:
    JUCE_DECLARE_NON_COPYABLE (AsyncNotification)
};
