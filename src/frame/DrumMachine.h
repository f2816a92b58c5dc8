#pragma once

#include "frame/BasePlugin.h"
#include "frame/InstrumentTypes.h"

// The drum-machine layer of the engine.
class DrumMachine : public BasePlugin
{
public:
    DrumMachine();
    ~DrumMachine() override = default;

    // Vocabulary: stateless conversions between instrument/effect indices and their texts.
    static juce::String getInstrumentName (int instrument);
    static juce::String getTrackShortName (int track);
    static juce::String getInstrumentCode (int instrument);
    static juce::String getTrackCode (int track);
    static int getInstrumentIndexFromCode (const juce::String& code);
    static juce::String getInsertEffectName (int effect);

    // Lower-case codes, the file-extension suffixes of the instrument preset types.
    const juce::StringArray& getLowerCaseInstrumentCodes() const noexcept { return lowerCaseCodes; }

private:
    juce::StringArray lowerCaseCodes;
};
