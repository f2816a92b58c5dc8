#pragma once

#include "engine/InsertEffect.h"
#include "dsp/InterpolatedDelayLine.h"
#include "dsp/SignalActivityGate.h"

#include <algorithm>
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
    void snapSmoothing() noexcept override { std::copy (std::begin (pending), std::end (pending), std::begin (current)); }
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

    static constexpr int numLanes = 32;   // E0..E11, L0..L15, T0, T1, then the two pre-delay lines
    static constexpr int lineOffset = 5;
    static constexpr int latencySamples = 13;
    static constexpr int numEarly = 14;   // E0..E11, then T0 and T1
    static constexpr int numLate = 16;

    // The lines: early (E0..E11, T0, T1), late (L0..L15) and the two pre-delays.
    const InterpolatedDelayLine& getEarlyLine (int i) const noexcept { return earlyLines[(std::size_t) i]; }
    const InterpolatedDelayLine& getLateLine (int i) const noexcept { return lateLines[(std::size_t) i]; }
    // Writable, to move one line's write position apart from the others.
    InterpolatedDelayLine& getEarlyLine (int i) noexcept { return earlyLines[(std::size_t) i]; }
    InterpolatedDelayLine& getLateLine (int i) noexcept { return lateLines[(std::size_t) i]; }
    const InterpolatedDelayLine& getPreDelayLine (int i) const noexcept { return preDelayLines[(std::size_t) i]; }
    const SampleRateConstants& getRateConstants() const noexcept { return rateConstants; }

private:
    // The randomly modulated delay of each line: a random target every two delay lengths,
    // followed through two one-pole steps; the line's own glide gives the base delay.
    struct alignas (16) Modulation
    {
        float current[numLanes] {}, target[numLanes] {}, coefficient[numLanes] {}, maxDelay[numLanes] {};
        float depth[numLanes] {}, smoothedDepth[numLanes] {}, countdown[numLanes] {};
        float randomTarget[numLanes] {}, s1[numLanes] {}, m[numLanes] {}, mc[numLanes] {}, g[numLanes] {};
        int32_t seedA[numLanes] {}, seedB[numLanes] {};
    };

    struct ColourFilter
    {
        float cutoff = 0.0f, G = 0.0f;
        float state[2] { 0.0f, 0.0f };
    };

    SignalActivityGate gate;
    std::vector<float> table;
    ColourFilter earlyColor, lateColor;
    std::vector<InterpolatedDelayLine> preDelayLines, earlyLines, lateLines;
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

    // The network runs in chunks short enough that no line reads what the chunk writes:
    // every line reads the whole chunk first, then the allpass chains run over the chunk,
    // four samples side by side, and their outputs go into the lines.
    static constexpr int maxChunk = 64;
    InterpolatedDelayLine* lanes[numLanes] {};
    Modulation mod;
    alignas (16) float delays[numLanes][maxChunk] {};
    alignas (16) float values[numLanes][maxChunk] {};
    alignas (16) float written[numLanes][maxChunk] {};
    float* to[numLanes] {};   // where each line's chunk goes: its ring, or `written`
    // Per sample of a chunk: the early and late colours' cutoffs, the mix and the dry/wet.
    alignas (16) float glided[4][maxChunk] {};
    // The chains' outputs over a chunk, left and right.
    alignas (16) float early[2][maxChunk] {}, late[2][maxChunk] {};

    void loadGlides() noexcept;
    void storeGlides() noexcept;
    int chunkLength (int remaining) const noexcept;
    void advanceModulation (int n) noexcept;
    void drawTargets (uint32_t due) noexcept;
    void storeDelays (const float (*rows)[maxChunk][4], int firstLane, int n) noexcept;
    void runChains (double* left, double* right, int n) noexcept;
    void takeInput (const double* left, const double* right, int n) noexcept;
    void glideParameters (int n) noexcept;
    void runDiffusers (int first, int count, const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;
    void colourRun (ColourFilter& f, const float* cutoffs, float* l, float* r, int n) const noexcept;
    void processNetwork (double* left, double* right, int numSamples) noexcept;
    void idle (int numSamples) noexcept;

    void updateLengths (int first, int end, float size);
    void updatePreDelayLength();
    void updateRecirculationLengths();
    void setLineDelay (int lane, float d);
    void mixOutput (const float* eL, const float* eR, const float* lL, const float* lR, double* left, double* right,
                    int n) noexcept;
    void prepareModulation (int lane);
};
} // namespace effects
