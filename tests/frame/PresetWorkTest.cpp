// The message thread under other threads' pressure: the preset work's lock serves threads in the
// order they asked for it, a delivery of the momentary commands acts only on the presses that
// waited when it began, and the message thread goes on making progress while host threads
// restore and save again and again and presses stream in.
#include "RestoredViewState.h"
#include "frame/MomentaryCommands.h"
#include "frame/PresetWork.h"
#include "parameters/ParameterKinds.h"
#include "support/NamedItems.h"

#include <array>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace restored_view;

namespace
{
constexpr int presetNext = 100004, presetReload = 100007;

// Waits (without the message thread) until the condition holds; false after a generous while.
bool waitFor (const std::function<bool()>& condition, int limitMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        std::this_thread::yield();
    }

    return true;
}

// A host thread's rounds: restores the state and saves it again until told to stop, pausing
// pauseMs after each.
void restoreAndSave (PluginAudioProcessor& processor, const juce::MemoryBlock& state, const std::atomic<bool>& stop,
                     std::atomic<int>& rounds, int pauseMs)
{
    juce::MemoryBlock saved;

    while (! stop.load())
    {
        processor.setStateInformation (state.getData(), (int) state.getSize());
        processor.getStateInformation (saved);
        ++rounds;

        if (pauseMs > 0)
            juce::Thread::sleep (pauseMs);
    }
}

// Who held the lock, in order.
struct Turns
{
    void add (char who)
    {
        const std::lock_guard<std::mutex> guard (mutex);
        order.push_back (who);
    }

    std::string get()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return order;
    }

    std::mutex mutex;
    std::string order;
};
} // namespace

// Threads that wait get the preset work in the order they asked for it, and a thread that takes
// it again and again (a host restoring in a tight loop) lets a waiting one (the message thread)
// in at its next turn instead of taking it back at once.
TEST (PresetWorkTurns, WaitersAreServedInTheOrderTheyAskedAndBeforeAThreadThatAsksAgain)
{
    {
        PresetWork work;
        Turns turns;
        std::vector<std::thread> waiters;
        work.enter();

        for (char who : { 'a', 'b', 'c', 'd' })
        {
            const int before = work.getNumWaiting();
            waiters.emplace_back ([&, who] { const PresetWork::Scope held (work); turns.add (who); });
            ASSERT_TRUE (waitFor ([&] { return work.getNumWaiting() == before + 1; })) << who;
        }

        work.exit();

        for (auto& t : waiters)
            t.join();

        EXPECT_EQ (turns.get(), "abcd");
        EXPECT_EQ (work.getNumWaiting(), 0);
    }

    {
        PresetWork work;
        Turns turns;
        std::atomic<bool> waiterAsked { false };

        std::thread host ([&]
        {
            for (int round = 0; round < 200; ++round)
            {
                const PresetWork::Scope held (work);
                turns.add ('h');

                // The message thread asks while the host holds it, in its first round.
                if (round == 0)
                    waitFor ([&] { return waiterAsked.load() && work.getNumWaiting() == 1; });
            }
        });

        ASSERT_TRUE (waitFor ([&] { return turns.get().size() == 1; }));
        waiterAsked = true;
        {
            const PresetWork::Scope held (work);
            turns.add ('m');
        }
        host.join();

        const auto order = turns.get();
        ASSERT_EQ (order.size(), (size_t) 201);
        EXPECT_EQ (order.find ('m'), (size_t) 1) << "the waiting thread comes right after the round it waited for";
    }

    {
        // Re-entered on the thread that holds it; no one else gets in until the outermost exit.
        PresetWork work;
        std::atomic<bool> otherIn { false };
        std::thread other;
        {
            const PresetWork::Scope outer (work);
            {
                const PresetWork::Scope inner (work);
                EXPECT_TRUE (work.isHeldByCurrentThread());
            }
            EXPECT_TRUE (work.isHeldByCurrentThread());
            other = std::thread ([&] { const PresetWork::Scope held (work); otherIn = true; });
            EXPECT_TRUE (waitFor ([&] { return work.getNumWaiting() == 1; }));
            EXPECT_FALSE (otherIn.load());
        }
        EXPECT_FALSE (work.isHeldByCurrentThread());
        other.join();
        EXPECT_TRUE (otherIn.load());
    }
}

