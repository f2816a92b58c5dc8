#pragma once

#include "engine/InsertBus.h"
#include "engine/InsertEffect.h"
#include "engine/Instrument.h"
#include "engine/LevelMeter.h"
#include "engine/MasterOutputStage.h"
#include "engine/ParameterReading.h"
#include "dsp/SampleRateConstants.h"
#include "dsp/MeterScale.h"
#include "parameters/InstrumentTypes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

// Where the core reads parameters from for updateAllParameters (the engine adapts its
// parameter manager to this).
class ParameterSource
{
public:
    virtual ~ParameterSource() = default;
    virtual int getNumParameters() const = 0;
    // The parameter at list position i; false when there is none.
    virtual bool readByPosition (int i, ParameterReading& out) const = 0;
    // The parameter with this id (index); false when there is none.
    virtual bool readById (int id, ParameterReading& out) const = 0;
};

// The abstract sound core: the engine reaches the DSP only through this interface,
// always under its critical section.
class BasePluginCore
{
public:
    virtual ~BasePluginCore() = default;
    virtual void prepare (bool /*sampleRateChanged*/, bool /*blockSizeChanged*/) {}
    virtual void parameterChanged (const ParameterReading& /*parameter*/) {}
    virtual void beginPresetLoad (int /*presetType*/) {}
    virtual void endPresetLoad (int /*presetType*/) {}
    virtual void beginParameterUpdate() {}
    virtual void endParameterUpdate() {}
    virtual juce::SparseSet<int> getParameterRanges() const { return {}; }
    virtual bool skipsParameterUpdate() const { return false; }

    // Pushes every parameter of the source through parameterChanged (start-up).
    void updateAllParameters (const ParameterSource& source);
};

// The drum machine's mixer: seven instrument slots, three trigger outputs, ten strips
// (one per source), two insert buses over ten effect slots, meters and the master stage.
class DrumMachineCore : public BasePluginCore
{
public:
    using Route = InstrumentStrip::Route;

    DrumMachineCore (const SampleRateConstants& constants, ParameterSource* manager = nullptr);
    ~DrumMachineCore() override;

    void prepare (bool sampleRateChanged, bool blockSizeChanged) override;
    void parameterChanged (const ParameterReading& p) override;
    void beginPresetLoad (int presetType) override;
    void endPresetLoad (int presetType) override;

    virtual void process (int numSamples, bool bypassed);
    virtual void triggerInstrument (int instrument, double velocity);
    virtual DrumMachineInstrument* getInstrument (int index) = 0;

    // Block size for the next prepare (the engine's maximum block size).
    void setBlockSize (int n) noexcept { blockSize = juce::jmax (1, n); }
    int getBlockSize() const noexcept { return blockSize; }

    // Latency the engine reports: every path reaches its output this late.
    int getLatencySamples() const noexcept
    {
        return bus2.getLatency() + stripLatency + masterLatency + InstrumentStrip::spreadLatency;
    }

    // Installs the object of one effect slot (InsertEffectType); null empties it.
    void setInsertEffect (int type, std::unique_ptr<InsertEffect> effect);
    InsertEffect* getInsertEffect (int type) const noexcept
    {
        return type >= 0 && type < numInsertEffects ? effects[type].get() : nullptr;
    }
    // An effect's switch as its "Active" parameter sets it (the effect itself is not told).
    void setEffectEnabled (int type, bool enabled);
    bool isEffectEnabled (int type) const noexcept { return type >= 0 && type < numInsertEffects && effectEnabled[type]; }

    // Host tempo (bpm) for tempo-synced effects; under the engine lock.
    void setTempo (double bpm);
    void syncToPosition (double ppqPosition);

    DrumMachineTrigger& getTrigger (int i) noexcept { return triggers[i]; }
    const DrumMachineTrigger& getTrigger (int i) const noexcept { return triggers[i]; }
    const InsertBus& getBus (int i) const noexcept { return i == 0 ? bus1 : bus2; }
    // Whether a bus's result goes into the master sum (the engine's routing switch).
    void setBusRoutingEnabled (int i, bool enabled) noexcept { (i == 0 ? bus1 : bus2).setRoutingEnabled (enabled); }
    const juce::AudioBuffer<double>& getMasterBuffer() const noexcept { return masterBuffer; }
    const MasterOutputStage& getMasterStage() const noexcept { return masterStage; }
    // Levels at their targets at once (tests and preset loads that must not glide).
    void snapBusSmoothing() noexcept;
    void snapMasterSmoothing() noexcept { masterStage.snapSmoothing(); }
    // Every smoothed value of the core at its target: strips, voices, triggers, buses,
    // effects and the master stage.
    void snapSmoothedValues() noexcept;

    // Delay of the strips' alignment (the longest look-ahead) and of the master stage.
    int getStripLatency() const noexcept { return stripLatency; }
    int getMasterLatency() const noexcept { return masterLatency; }
    // The meter of one channel of an insert effect's output.
    const LevelMeter& getEffectMeter (int type, int channel) const noexcept { return effectMeters[2 * type + channel]; }

protected:
    // The instrument table the mixer runs (a subclass owns the instruments).
    void setInstrument (int index, DrumMachineInstrument* instrument) noexcept { instruments[index] = instrument; }
    // After instruments were replaced: side-chain taps, path latencies and look-ahead.
    void instrumentsChanged();

