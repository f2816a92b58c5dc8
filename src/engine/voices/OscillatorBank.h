#pragma once

#include "engine/Instrument.h"
#include "dsp/SampleRateConstants.h"
#include "engine/voices/BandLimitedPulse.h"
#include "dsp/HalfBandStage.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

// Shared metallic source of the hi-hats and the cymbal: six band-limited pulse
// oscillators summed and band-passed at 7117 Hz (upperBand) and 3553 Hz (lowerBand).
class OscillatorBank : public SharedSoundSource
{
public:
    static constexpr int numOscillators = 6; // rendered in pairs

    // Period of each oscillator in seconds and its duty (width offset as a fraction of the period).
    static constexpr std::array<double, numOscillators> periodSeconds {
        0.002526720064684034, 0.001105460977227504, 0.0007205649228995533,
        0.0019363708537459097, 0.0015183723048891587, 0.0014404448093571294
    };
    static constexpr std::array<double, numOscillators> duty { 0.483, 0.5, 0.535, 0.475, 0.5, 0.5 };

    // A band-limited pulse: the impulse of its rising edge minus that of its falling edge,
    // integrated. Both impulses are sin (h a) / (h sin a) of phases that move by a fixed step
    // each sample, so their four sines turn by a rotation instead of being evaluated; the
    // rotation restarts from exact sines every anchorInterval samples of the oscillator's own
    // count (not the block's), so any split of the samples gives the same bits.
    struct PulseOscillator
    {
        double period = 0.0;
        double harmonics = 0.0;
        double widthOffset = 0.0;
        double phase = 0.0;
        double integrator = 0.0;

        static constexpr int anchorInterval = 128;

        // Restarts the rotation at the next sample (after the period or the phase changed).
        void restart() noexcept;
        // Adds this oscillator's integrator of the next n samples to sum[0, n).
        void renderInto (double* sum, int n) noexcept;
        // Two oscillators side by side: the same sum, in the same order, as one after the other.
        static void renderPairInto (PulseOscillator& first, PulseOscillator& second, double* sum, int n) noexcept;

    private:
        void anchor() noexcept;
        double next() noexcept;

        // Lanes: falling edge, rising edge. Denominator sines (argument pi x / period) and
        // numerator sines (h times that), with their cosines, and the rotation per sample.
        simd::Double2 sinDenominator, cosDenominator, sinNumerator, cosNumerator;
        simd::Double2 stepSinDenominator, stepCosDenominator, stepSinNumerator, stepCosNumerator;
        int untilAnchor = 0;
    };

    struct BandPass
    {
        double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

        void design (double frequency, double alphaPerSine, double rate) noexcept;
        double process (double x) noexcept;
    };

    explicit OscillatorBank (const SampleRateConstants& constants);

    void prepare() override;
    void rest() noexcept override;
    void setBlockSize (int numSamples) override;
    void render (int numSamples) override;

    juce::AudioBuffer<double> upperBand;
    juce::AudioBuffer<double> lowerBand;

    // ratioOverExpm1 (t) of the metallic curve on the upper band, remembered per
    // sub-sample of the block. The hats and the cymbal each raise the upper band to twice
    // the rate with a half-band stage of their own; once those stages have seen the same
    // input for a while they hold the same bits, so the voices ask for the same t and the
    // first one's result serves the others. Keyed by t itself, so a stale entry is never wrong.
    double upperCurveRatio (int subSample, double t) noexcept
    {
        if ((size_t) subSample < upperCurveMemo.size())
        {
            auto& m = upperCurveMemo[(size_t) subSample];
            if (! (m.argument == t))
            {
                m.argument = t;
                m.ratio = brumvelt_voices::ratioOverExpm1 (t);
            }
            return m.ratio;
        }
        return brumvelt_voices::ratioOverExpm1 (t);
    }

