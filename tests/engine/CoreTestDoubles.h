/*
 * Stands in for a real voice and a real insert effect, so that a test can predict the audio
 * exactly and see which calls arrived. The voice turns each trigger into one unit sample, and the
 * effect passes the bus through a ring buffer per channel. Both keep call counts and last
 * arguments in public fields, and the helpers at the end build the parameter readings to feed in.
 */
#pragma once

#include "engine/BrumveltCore.h"

#include <cmath>
#include <vector>

// A voice that emits a single sample of 1.0 at the start of the block after its noteOn.
class ImpulseVoice : public DrumMachineInstrument
{
public:
    using DrumMachineInstrument::DrumMachineInstrument;

    void noteOn (double velocity) override
    {
        DrumMachineInstrument::noteOn (velocity);
        pending = true;
        lastVelocity = velocity;
        ++hits;
    }

    void render (int n) override
    {
        // An empty block leaves pending set, so the impulse comes out in the next block that has
        // samples.
        if (n > 0)
        {
            double* x = voiceBuffer.getWritePointer (0);
            for (int i = 0; i < n; ++i)
            {
                x[i] = pending && i == 0 ? 1.0 : 0.0;
                if (active)
                    trackSilence (x[i]);
            }
            pending = false;
        }
        // Called after the loop, so the block is already in voiceBuffer when the base class runs.
        DrumMachineInstrument::render (n);
    }

    // Drops an impulse not yet rendered, but keeps hits and lastVelocity for the test to read.
    void resetVoice() override { ++resets; pending = false; }
    void choke() override { ++chokes; }
    void setVoiceParameter (int id, double v) override { lastId = id; lastValue = v; }

    bool pending = false;
    double lastVelocity = 0.0;
    int hits = 0, resets = 0, chokes = 0, lastId = -1;
    double lastValue = -1.0;
};

// An effect that delays the bus by a fixed number of samples and counts its calls.
class LatencyEffect : public InsertEffect
{
public:
    // The rings hold one slot more than the latency, so a latency of 0 still has a slot to write
    // and read. The latency must not be negative.
    LatencyEffect (const SampleRateConstants& c, int effectType, int latencySamples)
        : InsertEffect (c), type (effectType), latency (latencySamples),
          ringL ((size_t) latencySamples + 1, 0.0), ringR ((size_t) latencySamples + 1, 0.0) {}

    int getType() const override { return type; }
    void prepare (const SampleRateConstants&, int) override {}
    void reset() override { std::fill (ringL.begin(), ringL.end(), 0.0); std::fill (ringR.begin(), ringR.end(), 0.0); }
    void parameterChanged (const ParameterReading& r) override { lastRow = r.row; ++parameterCalls; }
    void process (double* l, double* r, int n) override
    {
        ++processCalls;
        for (int i = 0; i < n; ++i)
        {
            const size_t len = ringL.size();
            ringL[pos] = l[i];
            ringR[pos] = r[i];
            // Adding len first keeps the unsigned subtraction from wrapping. With latency 3, len 4
            // and pos 1 this reads slot 2, written three samples ago. As the write comes first,
            // latency 0 returns the current input.
            const size_t rd = (pos + len - (size_t) latency) % len;
            l[i] = ringL[rd] * gain;
            r[i] = ringR[rd] * gain;
            pos = (pos + 1) % len;
        }
    }
    int getLatencySamples() const override { return latency; }
    bool hasTail() const override { return tail; }
    int getSidechainInstrument() const override { return sidechainInstrument; }
    void setSidechain (const double* mono) override { lastSidechain = mono; }
    void instrumentTriggered (int i) override { lastTriggered = i; }

    int type, latency;
    std::vector<double> ringL, ringR;
    size_t pos = 0;
    double gain = 1.0;
    bool tail = false;
    int sidechainInstrument = -1;
    // Holds the caller's pointer, not a copy of the samples, so it may only be read through while
    // that buffer lives.
    const double* lastSidechain = nullptr;
    int lastTriggered = -1, lastRow = -1, parameterCalls = 0, processCalls = 0;
};

inline ParameterReading reading (int id, double value, double normalised = 0.0, int intValue = 0, bool boolValue = false)
{
    return ParameterReading::make (id, value, normalised, intValue, boolValue);
}
inline ParameterReading intReading (int id, int i) { return reading (id, i, 0.0, i, i != 0); }
inline ParameterReading boolReading (int id, bool b) { return reading (id, b ? 1.0 : 0.0, b ? 1.0 : 0.0, b ? 1 : 0, b); }
// The cast truncates, so 0.7 gives an intValue of 0 but a boolValue of true; exactly 0.5 gives
// false.
inline ParameterReading normReading (int id, double n) { return reading (id, n, n, (int) n, n > 0.5); }

// Id of strip row m (0..31) of instrument k.
inline int stripId (int k, int m) { return 1000 * (k + 1) + 88 + m; }
