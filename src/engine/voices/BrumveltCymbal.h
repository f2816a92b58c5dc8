#pragma once

#include "engine/voices/BrumveltInstrument.h"
#include "engine/voices/MetallicShaperPair.h"
#include "engine/voices/OscillatorBank.h"
#include "dsp/HalfBandStage.h"

#include <array>

// Cymbal: two metallic paths at twice the host rate, one on each band of the
// oscillator bank, each with its own drive envelopes, mixed by Tone.
class BrumveltCymbal : public BrumveltInstrument
{
public:
    static constexpr double gainFactor = 1.5488166189124815; // +3.8 dB

    BrumveltCymbal (const SampleRateConstants& constants, OscillatorBank& oscillatorBank);

    void prepare() override;
    void noteOn (double velocity) override;
    void render (int numSamples) override;
    void setVoiceParameter (int id, double normalised) override;
    void resetVoice() override;
    void snapVoiceSmoothing() noexcept override { smoothedTone = tone; }

    void setTone (double v) noexcept { tone = v; }
    void setDecay (double v) noexcept;

    // Mix weights of the two paths for a (smoothed) Tone value.
    static double lowerPathWeight (double toneValue) noexcept { return 0.0257049 - 0.0085683 * toneValue; }
    static double upperPathWeight (double toneValue) noexcept { return 0.079092 * toneValue; }

    OscillatorBank& oscillators;
    SampleRateConstants cymbalRates;
    HalfBandStage upperUpsampler;
    HalfBandStage lowerUpsampler;
    HalfBandStage downsampler;

    double velocity = 0.0;
    double gateCountdown = 0.0;
    double target = 0.0;
    double envelope1 = 0.0, coefficient1 = 0.0, envelope2 = 0.0, coefficient2 = 0.0, upperDrive = 0.0;
    double envelope3 = 0.0, coefficient3 = 0.0, envelope4 = 0.0, coefficient4 = 0.0, lowerDrive = 0.0;
    double smoothedTone = 0.0;
    double tone = 0.0;
    double decayMultiplier = 0.0;
    double decay = 0.0;
    MetallicShaperPair shapers; // lane 0 the upper path, lane 1 the lower path

private:
    void setReleaseCoefficients() noexcept;
    double coefficient1For (double m) const noexcept { return cymbalRates.slowCoefficientScale * 0.001 * m; }
    double coefficient2For (double m) const noexcept { return cymbalRates.slowCoefficientScale * 1.3e-5 * m; }
    double coefficient3For (double m) const noexcept { return cymbalRates.slowCoefficientScale * 2.5e-5 * m; }
    double coefficient4For (double m) const noexcept { return cymbalRates.slowCoefficientScale * 4e-4 * m; }

    // One sub-sample of both paths from the curve ratios of their inputs and its drives (pairs).
    double shapeSubSample (const double* ratio, const double* drive) noexcept;
    template <bool GateMayEnd>
    int stepDrives (int j, int count, double* drives) noexcept;
    void findCurveRatios (int start, int end, const double* upperIn, const double* lowerIn) noexcept;
    void renderStretchAtOnce (int start, int end, double* out) noexcept;

    // One step of the Tone smoothing as a multiply-add: a short chain from step to step.
    double nextTone (double current) const noexcept
    {
        const double s = cymbalRates.smoothingCoefficient;
        return current * (1.0 - s) + tone * s;
    }

    // The emphases' exp arguments of a sub-sample's pair (upper L, lower W): the upper path's
    // the hat's, the lower path's a cubic tanh(6W), taken from exp (12 W).
    static simd::Double2 emphasisArguments (simd::Double2 pair) noexcept { return simd::Double2 { 30.0, 12.0 } * pair; }

    // One sub-sample's output from both paths' integrators and 1 / (exp + 1) of their emphases;
    // with T a Double2, several sub-samples' side by side, each lane with the bits of its own.
    template <typename T>
    T mixed (double toneValue, T L1, T drive, T r1, T W, T r2) const noexcept
    {
        const T q1 = T (3.0) * ((T (0.25) - T (0.5) * r1) * drive) + L1; // emphasisOfReciprocal
        const T X = T (1.0) - T (2.0) * r2;
        const T q2 = W + T (0.125) * X * X * X;
        return (T (lowerPathWeight (toneValue)) * q2 + T (upperPathWeight (toneValue)) * q1) * T (outputGain);
    }

    static constexpr int stretchLength = OscillatorBank::sharedStretchLength;
    // Per sub-sample of a stretch one pair: upper path, lower path.
    std::array<double, 4 * stretchLength> curveRatios {}, stretchDrives {}, stretchIntegrated {}, stretchExps {};
};
