#pragma once

class SampleRateConstants;

// Tells its owner when a (stereo) signal has been silent long enough to skip processing:
// a loud sample opens it and sets its channel's level to 1; the levels decay each sample,
// and once both are below the threshold it shuts.
class SignalActivityGate
{
public:
    static constexpr double threshold = 1.5258699932019226e-05;

    // Where a sample's output is offered: before its decay (input, output, decay) or after
    // it (input, decay, output).
    enum class OutputOffer { beforeDecay, afterDecay };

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
        }
    }

    // One sample's decay.
    void advance() noexcept
    {
        level[0] *= decay;
        level[1] *= decay;
        if (level[0] < threshold && level[1] < threshold)
            active[0] = active[1] = false;
    }

    // How many samples from here the gate stays open when nothing loud arrives after the
    // first sample's input (at least 1, at most limit): the gate cannot shut before the
    // last of them, since anything loud only keeps it open longer.
    int openRun (double firstLeft, double firstRight, int limit) const noexcept;

    // n samples over which the gate stayed open (openRun), as detect and advance take them
    // sample by sample, given each channel's last loud input and output sample in them (-1
    // for none): only the decays after a channel's last loud offer count.
    void finishOpenRun (const int lastLoudInput[2], const int lastLoudOutput[2], int n, OutputOffer offer) noexcept;

    // m samples of a mono owner whose gate stays open throughout (its level never falls
    // below the threshold within them): each sample's input and output offered, then the
    // decay, as detect and advance would take them.
    void advanceOpenMono (const double* input, const double* output, int m) noexcept;

    bool isActive() const noexcept { return active[0] || active[1]; }
    double getLevel (int channel) const noexcept { return level[channel]; }
    double getDecay() const noexcept { return decay; }
    const SampleRateConstants& getRateConstants() const noexcept { return *rateConstants; }

    static bool isLoud (double x) noexcept { return x > threshold || x < -threshold; }

    // The last loud value of x[0, n) (-1 if none), looking back no further than index stop.
    static int lastLoud (const double* x, int n, int stop = -1) noexcept
    {
        int k = n - 1;
        while (k > stop && ! isLoud (x[k]))
            --k;
        return k > stop ? k : -1;
    }

private:
    static constexpr double decayTime = 0.0004;

    // level multiplied by the decay `steps` times, one rounded step after another.
    double decayed (double l, int steps) const noexcept
    {
        for (int k = 0; k < steps; ++k)
            l *= decay;
        return l;
    }

    const SampleRateConstants* rateConstants;
    bool active[2] { false, false };
    double level[2] { 0.0, 0.0 };
    double decay = 1.0;
    // Decays from a level of 1 until below the threshold: the gate's whole hold.
    int stepsFromFull = 1;
};
