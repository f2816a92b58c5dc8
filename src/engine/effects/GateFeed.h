#pragma once

#include "dsp/SignalActivityGate.h"

#include <algorithm>
#include <cstdint>

namespace effects
{
// Runs an effect behind its SignalActivityGate with the gate deciding sample by sample, so
// that the result never depends on how the host splits the audio into blocks.
namespace gatefeed
{
inline bool loud (double x) noexcept
{
    return x > SignalActivityGate::threshold || x < -SignalActivityGate::threshold;
}

// How many samples the gate stays open from here when nothing loud arrives after the
// first sample's input (at least 1, at most limit): the gate cannot shut before the last
// of them, since anything loud only keeps it open longer.
inline int openSamples (const SignalActivityGate& gate, double firstLeft, double firstRight, int limit) noexcept
{
    SignalActivityGate g = gate;
    g.detect (0, firstLeft);
    g.detect (1, firstRight);
    for (int k = 1; k < limit; ++k)
    {
        g.advance();
        if (! g.isActive())
            return k;
    }
    return limit;
}

// For every sample in turn: the input is offered to the gate (level (x) is what the gate
// sees of it); while the gate is shut the sample goes to idle (start, count), else to
// work (start, count), and its output is offered to the gate, which then advances.
// Runs of shut samples and of open ones are handed over whole.
template <typename Level, typename Idle, typename Work>
void process (SignalActivityGate& gate, double* left, double* right, int numSamples, Level level, Idle&& idle, Work&& work)
{
    constexpr int piece = 64;   // the input flags of a piece fit in one word per channel
    for (int i = 0; i < numSamples;)
    {
        if (! gate.isActive())
        {
            int j = i;
            while (j < numSamples && ! loud (level (left[j])) && ! loud (level (right[j])))
                ++j;
            if (j > i)
                idle (i, j - i);
            i = j;
            if (i == numSamples)
                return;
        }
        const int n = openSamples (gate, level (left[i]), level (right[i]), std::min (piece, numSamples - i));
        uint64_t loudIn[2] {};
        for (int k = 0; k < n; ++k)
        {
            loudIn[0] |= (uint64_t) loud (level (left[i + k])) << k;
            loudIn[1] |= (uint64_t) loud (level (right[i + k])) << k;
        }
        work (i, n);
        for (int k = 0; k < n; ++k)
        {
            // detect only asks whether the value is past the threshold.
            if ((loudIn[0] >> k) & 1u)
                gate.detect (0, 1.0);
            if ((loudIn[1] >> k) & 1u)
                gate.detect (1, 1.0);
            gate.detect (0, left[i + k]);
            gate.detect (1, right[i + k]);
            gate.advance();
        }
        i += n;
    }
}
} // namespace gatefeed
} // namespace effects
