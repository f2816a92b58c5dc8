#pragma once

class SampleRateConstants;

// Coefficients of a trapezoidal one-pole section; its owners run the per-sample step:
// v = (x - s) * G; y = v + s; s = y + v.
class OnePoleFilter
{
public:
    explicit OnePoleFilter (const SampleRateConstants& constants) : rateConstants (&constants) {}

    void setFrequency (double hz) noexcept;

    double processLowPass (int channel, double x) noexcept
    {
        const double v = (x - state[channel]) * G;
        const double y = v + state[channel];
        state[channel] = y + v;
        return y;
    }

    void reset() noexcept { state[0] = state[1] = 0.0; }

    const SampleRateConstants* rateConstants;
    double frequency = 1000.0;
    double oversamplingFactor = 1.0;
    double T = 0.0, twoOverT = 0.0, halfT = 0.0;
    double G = 0.0, g = 0.0;
    double state[2] { 0.0, 0.0 };
};
