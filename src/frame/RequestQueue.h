#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <deque>
#include <memory>

// First-in first-out hand-over of small requests from any number of sender threads to one
// taker (the audio thread). Sending and taking are lock-free and allocate nothing while the
// preallocated ring has room; requests leave in the order their senders placed them.
//
// A full ring loses nothing: the request waits in the senders' backlog, behind a lock the
// taker never takes, and every later send from that moment also waits there, so the order
// holds. The backlog moves into the ring at the next send and at every flush (the engine
// flushes from its message-thread relay), as far as the taker has made room.
template <typename Request>
class RequestQueue
{
public:
    explicit RequestQueue (int capacity) { setCapacity (capacity); }

    // Rounds up to a power of two. Only while nobody sends or takes.
    void setCapacity (int capacity)
    {
        const auto size = (size_t) juce::nextPowerOfTwo (juce::jmax (2, capacity));
        cells = std::make_unique<Cell[]> (size);
        mask = size - 1;

        for (size_t i = 0; i < size; ++i)
            cells[i].sequence.store (i, std::memory_order_relaxed);

        sendPosition.store (0);
        takePosition = 0;
        const juce::ScopedLock sl (backlogLock);
        backlog.clear();
        numWaiting.store (0);
    }

    int getCapacity() const noexcept { return (int) (mask + 1); }

    // Requests held back by a full ring (any thread; a snapshot).
    int getNumWaiting() const noexcept { return numWaiting.load(); }

    // Any sender thread. Lock-free unless the ring is full or requests already wait.
    void send (const Request& request)
    {
        if (numWaiting.load() == 0 && tryPush (request))
            return;

        const juce::ScopedLock sl (backlogLock);
        backlog.push_back (request);
        numWaiting.store ((int) backlog.size());
        moveBacklogIntoRing();
    }

    // Any sender thread: moves waiting requests into the ring as far as it has room.
    void flush()
    {
        if (numWaiting.load() == 0)
            return;

        const juce::ScopedLock sl (backlogLock);
        moveBacklogIntoRing();
    }

    // The taker: hands each request in the ring to handle, oldest first; returns how many.
    // Never locks or allocates.
    template <typename Handler>
    int take (Handler&& handle) noexcept
    {
        int count = 0;
        Request request;

        while (tryPop (request))
        {
            handle (request);
            ++count;
        }

        return count;
    }

    // The taker while it may lock (no audio runs): the ring, then everything still waiting.
    template <typename Handler>
    int takeAll (Handler&& handle)
    {
        const juce::ScopedLock sl (backlogLock);
        int count = take (handle);

        for (const auto& request : backlog)
            handle (request);

        count += (int) backlog.size();
        backlog.clear();
        numWaiting.store (0);
        return count;
    }

private:
    // Each cell's sequence tells whose turn it is: position for the sender that claims it,
    // position + 1 for the taker once it is written (a bounded queue after D. Vyukov).
    struct Cell
    {
        std::atomic<size_t> sequence { 0 };
        Request request {};
    };

    bool tryPush (const Request& request) noexcept
    {
        auto position = sendPosition.load (std::memory_order_relaxed);

        for (;;)
        {
            auto& cell = cells[position & mask];
            const auto sequence = cell.sequence.load (std::memory_order_acquire);
            const auto difference = (std::ptrdiff_t) sequence - (std::ptrdiff_t) position;

            if (difference == 0)
            {
                if (sendPosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    cell.request = request;
                    cell.sequence.store (position + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (difference < 0)
            {
                return false; // full
            }
            else
            {
                position = sendPosition.load (std::memory_order_relaxed);
            }
        }
    }

    bool tryPop (Request& request) noexcept
    {
        auto& cell = cells[takePosition & mask];

        if (cell.sequence.load (std::memory_order_acquire) != takePosition + 1)
            return false; // empty, or its sender is still writing

        request = cell.request;
        cell.sequence.store (takePosition + mask + 1, std::memory_order_release);
        ++takePosition;
        return true;
    }

    // Under backlogLock.
    void moveBacklogIntoRing()
    {
        while (! backlog.empty() && tryPush (backlog.front()))
            backlog.pop_front();

        numWaiting.store ((int) backlog.size());
    }

    std::unique_ptr<Cell[]> cells;
    size_t mask = 0;
    std::atomic<size_t> sendPosition { 0 };
    size_t takePosition = 0; // the taker's own

    juce::CriticalSection backlogLock;
    std::deque<Request> backlog;
    std::atomic<int> numWaiting { 0 };

    JUCE_DECLARE_NON_COPYABLE (RequestQueue)
};
