#include "dsp/SignalActivityGate.h"

#include "dsp/SampleRateConstants.h"

#include <algorithm>

SignalActivityGate::SignalActivityGate (const SampleRateConstants& constants) : rateConstants (&constants)
{
    prepare();
}

void SignalActivityGate::prepare() noexcept
{
    decay = 1.0 - decayTime * rateConstants->slowCoefficientScale;
    // A level is 1 or 1 decayed step by step, so from 1 the steps to silence are always
    // these (tens of thousands at most; a decay of 1 or more would never get there).
    stepsFromFull = 1;
    if (decay > 0.0 && decay < 1.0)
        for (double l = decay; ! (l < threshold); l *= decay)
            ++stepsFromFull;
    else
        stepsFromFull = decay <= 0.0 ? 1 : 1 << 30;
}

void SignalActivityGate::reset() noexcept
{
    active[0] = active[1] = false;
    level[0] = level[1] = 0.0;
}

int SignalActivityGate::openRun (double firstLeft, double firstRight, int limit) const noexcept
{
    double l0 = isLoud (firstLeft) ? 1.0 : level[0];
    double l1 = isLoud (firstRight) ? 1.0 : level[1];
    if (l0 == 1.0 || l1 == 1.0)
        return std::max (1, std::min (limit, stepsFromFull));
    for (int k = 1; k < limit; ++k)
    {
        l0 *= decay;
        l1 *= decay;
        if (l0 < threshold && l1 < threshold)
            return k;
    }
    return std::max (1, limit);
}

void SignalActivityGate::finishOpenRun (const int lastLoudInput[2], const int lastLoudOutput[2], int n,
                                        OutputOffer offer) noexcept
{
    // An input is offered before its sample's decay; an output before or after it.
    const int outputDecays = offer == OutputOffer::beforeDecay ? 0 : 1;
    for (int c = 0; c < 2; ++c)
    {
        const int afterInput = lastLoudInput[c] >= 0 ? n - lastLoudInput[c] : n;
        const int afterOutput = lastLoudOutput[c] >= 0 ? n - lastLoudOutput[c] - outputDecays : n;
        if (lastLoudInput[c] >= 0 || lastLoudOutput[c] >= 0)
            level[c] = decayed (1.0, std::min (afterInput, afterOutput));
        else if (level[c] != 0.0)   // zero stays zero
            level[c] = decayed (level[c], n);
    }
    // The gate was open before the last decay; it shuts there if both levels fell below,
    // and a loud output after it sets a level to 1 again.
    active[0] = active[1] = ! (level[0] < threshold && level[1] < threshold);
}

void SignalActivityGate::advanceOpenMono (const double* input, const double* output, int m) noexcept
{
    // A loud sample sets the level to 1, so only the decays after the last one count.
    int last = m - 1;
    while (last >= 0 && ! (isLoud (input[last]) || isLoud (output[last])))
        --last;
    double l = last >= 0 ? 1.0 : level[0];
    for (int i = last > 0 ? last : 0; i < m; ++i)
        l *= decay;
    level[0] = l;
    if (last >= 0)
        active[0] = true;
    if (level[1] != 0.0)   // zero stays zero
        for (int i = 0; i < m; ++i)
            level[1] *= decay;
}
