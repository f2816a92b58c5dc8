#pragma once

#include "engine/InsertEffect.h"
#include "dsp/SignalActivityGate.h"
#include "dsp/StateVariableFilter.h"
#include "dsp/ValueSmoother.h"

#include <vector>

namespace effects
{
// Four-band stereo equaliser behind "EQ 1" and "EQ 2": a low band (shelf or cut), two
// bells and a high band (shelf or cut), saturating state-variable filters whose gains and
// frequencies come from tables, every setting smoothed per sample.
class InsertEQ : public InsertEffect
{
public:
    // type is InsertEQ1 or InsertEQ2.
    InsertEQ (const SampleRateConstants& constants, int type);

    int getType() const override { return effectType; }
    void prepare (const SampleRateConstants& constants, int maximumBlockSize) override;
    void reset() override;
    void snapSmoothing() noexcept override { smoother.snap(); }
    void parameterChanged (const ParameterReading& reading) override;
    void process (double* left, double* right, int numSamples) override;
    // The bands ring on after the input stops: the gate stays open while their output is
    // above its silence threshold, and the bus keeps running until it shuts.
    bool hasTail() const override { return gate.isActive(); }

    enum Band { Low = 0, Bell1, Bell2, High };
    void setLowMode (int item) { bands[Low].setMode (item == 1 ? StateVariableFilter::Mode::highPass : StateVariableFilter::Mode::lowShelf); }
    void setHighMode (int item) { bands[High].setMode (item == 1 ? StateVariableFilter::Mode::lowPass : StateVariableFilter::Mode::highShelf); }
    void setGain (int band, double dB) { smoother.setTarget (band, dB); }
    void setFrequency (int band, double hz) { smoother.setTarget (4 + band, hz); }
    void setWidth (int band, double octaves) { smoother.setTarget (8 + band, (double) (9.0f - 2.0f * (float) octaves)); }

    // Square root of the linear gain for a band gain in dB (0 dB is exactly 1).
    double amplitudeFor (double dB) const noexcept;

    static constexpr int gainTableSize = 2048;
    static constexpr int frequencyTableSize = 22050;

    // A band's filter, read-only (band is a Band).
    const StateVariableFilter& getBand (int band) const noexcept { return bands[band]; }

private:
    StateVariableFilter bands[4];
    SignalActivityGate gate;
    ValueSmoother smoother;   // 0-3 gains dB, 4-7 frequencies Hz, 8-11 width terms
    std::vector<double> gainTable, frequencyTable;
    // Per band: the inputs of the last coefficient update (table amplitude, table index,
    // width, mode). While they repeat, the update (sqrt, exp2 and divisions) would write
    // the same coefficients again and is skipped; a gain gliding to 0 dB repeats its
    // amplitude of 1 long before it rests.
    struct BandMemo
    {
        int index = -1;
        double width = 0.0;
        StateVariableFilter::Mode mode = StateVariableFilter::Mode::bypass;
        double A = 0.0;
        double q = 0.0;   // 0.5 / sqrt (A + 1) of a bell or shelf
    };
    BandMemo bandMemo[4];

    // Each band's coefficients for a stretch of a glide, sample by sample.
    static constexpr int glideChunk = 64;
    StateVariableFilter::Coefficients glide[4][glideChunk] {};

    // Entry of the whole-Hz frequency table for a frequency.
    int frequencyIndex (double hz) const noexcept;
    // Brings the coefficients of the bands whose smoothed values are in the mask to the
    // smoothed settings (skipping bands whose inputs repeat).
    void updateCoefficients (uint64_t moved) noexcept;
    // The bands over samples the idle gate lets through.
    void processBands (double* left, double* right, int numSamples) noexcept;
    int effectType;
};
} // namespace effects
