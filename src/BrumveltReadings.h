#pragma once

// The product's readings for the drum-machine editor's poll. It sits above every layer: it
// reads the sound core (engine) for an editor that only sees the frame, so only the plug-in
// entry (and tests of the whole way from the processor to the editor) include it.

#include "drum_editor/EngineReadings.h"
#include "engine/BrumveltEngineCore.h"
#include "frame/BasePlugin.h"
#include "frame/Brumvelt.h"

// Reads what the sound core publishes for the editor's meters and lights.
class BrumveltReadings : public EngineReadings
{
public:
    explicit BrumveltReadings (BasePlugin& e) : engine (e) {}

    bool exchangeTriggered (int instrument) noexcept override
    {
        auto* voice = instrumentAt (instrument);
        return voice != nullptr && voice->triggeredFlag.exchange (0) == 1;
    }

    double getEffectLevel (int effectType, int channel) const noexcept override
    {
        auto* c = core();
        return c != nullptr && juce::isPositiveAndBelow (effectType, numInsertEffects) && juce::isPositiveAndBelow (channel, 2)
                   ? c->getEffectMeter (effectType, channel).getPublishedPeak() : 0.0;
    }

    double getBusLevel (int bus, int channel) const noexcept override
    {
        auto* c = core();
        return c != nullptr && juce::isPositiveAndBelow (bus, 2) && juce::isPositiveAndBelow (channel, 2)
                   ? c->getBus (bus).getMeter (channel).getPublishedPeak() : 0.0;
    }

    double getStripLevel (int instrument) const noexcept override
    {
        auto* voice = instrumentAt (instrument);
        return voice != nullptr ? voice->strip.getMainMeter().getPublishedPeak() : 0.0;
    }

    double getStripBusLevel (int instrument) const noexcept override
    {
        auto* voice = instrumentAt (instrument);
        return voice != nullptr ? voice->strip.getSendMeter().getPublishedPeak() : 0.0;
    }

    double getMasterLevel (int meter) const noexcept override
    {
        auto* c = core();
        return c != nullptr && juce::isPositiveAndBelow (meter, 5) ? c->getMasterStage().getMeter (meter).getPublishedPeak() : 0.0;
    }

private:
    // The product's core, or null while a stand-in replaces it.
    BrumveltCore* core() const noexcept
    {
        auto* adapter = dynamic_cast<BrumveltEngineCore*> (engine.getCore());
        return adapter != nullptr ? &adapter->getCore() : nullptr;
    }

    DrumMachineInstrument* instrumentAt (int instrument) const noexcept
    {
        auto* c = core();
        return c != nullptr && juce::isPositiveAndBelow (instrument, BRUMVELT::numInstruments) ? c->getInstrument (instrument) : nullptr;
    }

    BasePlugin& engine;
};
