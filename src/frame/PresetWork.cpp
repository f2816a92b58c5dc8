/*
 * A re-entrant ticket lock: enter() draws a number and waits for it, and the outermost exit()
 * serves the next.
 */
#include "PresetWork.h"

bool PresetWork::isHeldByCurrentThread() const noexcept
{
    const std::lock_guard<std::mutex> guard (mutex);
    return depth > 0 && holder == std::this_thread::get_id();
}

int PresetWork::getNumWaiting() const noexcept
{
    const std::lock_guard<std::mutex> guard (mutex);
    // The holder's ticket counts as unserved until it leaves: nextTicket 5 and serving 2 while
    // held give 3 - 1 = 2.
    return (int) (nextTicket - serving) - (depth > 0 ? 1 : 0);
}

void PresetWork::enter() const
{
    const auto self = std::this_thread::get_id();
    std::unique_lock<std::mutex> guard (mutex);

    if (depth > 0 && holder == self)
    {
        ++depth;
        return;
    }

    const auto ticket = nextTicket++;
    turn.wait (guard, [&] { return depth == 0 && serving == ticket; });
    holder = self;
    depth = 1;
}

void PresetWork::exit() const
{
    {
        const std::lock_guard<std::mutex> guard (mutex);
        jassert (depth > 0 && holder == std::this_thread::get_id());

        if (--depth > 0)
            return;

        holder = {};
        ++serving;
    }

    // Wakes all waiters, because only the one whose ticket is served can go on.
    turn.notify_all();
}
