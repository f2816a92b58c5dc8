#pragma once

#include <array>
#include <atomic>
#include <functional>

#include "parameters/GuardedCallbacks.h"

class Parameter;

// The command parameters a momentary button, an automation lane or a learnt controller turns on
// for a moment (the preset bar's and the pattern bar's): each rise is noted on whatever thread
// makes it (atomics only) and acted on once, on the message thread, even when the parameter is
// off again by then (a quick click whose press and release arrive together, a controller's 127
// and 0 in one block). The instance owns them, so they act whether or not a window exists.
class MomentaryCommands
{
public:
    static constexpr int capacity = 16;

    // act: called on the message thread with the index of each command that rose, in the
    // order the commands were added.
    explicit MomentaryCommands (std::function<void (int index)> act);
    ~MomentaryCommands();

    // Set-up only, before any parameter changes: one more command parameter.
    void add (int index);
    bool contains (int index) const noexcept;

    // Any thread: notes a rise; true when the parameter is one of the commands.
    bool noteChange (const Parameter& parameter) noexcept;
    // Any thread but the audio thread: asks the message thread for a delivery.
    void triggerDelivery() { updater.trigger(); }
    // Message thread: acts on every rise noted so far.
    void deliver();
    // No delivery after this; the instance calls it before its parameters go.
    void stop() { updater.stop(); }

private:
    std::function<void (int)> act;
    std::array<int, capacity> indices {};
    int count = 0;
    std::array<std::atomic<bool>, capacity> rose {};
    GuardedAsyncUpdater updater { [this] { deliver(); } };

    JUCE_DECLARE_NON_COPYABLE (MomentaryCommands)
};
