#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <cstdint>

#include "engine/Instrument.h"
#include "dsp/SampleRateConstants.h"
#include "engine/voices/BandLimitedPulse.h"

// Shared noise of the snare and the toms: a two-word additive generator,
// low-passed at 2 kHz (lowNoise) and band-passed around 230 Hz (bandNoise).
// The generator is seeded by its owner, so every render is reproducible.
class NoiseSource : public SharedSoundSource
{
public:
    static constexpr std::uint32_t defaultSeedA = 0xefcdab89u;
    static constexpr std::uint32_t defaultSeedB = 0x67452301u;

    explicit NoiseSource (const SampleRateConstants& constants);

    // Restarts the generator from the given words; filter states are kept.
    void setSeed (std::uint32_t a = defaultSeedA, std::uint32_t b = defaultSeedB) noexcept;

    // Next raw generator value (advances the generator).
    std::int32_t nextRandom() noexcept;

    void prepare() override;
    void setBlockSize (int numSamples) override;
    void render (int numSamples) override;

    juce::AudioBuffer<double> lowNoise;
    juce::AudioBuffer<double> bandNoise;

    const SampleRateConstants& rateConstants;

    std::uint32_t wordB = defaultSeedB;
    std::uint32_t wordA = defaultSeedA;

    double lowPassState = 0.0;
    double lowPassCoefficient = 0.0;

    brumvelt_voices::Biquad bandPass;
    double lastBandOutput = 0.0;
};