    // upperCurveRatio over count sub-samples from firstSubSample on, in place: t[j * stride]
    // holds the argument of sub-sample firstSubSample + j and receives its ratio. The ones
    // not remembered are found two at a time.
    void upperCurveRatios (int firstSubSample, double* t, int count, int stride) noexcept
    {
        if (firstSubSample >= 0 && (size_t) firstSubSample + (size_t) count <= upperCurveMemo.size())
        {
            CurveMemo* memo = upperCurveMemo.data() + firstSubSample;
            int missing[2];
            int numMissing = 0;
            auto findMissing = [&]
            {
                const double second = numMissing == 2 ? t[missing[1] * stride] : t[missing[0] * stride];
                const auto r = brumvelt_voices::ratioOverExpm1 (simd::Double2 { t[missing[0] * stride], second });
                for (int k = 0; k < numMissing; ++k)
                {
                    auto& m = memo[missing[k]];
                    m.argument = t[missing[k] * stride];
                    m.ratio = r.get ((size_t) k);
                    t[missing[k] * stride] = m.ratio;
                }
                numMissing = 0;
            };
            for (int j = 0; j < count; ++j)
            {
                double& x = t[j * stride];
                if (memo[j].argument == x)
                    x = memo[j].ratio;
                else
                {
                    missing[numMissing++] = j;
                    if (numMissing == 2)
                        findMissing();
                }
            }
            if (numMissing > 0)
                findMissing();
        }
        else
        {
            for (int j = 0; j < count; ++j)
                t[j * stride] = upperCurveRatio (firstSubSample + j, t[j * stride]);
        }
    }

    // A stretch of the upper band raised to twice the rate by one metal voice's half-band
    // stage, kept for the others: a stage holding the same bits and fed the same samples
    // gives the same curve arguments, so their ratios and the stage's state after the
    // stretch are taken as they are. Stretches start at multiples of sharedStretchLength.
    static constexpr int sharedStretchLength = 128;

    // The curve ratios of the 2 * length sub-samples of in[0, length) (the upper band from
    // start on) for a voice whose stage is `stage`, if a kept stretch matches; the stage then
    // moves on to its state after the stretch. nullptr if none matches.
    const double* sharedUpperRatios (int start, int length, const double* in, HalfBandStage& stage) const noexcept
    {
        const auto* kept = keptStretch (start, length);
        if (kept == nullptr || ! kept->valid || kept->start != start || kept->length != length
            || ! sameBits (kept->before, stage)
            || std::memcmp (kept->input.data(), in, (size_t) length * sizeof (double)) != 0)
            return nullptr;
        stage = kept->after;
        return kept->ratios.data();
    }

    // Keeps a stretch a voice raised itself: its stage before and after, its input and its
    // 2 * length curve ratios.
    void keepUpperStretch (int start, int length, const double* in, const HalfBandStage& before,
                           const HalfBandStage& after, const double* ratios) noexcept
    {
        if (auto* kept = keptStretch (start, length))
        {
            kept->valid = true;
            kept->start = start;
            kept->length = length;
            kept->before = before;
            kept->after = after;
            std::copy (in, in + length, kept->input.begin());
            std::copy (ratios, ratios + 2 * length, kept->ratios.begin());
        }
    }

    const SampleRateConstants& rateConstants;

    std::array<PulseOscillator, numOscillators> oscillators {};
    BandPass upperFilter;
    BandPass lowerFilter;

private:
    struct CurveMemo
    {
        double argument = std::numeric_limits<double>::quiet_NaN();
        double ratio = 0.0;
    };
    std::vector<CurveMemo> upperCurveMemo;

    struct KeptStretch
    {
        bool valid = false;
        int start = 0, length = 0;
        HalfBandStage before, after;
        std::array<double, sharedStretchLength> input {};
        std::array<double, 2 * sharedStretchLength> ratios {};
    };
    std::vector<KeptStretch> keptStretches; // by start / sharedStretchLength

    KeptStretch* keptStretch (int start, int length) noexcept
    {
        return const_cast<KeptStretch*> (static_cast<const OscillatorBank*> (this)->keptStretch (start, length));
    }
    const KeptStretch* keptStretch (int start, int length) const noexcept
    {
        if (start < 0 || start % sharedStretchLength != 0 || length <= 0 || length > sharedStretchLength)
            return nullptr;
        const size_t index = (size_t) (start / sharedStretchLength);
        return index < keptStretches.size() ? &keptStretches[index] : nullptr;
    }

    // Same state bit for bit (the coefficients are the same in every stage).
    static bool sameBits (const HalfBandStage& a, const HalfBandStage& b) noexcept
    {
        const double x[4] = { a.branchA.xPrev, a.branchA.yPrev, a.branchB.xPrev, a.branchB.yPrev };
        const double y[4] = { b.branchA.xPrev, b.branchA.yPrev, b.branchB.xPrev, b.branchB.yPrev };
        return a.phase == b.phase && std::memcmp (x, y, sizeof x) == 0;
    }
};
