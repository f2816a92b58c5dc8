#pragma once

#include "engine/voices/BrumveltInstrument.h"
#include "engine/voices/MetallicShaper.h"
#include "engine/voices/OscillatorBank.h"
#include "dsp/HalfBandStage.h"

#include <array>
#include <cmath>

// Shared part of the two hi-hats: the upper band of the oscillator bank, raised to
// twice the host rate, through the metallic shaper (8200 Hz high-pass) and back.
class BrumveltHiHat : public BrumveltInstrument
{
public:
    BrumveltHiHat (const SampleRateConstants& constants, OscillatorBank& oscillatorBank, double gain);

    void prepare() override;
    void resetVoice() override;

    OscillatorBank& oscillators;
    SampleRateConstants hatRates;
    HalfBandStage upsampler;
    HalfBandStage downsampler;

protected:
    // One sub-sample of the shaper at the doubled rate, from the curve ratio of its input: returns z.
    double shape (double curveRatio, double drive) noexcept;

    // z from the shaper's high-passed integrator L and the emphasis M (lane by lane for a Double2).
    template <typename T>
    T shaped (T L, T M) const noexcept { return (T (3.0) * M + L) * T (0.4374) * T (outputGain); }

    // Upper band up to twice the rate, two sub-samples of the hat's own shaping, back down.
    // A stretch's input is raised and its curve ratios found first (looked up in or added to
    // the bank's, which the other metal voices share), then the shaping runs over them.
    // stepDrives (count, drive) does the hat's envelope steps of count sub-samples and writes
    // the drive each one's shaper runs with: the envelopes never see the shaper, and the
    // emphasis feeds nothing back. So while the voice cannot stop within a stretch, the
    // envelopes run first, then the shaper, then the exps of the emphasis (as 1 / (exp + 1)) in a loop of their
    // own, then the outputs; otherwise the same goes sample by sample.
    template <typename StepDrives>
    void renderAtTwiceRate (int numSamples, StepDrives&& stepDrives)
    {
        const int n = juce::jmin (renderableSamples (numSamples), oscillators.upperBand.getNumSamples());
        double* out = n > 0 ? voiceBuffer.getWritePointer (0) : nullptr;
        shaperFactors = MetallicShaper::factorsFor (0.5 * hatRates.slowCoefficientScale, hatRates.sampleRate);
        const double* in = n > 0 ? oscillators.upperBand.getReadPointer (0) : nullptr;

        for (int start = 0; start < n; start += stretchLength)
        {
            const int end = juce::jmin (n, start + stretchLength);
            int i = start;

            if (active)
            {
                const HalfBandStage upsamplerAtStart = upsampler;
                const double* ratio = oscillators.sharedUpperRatios (start, end - start, in + start, upsampler);

                if (ratio == nullptr)
                {
                    // The curve ratios of a sample's two sub-samples together, beside the
                    // upsampler's chain; the stretch is kept for the other voices.
                    double* own = curveRatios.data();
                    UpsamplerLanes up (upsampler);
                    for (int k = start; k < end; ++k)
                        brumvelt_voices::ratioOverExpm1 (MetallicShaper::curveArgument (up.up (in[k]))).store_unaligned (own + 2 * (k - start));
                    up.putBack (upsampler);
                    oscillators.keepUpperStretch (start, end - start, in + start, upsamplerAtStart, upsampler, own);
                    ratio = own;
                }

                // When no sample of the stretch can stop the voice, the silence detector
                // catches up on the whole stretch at its end.
                if (silenceCannotStopWithin (end - start))
                {
                    const int count = 2 * (end - start);
                    double* L = integrated.data();
                    double* drive = drives.data();
                    double* e = exps.data();
                    stepDrives (count, drive);

                    MetallicShaper s = shaper;
                    const MetallicShaper::Factors factors = shaperFactors;
                    // The integrator's inputs two at a time beside the chain.
                    for (int j = 0; j < count; j += 2) // count is even
                    {
                        const auto input = MetallicShaper::integratorInput (simd::Double2::load_unaligned (ratio + j),
                                                                            simd::Double2::load_unaligned (drive + j), 0.002);
                        L[j] = s.integrateInput (input.get (0), factors);
                        L[j + 1] = s.integrateInput (input.get (1), factors);
                    }
                    shaper = s;

                    for (int j = 0; j < count; j += 2) // count is even
                        MetallicShaper::reciprocalOfExpPlusOne (MetallicShaper::emphasisArgument (simd::Double2::load_unaligned (L + j)))
                            .store_unaligned (e + j);

                    // A sample's two sub-samples side by side, then down with the half-band's
                    // two branches in the lanes of one register.
                    using simd::Double2;
                    DownsamplerLanes down (downsampler);
                    for (int j = 0; i < end; ++i, j += 2)
                        out[i] = down.down (shaped (Double2::load_unaligned (L + j),
                                                    MetallicShaper::emphasisOfReciprocal (Double2::load_unaligned (e + j),
                                                                                          Double2::load_unaligned (drive + j))));
                    down.putBack (downsampler);
                    trackSilenceBlock (out + start, end - start);
                }
                for (; i < end && active; ++i)
                {
                    double drive[2];
                    stepDrives (2, drive);
                    const double z0 = shape (ratio[2 * (i - start)], drive[0]);
                    const double z1 = shape (ratio[2 * (i - start) + 1], drive[1]);
                    const double y = downsampler.down (z0, z1);
                    trackSilence (y);
                    out[i] = y;
                }

                // Fell silent within the stretch: the upsampler stops where the voice did.
                if (i < end)
                {
                    upsampler = upsamplerAtStart;
                    for (int k = start; k < i; ++k)
                    {
                        double u0 = 0.0, u1 = 0.0;
                        upsampler.up (in[k], u0, u1);
                    }
                }
            }

            trackQuietSamples (end - i);
            for (; i < end; ++i)
                out[i] = 0.0;
        }

        DrumMachineInstrument::render (n);
    }

