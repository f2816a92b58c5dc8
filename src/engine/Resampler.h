#pragma once

#include <memory>
#include <vector>

// Converts a stream between two integer sample rates one input sample at a time with a
// 65-tap polyphase windowed-sinc filter (delay: 32 samples of the input rate).
namespace Resampler
{
class ResamplerCore
{
public:
    static constexpr int length = 65;

    ResamplerCore (int from, int to);
    virtual ~ResamplerCore() = default;

    // Pushes x and writes the outputs it completes; returns their number.
    virtual int process (double input, double* outputs) noexcept = 0;
    // The same bookkeeping without touching the history.
    virtual int skip() noexcept = 0;

    void reset() noexcept;
    // Most outputs one process call can write.
    int getMaxOutputsPerInput() const noexcept { return (L + M - 1) / M; }

    int getPhaseCount() const noexcept { return L; }
    int getDecimation() const noexcept { return M; }
    const double* getCoefficients (int phaseIndex) const noexcept { return coefficients.data() + (size_t) phaseIndex * length; }
    int getAdvance (int phaseIndex) const noexcept { return advance[(size_t) phaseIndex]; }

protected:
    void write (double x) noexcept
    {
        history[(size_t) writePosition] = history[(size_t) (writePosition + length)] = x;
        if (++writePosition >= length)
            writePosition = 0;
    }

    double output() const noexcept
    {
        const double* h = history.data() + writePosition;
        const double* c = getCoefficients (phase);
        // Five running sums, tap i into sum i mod 5, added up at the end: five short chains
        // of additions instead of one long one. StereoResampler adds in the same order.
        static_assert (length % 5 == 0, "five sums");
        double sums[5] {};
        for (int i = 0; i < length; i += 5)
            for (int k = 0; k < 5; ++k)
                sums[k] += h[i + k] * c[i + k];
        return ((sums[0] + sums[1]) + (sums[2] + sums[3])) + sums[4];
    }

    void nextPhase() noexcept { if (++phase >= L) phase = 0; }

    std::vector<double> history;
    int writePosition = 0;
    std::vector<double> coefficients;
    std::vector<int> advance;
    int phase = 0;
    int counter = 0;
    double cutoff = 1.0;
    double step = 1.0;
    int L = 1, M = 1;
};

class Upsampler : public ResamplerCore
{
public:
    using ResamplerCore::ResamplerCore;
    int process (double input, double* outputs) noexcept override;
    int skip() noexcept override;
};

class Downsampler : public ResamplerCore
{
public:
    using ResamplerCore::ResamplerCore;
    int process (double input, double* outputs) noexcept override;
    int skip() noexcept override;
};

// An upsampler when from < to, otherwise a downsampler (also for equal rates).
// Rates at or below zero are treated as 44100.
std::unique_ptr<ResamplerCore> create (int from, int to);

// Two channels through the same conversion in step: one set of tables and one bookkeeping,
// the two sums side by side. Each channel's outputs are exactly those of its own
// create (from, to) object fed the same inputs.
class StereoResampler
{
public:
    StereoResampler (int from, int to);

    // Pushes one frame and writes the frames it completes (left, right, left, right, ...);
    // returns their number. frames: 16-byte aligned.
    int process (double left, double right, double* frames) noexcept;
    void reset() noexcept;
    int getMaxOutputsPerInput() const noexcept { return design->getMaxOutputsPerInput(); }

private:
    void write (double left, double right) noexcept;
    // Out of line: inlined into the upsampler's loop, the unrolled sum's addresses get
    // hoisted out of it and spilled.
#if defined(__GNUC__)
    __attribute__ ((noinline))
#endif
    void output (double* frame) const noexcept;
    void nextPhase() noexcept { if (++phase >= L) phase = 0; }

    std::unique_ptr<ResamplerCore> design;
    std::vector<double> pairedCoefficients;   // each coefficient twice, phase after phase
    std::vector<double> history;              // 2 * length frames, written twice like the mono one
    int writePosition = 0;
    int phase = 0;
    int counter = 0;
    int L = 1;
    bool up = false;
};
} // namespace Resampler
