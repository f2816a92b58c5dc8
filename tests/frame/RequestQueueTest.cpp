#include <gtest/gtest.h>
#include "frame/RequestQueue.h"

#include <thread>
#include <vector>

namespace
{
struct Numbered
{
    int sender = -1;
    int number = -1;
};

std::vector<int> takeNumbers (RequestQueue<Numbered>& queue)
{
    std::vector<int> numbers;
    queue.take ([&] (const Numbered& r) { numbers.push_back (r.number); });
    return numbers;
}

std::vector<int> range (int first, int end)
{
    std::vector<int> numbers;
    for (int n = first; n < end; ++n)
        numbers.push_back (n);
    return numbers;
}

TEST (RequestQueue, CapacityIsAPowerOfTwo)
{
    const std::pair<int, int> cases[] = { { 0, 2 }, { 1, 2 }, { 2, 2 }, { 5, 8 }, { 16384, 16384 }, { 16385, 32768 } };

    for (auto [asked, expected] : cases)
        EXPECT_EQ (RequestQueue<Numbered> (asked).getCapacity(), expected) << asked;
}

// Sends and takes in rounds of different sizes, so the ring wraps many times.
TEST (RequestQueue, RequestsLeaveInTheOrderSentAcrossWrapping)
{
    RequestQueue<Numbered> queue (4);
    const int rounds[] = { 1, 3, 4, 2, 4, 1, 1, 4, 3 };
    int sent = 0;

    for (int size : rounds)
    {
        for (int k = 0; k < size; ++k)
            queue.send ({ 0, sent + k });

        EXPECT_EQ (takeNumbers (queue), range (sent, sent + size)) << "round of " << size;
        EXPECT_TRUE (takeNumbers (queue).empty());
        sent += size;
    }

    EXPECT_EQ (queue.getNumWaiting(), 0);
}

// What does not fit waits, in order, and moves on as the taker makes room; a request sent
// while others wait goes behind them even when the ring has room again.
TEST (RequestQueue, AFullRingKeepsEveryRequestInOrder)
{
    RequestQueue<Numbered> queue (4);

    for (int n = 0; n < 10; ++n)
        queue.send ({ 0, n });

    EXPECT_EQ (queue.getNumWaiting(), 6);
    EXPECT_EQ (takeNumbers (queue), range (0, 4));

    queue.send ({ 0, 10 }); // room now, but 4 to 9 came first
    EXPECT_EQ (queue.getNumWaiting(), 3);
    EXPECT_EQ (takeNumbers (queue), range (4, 8));

    queue.flush();
    EXPECT_EQ (queue.getNumWaiting(), 0);
    EXPECT_EQ (takeNumbers (queue), range (8, 11));

    queue.flush(); // nothing waits: nothing happens
    EXPECT_TRUE (takeNumbers (queue).empty());
}

TEST (RequestQueue, TakeAllHandsOverTheRingThenTheWaitingRequests)
{
    RequestQueue<Numbered> queue (8);

    for (int n = 0; n < 21; ++n)
        queue.send ({ 0, n });

    std::vector<int> numbers;
    EXPECT_EQ (queue.takeAll ([&] (const Numbered& r) { numbers.push_back (r.number); }), 21);
    EXPECT_EQ (numbers, range (0, 21));
    EXPECT_EQ (queue.getNumWaiting(), 0);

    queue.send ({ 0, 21 }); // the ring works on after it
    EXPECT_EQ (takeNumbers (queue), range (21, 22));
}

// Two senders and a taker at full speed through a small ring: each sender's requests all
// arrive, in its order. The main thread flushes, as the engine's relay does.
TEST (RequestQueue, TwoSendersAndATakerLoseNothing)
{
    for (int capacity : { 8, 1024 })
    {
        RequestQueue<Numbered> queue (capacity);
        constexpr int perSender = 20000;
        std::atomic<int> received { 0 };
        std::atomic<bool> sendersDone { false };
        std::vector<int> next (2, 0);
        bool inOrder = true;

        std::thread taker ([&]
        {
            while (received.load() < 2 * perSender)
            {
                const int taken = queue.take ([&] (const Numbered& r)
                {
                    inOrder = inOrder && r.number == next[(size_t) r.sender];
                    ++next[(size_t) r.sender];
                });

                received += taken;

                if (taken == 0)
                    std::this_thread::yield();
            }
        });

        auto sender = [&queue] (int id)
        {
            for (int n = 0; n < perSender; ++n)
                queue.send ({ id, n });
        };

        std::thread first (sender, 0), second (sender, 1);

        std::thread relay ([&]
        {
            while (! sendersDone.load() || queue.getNumWaiting() > 0)
            {
                queue.flush();
                std::this_thread::yield();
            }
        });

        first.join();
        second.join();
        sendersDone = true;
        relay.join();
        taker.join();

        EXPECT_TRUE (inOrder) << capacity;
        EXPECT_EQ (next[0], perSender) << capacity;
        EXPECT_EQ (next[1], perSender) << capacity;
        EXPECT_EQ (queue.getNumWaiting(), 0);
    }
}
} // namespace
