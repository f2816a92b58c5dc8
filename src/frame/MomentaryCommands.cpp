#include "frame/MomentaryCommands.h"
#include "parameters/Parameter.h"
#include "parameters/WindowEvents.h"

#include <cmath>
#include <limits>

static_assert ((MomentaryCommands::maxPending & (MomentaryCommands::maxPending - 1)) == 0,
               "ticket arithmetic wraps at 2^32: the queue length must divide it");

namespace
{
// When the last paced delivery's share of the message thread ends.
std::atomic<double> pacingQuietUntilMs { 0.0 };
} // namespace

int DeliveryPacing::getWaitMs() noexcept
{
    const double wait = pacingQuietUntilMs.load() - juce::Time::getMillisecondCounterHiRes();
    return wait > 0.0 ? (int) std::ceil (wait) : 0;
}

void DeliveryPacing::ended (double startedMs) noexcept
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    const double until = now + juce::jmax (0.0, now - startedMs);

    if (until > pacingQuietUntilMs.load())
        pacingQuietUntilMs.store (until);
}

bool DeliveryPacing::postpone (GuardedTimer& timer, const std::atomic<bool>& stopped)
{
    const int wait = getWaitMs();

    if (wait <= 0)
        return false;

    if (! stopped.load())
        timer.start (wait);

    return true;
}

DeliveryPacing::ScopedLongTurn::ScopedLongTurn (double ms) noexcept
    : before (pacingQuietUntilMs.load())
{
    pacingQuietUntilMs.store (juce::Time::getMillisecondCounterHiRes() + ms);
}

DeliveryPacing::ScopedLongTurn::~ScopedLongTurn()
{
    pacingQuietUntilMs.store (before);
}

//==============================================================================
MomentaryCommands::MomentaryCommands (std::function<void (int)> a)
    : act (std::move (a))
{
    for (auto& cell : queue)
        cell.store (0);

    for (auto& time : madeAt)
        time.store (0.0);
}

MomentaryCommands::~MomentaryCommands()
{
    stop();
}

void MomentaryCommands::stop()
{
    stopped.store (true);
    updater.stop();
    nextDelivery.stop();
    deliveryAfterWindowEvents.stop();
}

void MomentaryCommands::triggerDelivery()
{
    if (! deliveryAsked.exchange (true))
    {
        // Presses from other threads (learnt controllers, automation, a host) may keep coming
        // right after a delivery ended: theirs is paced. One made on the message thread (a
        // click) is acted on at once.
        askedElsewhere.store (! juce::MessageManager::existsAndIsCurrentThread());
        updater.trigger();
    }
}

void MomentaryCommands::add (int index)
{
    if (count < capacity && ! contains (index))
        indices[(size_t) count++] = index;
}

bool MomentaryCommands::contains (int index) const noexcept
{
    for (int i = 0; i < count; ++i)
        if (indices[(size_t) i] == index)
            return true;

    return false;
}

bool MomentaryCommands::noteChange (const Parameter& parameter) noexcept
{
    const int index = parameter.getIndex();

    for (int i = 0; i < count; ++i)
    {
        if (indices[(size_t) i] != index)
            continue;

        if (! parameter.getBoolValue() || suspended.load() != 0)
            return true;

        // The clock reads the system's monotonic time: no lock, no allocation.
        const double now = juce::Time::getMillisecondCounterHiRes();
        auto ticket = written.load();

        do
        {
            // Full: the message thread has fallen far behind, this rise is dropped. (A ticket
            // behind the reader is a stale one: the exchange fails and brings the current.)
            if ((std::int32_t) (ticket - read.load()) >= maxPending)
                return true;
        } while (! written.compare_exchange_weak (ticket, ticket + 1));

        const auto cell = (size_t) (ticket % (std::uint32_t) maxPending);
        madeAt[cell].store (now);
        queue[cell].store (i + 1);
        return true;
    }

    return false;
}

bool MomentaryCommands::hasPending() const noexcept
{
    return written.load() != read.load();
}

void MomentaryCommands::deliverPaced()
{
    if (! DeliveryPacing::postpone (nextDelivery, stopped))
        deliverAfterWindowEvents();
}

void MomentaryCommands::deliverAfterWindowEvents()
{
    // Still asked for meanwhile, so nothing posts another.
    if (! givesWayToWindowEvents())
        deliver();
}

