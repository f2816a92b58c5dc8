#pragma once

#include "dsp/SignalActivityGate.h"

namespace effects
{
// Block forms of feeding a SignalActivityGate, with the gate's state as sample-by-sample
// calls leave it.
namespace gatefeed
{
inline bool loud (double x) noexcept
{
    return x > SignalActivityGate::threshold || x < -SignalActivityGate::threshold;
}

// detect (channel, x[i]) for every sample. With no advance() in between, detect changes the
// gate only for a sample past the threshold, and then always the same way: a channel's first
// such sample stands for all of them.
inline void detectAny (SignalActivityGate& gate, int channel, const double* x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        if (loud (x[i]))
        {
            gate.detect (channel, x[i]);
            return;
        }
}

// detect (0, left[i]), detect (1, right[i]) and advance() for every sample in turn. A sample
// loud in both channels sets every field the gate changes (both flags and levels and the
// silent time), so nothing before the last such sample reaches the end.
inline void detectAndAdvance (SignalActivityGate& gate, const double* left, const double* right, int n) noexcept
{
    int from = 0;
    for (int i = n - 1; i > 0; --i)
        if (loud (left[i]) && loud (right[i]))
        {
            from = i;
            break;
        }
    for (int i = from; i < n; ++i)
    {
        gate.detect (0, left[i]);
        gate.detect (1, right[i]);
        gate.advance();
    }
}
} // namespace gatefeed
} // namespace effects