// A content-change callback that asks what is loaded (a browser showing the loaded item) learns
// it from its delivery's one turn of the preset work and waits for no other thread: here
// another thread holds the preset work meanwhile (for ten seconds at most). Before, each such
// question took a turn of its own, each behind the host threads' restores.
TEST (PresetWorkTurns, ContentChangeCallbacksLearnTheLoadedItemWithoutATurnOfTheirOwn)
{
    PluginAudioProcessor p;
    auto& engine = p.getEngine();
    ASSERT_TRUE (testing_support::loadNamedItem (engine, "Deep House Night", 0));
    testing_support::pumpMessages (20);

    juce::String location, name;
    bool answeredWhileHeld = false, asked = false;

    engine.contentChangeCallback = [&] (int type)
    {
        if (type != 0 || asked)
            return;

        asked = true;
        std::atomic<bool> held { false }, released { false }, done { false };
        std::thread holder ([&]
        {
            const PresetWork::Scope work (engine.getPresetWork());
            held = true;
            waitFor ([&] { return done.load(); }, 10000);
            released = true;
        });

        if (! waitFor ([&] { return held.load(); }))
            ADD_FAILURE() << "the other thread never held the preset work";

        engine.getLoadedItem (0, location, name);
        answeredWhileHeld = ! released.load();
        done = true;
        holder.join();
    };

    engine.notifyContentChanged (0);
    EXPECT_TRUE (pumpUntil ([&] { return asked; }));
    EXPECT_TRUE (answeredWhileHeld);
    EXPECT_EQ (name, "Deep House Night");
    EXPECT_FALSE (location.isEmpty());

    // Outside the callbacks the question takes its own turn, as before.
    engine.contentChangeCallback = nullptr;
    juce::String laterLocation, laterName;
    engine.getLoadedItem (0, laterLocation, laterName);
    EXPECT_EQ (laterName, name);
    EXPECT_EQ (laterLocation, location);
    engine.stopDeferredDelivery();
}

// The settings a delivery shows for a pattern that came in are delivered with it: a pattern
// loaded right after (a quick second click on the pattern bar's arrows) is not met by the first
// one's settings as if they were edits, and keeps its name unmarked.
TEST (PresetWorkTurns, APatternLoadedRightAfterAnotherKeepsItsOwnSettingsUnmarked)
{
    PluginAudioProcessor p;
    auto& engine = p.getEngine();
    auto& manager = engine.getParameterManager();
    manager.setText (273, "On"); // "Int Seq"
    manager.setIntValue (286, 0); // "Selected Pattern"
    auto& slot = engine.getPatternBank().pattern (0);
    testing_support::pumpMessages (20);

    ASSERT_TRUE (testing_support::loadNamedItem (engine, "Funky Swing", 3));
    testing_support::pumpMessages (0);
    ASSERT_EQ (slot.name, "Funky Swing");
    const int firstShuffle = slot.shuffle.load();

    ASSERT_TRUE (testing_support::loadNamedItem (engine, "Four On The Floor", 3));
    const int secondShuffle = slot.shuffle.load();
    ASSERT_NE (firstShuffle, secondShuffle) << "the two patterns must differ in a setting";
    EXPECT_TRUE (pumpUntil ([&] { return manager.getIntValue (318) == secondShuffle; })); // "Pattern Shuffle"
    testing_support::pumpMessages (100);

    EXPECT_EQ (slot.name, "Four On The Floor");
    EXPECT_EQ (slot.shuffle.load(), secondShuffle);
    engine.stopDeferredDelivery();
}

// A delivery acts on the presses that waited when it began, in their order; a press that comes
// while it acts is left for the next message, which the delivery asks for. Before, one delivery
// acted until the queue was empty, so presses that kept coming kept the message thread in it.
TEST (PressFlood, ADeliveryActsOnlyOnThePressesWaitingWhenItBegan)
{
    BoolParameter command (11, "Command");
    std::atomic<bool> pressing { true };
    auto pressOnOtherThread = [&]
    {
        std::thread t ([&] { command.setBoolValue (true, false); });
        t.join();
    };

    {
        // Every act brings one more press from another thread.
        std::vector<int> acted;
        MomentaryCommands* self = nullptr;
        MomentaryCommands commands ([&] (int index)
        {
            acted.push_back (index);

            if (acted.size() < 1000)
            {
                command.setBoolValue (false, false);
                std::thread t ([&] { command.setBoolValue (true, false); self->noteChange (command); });
                t.join();
            }
        });
        self = &commands;
        commands.add (11);

        for (int i = 0; i < 5; ++i)
        {
            command.setBoolValue (false, false);
            pressOnOtherThread();
            commands.noteChange (command);
        }

        commands.deliver();
        EXPECT_EQ ((int) acted.size(), 5) << "only the five that waited";
        EXPECT_TRUE (commands.hasPending());

        // The next message acts on the presses the last delivery left.
        EXPECT_TRUE (pumpUntil ([&] { return acted.size() >= 10; }));
        commands.stop();
    }

    {
        // A thread presses as fast as it can while the message thread delivers: one delivery
        // returns with no more than the queue holds acted on, while the presses go on.
        std::atomic<int> acted { 0 };
        MomentaryCommands commands ([&] (int) { ++acted; juce::Thread::sleep (1); });
        commands.add (11);
        BoolParameter pressed (11, "Command");
        std::atomic<bool> delivered { false };
        std::atomic<int> presses { 0 };

        std::thread presser ([&]
        {
            const auto end = juce::Time::getMillisecondCounter() + 20000;

            while (! delivered.load() && juce::Time::getMillisecondCounter() < end)
            {
                pressed.setBoolValue (true, false);
                commands.noteChange (pressed);
                pressed.setBoolValue (false, false);
                ++presses;
            }

            pressing = false;
        });

        ASSERT_TRUE (waitFor ([&] { return commands.hasPending(); }));
        commands.deliver();
        const bool stillPressing = pressing.load();
        delivered = true;
        presser.join();

        EXPECT_TRUE (stillPressing) << "the delivery returned only once the presses stopped";
        EXPECT_GE (acted.load(), 1);
        EXPECT_LE (acted.load(), MomentaryCommands::maxPending);
        commands.stop();
    }
}

