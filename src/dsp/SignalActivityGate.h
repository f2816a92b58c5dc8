#pragma once

class SampleRateConstants;

// Tells its owner when a (stereo) signal has been silent long enough to skip processing:
// a loud sample opens it and sets its channel's level to 1; the levels decay each sample,
// and once both are below the threshold for the hold time it shuts.
class SignalActivityGate
{
public:
    static constexpr double threshold = 1.5258699932019226e-05;

    explicit SignalActivityGate (const SampleRateConstants& constants);

    void prepare() noexcept;   // decay 1 - 0.0004 k
    void reset() noexcept;

    // Offers one sample of a channel.
    void detect (int channel, double x) noexcept
    {
        if (isLoud (x))
        {
            active[channel] = true;
            level[channel] = 1.0;
            silentSeconds = 0.0;
        }
    }

    // One sample's decay.
    void advance() noexcept;

    // m samples of a mono owner whose gate stays open throughout (its level never falls
    // below the threshold within them): each sample's input and output offered, then the
    // decay, as detect and advance would take them.
    void advanceOpenMono (const double* input, const double* output, int m) noexcept;

    bool isActive() const noexcept { return active[0] || active[1]; }
    double getLevel (int channel) const noexcept { return level[channel]; }
    double getDecay() const noexcept { return decay; }
    const SampleRateConstants& getRateConstants() const noexcept { return *rateConstants; }

    static bool isLoud (double x) noexcept { return x > threshold || x < -threshold; }

private:
    static constexpr double decayTime = 0.0004, holdSeconds = 0.0;

    const SampleRateConstants* rateConstants;
    bool active[2] { false, false };
    double level[2] { 0.0, 0.0 };
    double decay = 1.0;
    double silentSeconds = 0.0;
};
