#pragma once

#include "engine/voices/BandLimitedPulse.h"
#include "engine/voices/BrumveltInstrument.h"
#include "engine/voices/NoiseSource.h"

#include <array>

// Snare: a resonator near 211 Hz struck by the high-passed edges of a gate
// pulse, plus snares made of a ramp chopped by the sign of the shared noise,
// shaped by a Tone-controlled envelope and band-passed around 4.1 kHz.
class BrumveltSnareDrum : public BrumveltInstrument
{
public:
    static constexpr double gainFactor = 1.5848931924611136; // +4 dB

    BrumveltSnareDrum (const SampleRateConstants& constants, NoiseSource& noiseSource);

    void prepare() override;
    void noteOn (double velocity) override;
    void render (int numSamples) override;
    void setVoiceParameter (int id, double normalised) override;
    void resetVoice() override;

    void setTune (double v) noexcept;
    void setTone (double v) noexcept;
    void setSnappy (double v) noexcept;

    // Body frequency in Hz before the pitch sweep.
    double getBodyFrequency() const noexcept { return 211.0 + tuneOffset; }

    NoiseSource& noise;

    double tone = 0.0, snappy = 0.0, tune = 0.0;
    double noiseDecayBase = 0.0;
    double snappyLevel = 0.0;
    double tuneOffset = 0.0;
    int gateCountdown = 0;
    double gate = 0.0;
    double level = 0.0;
    double noiseEnvelope = 0.0, noiseEnvelopeCoefficient = 0.0;
    double pitchEnvelope = 0.0, pitchEnvelopeCoefficient = 0.0;
    double noiseGate = 0.0;
    double edgeOutput = 0.0, edgePreviousInput = 0.0, edgePole = 0.0, edgeGain = 0.0;
    double snareOutput = 0.0, snarePreviousInput = 0.0, snarePole = 0.0, snareGain = 0.0;
    brumvelt_voices::Biquad snareFilter;
    double F = 0.0, damping = 0.07, low = 0.0, band = 0.0;

private:
    void renderSounding (double* out, const double* noiseIn, int n) noexcept;

    static constexpr int stretchLength = 256;
    std::array<double, stretchLength> tunings {};
};
