#pragma once

#include "engine/InsertEffect.h"
#include "engine/Oversampling.h"
#include "dsp/HalfBandStage.h"
#include "dsp/LookAheadCompressor.h"
#include "dsp/LookupTable.h"
#include "dsp/StateVariableFilter.h"
#include "dsp/StereoPair.h"
#include "dsp/ValueSmoother.h"

namespace effects
{
// The "Distortion" insert: drive into a threshold-and-knee saturation curve, optionally on
// the upper band of a two-band split only, with a compressor before the split or just
// before the saturation, and a dry/wet mix. Saturates at the base rate or 4, 8 or 16 times
// oversampled ("Processing Quality").
class OverloadDistortion : public InsertEffect
{
public:
    explicit OverloadDistortion (const SampleRateConstants& constants);

    int getType() const override { return ::InsertDistortion; }
    void prepare (const SampleRateConstants& constants, int maximumBlockSize) override;
    void reset() override;
    void snapSmoothing() noexcept override { smoother.snap(); }
    void parameterChanged (const ParameterReading& reading) override;
    void process (double* left, double* right, int numSamples) override;
    void setProcessingQuality (int q) override { quality = q < 0 ? 0 : (q > 3 ? 3 : q); }

    // The curve: linear up to +-t, then saturating towards +-(t + 1/c).
    static double shape (const LookupTable& clip, double x, double t, double c) noexcept
    {
        if (x > t)
            return clip.lookup ((x - t) * c) / c + t;
        if (x < -t)
            return clip.lookup ((t + x) * c) / c - t;
        return x;
    }

    using Overdrive4x = OversampleIIR::x4Stereo<double>;
    using Overdrive8x = OversampleIIR::x8Stereo<double>;
    using Overdrive16x = OversampleIIR::x16Stereo<double>;

    void setSplitActive (bool on);
    void setSplitFrequency (double hz);
    bool isSplitActive() const noexcept { return splitActive; }

private:
    const LookupTable& clipTable;
    ValueSmoother smoother;   // 0 drive, 1 threshold, 2 knee scale, 3 split Hz, 4 gap, 5 low out, 6 clip out, 7 wet
    const LookupTable& decibelTable;
    // Which runs first when the split is on: the split's compressor or the clipper.
    enum class DynamicsOrder { CompressFirst, ClipFirst };
    DynamicsOrder dynamicsOrder = DynamicsOrder::CompressFirst;
    int quality = 1;
    Overdrive4x overdrive4x;
    Overdrive8x overdrive8x;
    Overdrive16x overdrive16x;
    bool splitActive = false;
    LookAheadCompressor compressor;
    // The split: up 2x, five low-pass and five high-pass sections in cascade, down again.
    // Both cascades share one design each (lowFilter, highFilter); the sections themselves
    // run here, left and right in the lanes of StereoPairs.
    StereoHalfBandStage splitUp, lowDown, highDown;
    StateVariableFilter lowFilter, highFilter;
    bool splitRequested = false;
    double splitFrequency = 20.0;

public:
    // Five sections' state, run by the free helpers of the split.
    struct Cascade
    {
        StereoPair g, gPlusTwoR, h;
        StereoPair z1[5], z2[5];
        void setCoefficients (const StateVariableFilter& design) noexcept;
        void clear() noexcept;
    };

private:
    Cascade lowCascade, highCascade;

    // A block runs in chunks: the smoothed settings of every sample first, then each stage
    // over the chunk (compressor, split, saturation) with the settings of its sample.
    static constexpr int compressedSize = 128;
    double compressedLeft[compressedSize] {}, compressedRight[compressedSize] {};
    double lowLeft[compressedSize] {}, lowRight[compressedSize] {};
    enum { sDrive, sThreshold, sKnee, sFrequency, sGap, sLowOut, sClipOut, sWet, numSettings };
    double settings[numSettings][compressedSize] {};

    // saturate (n) shapes compressedLeft/Right[0 .. n) with each sample's settings.
    template <class Saturate>
    void processWith (double* left, double* right, int numSamples, Saturate&& saturate) noexcept;
    template <class Oversampler>
    void saturateOversampled (Oversampler& oversampler, int n) noexcept;
    // The split of compressedLeft/Right[0 .. n): low band into lowLeft/Right, high band back
    // in place, with the design each sample's settings ask for.
    void splitChunk (int n) noexcept;
    // The split's design for these inputs (splitChunk redoes it only when one of them moves).
    void redesignSplit (double frequency, double gap, double fs) noexcept;

    // Inputs of the last split design; the design is redone only when one of them moves.
    double designedFrequency = -1.0, designedGap = -1.0, designedRate = -1.0;
};
} // namespace effects