    static constexpr int stretchLength = OscillatorBank::sharedStretchLength;
    std::array<double, 2 * stretchLength> curveRatios {}, integrated {}, drives {}, exps {};
    MetallicShaper shaper;
    MetallicShaper::Factors shaperFactors {};
};

// Closed hi-hat: one envelope whose release "CH Decay" sets.
class BrumveltClosedHiHat : public BrumveltHiHat
{
public:
    static constexpr double gainFactor = 1.6405897731995394; // +4.3 dB

    BrumveltClosedHiHat (const SampleRateConstants& constants, OscillatorBank& oscillatorBank);

    void prepare() override;
    void noteOn (double velocity) override;
    void render (int numSamples) override;

    void setDecay (double v) noexcept;
    void setVoiceParameter (int id, double normalised) override;
    void resetVoice() override;

    // Applied when the open hat is struck with "Hi Hats Choke" on.
    void choke() override;

    double decay = 0.0;
    double decayCoefficient = 0.0;
    double velocity = 0.0;
    double gateCountdown = 0.0;
    double target = 0.0;
    double envelope = 0.0;
    double envelopeCoefficient = 0.0;
    double drive = 0.0;

private:
    template <bool GateMayEnd>
    int stepDrives (int j, int count, double* drives) noexcept;
};

// Open hi-hat: two coupled envelopes and a damper pushed by a pulse train whose
// period "OH Decay" sets.
class BrumveltOpenHiHat : public BrumveltHiHat
{
public:
    static constexpr double gainFactor = 1.4454397707459274; // +3.2 dB

    BrumveltOpenHiHat (const SampleRateConstants& constants, OscillatorBank& oscillatorBank);

    void prepare() override;
    void noteOn (double velocity) override;
    void render (int numSamples) override;

    void setDecay (double v) noexcept;
    void setVoiceParameter (int id, double normalised) override;
    void resetVoice() override;

    // Applied when the closed hat is struck with "Hi Hats Choke" on.
    void choke() override { choked = true; }

    bool choked = false;
    int pulseLength = 0;
    double pulseLevel = 0.0;
    int period = 0;
    int pulseCountdown = 0;
    double decay = 0.0;
    double velocity = 0.0;
    double gateCountdown = 0.0;
    double target = 0.0;
    double damper = 0.0;
    double envelope1 = 0.0, coefficient1 = 0.0;
    double envelope2 = 0.0, coefficient2 = 0.0;
    double drive = 0.0;

private:
    template <bool GateMayEnd>
    int stepDrives (int j, int count, double* drives) noexcept;
};
