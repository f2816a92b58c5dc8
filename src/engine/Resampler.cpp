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
    const int g = std::gcd (from, to);
    M = from / g;
    L = to / g;
    step = (double) M / (double) L;
    cutoff = std::min ((double) to / (double) from, 1.0);

    const double pi = 3.141592653589793;
    coefficients.assign ((size_t) L * length, 0.0);
    advance.assign ((size_t) L, 0);
    for (int j = 0; j < L; ++j)
    {
        const double t = j * step;
        advance[(size_t) j] = (int) (std::floor (t) - std::floor ((j - 1) * step));
        const double frac = t - std::floor (t);
        for (int i = 0; i < length; ++i)
        {
            const double x = i - 32 - frac;
            double tap = x == 0.0 ? cutoff : std::sin (pi * cutoff * x) / (pi * x);
            const double y = (i - frac) / 64.0;
            const double w = (y >= 0.0 && y <= 1.0) ? 0.42 - 0.5 * std::cos (2.0 * pi * y) + 0.08 * std::cos (4.0 * pi * y) : 0.0;
            coefficients[(size_t) j * length + (size_t) i] = tap * w;
        }
    }
}

void ResamplerCore::reset() noexcept
{
    phase = 0;
    counter = 0;
    writePosition = 0;
    std::fill (history.begin(), history.end(), 0.0);
}

int Upsampler::process (double input, double* outputs) noexcept
{
    write (input);
    int count = 0;
    outputs[count++] = output();
    nextPhase();
    while (advance[(size_t) phase] == 0)
    {
        outputs[count++] = output();
        nextPhase();
    }
    counter = advance[(size_t) phase];
    return count;
}

int Upsampler::skip() noexcept
{
    int count = 1;
    nextPhase();
    while (advance[(size_t) phase] == 0)
    {
        ++count;
        nextPhase();
    }
    counter = advance[(size_t) phase];
    return count;
}

int Downsampler::process (double input, double* outputs) noexcept
{
    const int c = counter;
    counter = c - 1;
    write (input);
    if (c >= 2)
        return 0;
    outputs[0] = output();
    nextPhase();
    counter = advance[(size_t) phase];
    return 1;
}

int Downsampler::skip() noexcept
{
    const int c = counter;
    counter = c - 1;
    if (c >= 2)
        return 0;
    nextPhase();
    counter = advance[(size_t) phase];
    return 1;
}

std::unique_ptr<ResamplerCore> create (int from, int to)
{
    if (from < to)
        return std::make_unique<Upsampler> (from, to);
    return std::make_unique<Downsampler> (from, to);
}

StereoResampler::StereoResampler (int from, int to)
    : design (create (from, to)), history ((size_t) (4 * ResamplerCore::length), 0.0)
{
    L = design->getPhaseCount();
    up = dynamic_cast<Upsampler*> (design.get()) != nullptr;
    pairedCoefficients.resize ((size_t) (2 * L * ResamplerCore::length));
    for (int j = 0; j < L; ++j)
        for (int i = 0; i < ResamplerCore::length; ++i)
        {
            const double c = design->getCoefficients (j)[i];
            pairedCoefficients[(size_t) (2 * (j * ResamplerCore::length + i))] = c;
            pairedCoefficients[(size_t) (2 * (j * ResamplerCore::length + i) + 1)] = c;
        }
}

void StereoResampler::reset() noexcept
{
    phase = 0;
    counter = 0;
    writePosition = 0;
    std::fill (history.begin(), history.end(), 0.0);
}

void StereoResampler::write (double left, double right) noexcept
{
    constexpr int length = ResamplerCore::length;
    double* h = history.data();
    h[2 * writePosition] = h[2 * (writePosition + length)] = left;
    h[2 * writePosition + 1] = h[2 * (writePosition + length) + 1] = right;
    if (++writePosition >= length)
        writePosition = 0;
}

// The mono sum in each lane: five running sums, tap i into sum i mod 5, added up alike.
void StereoResampler::output (double* frame) const noexcept
{
    constexpr int length = ResamplerCore::length;
    static_assert (length % 5 == 0, "five sums");
    const double* h = history.data() + 2 * writePosition;
    const double* c = pairedCoefficients.data() + (size_t) (2 * length * phase);
    // Both tables start 16-byte aligned (operator new on 64-bit targets) and every frame
    // is two doubles: aligned loads let each product read its operand straight from memory.
    simd::Double2 sums[5] { simd::Double2 (0.0), simd::Double2 (0.0), simd::Double2 (0.0), simd::Double2 (0.0), simd::Double2 (0.0) };
    for (int i = 0; i < 2 * length; i += 10)
        for (int k = 0; k < 5; ++k)
            sums[k] = sums[k] + simd::Double2::load_aligned (h + i + 2 * k) * simd::Double2::load_aligned (c + i + 2 * k);
    const simd::Double2 sum = ((sums[0] + sums[1]) + (sums[2] + sums[3])) + sums[4];
    sum.store_unaligned (frame);
}

int StereoResampler::process (double left, double right, double* frames) noexcept
{
    if (up)
    {
        write (left, right);
        int count = 0;
        output (frames + 2 * count++);
        nextPhase();
        while (design->getAdvance (phase) == 0)
        {
            output (frames + 2 * count++);
            nextPhase();
        }
        counter = design->getAdvance (phase);
        return count;
    }
    const int c = counter;
    counter = c - 1;
    write (left, right);
    if (c >= 2)
        return 0;
    output (frames);
    nextPhase();
    counter = design->getAdvance (phase);
    return 1;
}
} // namespace Resampler
