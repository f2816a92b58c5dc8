#pragma once

#include <cstdint>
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

    // Who the instance is for a preset type, kept now (within the caller's preset work): its
    // values, the preset names with their modified marks, the loaded items' places and what
    // Reload brings back. The returned call makes the instance that again, in one piece. Empty
    // when nothing can be kept.
    virtual std::function<void()> keepLoadedState (int) { return {}; }

    // After kept was captured from a held load (getHeldLoad, read in the same piece of work) and
    // saved as an item (location names it), the instance takes the item as its loaded preset
    // (its name and place, Reload brings back what was saved, the modified mark only when values
    // moved since the capture), in one piece and only while no load came after the capture.
    // False (nothing changed) when one did, such as a host's restore on its own thread.
    virtual bool adoptSavedPreset (Preset&, int, const juce::String& /*itemName*/, const juce::String& /*location*/,
                                   std::uint64_t /*generation*/) { return false; }

    // The generation of the type's loaded item: every load moves it on (see LoadedItem).
    virtual std::uint64_t getLoadGeneration (int) { return 0; }
    // The generation of the load whose state the instance holds: the same, except that a put-back
    // of a kept state (keepLoadedState) makes it the kept load's again.
    virtual std::uint64_t getHeldLoad (int type) { return getLoadGeneration (type); }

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

    // Copies the pattern of the slot that "Selected Pattern" names; that slot (-1: none, nothing copied).
    virtual int copySelectedPattern (Pattern& target) = 0;

    // After kept was copied from a slot at a load generation of the pattern type
    // (ContentHost::getLoadGeneration, read first in the same piece of work) and saved as the
    // item itemName, that slot takes the item as its loaded pattern, in one piece and only while
    // no pattern load came after the copy (another slot chosen meanwhile is no load: the slot
    // copied is the one named); steps that moved since the copy (a tap, an edit) stay, with the
    // mark. False (nothing changed) when one did.
    virtual bool adoptSavedPattern (const Pattern&, const juce::String& /*itemName*/, std::uint64_t /*generation*/, int /*slot*/)
    {
        return false;
    }

    // Remaps the rows of a sibling product's pattern tree (import kind from the
    // file extension); false when the kind has no import map.
    virtual bool remapImportedPatternTree (const juce::String& productCode, juce::ValueTree& tree) = 0;
};
