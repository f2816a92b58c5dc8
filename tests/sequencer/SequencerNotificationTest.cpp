#include <gtest/gtest.h>

#include "support/TestHelpers.h"

#include <thread>

#include "sequencer/StepSequencer.h"

namespace
{
void pumpMessages() { testing_support::drainMessages(); }

// Starts, steps, pattern changes and stops made on the audio thread reach the GUI callbacks on
// the message thread, several of a kind at once as one call.
TEST (SequencerNotifications, ReachTheMessageThread)
{
    SimpleStepNoteMap map;
    StepSequencer seq (map);
    int started = 0, stopped = 0, selected = 0, steps = 0;
    bool allOnMessageThread = true;
    auto check = [&allOnMessageThread] { allOnMessageThread = allOnMessageThread && juce::MessageManager::existsAndIsCurrentThread(); };
    seq.onStarted = [&] { ++started; check(); };
    seq.onStopped = [&] { ++stopped; check(); };
    seq.onPatternSelected = [&] { ++selected; check(); };
    seq.onStep = [&] { ++steps; check(); };

    std::thread audio ([&seq]
    {
        seq.requestPattern (3);
        for (int i = 0; i < 20000; ++i)
            seq.processSample();
        seq.start (0.0);
        for (int i = 0; i < 20000; ++i)
            seq.processSample();
    });
    audio.join();

    seq.dispatchNotifications();
    pumpMessages();
    EXPECT_EQ (started, 1);
    EXPECT_EQ (selected, 1);
    EXPECT_EQ (steps, 1);
    EXPECT_EQ (stopped, 0);
    EXPECT_TRUE (allOnMessageThread);

    seq.stop();
    seq.dispatchNotifications();
    pumpMessages();
    EXPECT_EQ (stopped, 1);

    seq.stop(); // already stopped: nothing
    seq.dispatchNotifications();
    pumpMessages();
    EXPECT_EQ (stopped, 1);
}
} // namespace
