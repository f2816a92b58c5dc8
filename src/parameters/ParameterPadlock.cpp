/*
 * Delivers padlock changes to listeners asynchronously, so several quick toggles may reach them as
 * one callback.
 */
#include "parameters/ParameterPadlock.h"
#include "parameters/Parameter.h"

void ParameterPadlock::handleAsyncUpdate()
{
    for (int i = listeners.size(); --i >= 0;)
    {
        // A callback may remove listeners, so the index is clamped to the shrunken array before
        // use.
        i = juce::jmin (i, listeners.size() - 1);
        if (i < 0)
            break;
        listeners.getUnchecked (i)->padlockChanged (this);
    }
}

void ParameterPadlock::setActive (bool active)
{
    const int v = active ? 1 : 0;
    if (engaged.exchange (v) != v)
        triggerAsyncUpdate();
}

bool ParameterPadlockRange::isParameterLocked (const Parameter* parameter) const
{
    return parameter != nullptr && isIndexLocked (parameter->getIndex());
}
