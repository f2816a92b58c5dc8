#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

#include "parameters/GuardedCallbacks.h"

class Parameter;

// The message thread's share for the deliveries that may take long and keep coming (the
// commands, each a scene load; an instance's notices, which wait for its preset work), across
// every instance in the process: after one took D ms, one that follows a delivery (of any
// instance; not the first a quiet stretch posts, unless another thread asked for it: a host's
// restores and presses made on a host's thread keep coming) waits until D ms have passed since
// it ended. An editor's opening and each browser it builds later count as such a turn. Together
// they take at most about half of the thread's time, and its queue runs empty in between, so the
// window's events get their turn. The presses the audio thread notes (a learnt controller's)
// wait for none of it: what the user does acts in the order done. Message thread only.
struct DeliveryPacing
{
    // How long a delivery due now waits first (0: it runs now).
    static int getWaitMs() noexcept;
    // A delivery that began at startedMs (juce::Time::getMillisecondCounterHiRes) ends now.
    static void ended (double startedMs) noexcept;
    // A following delivery due now: true when it must wait, with its timer started for then
    // (unless its owner stopped). It stays asked for meanwhile, so nothing posts another.
    static bool postpone (GuardedTimer& timer, const std::atomic<bool>& stopped);

    // Tests: while one lives, what is paced waits as after a turn of ms that has just ended (a
    // host's delivery, an editor's first opening); the share from before comes back after.
    class ScopedLongTurn
    {
    public:
        explicit ScopedLongTurn (double ms) noexcept;
        ~ScopedLongTurn();

    private:
        const double before;
        JUCE_DECLARE_NON_COPYABLE (ScopedLongTurn)
    };
};

// The command parameters a momentary button, an automation lane or a learnt controller turns on
// for a moment (the preset bar's and the pattern bar's): each rise is noted on whatever thread
// makes it (atomics only, no lock, no allocation) and acted on once, on the message thread, even
// when the parameter is off again by then (a quick click whose press and release arrive
// together, a controller's 127 and 0 in one block) and however many rises came before the
// message thread ran (an offline render's blocks follow each other faster than it does). Rises
// are acted on in the order they came. The instance owns them, so they act whether or not a
// window exists.
//
// Each rise keeps the time it was made (juce::Time::getMillisecondCounterHiRes), so that it and
// what the user does in a window act in the order made, even when the message thread was busy
// while both were made: a delivery lets the window system's events that wait go first (it comes
// again a moment later), and a click or key acts only on the rises made before it
// (deliverNotedBefore); those made after it wait for their delivery.
//
// While the commands are suspended (a browser loading and rewriting every item of a source),
// rises are dropped, not kept for later: a command then would write another scene or pattern
// into the items being rewritten, and acting on it afterwards would surprise the user.
class MomentaryCommands
{
public:
    static constexpr int capacity = 16;
    // Rises waiting for the message thread, all commands together; more are dropped until it
    // has caught up. A power of two.
    static constexpr int maxPending = 64;

    // act: called on the message thread with the index of each command that rose.
    explicit MomentaryCommands (std::function<void (int index)> act);
    ~MomentaryCommands();

    // Set-up only, before any parameter changes: one more command parameter.
    void add (int index);
    bool contains (int index) const noexcept;

    // Any thread: notes a rise; true when the parameter is one of the commands.
    bool noteChange (const Parameter& parameter) noexcept;
    // Any thread but the audio thread: asks the message thread for a delivery, unless one is
    // asked for already (a stream of presses posts one message, not one each).
    void triggerDelivery();
    // Message thread: acts on the rises noted before it began, in their order, for 50 ms at most
    // (the first always acts). Rises noted while it acts, and those the time left no turn, are
    // left for another delivery a few milliseconds later, posted by the timer thread, and later
    // still when the pacing says so (see DeliveryPacing): under a stream of presses the message
    // thread's queue still runs empty between deliveries, so the window system's events (paint,
    // mouse) get their turn. The deliveries of presses made on other threads come here once the
    // window system's events that waited have had their turn.
    void deliver();
    // Message thread (the 25 ms relay, an instance's notices): delivers the rises no one asked a
    // delivery for (the audio thread notes them without asking) at once, unpaced (after the
    // window system's events that wait), unless a delivery is asked for or follows one already:
    // that one comes in its own time.
    void deliverUnlessAsked();
    // Message thread, as a user's action there begins (a click, a key in a browser's list): acts
    // at once on every rise made before madeBeforeMs (the action's own making, on the clock of
    // juce::Time::getMillisecondCounterHiRes), in their order and however long they take (the
    // queue holds maxPending), so a press made before the action acts before it, whatever
    // delivery it waits for; the rises made after it stay for their delivery. Nothing inside a
    // delivery (a command that runs the message loop).
    void deliverNotedBefore (double madeBeforeMs);
    // True while rises wait for a delivery.
    bool hasPending() const noexcept;
    // No delivery after this; the instance calls it before its parameters go.
    void stop();

