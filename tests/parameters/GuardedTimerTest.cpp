// Guarded timers carried by display frames: which frames call them, and what stops them.
// The frames are driven by the test with made-up times; the message loop is not run, so a
// timer's own JUCE timer never calls in between.
#include "MessagePump.h"
#include "parameters/GuardedCallbacks.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
double now() { return juce::Time::getMillisecondCounterHiRes(); }

// Frames frameMs apart for durationMs after the start (a little after each multiple, so no
// frame falls exactly on a due time); the times of the calls, relative to the start.
std::vector<double> framesCalling (int periodMs, double frameMs, double durationMs)
{
    std::vector<double> calls;
    double t = 0.0;
    GuardedTimer timer ([&] { calls.push_back (t); });
    timer.start (periodMs);
    const double start = now();

    for (t = frameMs + 0.3; t <= durationMs; t += frameMs)
        GuardedTimer::runDueTimers (frameMs, start + t);

    timer.stop();
    return calls;
}
} // namespace

TEST (GuardedTimerFrames, FramesCarryTheCallsAtTheTimersRateOnAverage)
{
    struct Case
    {
        int periodMs;
        double frameMs;
        bool carried;      // false: the timer keeps its own rate and the frames leave it alone
        double meanGapMs;  // when carried
    };

    const Case cases[] = {
        { 25, 10.0, true, 25.0 },          // every second or third frame
        { 25, 1000.0 / 60.0, true, 25.0 }, // every first or second frame
        { 25, 1000.0 / 144.0, true, 25.0 },
        { 10, 10.0, true, 10.0 },          // every frame
        { 15, 1000.0 / 60.0, true, 1000.0 / 60.0 }, // a little slower than its own rate: every frame
        { 10, 1000.0 / 60.0, false, 0.0 }, // frames far slower than the timer
        { 25, 40.0, false, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("period " + juce::String (c.periodMs) + " frame " + juce::String (c.frameMs));
        const auto calls = framesCalling (c.periodMs, c.frameMs, 2000.0);

        if (! c.carried)
        {
            EXPECT_TRUE (calls.empty());
            continue;
        }

        ASSERT_GE (calls.size(), 10u);
        const double mean = (calls.back() - calls.front()) / (double) (calls.size() - 1);
        EXPECT_NEAR (mean, c.meanGapMs, 0.05 * c.meanGapMs);

        // Each call on the frame nearest its due time: never a frame or more off.
        for (size_t i = 1; i < calls.size(); ++i)
        {
            const double gap = calls[i] - calls[i - 1];
            EXPECT_GT (gap, juce::jmax ((double) c.periodMs, c.frameMs) - c.frameMs - 0.01) << i;
            EXPECT_LT (gap, juce::jmax ((double) c.periodMs, c.frameMs) + c.frameMs + 0.01) << i;
        }
    }
}

TEST (GuardedTimerFrames, APauseInTheFramesBringsOneCallNotACatchUp)
{
    int calls = 0;
    GuardedTimer timer ([&calls] { ++calls; });
    timer.start (25);
    const double start = now();

    GuardedTimer::runDueTimers (10.0, start + 30.3);
    ASSERT_EQ (calls, 1);

    // Half a second without frames, then frames again: one call, then the usual rate.
    GuardedTimer::runDueTimers (10.0, start + 530.3);
    EXPECT_EQ (calls, 2);
    GuardedTimer::runDueTimers (10.0, start + 540.3);
    EXPECT_EQ (calls, 2);
    GuardedTimer::runDueTimers (10.0, start + 552.3);
    EXPECT_EQ (calls, 3);
    timer.stop();
}

TEST (GuardedTimerFrames, StoppedAndDeletedTimersAreNotCalled)
{
    int calls = 0, otherCalls = 0;
    const double start = now();

    // Stopped.
    {
        GuardedTimer timer ([&calls] { ++calls; });
        timer.start (10);
        timer.stop();
        GuardedTimer::runDueTimers (10.0, start + 100.0);
        EXPECT_EQ (calls, 0);
        EXPECT_FALSE (timer.isRunning());
    }

    // Deleted after a run.
    {
        auto timer = std::make_unique<GuardedTimer> ([&calls] { ++calls; });
        timer->start (10);
        GuardedTimer::runDueTimers (10.0, start + 100.0);
        EXPECT_EQ (calls, 1);
        timer.reset();
        GuardedTimer::runDueTimers (10.0, start + 200.0);
        EXPECT_EQ (calls, 1);
    }

    // One timer's call deletes another due on the same frame, whichever comes first; a call
    // that stops its own timer is its last.
    {
        auto other = std::make_unique<GuardedTimer> ([&otherCalls] { ++otherCalls; });
        GuardedTimer* self = nullptr;
        GuardedTimer deleter ([&] { other.reset(); ++calls; self->stop(); });
        self = &deleter;
        other->start (10);
        deleter.start (10);
        calls = 0;
        GuardedTimer::runDueTimers (10.0, now() + 100.0);
        EXPECT_EQ (calls, 1);
        EXPECT_EQ (other, nullptr);
        EXPECT_LE (otherCalls, 1);
        GuardedTimer::runDueTimers (10.0, now() + 200.0);
        EXPECT_EQ (calls, 1);
        EXPECT_FALSE (deleter.isRunning());
    }

    parameters_test::pumpMessages();
}

// When the frames stop, the timer calls on its own again.
TEST (GuardedTimerFrames, WithoutFramesTheTimerCallsOnItsOwnAgain)
{
    int calls = 0;
    GuardedTimer timer ([&calls] { ++calls; });
    timer.start (10);

    // Carried once: its own timer is moved a few frames out.
    GuardedTimer::runDueTimers (10.0, now() + 10.3);
    ASSERT_EQ (calls, 1);

    const auto until = juce::Time::getMillisecondCounter() + 10000;
    while (calls < 4 && juce::Time::getMillisecondCounter() < until)
    {
        parameters_test::pumpMessages();
        juce::Thread::sleep (1);
    }

    EXPECT_GE (calls, 4);
    timer.stop();
}