// "Preset Reload" pressed by another thread about 1000 times a second: the message thread still
// runs its other messages. Before, the first delivery never returned while the presses came
// faster than it reloaded the scene.
TEST (PressFlood, TheMessageThreadRunsItsMessagesWhileAnotherThreadPressesAThousandTimesASecond)
{
    PluginAudioProcessor p;
    auto& engine = p.getEngine();
    ASSERT_TRUE (testing_support::loadNamedItem (engine, "Deep House Night", 0));
    testing_support::pumpMessages (20);

    std::atomic<bool> stop { false }, flooding { true };
    std::atomic<int> presses { 0 };

    std::thread presser ([&]
    {
        const auto end = juce::Time::getMillisecondCounter() + 30000;

        while (! stop.load() && juce::Time::getMillisecondCounter() < end)
        {
            press (p, presetReload);
            ++presses;
            juce::Thread::sleep (1);
        }

        flooding = false;
    });

    // The flood is under way: the commands act.
    ASSERT_TRUE (waitFor ([&] { return presses.load() > 100; }));

    for (int round = 0; round < 5; ++round)
    {
        std::atomic<bool> ran { false };
        juce::MessageManager::callAsync ([&ran] { ran = true; });
        EXPECT_TRUE (pumpUntil ([&] { return ran.load(); }, 20000)) << round;
        EXPECT_TRUE (flooding.load()) << round << ": the message ran only after the presses stopped";
    }

    stop = true;
    presser.join();
    EXPECT_TRUE (pumpUntil ([&] { return ! engine.getCommands().hasPending(); }));
    engine.stopDeferredDelivery();
    EXPECT_EQ (engine.getPresetName (0), "Deep House Night");
}

