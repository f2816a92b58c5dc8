/*
 * Delays a signal by a fractional number of samples, reading a ring buffer through a windowed-sinc
 * table. The whole part of the read position places a window of taps, and its fraction picks the
 * table row that weighs them. Both rest on the shared length, taps and phases, so the buffer must
 * hold at least 2 * length + taps floats. After a rate change prepare() has to run, to grow the
 * ring if needed and clear it.
 */
#include "engine/dsp/InterpolatedDelayLine.h"

#include "engine/SampleRateConstants.h"

#include <algorithm>
#include <cmath>

std::vector<float> InterpolatedDelayLine::buildTable (int P, int N)
{
    const int M = P * N;
    const double pi = 3.141592653589793;
    std::vector<double> h ((size_t) M, 0.0);
    // The sinc peaks at k = (M - 2) / 2 and the last entry stays 0: with P = 4 and N = 16 these
    // are k = 31 and h[63].
    for (int k = 0; k < M - 1; ++k)
    {
        const double d = k - (M - 2) / 2.0;
        h[(size_t) k] = d != 0.0 ? P * std::sin (pi * d / P) / (pi * d) : 1.0;
    }
    for (int k = 0; k < M; ++k)
    {
        const double x = (double) k / (M - 1);
        const double w = 0.35875 - 0.48829 * std::cos (2.0 * pi * x) + 0.14128 * std::cos (4.0 * pi * x)
                         - 0.01168 * std::cos (6.0 * pi * x);
        h[(size_t) k] *= w;
    }
    std::vector<float> table ((size_t) M, 0.0f);
    // Each row is stored back to front, because the read runs from old samples to new: row 0 of 16
    // taps holds h[60], h[56] and so on down to h[0].
    for (int p = 0; p < P; ++p)
        for (int j = 0; j < N; ++j)
            table[(size_t) (N * p + (N - 1) - j)] = (float) h[(size_t) (p + P * j)];
    return table;
}

InterpolatedDelayLine::InterpolatedDelayLine (const SampleRateConstants& constants, float seconds, bool isCentred)
    : rateConstants (&constants), ownTable (buildTable (4, 16)), maxSeconds (seconds), centred (isCentred)
{
    table = ownTable.data();
    const float fs = constants.sampleRateF > 0.0f ? constants.sampleRateF : 44100.0f;
    allocate ((int) (fs * maxSeconds));
    delayCoefficient = smoothTime * constants.slowCoefficientScaleF;
}

void InterpolatedDelayLine::allocate (int newLength)
{
    // At least taps + 1, so that setDelay()'s floor of taps fits under its cap of length - 1.
    length = std::max (newLength, taps + 1);
    buffer.assign ((size_t) (2 * length + taps), 0.0f);
    writeIndex = 0;
}

void InterpolatedDelayLine::setTable (const float* sharedTable, int numTaps, int numPhases) noexcept
{
    // The table is not copied, so it must outlive its use here. numTaps has to be a multiple of 4,
    // as readAndWrite() sums whole groups of four.
    table = sharedTable;
    taps = numTaps;
    groups = numTaps / 4;
    phases = numPhases;
    if ((int) buffer.size() < 2 * length + taps)
        buffer.assign ((size_t) (2 * length + taps), 0.0f);
}

void InterpolatedDelayLine::prepare()
{
    const int wanted = (int) (rateConstants->sampleRate * maxSeconds);
    if (length < wanted)
        allocate (wanted);
    currentDelay = targetDelay;
    delayCoefficient = smoothTime * rateConstants->slowCoefficientScaleF;
    modulationState = 0.0;
    clear();
}

void InterpolatedDelayLine::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
}

void InterpolatedDelayLine::setDelay (float d) noexcept
{
    if (centred)
    {
        // Takes off the filter's own delay: with 16 taps that is 9, so 100 becomes 91, and
        // requests below 25 end at 16.
        d -= (float) ((taps + 1) / 2 + 1);
        if (d < (float) taps)
            d = (float) taps;
    }
    if (d >= (float) length)
        d = (float) (length - 1);
    targetDelay = d;
    twiceTargetDelay = 2.0f * d;
}

void InterpolatedDelayLine::setRawDelay (float d) noexcept
{
    targetDelay = std::clamp (d, minimumRawDelay, (float) (length - 1));
    twiceTargetDelay = 2.0f * targetDelay;
}

float InterpolatedDelayLine::readAndWrite (float x, float delaySamples) noexcept
{
    // Logical indices run from -taps; the guard in front mirrors the ring's end, so a delay
    // up to length - 1 keeps the read window inside the buffer.
    const float d = std::clamp (delaySamples, minimumRawDelay, (float) (length - 1));
    const double pos = (double) length + writeIndex - (double) d - taps;
    // With length 100, taps 16, writeIndex 0 and d = 20.25, pos is 63.75, so i0 is 63 and, with 4
    // phases, p is 3. At d = 99 pos is -15; a cast would round negative fractions up, hence floor.
    const int i0 = (int) std::floor (pos);
    int p = (int) ((pos - i0) * phases);
    p = std::min (p, phases - 1);

    const float* row = table + taps * p;
    const float* src = buffer.data() + taps + i0;
    float sum = 0.0f;
    for (int g = 0; g < groups; ++g)
    {
        const int t = 4 * g;
        sum += row[t] * src[t] + row[t + 1] * src[t + 1] + row[t + 2] * src[t + 2] + row[t + 3] * src[t + 3];
    }

    write (x);
    return sum;
}