    const SampleRateConstants& rateConstants;

private:
    ParameterSource* manager;
    MeterScale meterScale { 6.0 };
    DrumMachineInstrument* instruments[BRUMVELT::numInstruments] {};
    bool sidechainTap[BRUMVELT::numInstruments] {};
    DrumMachineTrigger triggers[BRUMVELT::numTriggers];
    bool effectEnabled[numInsertEffects] {};
    bool presetLoadInProgress = false;
    InsertBus bus1, bus2;
    std::unique_ptr<InsertEffect> effects[numInsertEffects];
    MasterOutputStage masterStage;
    juce::AudioBuffer<double> masterBuffer { 2, 2048 };
    int blockSize = 2048;
    double tempo = 120.0;
    int masterLatency = 0;
    int stripLatency = 0;
    LevelMeter effectMeters[2 * numInsertEffects];

    // Latency bookkeeping.
    int getEffectLatency (int type) const noexcept;
    int getChainLatency (const InsertBus& bus, int slot) const noexcept;
    void updateBusChainLatencies();
    void updateBusSendLatency();
    void updateMasterLatency();
    void updateInstrumentPathLatency (DrumMachineInstrument* instrument);
    void updateInstrumentPathLatencies();
    void updateTriggerPathLatency (DrumMachineTrigger& trigger);
    void updateTriggerPathLatencies();
    void updateAllPathLatencies();
    void updateStripLookAhead();
    void updateSidechainTaps();
    void resetVoices();

    void dispatchStrip (int k, int m, const ParameterReading& p);
    void dispatchTrigger (int t, int row, const ParameterReading& p);
    void dispatchEffect (int type, const ParameterReading& p);
    // After an effect's switch: the latencies and side-chain taps it takes part in.
    void effectSwitched (int type);
    bool isActiveForBuses() const noexcept;
    // The block's steps: sources through their strips and alignment delays, the master sum,
    // then the buses and the master stage over the samples the mix is awake for.
    void renderSource (DrumMachineInstrument& source, bool hasSend, int n, bool (&derivedSilent)[2]) noexcept;
    // Per source: its master and bus outputs, when their delays fill them, hold +0 throughout.
    bool derivedSilent[BRUMVELT::numInstruments + BRUMVELT::numTriggers][2] {};
    // With neither of its delays running, a source's master output would repeat its direct
    // output sample for sample: the master then takes the direct output and the strip writes
    // those samples only once.
    static bool mastersFromDirect (const DrumMachineInstrument& s) noexcept
    {
        return s.masterAlignDelay.getDelay() == 0 && s.outputAlignDelay.getDelay() == 0;
    }
    static const juce::AudioBuffer<double>& masterFeed (const DrumMachineInstrument& s) noexcept
    {
        return mastersFromDirect (s) ? s.strip.directOutput : s.strip.masterOutput;
    }
    void renderSources (int n) noexcept;
    void addSourcesToMaster (int n) noexcept;
    void runMix (int n) noexcept;
    void runBuses (int from, int to) noexcept;
    // Names the strip and send outputs routed into each slot of both buses for this block.
    void collectBusInputs() noexcept;
    // The effect of type `type` on a bus sum when it runs (returns whether it ran), then its meters.
    bool runSlotEffect (int type, double* left, double* right, int from, int n) noexcept;
    // Samples [from, to) of a sleeping mix: silence on the bus outputs and the send.
    void clearMixOutputs (int from, int to) noexcept;

    // The mix (buses, their effects and the master stage) sleeps through silence. It may fall
    // asleep only at multiples of restGrid samples of the core's own count, after at least
    // quietBeforeRest samples in which nothing reached it and with no effect tail left, and it
    // wakes at the first sample that brings it anything: so where the host's blocks start
    // never decides which samples it processes.
    static constexpr int restGrid = 512, quietBeforeRest = 2048;
    // A sample feeds the mix when it is not zero on an input the mix adds or on the
    // side-chain of an effect that runs. The first such sample in [from, to), or to; the
    // last in [0, to), or -1.
    int firstFeedingSample (int from, int to) const noexcept;
    int lastFeedingSample (int to) const noexcept;
    // The channels of this block that may feed the mix (those known to hold +0 are left out).
    void collectMixInputs (int n) noexcept;
    static constexpr int maxMixInputs = 4 * (BRUMVELT::numInstruments + BRUMVELT::numTriggers) + numInsertEffects;
    const double* mixInputs[maxMixInputs] {};
    int numMixInputs = 0;
    long long samplesRendered = 0;   // the core's own count, where the rest grid lies
    long long quietFrom = 0;         // one past the last sample that fed the mix
    bool mixAsleep = true;

    void applyAlignment (CompensationDelay& d, int delay) noexcept { d.setDelay (delay); }

    JUCE_DECLARE_NON_COPYABLE (DrumMachineCore)
};
