#pragma once

class SampleRateConstants;

// A trapezoidal one-pole low-pass per channel (two channels):
// v = (x - s) * G; y = v + s; s = y + v.
class OnePoleFilter
{
public:
    explicit OnePoleFilter (const SampleRateConstants& constants) : rateConstants (&constants) {}

    // Designs for the current rate and the frequency set last; clears the states.
    void prepare() noexcept { setFrequency (frequency); }
    void reset() noexcept { state[0] = state[1] = 0.0; }

    // Designs for hz and clears the states.
    void setFrequency (double hz) noexcept;
    // What getFrequency() reports, without a new design: an owner that limits the value it
    // designs for remembers the unlimited one here, or -1 to have the next request designed.
    void setNominalFrequency (double hz) noexcept { frequency = hz; }

    double processSample (int channel, double x) noexcept
    {
        const double v = (x - state[channel]) * G;
        const double y = v + state[channel];
        state[channel] = y + v;
        return y;
    }
    double processLowPass (int channel, double x) noexcept { return processSample (channel, x); }

    double getFrequency() const noexcept { return frequency; }
    // G of the step, for owners that run it on both channels at once.
    double getCoefficient() const noexcept { return G; }

private:
    const SampleRateConstants* rateConstants;
    double frequency = 1000.0;
    double G = 0.0;
    double state[2] { 0.0, 0.0 };
};
