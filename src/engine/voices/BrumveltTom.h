#pragma once

#include "engine/voices/BandLimitedPulse.h"
#include "engine/voices/BrumveltInstrument.h"
#include "engine/voices/NoiseSource.h"

#include <array>

// Tom (low and hi share the class): a gate click strikes a resonator whose pitch
// starts a sweep above the tuned frequency and falls back; a burst of band-passed
// noise is mixed in by Snappy. Decay sets the damping and the noise tail.
class BrumveltTom : public BrumveltInstrument
{
public:
    static constexpr double gainFactor = 0.3019951720402016; // -10.4 dB

    struct Constants
    {
        double pitchEnvelopeRate;
        double baseFrequency;
        double sweepFrequency;
        double level;
        int firstParameterId; // Tune; Decay and Snappy follow
    };

    static constexpr Constants lowTomConstants { 4.5e-4, 132.0, 43.0, 1.3645, 12 };
    static constexpr Constants hiTomConstants { 1e-4, 199.0, 15.0, 0.955, 17 };

    BrumveltTom (const SampleRateConstants& constants, NoiseSource& noiseSource, const Constants& tomConstants);

    void prepare() override;
    void noteOn (double velocity) override;
    void render (int numSamples) override;
    void setVoiceParameter (int id, double normalised) override;
    void resetVoice() override;

    void setTune (double v) noexcept;
    void setDecay (double v) noexcept;
    void setSnappy (double v) noexcept { snappy = v; }

    // Applied when the other tom is struck with "Toms Choke" on.
    void choke() override;

    // Resonator frequency in Hz at the current point of the sweep.
    double getCurrentFrequency() const noexcept
    {
        return baseFrequency * tuneFactor + pitchEnvelope * sweepFrequency;
    }

    NoiseSource& noise;

    double tune = 0.0, decay = 0.0;
    double tuneFactor = 0.0;
    double noiseDecay = 0.0;
    double snappy = 0.0;
    double chokeDamping = 1.0;
    int gateCountdown = 0;
    double gate = 0.0;
    double pitchEnvelope = 0.0;
    double pitchEnvelopeCoefficient = 0.0;
    double pitchEnvelopeRate = 0.0, baseFrequency = 0.0, sweepFrequency = 0.0, level = 0.0;
    int firstParameterId = 0;
    double clickOutput = 0.0, clickPreviousInput = 0.0, clickPole = 0.0, clickGain = 0.0;
    double noiseEnvelopeTarget = 0.0, noiseEnvelope = 0.0, noiseEnvelopeCoefficient = 0.0;
    double F = 0.0, damping = 0.0, low = 0.0, band = 0.0;

private:
    void renderSounding (double* out, const double* noiseIn, int n) noexcept;

    static constexpr int stretchLength = 256;
    std::array<double, stretchLength> tunings {};
};
