#pragma once

#include <juce_core/juce_core.h>

// What the drum-machine editor's poll reads of the sound core: values the audio thread
// publishes as atomics. The editor sees the engine only through its frame, so the plug-in
// entry, which sees the sound core, hands the editor an object that reads them. The default
// reads nothing (a silent core, a core replaced for tests).
class EngineReadings
{
public:
    virtual ~EngineReadings() = default;

    // Read and clear: whether the instrument's voice was struck since the last call.
    virtual bool exchangeTriggered (int instrument) noexcept { return false; }
    // Meter levels, 0 to 1 (channel 0 left, 1 right).
    virtual double getEffectLevel (int effectType, int channel) const noexcept { return 0.0; }
    virtual double getBusLevel (int bus, int channel) const noexcept { return 0.0; }
    virtual double getStripLevel (int instrument) const noexcept { return 0.0; }
    virtual double getStripBusLevel (int instrument) const noexcept { return 0.0; }
    // 0 master left, 1 master right, 2 to 4 the gain reduction of bands 1 to 3.
    virtual double getMasterLevel (int meter) const noexcept { return 0.0; }
};
