#pragma once

#include "parameters/EngineCore.h"
#include "engine/BrumveltCore.h"
#include "dsp/SampleRateConstants.h"

// Adapts BrumveltCore to the engine: owns the sample-rate constants the whole core reads
// (set from the engine's rate in prepare), turns a Parameter into a ParameterReading and
// maps the engine's source numbers to the core's output buffers.
class BrumveltEngineCore : public EngineCore
{
public:
    // References to the engine's current rate and maximum block size.
    BrumveltEngineCore (const double& sampleRate, const int& maximumBlockSize);

    void prepare (bool sampleRateChanged, bool blockSizeChanged) override;
    void parameterChanged (Parameter& parameter) override;
    void beginPresetLoad (int presetType) override { core.beginPresetLoad (presetType); }
    void endPresetLoad (int presetType) override { core.endPresetLoad (presetType); }
    void snapSmoothedValues() override { core.snapSmoothedValues(); }
    void process (int numSamples, bool bypassed) override;
    void triggerInstrument (int instrument, double velocity) override { core.triggerInstrument (instrument, velocity); }
    const double* getOutput (int source, int channel) const override;
    void setHostTempo (double bpm) override { if (bpm > 0.0) core.setTempo (bpm); }
    void setHostPpqPosition (double ppq) override { core.syncToPosition (ppq); }
    void setInstrumentEnabled (int instrument, bool enabled) override;
    void setRoutingEnabled (int source, bool enabled) override;

    int getBus2Latency() const override { return core.getBus (1).getLatency(); }
    // The strips' look-ahead alignment plus the fixed delay of their spread lines, so the
    // engine's sum of the three figures is the latency every path has.
    int getStripLatency() const override { return core.getStripLatency() + InstrumentStrip::spreadLatency; }
    int getMasterLatency() const override { return core.getMasterLatency(); }

    BrumveltCore& getCore() noexcept { return core; }
    const SampleRateConstants& getRateConstants() const noexcept { return constants; }

private:
    const double& sampleRate;
    const int& maximumBlockSize;
    SampleRateConstants constants { 44100.0 };
    BrumveltCore core { constants };
    juce::AudioBuffer<double> silence { 2, 2048 };
};
