#pragma once

#include <juce_core/juce_core.h>

// Stateless conversions between instrument, track and insert-effect indices and their
// texts: the parameter names, the preset types, the drum map and the editors share them.
namespace InstrumentNames
{
juce::String getInstrumentName (int instrument);
juce::String getTrackShortName (int track);
juce::String getInstrumentCode (int instrument);
juce::String getTrackCode (int track);
int getInstrumentIndexFromCode (const juce::String& code);
juce::String getInsertEffectName (int effect);
} // namespace InstrumentNames
