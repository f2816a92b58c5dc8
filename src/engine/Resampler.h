#pragma once

#include "dsp/Simd.h"
#include "dsp/StereoPairRing.h"

#include <algorithm>
#include <array>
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
    int process (double input, double* outputs) noexcept;
    // The same bookkeeping without touching the history. An input completes outputs once the
    // advance is used up; an upsampler's advances are 0 or 1, so each input completes one or more.
    int skip() noexcept
    {
        if (--counter >= 1)
            return 0;
        int count = 1;
        for (nextPhase(); advanceAt (phase) == 0; nextPhase())
            ++count;
        counter = advanceAt (phase);
        return count;
    }

    void reset() noexcept;
    // Most outputs one process call can write.
    int getMaxOutputsPerInput() const noexcept { return (L + M - 1) / M; }

    int getPhaseCount() const noexcept { return L; }
    // Conversions with up to this many phases keep one exact row per phase (every rate a host
    // commonly offers: 44100 to 768000 Hz takes 2560). Others, whose count follows the
    // rates' common divisor rather than the rates (44101 Hz: 44101 phases), read their taps
    // from a fixed table of interpolatedRows + 1 rows at evenly spaced fractions, blended
    // linearly, so that the tables never grow beyond a fixed size.
    static constexpr int maxExactPhases = 2560;
    static constexpr int interpolatedRows = 2048;
    bool isInterpolated() const noexcept { return interpolated; }
    // Rows in the tables: the phases, or interpolatedRows + 1.
    int getTableRows() const noexcept { return rows; }
    // Bytes the tables hold.
    size_t getTableBytes() const noexcept
    {
        return (coefficients.capacity() + summedTapTable.capacity()) * sizeof (double) + advance.capacity() * sizeof (int);
    }
    // The phase of the next output; outputs of one input take the phases after it in turn.
    int getPhase() const noexcept { return phase; }
    int followingPhase (int p) const noexcept { return p + 1 < L ? p + 1 : 0; }
    // The taps of table row r (a phase, or an interpolation row).
    const double* getCoefficients (int row) const noexcept { return coefficients.data() + (size_t) row * length; }

protected:
    void write (double x) noexcept
    {
        history[(size_t) writePosition] = history[(size_t) (writePosition + length)] = x;
        if (++writePosition >= length)
            writePosition = 0;
    }

    double output (int p) const noexcept
    {
        return sumPairs (history.data() + writePosition + 1, getPhaseTaps (p)).get (0);
    }