// Two instances whose host threads restore and save their states in a tight loop while a
// controller's presses of "Preset Next" arrive every 16 ms: the message thread keeps making
// progress (its own messages run, the presses are acted on), and the host threads too.
TEST (PressFlood, TwoInstancesUnderHostThreadsThatRestoreAndSaveKeepTheMessageThreadGoing)
{
    constexpr int instances = 2;
    std::array<std::unique_ptr<PluginAudioProcessor>, instances> processors;
    std::array<juce::MemoryBlock, instances> states;

    for (int i = 0; i < instances; ++i)
    {
        processors[(size_t) i] = std::make_unique<PluginAudioProcessor>();
        ASSERT_TRUE (testing_support::loadNamedItem (processors[(size_t) i]->getEngine(), "- Init -", 0));
        processors[(size_t) i]->getStateInformation (states[(size_t) i]);
    }

    testing_support::pumpMessages (20);
    std::atomic<bool> stop { false };
    std::array<std::atomic<int>, instances> hostRounds {};
    std::vector<std::thread> threads;

    for (int i = 0; i < instances; ++i)
        threads.emplace_back ([&, i] { restoreAndSave (*processors[(size_t) i], states[(size_t) i], stop, hostRounds[(size_t) i], 3); });

    std::atomic<int> presses { 0 };
    threads.emplace_back ([&]
    {
        while (! stop.load())
        {
            for (auto& processor : processors)
                press (*processor, presetNext);

            ++presses;
            juce::Thread::sleep (16);
        }
    });

    // A few seconds of it. A watcher posts a message to the message thread again and again: each
    // runs within the (generous) limit, while the message thread works through the presses.
    std::atomic<int> messagesRun { 0 }, messagesLate { 0 };
    std::atomic<bool> watched { false };

    std::thread watcher ([&]
    {
        // At least 3 s, ten messages, ten rounds of each host thread and ten presses; a minute
        // at most (a host thread or the presses starved).
        const auto start = juce::Time::getMillisecondCounter();
        auto enough = [&]
        {
            return juce::Time::getMillisecondCounter() - start >= 3000 && messagesRun.load() >= 10
                && presses.load() >= 10 && hostRounds[0].load() >= 10 && hostRounds[1].load() >= 10;
        };

        while (! enough() && messagesLate.load() == 0 && juce::Time::getMillisecondCounter() - start < 60000)
        {
            auto ran = std::make_shared<std::atomic<bool>> (false);
            juce::MessageManager::callAsync ([ran] { ran->store (true); });

            if (! waitFor ([&] { return ran->load(); }, 10000))
                ++messagesLate;
            else
                ++messagesRun;

            juce::Thread::sleep (20);
        }

        stop = true;
        watched = true;
    });

    EXPECT_TRUE (pumpUntil ([&] { return watched.load(); }, 120000));
    watcher.join();

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (messagesLate.load(), 0);
    EXPECT_GE (messagesRun.load(), 10);
    EXPECT_GE (presses.load(), 10);

    // The host threads went on too.
    for (auto& rounds : hostRounds)
        EXPECT_GE (rounds.load(), 10);

    // Every press was acted on or dropped; nothing is left waiting for ever.
    for (auto& processor : processors)
    {
        EXPECT_TRUE (pumpUntil ([&] { return ! processor->getEngine().getCommands().hasPending(); }));
        processor->getEngine().stopDeferredDelivery();
    }
}

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// Two instances, each with two host threads that restore and save back to back, presses of
// "Preset Next" on both every 16 ms, and the message thread loading scenes: the message loop's
// dispatch (which returns only once its queue is empty, the window's events waiting meanwhile)
// keeps returning. Before, every restore posted the content changes again and each delivery
// waited behind the host threads, so one dispatch ran for as long as the hosts went on.
TEST (PressFlood, TheMessageLoopKeepsTurningBesideHostsThatRestoreAndSaveBackToBack)
{
    constexpr int instances = 2, hostThreads = 2, turnsWanted = 3;
    std::array<std::unique_ptr<PluginAudioProcessor>, instances> processors;
    std::array<juce::MemoryBlock, instances> states;
    const std::array<const char*, 2> scenes { "Deep House Night", "- Init -" };

    for (int i = 0; i < instances; ++i)
    {
        processors[(size_t) i] = std::make_unique<PluginAudioProcessor>();
        ASSERT_TRUE (testing_support::loadNamedItem (processors[(size_t) i]->getEngine(), scenes[0], 0));
        processors[(size_t) i]->getStateInformation (states[(size_t) i]);
        ASSERT_TRUE (testing_support::loadNamedItem (processors[(size_t) i]->getEngine(), scenes[1], 0));
    }

    testing_support::pumpMessages (20);
    std::atomic<bool> stop { false }, gaveUp { false };
    std::atomic<int> hostRounds { 0 };
    std::vector<std::thread> threads;

    for (int i = 0; i < instances; ++i)
        for (int t = 0; t < hostThreads; ++t)
            threads.emplace_back ([&, i] { restoreAndSave (*processors[(size_t) i], states[(size_t) i], stop, hostRounds, 0); });

    threads.emplace_back ([&]
    {
        while (! stop.load())
        {
            for (auto& processor : processors)
                press (*processor, presetNext);

            juce::Thread::sleep (16);
        }
    });

    // The hosts stop after a (generous) minute whatever happens: a message loop that never
    // returns then returns.
    threads.emplace_back ([&]
    {
        const auto end = juce::Time::getMillisecondCounter() + 60000;

        while (! stop.load() && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (10);

        gaveUp = ! stop.load();
        stop = true;
    });

    ASSERT_TRUE (waitFor ([&] { return hostRounds.load() >= 4; }));

    // A turn: a scene load posted as a message runs, and the dispatch that ran it returns.
    int turns = 0;

    while (turns < turnsWanted && ! stop.load())
    {
        std::atomic<bool> loaded { false };
        auto& engine = processors[(size_t) (turns % instances)]->getEngine();
        const auto* scene = scenes[(size_t) ((turns / instances) % 2)];
        juce::MessageManager::callAsync ([&engine, scene, &loaded] { testing_support::loadNamedItem (engine, scene, 0); loaded = true; });

        while (! loaded.load() && ! stop.load())
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);

        if (loaded.load() && ! stop.load())
            ++turns;
    }

    const bool hostsWentOn = ! gaveUp.load();
    stop = true;

    for (auto& t : threads)
        t.join();

    EXPECT_TRUE (hostsWentOn) << "the message loop took " << turns << " turns in a minute";
    EXPECT_EQ (turns, turnsWanted);

    // The presses still waiting are not waited for (the test above sees them all acted on).
    for (auto& processor : processors)
        processor->getEngine().stopDeferredDelivery();
}
