/*
 * Turns a rate pair into windowed-sinc tap tables and runs samples through them, mono or stereo.
 * The constructor reduces the rates to L output phases per M inputs and fills one row per phase or
 * a fixed grid of fractions. Each process call stores its input, has skip() count the outputs that
 * completes, then sums one phase's taps for each. The stereo class uses its core's tables, phase
 * and counter but keeps its own history.
 */
#include "engine/Resampler.h"

#include "dsp/StereoPair.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace Resampler
{
ResamplerCore::ResamplerCore (int from, int to) : history ((size_t) (2 * length), 0.0)
{
    if (from <= 0) from = 44100;
    if (to <= 0) to = 44100;
    // 44100 to 48000 has divisor 300, so M = 147 and L = 160.
    const int g = std::gcd (from, to);
    M = from / g;
    L = to / g;
    const double step = (double) M / (double) L;
    // Going down, the cutoff falls to the output's half rate, which limits aliasing; going up it
    // stays at 1.
    const double cutoff = std::min ((double) to / (double) from, 1.0);

    const double pi = 3.141592653589793;
    // The taps of the output at fraction frac of an input sample past the newest one.
    auto fillRow = [&] (int row, double frac)
    {
        for (int i = 0; i < length; ++i)
        {
            const double x = i - 32 - frac;
            // At x = 0 the quotient would be 0/0; its limit is the cutoff.
            double tap = x == 0.0 ? cutoff : std::sin (pi * cutoff * x) / (pi * x);
            const double y = (i - frac) / 64.0;
            const double w = (y >= 0.0 && y <= 1.0) ? 0.42 - 0.5 * std::cos (2.0 * pi * y) + 0.08 * std::cos (4.0 * pi * y) : 0.0;
            coefficients[(size_t) row * length + (size_t) i] = tap * w;
        }
    };

    interpolated = L > maxExactPhases;
    rows = interpolated ? interpolatedRows + 1 : L;
    coefficients.assign ((size_t) rows * length, 0.0);

    if (interpolated)
    {
        // Advances are counted from the phase on (advanceAt); the rows span fractions 0 to 1.
        for (int r = 0; r < rows; ++r)
            fillRow (r, (double) r / interpolatedRows);
    }
    else
    {
        advance.assign ((size_t) L, 0);
        for (int j = 0; j < L; ++j)
        {
            const double t = j * step;
            // Phase 0 looks back across the wrap: with step 0.91875 it gets 0 - (-1) = 1.
            advance[(size_t) j] = (int) (std::floor (t) - std::floor ((j - 1) * step));
            fillRow (j, t - std::floor (t));
        }
    }
    summedTapTable.assign ((size_t) rows * summedTaps, 0.0);
    for (int r = 0; r < rows; ++r)
        std::copy (getCoefficients (r) + 1, getCoefficients (r) + length, summedTapTable.begin() + (std::ptrdiff_t) r * summedTaps);
}

void ResamplerCore::reset() noexcept
{
    // With the counter at 0, the first input after a reset already completes an output, at phase
    // 0.
    phase = 0;
    counter = 0;
    writePosition = 0;
    std::fill (history.begin(), history.end(), 0.0);
}

int ResamplerCore::process (double input, double* outputs) noexcept
{
    write (input);
    // Read before skip(), which moves the phase past the outputs it counts.
    int p = phase;
    const int count = skip();
    for (int o = 0; o < count; ++o, p = followingPhase (p))
        outputs[o] = output (p);
    return count;
}

std::unique_ptr<ResamplerCore> create (int from, int to)
{
    if (from < to)
        return std::make_unique<Upsampler> (from, to);
    return std::make_unique<Downsampler> (from, to);
}

StereoResampler::StereoResampler (int from, int to) : design (from, to) {}

void StereoResampler::reset() noexcept
{
    design.reset();
    writePosition = 0;
    history = {};
}

// Each channel's sum as the mono one forms it; the taps' window ends at the newest pair.
void StereoResampler::output (int phase, double* frame) const noexcept
{
    const int start = writePosition + 2;
    ResamplerCore::sumPairs (history.pairs[0][start], history.pairs[1][start], design.getPhaseTaps (phase)).store_unaligned (frame);
}

int StereoResampler::process (double left, double right, double* frames) noexcept
{
    history.write (writePosition, simd::Double2 { left, right });
    if (++writePosition >= ResamplerCore::length)
        writePosition = 0;
    int p = design.getPhase();
    // Moves only the design's phase and counter; its mono history is never written here.
    const int count = design.skip();
    for (int o = 0; o < count; ++o, p = design.followingPhase (p))
        output (p, frames + 2 * o);
    return count;
}
} // namespace Resampler
