#pragma once

#include "engine/InsertEffect.h"
#include "engine/Resampler.h"
#include "engine/dsp/OnePoleFilter.h"
#include "engine/dsp/StateVariableFilter.h"
#include "engine/dsp/ValueSmoother.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace effects
{
// The "Bit Crusher" insert: a low-resolution, low-rate converter without naive harshness.
// Optional steep anti-aliasing low-pass, quantisation to 1..16 bits with dither, a jittered
// sample-and-hold whose steps are rendered band-limited, a DC blocker and a dry/wet mix,
// all at an internal 44.1 kHz reached through resamplers at other host rates.
class InsertBitCrusher : public InsertEffect
{
public:
    explicit InsertBitCrusher (const SampleRateConstants& constants);

    int getType() const override { return ::InsertBitCrusher; }
    void prepare (const SampleRateConstants& constants, int maximumBlockSize) override { prepareCrusher (true); }
    void reset() override { prepareCrusher (false); }
    void parameterChanged (const ParameterReading& reading) override;
    void process (double* left, double* right, int numSamples) override;
    int getLatencySamples() const override { return getLatency(); }

    void prepareCrusher (bool sampleRateChanged);
    int getLatency() const;

    // Seeds the jitter generator; renders with the same seed are identical.
    void setSeed (uint32_t seed) { jitterState = seed; }

    void setBits (int item) { levels = std::ldexp (1.0, item < 0 ? 0 : (item > 16 ? 16 : item)); }
    void setFrequency (double normalised);
    void setShift (double normalised);

    // Ratio of the hold rate to 44100 Hz for the normalised "B.Crusher Frequency" (0.001 .. 1).
    static double rateCurve (double normalised);

    // The step residual: a band-limited unit step minus the ideal one, 128 points per
    // sample, causal; built once.
    static constexpr int residualSize = 4228;
    static const std::vector<double>& stepResidualTable();
    // Linear interpolation of the residual; 0 at and beyond its last entry.
    static double residualAt (double position) noexcept;

    static constexpr int phases = 16384;
    static constexpr int taps = 32;
    static const std::vector<double>& interpolationTable();

    SampleRateConstants ownConstants;
    bool channelActive[2] { false, false };
    double follower[2] { 0.0, 0.0 };
    double followerDecay = 1.0;
    double silentTime = 0.0;
    ValueSmoother inputSmoother;    // 0 input gain, 1 rate ratio, 2 deviation, 3 shift
    ValueSmoother outputSmoother;   // 0 output gain, 2 wet amount
    std::vector<StateVariableFilter> antiAlias;
    OnePoleFilter dcBlocker;
    std::unique_ptr<Resampler::ResamplerCore> toInternal[2], fromInternal[2];
    double fifo[2][50] {};
    int fifoWrite = 0, fifoRead = 0, fifoCount = 0;
    int fifoUnderruns = 0;

    double levels = 65536.0;
    double dithering = 0.0;
    bool afActive = false;
    double frequencyValue = 1.0;
    double holdRatio = 1.0;
    double jitter = 0.0;
    bool ifActive = false;
    double ifShift = 1.0;

    double holdCounter = 0.0, holdFraction = 0.0;
    int holdPhase = 0;
    bool newInstant = false;
    double jitterSpan = 0.0;
    double held[2] { 0.0, 0.0 };
    double dryRing[2][256] {}, quantisedRing[2][256] {};
    int ringPosition = 0;
    double stepHeight[2][36] {}, stepPosition[2][36] {};
    int queueIndex[2] { 0, 0 };
    double interpolationStep = 128.0;
    uint32_t ditherA = 0xefcdab89u, ditherB = 0x67452301u;
    double ditherValue = 0.0;

private:
    void ditherStep() noexcept;
    void processSample (double& left, double& right) noexcept;
    int nextJitterDraw() noexcept;
    uint32_t jitterState = 1;
    double outputResampled[2][16] {};
};
} // namespace effects
