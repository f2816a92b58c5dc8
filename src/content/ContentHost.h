#pragma once

#include <functional>

#include "sequencer/ItemMetadata.h"
#include "content/PresetParameterNames.h"

class Preset;
class Pattern;

// What content sources need of the engine. The engine implements it; tests use a stand-in.
class ContentHost
{
public:
    virtual ~ContentHost() = default;

    virtual PresetParameterNames* getPresetParameterNames() = 0;

    // The preset type's settings folder (the side files live there); empty when none.
    virtual juce::File getPresetSettingsFolder (int type) = 0;

    // Written into presets of the type that are captured or imported; empty = none.
    virtual juce::String getPresetTypeVersion (int type) = 0;

    virtual void capturePreset (Preset& preset, int type) = 0;

    // Applies a preset a source has read, as one whole load (unless skipWhenCurrent and it is the
    // unchanged current one).
    virtual void loadPresetFromContent (Preset& preset, int type, bool skipWhenCurrent) = 0;

    // The metadata of the type's last loaded preset.
    virtual ItemMetadata getCurrentPresetMetadata (int type) = 0;
    virtual void setCurrentPresetMetadata (int type, const ItemMetadata& metadata) = 0;

    // Runs work made of several of the calls above as one piece: none of the host's other preset
    // work (a restore of its state on another thread) comes in between. At once by default.
    virtual void runExclusively (const std::function<void()>& work) { work(); }
};

// What the pattern sources need of the drum machine.
class PatternHost
{
public:
    virtual ~PatternHost() = default;

    virtual void loadPatternIntoCurrentSlot (const Pattern& pattern) = 0;
    virtual void setCurrentPatternMetadata (const ItemMetadata& metadata) = 0;

    // Copies the pattern of the slot that "Selected Pattern" names.
    virtual void copySelectedPattern (Pattern& target) = 0;

    // Remaps the rows of a sibling product's pattern tree (import kind from the
    // file extension); false when the kind has no import map.
    virtual bool remapImportedPatternTree (const juce::String& productCode, juce::ValueTree& tree) = 0;
};
