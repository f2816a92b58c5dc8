#pragma once

#include "engine/voices/BandLimitedPulse.h"
#include "engine/voices/BrumveltInstrument.h"

// Bass drum: a 1.125 ms gate click strikes two state-variable resonators
// (61.34 Hz and 130 Hz times Tune), clipped, low-passed by Attack, smoothed
// and high-passed at 30 Hz.
class BrumveltBassDrum : public BrumveltInstrument
{
public:
    static constexpr double gainFactor = 1.4825180851459536; // +3.42 dB

    explicit BrumveltBassDrum (const SampleRateConstants& constants);

    void prepare() override;
    void noteOn (double velocity) override;
    void render (int numSamples) override;
    void setVoiceParameter (int id, double normalised) override;
    void resetVoice() override;
    void snapVoiceSmoothing() noexcept override { attackGain = attackGainTarget; }

    void setTune (double v) noexcept;
    void setAttack (double v) noexcept;
    void setDecay (double v) noexcept;

    double tune = 0.0, attack = 0.0, decay = 0.0;
    double tuneFactor = 0.0;
    double attackShape = 0.0;
    double decayFactor = 0.0;
    double attackGainTarget = 0.0;
    double attackGain = 0.0;
    double gateCountdown = 0.0;
    double gate = 0.0;
    double drive = 0.0;
    double gateFollower = 0.0;
    double gateFollowerCoefficient = 0.0;
    double highPassOutput = 0.0, highPassPreviousInput = 0.0, highPassPole = 0.0, highPassGain = 0.0;
    double lowPassState = 0.0, lowPassPole = 0.0;
    double F1 = 0.0, damping1 = 0.0, low1 = 0.0, band1 = 0.0;
    brumvelt_voices::TwiceSineMemo resonator1Sine, resonator2Sine;
    double F2 = 0.0, damping2 = 0.285, low2 = 0.0, band2 = 0.0;

    // Last output of resonator 1 before its limit (read by tests).
    double resonator1Unlimited = 0.0;

private:
    void updateAttack() noexcept;
    template <bool Sounding>
    void renderBlock (double* out, int n, double tunedF1, double tunedF2, double tunedDamping1) noexcept;
};
