#pragma once

class SampleRateConstants;

// Tells its owner when a (stereo) signal has been silent long enough to skip processing.
class SignalActivityGate
{
public:
    static constexpr double threshold = 1.5258699932019226e-05;

    explicit SignalActivityGate (const SampleRateConstants& constants);

    void prepare() noexcept;   // decay 1 - 0.0004 k
    void reset() noexcept;

    void detect (int channel, double x) noexcept
    {
        if (x > threshold || x < -threshold)
        {
            active[channel] = true;
            level[channel] = 1.0;
            silentSeconds = 0.0;
        }
    }

    void advance() noexcept;
    bool isActive() const noexcept { return active[0] || active[1]; }

    const SampleRateConstants* rateConstants;
    bool active[2] { false, false };
    double level[2] { 0.0, 0.0 };
    double decayTime = 0.0004;
    double decay = 1.0;
    double holdSeconds = 0.0;
    double silentSeconds = 0.0;
};
