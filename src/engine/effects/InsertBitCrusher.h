#pragma once

#include "engine/InsertEffect.h"
#include "dsp/StereoPair.h"
#include "dsp/StereoPairRing.h"
#include "engine/Resampler.h"
#include "dsp/OnePoleFilter.h"
#include "dsp/StateVariableFilter.h"
#include "dsp/ValueSmoother.h"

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
    void snapSmoothing() noexcept override
    {
        inputSmoother.snap();
        outputSmoother.snap();
    }
    void parameterChanged (const ParameterReading& reading) override;
    void process (double* left, double* right, int numSamples) override;
    int getLatencySamples() const override { return getLatency(); }

    void prepareCrusher (bool sampleRateChanged);
    int getLatency() const;

    // Seeds the jitter generator; renders with the same seed are identical.
    void setSeed (uint32_t seed) { jitterState = seed; }

    void setBits (int item)
    {
        const int bits = item < 0 ? 0 : (item > 16 ? 16 : item);
        levels = std::ldexp (1.0, bits);
        levelStep = std::ldexp (1.0, -bits);   // 1 / levels, exactly
    }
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
    // The interpolation taps phase after phase: tap j of phase p at [p * taps + j].
    static const std::vector<double>& interpolationRows();
    // From this index on the residual is all zeros: steps that far along add nothing.
    static int residualSilentFrom();

    // Read-only views of the running state, for checks.
    int getFifoUnderruns() const noexcept { return fifoUnderruns; }
    int getRingPosition() const noexcept { return ringPosition; }
    double getQuantised (int channel, int index) const noexcept { return quantised.pairs[channel][index][1]; }
    double getHeld (int channel) const noexcept { return held[channel]; }

private:
    SampleRateConstants ownConstants;
    bool channelActive[2] { false, false };
    double follower[2] { 0.0, 0.0 };
    double followerDecay = 1.0;
    ValueSmoother inputSmoother;    // 0 input gain, 1 rate ratio, 2 deviation, 3 shift
    ValueSmoother outputSmoother;   // 0 output gain, 2 wet amount
    // Twenty-four identical low-pass sections in series (twelve two-stage filters); one filter
    // computes the coefficients, the states ([section][z1, z2][channel]) run both channels as lanes.
    StateVariableFilter antiAlias;
    double antiAliasCutoff = -1.0;
    static constexpr int antiAliasSections = 24;
    alignas (16) double antiAliasState[antiAliasSections][2][2] {};
    OnePoleFilter dcBlocker;
    alignas (16) double dcState[2] {};
    std::unique_ptr<Resampler::StereoResampler> toInternal, fromInternal;
    alignas (16) double fifo[50][2] {};
    int fifoWrite = 0, fifoRead = 0, fifoCount = 0;
    int fifoUnderruns = 0;

    double levels = 65536.0;
    double levelStep = 1.0 / 65536.0;
    double dithering = 0.0;
    bool afActive = false;
    double frequencyValue = 1.0;
    double holdRatio = 1.0;
    double jitter = 0.0;
    bool ifActive = false;

    double holdCounter = 0.0, holdFraction = 0.0;
    alignas (16) double held[2] { 0.0, 0.0 };
    alignas (16) double dryRing[256][2] {};
    // The quantised values; ring slots the gate skips keep theirs.
    StereoPairRing<128> quantised;
    int ringPosition = 0;
    // The steps still sounding: heights per channel, read positions shared by both.
    alignas (16) double stepHeight[36][2] {};
    alignas (16) double stepPosition[36] {};
    uint64_t liveSteps = 0;      // bit clear: stepPosition[k] reached residualSilentFrom()
    int wholeQueueSums = 0;
    // Samples in a row, up to 36, that each brought a new step at fraction 1 with step size 128:
    // after 36 of them every step's read position is a function of its age alone.
    int regularRun = 0;
    bool positionsDeferred = false;   // stepPosition not kept up to date meanwhile
    bool nonFiniteStep = false;       // a height not finite came: every step is summed as it is
    int queueIndex = 0;
    double interpolationStep = 128.0;
    uint32_t ditherA = 0xefcdab89u, ditherB = 0x67452301u;
    double ditherValue = 0.0;

    // The settings of one internal sample, taken when the input smoother steps.
    struct InputSettings
    {
        double ratio, step;
    };
    struct SectionCoefficients
    {
        simd::Double2 g, gPlusTwoR, h;
    };

    void ditherStep() noexcept;
    InputSettings stepInputSettings() noexcept;
    SectionCoefficients antiAliasCoefficients() const noexcept;
    StereoPair antiAliasFilter (StereoPair x) noexcept;
    StereoPair crushSample (StereoPair input, StereoPair filtered, InputSettings settings) noexcept;
    StereoPair sumSteps() noexcept;
    void processOneSample (double& left, double& right) noexcept;
    int processChunk (double* left, double* right, int numSamples) noexcept;
    void pushResampled (StereoPair y) noexcept;
    StereoPair popResampled() noexcept;
    // The gate: noteActivity opens a channel for a value above the threshold, decayFollowers
    // closes both once their followers are quiet.
    void noteActivity (const double* values) noexcept;
    void decayFollowers() noexcept;
    // Notes the output's activity, moves the gate on and writes the output.
    void finishSample (StereoPair out, double& left, double& right) noexcept;

    // A run of samples the gate is known to pass: the internal-rate inputs of all of it first,
    // then the anti-alias sections over the run, then the rest sample by sample.
    static constexpr int chunkFrames = 512;
    alignas (16) double chunkInput[chunkFrames][2] {};
    alignas (16) double chunkFiltered[chunkFrames][2] {};
    SectionCoefficients chunkCoefficients[chunkFrames] {};
    InputSettings chunkSettings[chunkFrames] {};
    int chunkCounts[chunkFrames] {};

    // The anti-alias sections over chunkInput[0 .. frames) into chunkFiltered; uniform: every
    // frame with chunkCoefficients[0].
    template <bool uniform>
    void runAntiAlias (int frames) noexcept;

    struct RegularSteps
    {
        double before[36], after[36];              // read position at the sum, and after it
        alignas (16) double residual[72][2];       // residualAt (before[age % 36]) in both lanes
    };
    static const RegularSteps& regularSteps();
    void restorePositions (int newestStep, const double* byAge) noexcept;
    int nextJitterDraw() noexcept;
    uint32_t jitterState = 1;
    const double* residual = nullptr;   // the step residual and one more zero (read at the last index)
    const double* rows = nullptr;       // interpolationRows()
    const RegularSteps* regularTable = nullptr;
    double silentFrom = 0.0;
    // One internal sample becomes up to ceil (host rate / 44100) host samples: 18 at 768 kHz.
    static constexpr int maxResampledOutputs = (int) (SampleRateConstants::highestHostRate / 44100.0) + 1;
    alignas (16) double outputResampled[maxResampledOutputs][2] {};
};
} // namespace effects
