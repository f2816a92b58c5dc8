#pragma once

#include "engine/Instrument.h"

// Common base of the seven drum voices: raises the output level by 5.5 dB and
// carries the output smoothing stage that the bass drum uses.
class BrumveltInstrument : public DrumMachineInstrument
{
public:
    static constexpr double voiceGain = 0.9418245447449003; // 0.5 raised by 5.5 dB

    explicit BrumveltInstrument (const SampleRateConstants& constants);

    void prepare() override;

    double outputSmoother = 0.0;
    double outputSmoothing = 0.0;

protected:
    // Number of samples a render may write: never past the voice buffer.
    int renderableSamples (int numSamples) const noexcept;
};
