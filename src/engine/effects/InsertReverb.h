#pragma once

#include "engine/InsertEffect.h"
#include "dsp/InterpolatedDelayLine.h"
#include "dsp/SignalActivityGate.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace effects
{
// The "Reverb" insert: a single-precision network of 32 interpolated delay lines: pre-delay,
// six modulated allpass diffusers per channel (early), eight per channel closed into a
// figure-eight loop through two recirculation delays (late), colour low-passes, an
// early/late crossfade, a latency-aligned dry/wet crossfade and an idle mode for silence.
class InsertReverb : public InsertEffect
{
public:
    explicit InsertReverb (const SampleRateConstants& constants);

    int getType() const override { return ::InsertReverb; }
    void prepare (const SampleRateConstants& constants, int maximumBlockSize) override { prepareReverb (true); }
    void reset() override { prepareReverb (false); }
    void parameterChanged (const ParameterReading& reading) override;
    void process (double* left, double* right, int numSamples) override;
    int getLatencySamples() const override { return latency.load(); }
    bool hasTail() const override { return gate.isActive(); }

    void prepareReverb (bool rateChanged);

    // Reseeds the diffusers' random modulation; renders with the same seed are identical.
    void setSeed (uint32_t seed);

    void setPreDelay (double normalised);
    void setEarlySize (double metres);
    void setEarlyDiffusion (double normalised);
    void setEarlyColor (double hz) { pending[0] = (float) hz; }
    void setEarlyModulation (double normalised);
    void setLateSize (double metres, double normalised);
    void setLateDiffusion (double normalised);
    void setLateFeedback (double normalised);
    void setLateColor (double hz) { pending[1] = (float) hz; }
    void setLateModulation (double normalised);
    void setMix (double normalised) { pending[4] = (float) normalised; }
    void setDryWet (double normalised) { pending[5] = (float) normalised; }

    // Read at a delay without writing, and write one value: the line's own tick split in two
    // so that an allpass can write what it computes from the delayed value.
    static float readLine (const InterpolatedDelayLine& line, float delaySamples) noexcept;
    static void writeLine (InterpolatedDelayLine& line, float w) noexcept;
    static void writeZeros (InterpolatedDelayLine& line, int count) noexcept;

    struct Modulation
    {
        float depth = 0.0f, smoothedDepth = 0.0f;
        float countdown = 0.0f;
        float randomTarget = 0.0f, s1 = 0.0f, m = 0.0f;
        float mc = 0.63212055f;
        float g = 0.0f;
        int32_t seedA = 12345, seedB = 12345;
    };

    struct ColourFilter
    {
        float cutoff = 0.0f, G = 0.0f;
        float state[2] { 0.0f, 0.0f };
    };

    static constexpr int lineOffset = 5;
    static constexpr int latencySamples = 13;
    static constexpr int numEarly = 14;   // E0..E11, then T0 and T1
    static constexpr int numLate = 16;

    SignalActivityGate gate;
    std::vector<float> table;
    ColourFilter earlyColor, lateColor;
    std::vector<InterpolatedDelayLine> preDelayLines, earlyLines, lateLines;
    std::vector<Modulation> earlyMod, lateMod;
    std::atomic<int> latency { latencySamples };
    float dryL[256] {}, dryR[256] {};
    int dryIndex = 0;
    float lateFeedback = 0.0f;
    float earlyDiffusion = 0.0f, lateDiffusion = 0.0f;
    float earlySize = 2.1f, lateSize = 5.1f;
    float lateSizeNormalised = -1.0f;   // the recirculation lengths follow it at every rate
    float preDelay = 0.0f;
    float current[6] {}, pending[6] {};
    float parameterSmoothing = 0.002f;
    float t0 = 0.0f, t1 = 0.0f;

private:
    // Every line's per-sample state in lanes for the block: the modulated lines E0..E11,
    // L0..L15, E12, E13, then the two pre-delay lines. Reads only depend on a line's own
    // past, so all of a sample's reads run before its allpass chain, two lines at a time.
    static constexpr int numLanes = 32;
    struct alignas (16) Lanes
    {
        float current[numLanes], target[numLanes], coefficient[numLanes];
        float depth[numLanes], smoothedDepth[numLanes], countdown[numLanes];
        float randomTarget[numLanes], s1[numLanes], m[numLanes], mc[numLanes];
        float maxDelay[numLanes], delay[numLanes], value[numLanes], g[numLanes], written[numLanes];
        float* buffer[numLanes];
        int length[numLanes], writeIndex[numLanes], start[numLanes], tableOffset[numLanes];   // tableOffset: 8 * phase
        InterpolatedDelayLine* line[numLanes];
        Modulation* mod[numLanes];
        bool sharedPosition = false;   // the modulated lines' lengths and write indices agree
    };
    Lanes lanes;

    bool gatherLanes() noexcept;
    void scatterLanes() noexcept;
    void advanceModulation() noexcept;
    void readLanes() noexcept;
    void processLanes (double* left, double* right, int numSamples) noexcept;
    void processNetwork (double* left, double* right, int numSamples) noexcept;
    void idle (int numSamples) noexcept;
    float allpassLane (int k, float x, bool minusForm) noexcept;
    void writeLane (int k, float w) noexcept;
    void writeModulatedLanes() noexcept;

    void updateEarlyLengths();
    void updateLateLengths();
    void updatePreDelayLength();
    void updateRecirculationLengths();
    void setLineDelay (InterpolatedDelayLine& line, Modulation* mod, float d);
    float modulatedStep (InterpolatedDelayLine& line, Modulation& mod, float x, bool minusForm) noexcept;
    void mixOutput (float eL, float eR, float lL, float lR, double& left, double& right) noexcept;
    static float plainStep (InterpolatedDelayLine& line, float x) noexcept;
    void colour (ColourFilter& f, float cutoff, float& l, float& r) const noexcept;
    void prepareModulation (InterpolatedDelayLine& line, Modulation& mod);
};
} // namespace effects