void MomentaryCommands::deliverUnlessAsked()
{
    // The audio thread's presses (a learnt controller) are the user's: they wait for no pacing of
    // what host threads ask for or of an editor's opening, or a click made after them would act
    // first. A stream of them still gets at most maxDeliveryMs per turn of the relay.
    if (hasPending() && ! deliveryAsked.exchange (true))
        deliverAfterWindowEvents();
}

void MomentaryCommands::deliverNotedBefore (double madeBeforeMs)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (acting || ! hasPending())
        return;

    const auto started = juce::Time::getMillisecondCounterHiRes();
    {
        const juce::ScopedLock sl (deliveryLock);
        actOn (written.load(), std::numeric_limits<double>::infinity(), madeBeforeMs);
    }

    // A delivery asked for meanwhile finds what is left, if anything.
    DeliveryPacing::ended (started);
}

bool MomentaryCommands::givesWayToWindowEvents()
{
    // A click or key that waits there acts first, on the rises made before it (deliverNotedBefore),
    // then these act on what it did. The window system's events get a turn of their own, asked
    // for now; this delivery comes back after it (a few times at most: a turn may be late).
    if (! acting && hasPending())
    {
        if (! windowTurnAsked)
        {
            const auto [ticket, asked] = WindowEvents::askForTurn();
            windowTurn = ticket;
            windowTurnAsked = asked;
            waysGiven = 0;
        }

        if (windowTurnAsked && ! WindowEvents::tookTurnSince (windowTurn) && waysGiven < maxWaysGiven)
        {
            ++waysGiven;

            if (! stopped.load())
                deliveryAfterWindowEvents.start (1);

            return true;
        }
    }

    windowTurnAsked = false;
    return false;
}

bool MomentaryCommands::actOn (std::uint32_t end, double maxMs, double madeBeforeMs)
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const juce::ScopedValueSetter<bool> during (acting, true);

    for (auto position = read.load(); position != end; position = read.load())
    {
        if (juce::Time::getMillisecondCounterHiRes() - started >= maxMs)
            break;

        auto& cell = queue[(size_t) (position % (std::uint32_t) maxPending)];
        const int entry = cell.load();

        // Its writer is between taking the ticket and writing the cell; it asks for a delivery
        // (the audio thread's comes with the relay).
        if (entry == 0)
            return false;

        // Made after the user's action that is acting: it waits for its delivery.
        if (madeAt[(size_t) (position % (std::uint32_t) maxPending)].load() >= madeBeforeMs)
            break;

        // The cell is free before the ticket moves on: a writer that sees room finds it empty.
        cell.store (0);
        read.store (position + 1);

        if (suspended.load() == 0 && act && juce::isPositiveAndNotGreaterThan (entry, count))
            act (indices[(size_t) (entry - 1)]);
    }

    return true;
}

void MomentaryCommands::deliver()
{
    JUCE_ASSERT_MESSAGE_THREAD
    bool reachedEnd = true;
    const auto started = juce::Time::getMillisecondCounterHiRes();

    {
        const juce::ScopedLock sl (deliveryLock);

        // Only the rises that wait now: those that come while these act are the next message's,
        // so a stream of them (a controller, an automated command in an offline render) never
        // keeps the message thread inside one delivery. Commands that take long (each a scene
        // load) leave the rest for the next delivery once this one has acted for maxDeliveryMs.
        reachedEnd = actOn (written.load(), maxDeliveryMs, std::numeric_limits<double>::infinity());
    }

    // Rises left: the next delivery comes from the timer, not as a message posted at once, and
    // no press asks for another meanwhile. A press noted after the flag is down asks itself.
    // The timer is started outside the delivery's lock: its callback holds the timer's lock
    // when it delivers.
    DeliveryPacing::ended (started);
    deliveryAsked.store (false);

    if (reachedEnd && hasPending() && ! deliveryAsked.exchange (true) && ! stopped.load())
        nextDelivery.start (nextDeliveryMs);
}

void MomentaryCommands::suspend()
{
    suspended.store (1);

    // A delivery that was acting when the flag went up ends before this returns; a later one
    // sees the flag and drops what it finds. The wait is bounded: a caller that holds what the
    // acting command waits for goes on after a while rather than stopping both threads.
    for (int waited = 0; waited < maxSuspendWaitMs; ++waited)
    {
        if (deliveryLock.tryEnter())
        {
            deliveryLock.exit();
            return;
        }

        juce::Thread::sleep (1);
    }
}
