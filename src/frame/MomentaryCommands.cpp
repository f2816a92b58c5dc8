#include "frame/MomentaryCommands.h"
#include "parameters/Parameter.h"

MomentaryCommands::MomentaryCommands (std::function<void (int)> a)
    : act (std::move (a))
{
}

MomentaryCommands::~MomentaryCommands()
{
    updater.stop();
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

        if (parameter.getBoolValue())
            rose[(size_t) i].store (true);

        return true;
    }

    return false;
}

void MomentaryCommands::deliver()
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (int i = 0; i < count; ++i)
        if (rose[(size_t) i].load() && rose[(size_t) i].exchange (false) && act)
            act (indices[(size_t) i]);
}
