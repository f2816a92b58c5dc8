#pragma once

#include "engine/InsertEffect.h"
#include "dsp/AttackHoldReleaseEnvelope.h"
#include "dsp/CompensationDelay.h"
#include "dsp/LookAheadCompressor.h"
#include "dsp/ValueSmoother.h"

namespace effects
{
// Stereo dynamics behind "Dynamics 1" and "Dynamics 2": a look-ahead compressor keyed by
// the bus or by one instrument's voice, mixed with the aligned dry signal; or a VCA whose
// gain an envelope opens or ducks whenever a chosen instrument is struck.
class InsertDynamics : public InsertEffect
{
public:
    enum Mode { VCA = 0, Compressor = 1 };

    // type is InsertDynamics1 or InsertDynamics2.
    InsertDynamics (const SampleRateConstants& constants, int type);

    int getType() const override { return effectType; }
    void prepare (const SampleRateConstants& constants, int maximumBlockSize) override;
    void reset() override;
    void snapSmoothing() noexcept override { smoother.snap(); }
    void parameterChanged (const ParameterReading& reading) override;
    void process (double* left, double* right, int numSamples) override;
    int getLatencySamples() const override { return mode == Compressor ? compressor.getLookAheadSamples() : 0; }
    void instrumentTriggered (int instrument) override;
    int getSidechainInstrument() const override { return sidechainActive ? sidechainInstrument : -1; }
    void setSidechain (const double* mono) override { sidechain = mono; }

    void setMode (int newMode);
    // "5ms;1ms;Off"; returns the look-ahead in samples.
    int setLookAhead (int choice);
    void setModulation (double normalised);

private:
    LookAheadCompressor compressor;
    bool sidechainActive = false;
    int mode = VCA;
    ValueSmoother smoother;   // 0 wet amount, 1 VCA gain
    CompensationDelay dryDelay;
    AttackHoldReleaseEnvelope envelope;
    double modulation = 0.0;
    int sidechainInstrument = 0;
    int vcaTriggers[3] { -1, -1, -1 };
    int lookAheadChoice = 2;
    double compressorHoldMs = 0.0;
    int compressorHoldSamples = 0;

    // The delayed dry signal of one chunk of a block (Compressor mode).
    static constexpr int scratchSize = 256;
    double dryLeft[scratchSize] {}, dryRight[scratchSize] {};

    int effectType;
    const double* sidechain = nullptr;
};
} // namespace effects