public:
    // Taps 1 .. 64 of a phase, the ones the sums use: tap 0 is zero for every phase but the
    // first, where it is below 2e-19 (the window's edge), so the sums skip it.
    static constexpr int summedTaps = length - 1;
    const double* getSummedTaps (int row) const noexcept { return summedTapTable.data() + (size_t) row * summedTaps; }

    // The summed taps of phase p: its row, or the blend of the two rows around its fraction
    // (written into a buffer of the resampler's own; valid until the next call).
    const double* getPhaseTaps (int p) const noexcept
    {
        if (! interpolated)
            return getSummedTaps (p);

        const double position = (double) ((long long) p * M % L) / (double) L * interpolatedRows;
        const int r = std::min ((int) position, interpolatedRows - 1);
        const double w = position - r;
        const double* a = getSummedTaps (r);
        const double* b = getSummedTaps (r + 1);
        for (int i = 0; i < summedTaps; ++i)
            blended[(size_t) i] = a[i] + w * (b[i] - a[i]);
        return blended.data();
    }

    // The sum over 64 taps of a window starting at h, two neighbouring taps per lane pair and
    // four pairs of running sums; the two lanes of the result hold the same value. Both
    // forms add in this order, so a stereo channel gives the bits of a mono one.
    static simd::Double2 sumPairs (const double* h, const double* taps) noexcept
    {
        using simd::Double2;
        Double2 sums[4] { Double2 (0.0), Double2 (0.0), Double2 (0.0), Double2 (0.0) };
        for (int i = 0; i < summedTaps; i += 8)
            for (int k = 0; k < 4; ++k)
                sums[k] = sums[k] + Double2::load_unaligned (h + i + 2 * k) * Double2::load_aligned (taps + i + 2 * k);
        const Double2 sum = (sums[0] + sums[1]) + (sums[2] + sums[3]);
        return Double2 (sum.get (0) + sum.get (1));
    }

    // sumPairs of two channels' pair rings (the pair from tap j on at [2 j], see StereoResampler),
    // each tap pair loaded once; the result holds the left sum, then the right one.
    static simd::Double2 sumPairs (const double* left, const double* right, const double* taps) noexcept
    {
        using simd::Double2;
        Double2 l[4] { Double2 (0.0), Double2 (0.0), Double2 (0.0), Double2 (0.0) };
        Double2 r[4] { Double2 (0.0), Double2 (0.0), Double2 (0.0), Double2 (0.0) };
        for (int i = 0; i < summedTaps; i += 8)
            for (int k = 0; k < 4; ++k)
            {
                const Double2 t = Double2::load_aligned (taps + i + 2 * k);
                l[k] = l[k] + Double2::load_aligned (left + 2 * (i + 2 * k)) * t;
                r[k] = r[k] + Double2::load_aligned (right + 2 * (i + 2 * k)) * t;
            }
        const Double2 sl = (l[0] + l[1]) + (l[2] + l[3]), sr = (r[0] + r[1]) + (r[2] + r[3]);
        return xsimd::zip_lo (sl, sr) + xsimd::zip_hi (sl, sr);
    }

protected:
    void nextPhase() noexcept { if (++phase >= L) phase = 0; }

    // Input samples between the outputs of phases j - 1 and j: floor (j M / L) - floor ((j - 1) M / L).
    int advanceAt (int j) const noexcept
    {
        if (! interpolated)
            return advance[(size_t) j];
        const long long now = (long long) j * M, before = now - M;
        return (int) (now / L - (before >= 0 ? before / L : -((-before + L - 1) / L)));
    }

    std::vector<double> history;
    int writePosition = 0;
    std::vector<double> coefficients;
    std::vector<double> summedTapTable;
    std::vector<int> advance;
    int phase = 0;
    int counter = 0;
    int L = 1, M = 1;
    int rows = 1;
    bool interpolated = false;
    alignas (16) mutable std::array<double, summedTaps> blended {};
};

// The two directions differ in their tables only.
class Upsampler : public ResamplerCore
{
public:
    using ResamplerCore::ResamplerCore;
};

class Downsampler : public ResamplerCore
{
public:
    using ResamplerCore::ResamplerCore;
};

// An upsampler when from < to, otherwise a downsampler (also for equal rates).
// Rates at or below zero are treated as 44100.
std::unique_ptr<ResamplerCore> create (int from, int to);

// Two channels through the same conversion in step: the design's tables and bookkeeping,
// the two sums side by side. Each channel's outputs are exactly those of its own
// create (from, to) object fed the same inputs.
class StereoResampler
{
public:
    StereoResampler (int from, int to);

    // Pushes one frame and writes the frames it completes (left, right, left, right, ...);
    // returns their number.
    int process (double left, double right, double* frames) noexcept;
    void reset() noexcept;
    int getMaxOutputsPerInput() const noexcept { return design.getMaxOutputsPerInput(); }

private:
    // Out of line: inlined into the upsampler's loop, the unrolled sum's addresses get
    // hoisted out of it and spilled.
#if defined(__GNUC__)
    __attribute__ ((noinline))
#endif
    void output (int phase, double* frame) const noexcept;

    ResamplerCore design;
    StereoPairRing<ResamplerCore::length> history;
    int writePosition = 0;
};
} // namespace Resampler
