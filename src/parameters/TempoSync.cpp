/*
 * Turns a note value index and a modifier into a rate in cycles per beat, kept as an atomic
 * product.
 */
#include "parameters/TempoSync.h"

#include <cmath>

namespace TempoSync
{
juce::String tempoSyncNoteValueName (int index)
{
    static const char* const names[] = { "64/1", "32/1", "16/1", "8/1", "4/1", "2/1", "1/1",
                                         "1/2",  "1/4",  "1/8",  "1/16", "1/32", "1/64" };
    return juce::isPositiveAndBelow (index, numNoteValues) ? juce::String (names[index]) : juce::String();
}

double tempoSyncCyclesPerBeat (int index)
{
    // Index 8, "1/4", is one cycle per beat; each step doubles it, so "1/8" gives 2 and "1/1"
    // gives 0.25.
    return juce::isPositiveAndBelow (index, numNoteValues) ? std::ldexp (1.0, index - 8) : 0.0;
}
} // namespace TempoSync

bool TempoSyncValue::update (const int pair[2])
{
    bool changed = false;

    if (pair[0] != noteValue)
    {
        noteValue = pair[0];
        rate = TempoSync::tempoSyncCyclesPerBeat (noteValue);
        product.exchange (rate * factor);
        changed = true;
    }

    if (pair[1] != modifier)
    {
        modifier = pair[1];
        // Dotted "1/8" runs at 2 * 2/3 = 1.33 cycles per beat; an unknown modifier makes the
        // product zero.
        factor = modifier == 0 ? 1.0 : modifier == 1 ? 0.6666666666666666 : modifier == 2 ? 1.5 : 0.0;
        product.exchange (factor * rate);
        changed = true;
    }

    return changed;
}
