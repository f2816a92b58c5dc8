#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include "parameters/EngineCore.h"

// A silent core that stands in for the sound core until it is built: it renders
// silence (or a constant per source when asked) and records what it is asked.
// The record is preallocated so that the audio thread never allocates.
class StandInCore : public EngineCore
{
public:
    struct Trigger
    {
        int instrument = -1;
        double velocity = 0.0;
        juce::int64 position = 0; // samples rendered before the trigger since the last prepare
    };

    // A parameter change as the core read it.
    struct ParameterCall
    {
        int index = -1;
        float value = 0.0f, normalised = 0.0f;
    };

    static constexpr int maxTriggers = 4096;
    static constexpr int maxBursts = 8192;
    static constexpr int maxParameterCalls = 1 << 16;
    static constexpr int maxPresetLoadEvents = 256;

    explicit StandInCore (const int& maximumBlockSize);

    void prepare (bool sampleRateChanged, bool blockSizeChanged) override;
    void beginPresetLoad (int presetType) override;
    void endPresetLoad (int presetType) override;
    void process (int numSamples, bool bypassed) override;
    void triggerInstrument (int instrument, double velocity) override;
    const double* getOutput (int source, int channel) const override;
    void setHostTempo (double bpm) override { tempo = bpm; }
    void setHostPpqPosition (double ppq) override { ppqPosition = ppq; }
    void setInstrumentEnabled (int instrument, bool enabled) override;
    void setRoutingEnabled (int source, bool enabled) override;
    void parameterChanged (Parameter& parameter) override;

    // Test hooks.
    void setConstantOutput (int source, double value) noexcept;
    // The next prepare throws (as one that runs out of memory) before it changes anything.
    void failNextPrepare() noexcept { prepareFails = true; }
    void clearRecord() noexcept;

    int getNumTriggers() const noexcept { return numTriggers; }
    const Trigger& getTrigger (int i) const noexcept { return triggers[(size_t) i]; }
    int getNumBursts() const noexcept { return numBursts; }
    int getBurst (int i) const noexcept { return bursts[(size_t) i]; }
    juce::int64 getRenderedSamples() const noexcept { return rendered; }
    int getNumPrepares() const noexcept { return numPrepares; }
    int getCapacity() const noexcept { return capacity; }
    bool wasFlushingDenormals() const noexcept { return denormalsFlushed; }
    bool wasLastBlockBypassed() const noexcept { return lastBypassed; }
    double getTempo() const noexcept { return tempo; }
    double getPpqPosition() const noexcept { return ppqPosition; }
    bool isInstrumentEnabled (int i) const noexcept { return instrumentEnabled[(size_t) i]; }
    bool isRoutingEnabled (int source) const noexcept { return routingEnabled[(size_t) source]; }
    int getParameterCalls() const noexcept { return parameterCalls; }
    // The first maxParameterCalls changes since construction, in the order heard.
    int getNumRecordedParameterCalls() const noexcept { return juce::jmin (parameterCalls, maxParameterCalls); }
    const ParameterCall& getParameterCall (int i) const noexcept { return parameterRecord[(size_t) i]; }
    // "begin 1;end 1;" ... for the preset loads heard.
    juce::String getPresetLoadLog() const;

    // True when the calling thread has flush-to-zero and denormals-are-zero set.
    static bool isFlushingDenormals() noexcept;

private:
    const int& maximumBlockSize;
    juce::AudioBuffer<double> outputs; // two channels per source
    std::array<double, numSources> constants {};
    std::vector<Trigger> triggers;
    std::vector<int> bursts;
    std::vector<ParameterCall> parameterRecord;
    std::vector<int> presetLoadEvents; // type for a begin, -1 - type for an end
    std::array<bool, 7> instrumentEnabled;
    std::array<bool, numSources> routingEnabled;
    int numTriggers = 0, numBursts = 0, capacity = 0, numPrepares = 0, parameterCalls = 0, numPresetLoadEvents = 0;
    juce::int64 rendered = 0;
    bool denormalsFlushed = false, lastBypassed = false, prepareFails = false;
    double tempo = 0.0, ppqPosition = -1.0;
};
