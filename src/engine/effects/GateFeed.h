#pragma once

#include "dsp/SignalActivityGate.h"

#include <algorithm>

namespace effects
{
// Runs an effect behind its SignalActivityGate with the gate deciding sample by sample, so
// that the result never depends on how the host splits the audio into blocks.
namespace gatefeed
{
inline bool loud (double x) noexcept { return SignalActivityGate::isLoud (x); }

// The last of x[0, n) that the gate takes as loud (level (x) is what it sees), or -1.
template <typename Level>
int lastLoud (const double* x, int n, Level level) noexcept
{
    int k = n - 1;
    while (k >= 0 && ! loud (level (x[k])))
        --k;
    return k;
}

// For every sample in turn: the input is offered to the gate (level (x) is what the gate
// sees of it); while the gate is shut the sample goes to idle (start, count), else to
// work (start, count), and its output is offered to the gate, which then advances (or
// first advances, for the afterDecay offer). Runs of shut samples and of open ones are
// handed over whole: an open run is as long as the gate stays open with nothing loud
// after its first input, and the gate takes the run's steps at its end from where the
// last loud input and output were.
template <SignalActivityGate::OutputOffer offer = SignalActivityGate::OutputOffer::beforeDecay, typename Level,
          typename Idle, typename Work>
void process (SignalActivityGate& gate, double* left, double* right, int numSamples, Level level, Idle&& idle, Work&& work)
{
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
        const int n = gate.openRun (level (left[i]), level (right[i]), numSamples - i);
        const int lastInput[2] { lastLoud (left + i, n, level), lastLoud (right + i, n, level) };
        work (i, n);
        // Outputs before the last loud input change nothing (that input sets the level to 1
        // later), nor does its own sample's output when offered before the decay.
        constexpr int sameSample = offer == SignalActivityGate::OutputOffer::beforeDecay ? 0 : 1;
        const int lastOutput[2] { SignalActivityGate::lastLoud (left + i, n, std::max (-1, lastInput[0] - sameSample)),
                                  SignalActivityGate::lastLoud (right + i, n, std::max (-1, lastInput[1] - sameSample)) };
        gate.finishOpenRun (lastInput, lastOutput, n, offer);
        i += n;
    }
}
} // namespace gatefeed
} // namespace effects
