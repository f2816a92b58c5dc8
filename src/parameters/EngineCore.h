#pragma once

#include <juce_core/juce_core.h>

class Parameter;

// What the engine asks of its sound core. Calls come from one thread at a time: the audio
// thread while the host has prepared the engine, otherwise the engine's callers.
// Sources are numbered in routing order: master, the two insert buses, the three
// triggers, then the seven instruments.
class EngineCore
{
public:
    enum Source
    {
        MasterSource = 0,
        Bus1Source,
        Bus2Source,
        Trigger1Source,
        Trigger2Source,
        Trigger3Source,
        FirstInstrumentSource,
        numSources = FirstInstrumentSource + 7
    };

    virtual ~EngineCore() = default;

    virtual void prepare (bool sampleRateChanged, bool blockSizeChanged) {}
    virtual void parameterChanged (Parameter&) {}
    virtual void beginPresetLoad (int presetType) {}
    virtual void endPresetLoad (int presetType) {}
    // Every smoothed value takes its target at once: after a prepare and after a restored
    // state, so only a change while playing glides.
    virtual void snapSmoothedValues() {}

    // Renders numSamples into the source buffers, from index 0.
    virtual void process (int numSamples, bool bypassed) = 0;
    virtual void triggerInstrument (int instrument, double velocity) = 0;

    // Left (channel 0) or right (channel 1) output of a source after the last process call.
    virtual const double* getOutput (int source, int channel) const = 0;

    // Host tempo and position for the tempo-synced effects.
    virtual void setHostTempo (double bpm) {}
    virtual void setHostPpqPosition (double ppq) {}

    // Mute and solo outcome of one instrument.
    virtual void setInstrumentEnabled (int instrument, bool enabled) {}
    // Routing-enabled flag of a source (buses, triggers and instruments).
    virtual void setRoutingEnabled (int source, bool enabled) {}

    // Longest bus path, strip look-ahead and master latency, in samples.
    virtual int getBus2Latency() const { return 0; }
    virtual int getStripLatency() const { return 0; }
    virtual int getMasterLatency() const { return 0; }
};