    // Any thread but the audio thread: rises are dropped from now on until resume(). Returns
    // once a command that is acting on the message thread has ended (waiting 10 s at most), so
    // nothing a command does overlaps what the caller does next.
    void suspend();
    void resume() noexcept { suspended.store (0); }
    bool isSuspended() const noexcept { return suspended.load() != 0; }

private:
    std::function<void (int)> act;
    std::array<int, capacity> indices {};
    int count = 0;

    // A bounded queue of rises for many writers and the message thread as its one reader. A
    // writer takes a ticket (compare-exchange on `written` while the queue has room), then
    // stores its command's position + 1 in the ticket's cell; the reader empties the cells in
    // ticket order and stops at one not written yet (its writer is still between the two steps
    // and asks for another delivery, or the 25 ms relay brings it).
    std::array<std::atomic<int>, maxPending> queue {};
    // When each cell's rise was made: written before the cell, read after it.
    std::array<std::atomic<double>, maxPending> madeAt {};
    std::atomic<std::uint32_t> written { 0 };
    std::atomic<std::uint32_t> read { 0 };

    std::atomic<int> suspended { 0 };
    // Held while the message thread delivers: suspend() waits for a delivery that is acting.
    juce::CriticalSection deliveryLock;
    static constexpr int maxSuspendWaitMs = 10000;

    // Set while a delivery is asked for and has not ended, or rises wait for the next one.
    std::atomic<bool> deliveryAsked { false };
    std::atomic<bool> stopped { false };
    static constexpr int nextDeliveryMs = 5;
    static constexpr double maxDeliveryMs = 50.0;

    // A following delivery: now, or when the pacing lets it.
    void deliverPaced();
    // A delivery of presses made on other threads (the relay's, a host's, a following one):
    // after the window system's events that wait, else now.
    void deliverAfterWindowEvents();
    // Acts on the rises before ticket end, for maxMs at most (the first always acts), stopping
    // at the first made at or after madeBeforeMs; false when it stopped at a rise whose writer
    // has not written it yet.
    bool actOn (std::uint32_t end, double maxMs, double madeBeforeMs);
    // Message thread, as a delivery begins: true when it gives way to the window system's events
    // (see WindowEvents): their turn is asked for, and the delivery comes again a moment later,
    // unpaced, until the turn was taken (a few times at most, so presses are never held back).
    bool givesWayToWindowEvents();
    static constexpr int maxWaysGiven = 8;
    int waysGiven = 0;
    bool windowTurnAsked = false;
    std::uint64_t windowTurn = 0;
    // Message thread: set while rises are acted on.
    bool acting = false;
    std::atomic<bool> askedElsewhere { false };
    // A press made on the message thread (a click on a button) came after the window events
    // handled before it; those that wait were made after it: its delivery comes at once.
    GuardedAsyncUpdater updater { [this] { if (askedElsewhere.exchange (false)) deliverPaced(); else deliver(); } };
    GuardedTimer nextDelivery { [this] { nextDelivery.stop(); deliverPaced(); } };
    GuardedTimer deliveryAfterWindowEvents { [this] { deliveryAfterWindowEvents.stop(); deliverAfterWindowEvents(); } };

    JUCE_DECLARE_NON_COPYABLE (MomentaryCommands)
};
