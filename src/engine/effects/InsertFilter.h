#pragma once

#include "engine/InsertEffect.h"
#include "dsp/AttackHoldReleaseEnvelope.h"
#include "dsp/HalfBandStage.h"
#include "dsp/SignalActivityGate.h"
#include "dsp/StateVariableFilter.h"
#include "dsp/ValueSmoother.h"
#include "engine/effects/TempoModulator.h"

#include <limits>

namespace effects
{
// Stereo sweep filter behind the "Filter" insert: a resonant saturating state-variable
// filter per channel at twice the rate, its cutoff moved in octaves by a triggered
// envelope or by two tempo-syncable LFOs with a stereo phase offset.
class InsertFilter : public InsertEffect
{
public:
    enum ModulationType { Envelope = 0, Lfo = 1 };

    explicit InsertFilter (const SampleRateConstants& constants);

    int getType() const override { return ::InsertFilter; }
    void prepare (const SampleRateConstants& constants, int maximumBlockSize) override;
    void reset() override;
    void snapSmoothing() noexcept override { smoother.snap(); }
    void parameterChanged (const ParameterReading& reading) override;
    void process (double* left, double* right, int numSamples) override;
    void setTempo (double bpm) override;
    void instrumentTriggered (int instrument) override;

    // Host position in quarter notes, once per block while the host reports one.
    void syncToPosition (double ppqPosition) override;

    void setFilterType (int type);
    // "Triplet;Dotted;Full;Off".
    void setLfoSync (int choice);
    // "Sine;Triangle;Hyper Triangle;Ramp Down;Square;Sample/Hold".
    void setLfoWaveform (int item);

    // The left (0) or right (1) filter, read-only.
    const StateVariableFilter& getFilter (int channel) const noexcept { return channel == 0 ? filterLeft : filterRight; }
    const TempoModulator& getLfo (int channel) const noexcept { return channel == 0 ? lfoLeft : lfoRight; }

private:
    StateVariableFilter filterLeft, filterRight;
    SignalActivityGate gate;
    ValueSmoother smoother;   // 1 cutoff Hz, 2 damping, 3 modulation amount in octaves
    int modulationType = Lfo;
    int filterType = 0;
    TempoModulator lfoLeft, lfoRight;
    AttackHoldReleaseEnvelope envelope;
    // Left and right oversamplers in the two lanes of a pair.
    StereoHalfBandStage up, down;
    int envelopeTriggers[3] { -1, -1, -1 };

    // What holds for a whole block: the right LFO ticks like the left one.
    struct Twins
    {
        bool lfos;
    };
    static constexpr int chunkSize = 64;   // samples of settings and modulation worked out ahead
    // n samples over which the gate stays open.
    void processOpen (double* left, double* right, int n, const Twins& twins) noexcept;
    // exp2 of the last argument, kept for the next sample.
    double octaveFactor (double octaves) noexcept;
    double lastOctaves = std::numeric_limits<double>::quiet_NaN();
    double lastOctaveFactor = 1.0;
};
} // namespace effects
