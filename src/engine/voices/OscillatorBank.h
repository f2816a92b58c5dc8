#pragma once

#include "engine/Instrument.h"
#include "dsp/SampleRateConstants.h"
#include "engine/voices/BandLimitedPulse.h"
#include "dsp/HalfBandStage.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <array>
#include <cstring>
#include <vector>

// Shared metallic source of the hi-hats and the cymbal: six band-limited pulse
// oscillators summed and band-passed at 7117 Hz (upperBand) and 3553 Hz (lowerBand).
class OscillatorBank : public SharedSoundSource
{
public:
    static constexpr int numOscillators = 6;

    // Period of each oscillator in seconds and its duty (width offset as a fraction of the period).
    static constexpr std::array<double, numOscillators> periodSeconds {
        0.002526720064684034, 0.001105460977227504, 0.0007205649228995533,
        0.0019363708537459097, 0.0015183723048891587, 0.0014404448093571294
    };
    static constexpr std::array<double, numOscillators> duty { 0.483, 0.5, 0.535, 0.475, 0.5, 0.5 };

    // A band-limited pulse: the impulse of its rising edge minus that of its falling edge,
    // integrated. Both impulses are sin (h a) / (h sin a) of phases that move by a fixed step
    // w each sample, so their four sines follow sin (a + w) = 2 cos w sin a - sin (a - w)
    // instead of being evaluated; the recurrence restarts from exact sines every
    // anchorInterval samples of the oscillator's own count (not the block's), so any split of
    // the samples gives the same bits.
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
        // Adds a's integrator, then b's, of the next n samples to sum[0, n): the same additions
        // in the same order as a.renderInto then b.renderInto, with the two oscillators' chains
        // interleaved in one loop.
        static void renderPairInto (PulseOscillator& a, PulseOscillator& b, double* sum, int n) noexcept;

    private:
        void anchor() noexcept;
        // The next sample's integrator (between anchors).
        double next() noexcept;

        // Lanes: falling edge, rising edge. Denominator sines (argument pi x / period) and
        // numerator sines (h times that), with the sines one step back, and 2 cos of the steps.
        simd::Double2 sinDenominator, previousSinDenominator, sinNumerator, previousSinNumerator;
        simd::Double2 twiceCosStepDenominator, twiceCosStepNumerator;
        double stepDenominator = 0.0, stepNumerator = 0.0;
        int untilAnchor = 0;
    };

    explicit OscillatorBank (const SampleRateConstants& constants);

    void prepare() override;
    void rest() noexcept override;
    void setBlockSize (int numSamples) override;
    void render (int numSamples) override;

    juce::AudioBuffer<double> upperBand;
    juce::AudioBuffer<double> lowerBand;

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
            || ! kept->before.holdsTheSameAs (stage)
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
    brumvelt_voices::Biquad upperFilter;
    brumvelt_voices::Biquad lowerFilter;

private:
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
};
