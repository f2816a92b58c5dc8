#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include <juce_core/juce_core.h>

// The one way into an instance's preset work: a restore or a save of the state on the host's
// thread, a load with its capture and marks, a command, one item of a browser's rewrite, a
// Cancel, an edit of the pattern import maps. Each is taken once, at the entry of the whole
// operation, and runs beside no other; never around single calls inside one, never across file
// reading or parsing, and never while waiting for another thread (the message thread or a
// worker that may want it).
//
// Re-entrant on the thread that holds it. Fair: threads get it in the order they asked for it,
// so a thread waiting for it (the message thread among host threads that restore and save again
// and again) waits only for the operations that asked before it. The audio thread never takes
// it. Lock order: the message manager's lock, then this, then the editor's state lock, then the
// core's lock.
class PresetWork
{
public:
    PresetWork() = default;

    // Holds the preset work for its lifetime.
    class Scope
    {
    public:
        explicit Scope (const PresetWork& work) : owner (work) { owner.enter(); }
        ~Scope() { owner.exit(); }

    private:
        const PresetWork& owner;
        JUCE_DECLARE_NON_COPYABLE (Scope)
    };

    // Runs work whole, for callers that hold no Scope of their own (content sources, change
    // detection).
    void run (const std::function<void()>& work) const
    {
        const Scope scope (*this);
        work();
    }

    bool isHeldByCurrentThread() const noexcept;
    // Threads that asked for it and wait (a diagnostic; tests see the queue with it).
    int getNumWaiting() const noexcept;

    void enter() const;
    void exit() const;

private:
    mutable std::mutex mutex;
    mutable std::condition_variable turn;
    mutable std::thread::id holder;
    mutable int depth = 0;
    // Tickets: a thread takes the next one and waits until it is served.
    mutable std::uint64_t nextTicket = 0;
    mutable std::uint64_t serving = 0;

    JUCE_DECLARE_NON_COPYABLE (PresetWork)
};
