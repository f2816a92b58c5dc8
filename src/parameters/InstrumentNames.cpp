/*
 * Turns instrument, track and insert-effect indices into fixed texts, and a two-letter code back
 * into an index. The texts sit in arrays indexed directly by the enum values, so the order of each
 * array must match its enum. Every lookup checks its range first, and an index that has no text
 * gives an empty string.
 */
#include "parameters/InstrumentNames.h"
#include "parameters/InstrumentTypes.h"

namespace
{
const char* const instrumentNames[] = { "Bass Drum", "Snare Drum", "Low Tom", "Hi Tom",
                                        "Closed Hi Hat", "Open Hi Hat", "Cymbal" };
// One entry more than the instruments: index 7 is the accent track, so numTracks and not
// numInstruments bounds this array.
const char* const trackShortNames[] = { "Bass Drum", "Snare Drum", "Low Tom", "Hi Tom",
                                        "Closed HH", "Open HH", "Cymbal", "Global Acc" };
const char* const instrumentCodes[] = { "BD", "SD", "LT", "HT", "CH", "OH", "CY" };
const char* const effectNames[] = { "Distortion", "EQ 1", "EQ 2", "Delay", "Reverb",
                                    "Chorus", "Bit Crusher", "Dynamics 1", "Dynamics 2", "Filter" };
} // namespace

namespace InstrumentNames
{
juce::String getInstrumentName (int instrument)
{
    if (instrument == BRUMVELT::NoInstrument)
        return "None";

    if (instrument < 0 || instrument >= BRUMVELT::numInstruments)
        return {};

    return instrumentNames[instrument];
}

juce::String getTrackShortName (int track)
{
    if (track < 0 || track >= BRUMVELT::numTracks)
        return {};

    return trackShortNames[track];
}

juce::String getInstrumentCode (int instrument)
{
    if (instrument == BRUMVELT::NoInstrument)
        return "--";

    if (instrument < 0 || instrument >= BRUMVELT::numInstruments)
        return {};

    return instrumentCodes[instrument];
}

juce::String getTrackCode (int track)
{
    // The accent track's index equals numInstruments, so getInstrumentCode would return an empty
    // string for it.
    if (track == BRUMVELT::GA)
        return "GA";

    return getInstrumentCode (track);
}

int getInstrumentIndexFromCode (const juce::String& code)
{
    if (code == "--")
        return BRUMVELT::NoInstrument;

    for (int i = 0; i < BRUMVELT::numInstruments; ++i)
        if (code == instrumentCodes[i])
            return i;

    // Both texts are read as the accent track, but getTrackCode writes only "GA".
    if (code == "GA" || code == "AC")
        return BRUMVELT::GA;

    // An unknown code gives the same result as "--". The comparisons are case-sensitive, so "bd"
    // ends here.
    return BRUMVELT::NoInstrument;
}

juce::String getInsertEffectName (int effect)
{
    if (effect == InsertNone)
        return "InsertNone";

    if (effect < 0 || effect >= numInsertEffects)
        return {};

    return effectNames[effect];
}
} // namespace InstrumentNames
