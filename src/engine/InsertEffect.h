#pragma once

#include "engine/ParameterReading.h"
#include "dsp/SampleRateConstants.h"
#include "parameters/InstrumentTypes.h"

// The interface every insert effect implements. The core owns one object per
// InsertEffectType, runs it from the bus slot its chain order names, and hands it the
// parameters of its own id range. Everything here runs under the engine's lock; only
// prepare() may allocate.
class InsertEffect
{
public:
    explicit InsertEffect (const SampleRateConstants& constants) : rateConstants (constants) {}
    virtual ~InsertEffect() = default;

    // The InsertEffectType this object is (0 Distortion .. 9 Filter).
    virtual int getType() const = 0;

    // Rate-dependent work, called by the core's prepare when the sample rate changed
    // (the constants already hold the new rate) and once before the first block.
    virtual void prepare (const SampleRateConstants& constants, int maximumBlockSize) = 0;

    // Clears the signal state (lines, filters, followers); called on every core prepare.
    virtual void reset() = 0;

    // Smoothed parameter values at their targets at once, the signal state kept.
    virtual void snapSmoothing() noexcept {}

    // One parameter of the effect's range (the "Active" id included; the core keeps the
    // enable flag itself). reading.row = reading.id - the first id of the range, so the
    // two EQs and the two Dynamics share their code.
    virtual void parameterChanged (const ParameterReading& reading) = 0;

    // Processes one bus sum in place.
    virtual void process (double* left, double* right, int numSamples) = 0;

    // Latency in samples while the effect is enabled (Reverb, Bit Crusher, Dynamics in
    // Compressor mode); the core adds it to the chain latencies.
    virtual int getLatencySamples() const { return 0; }

    // Left or right tail flag still set (Delay, Reverb): the core keeps rendering the buses.
    virtual bool hasTail() const { return false; }

    // "Processing Quality" item (0 Draft .. 3 Ultra).
    virtual void setProcessingQuality (int /*quality*/) {}

    // Host tempo in bpm, set by the engine under its lock.
    virtual void setTempo (double /*bpm*/) {}

    // Host position in quarter notes, once per block while the host reports one: tempo-synced
    // modulators re-phase from it.
    virtual void syncToPosition (double /*ppqPosition*/) {}

    // Instrument i was struck: restart envelopes keyed to it (Dynamics VCA, Filter).
    virtual void instrumentTriggered (int /*instrument*/) {}

    // The instrument whose pre-strip copy keys this effect's detector, or -1 (no side-chain).
    virtual int getSidechainInstrument() const { return -1; }

    // The side-chain block for the next process call (mono, numSamples values), or null.
    virtual void setSidechain (const double* /*mono*/) {}

protected:
    const SampleRateConstants& rateConstants;
};

// First parameter id of each effect type's range (the last range ends at 269).
inline int getInsertEffectFirstId (int type) noexcept
{
    static constexpr int first[numInsertEffects] { 127, 139, 154, 169, 179, 192, 203, 213, 233, 253 };
    return type >= 0 && type < numInsertEffects ? first[type] : -1;
}

// The effect type whose range holds a parameter id, or InsertNone.
inline int getInsertEffectForId (int id) noexcept
{
    if (id < 127 || id > 269)
        return InsertNone;
    for (int t = numInsertEffects - 1; t >= 0; --t)
        if (id >= getInsertEffectFirstId (t))
            return t;
    return InsertNone;
}
