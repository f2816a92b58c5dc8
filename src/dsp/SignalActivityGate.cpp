#include "dsp/SignalActivityGate.h"

#include "dsp/SampleRateConstants.h"

SignalActivityGate::SignalActivityGate (const SampleRateConstants& constants) : rateConstants (&constants)
{
    prepare();
}

void SignalActivityGate::prepare() noexcept
{
    decay = 1.0 - decayTime * rateConstants->slowCoefficientScale;
}

void SignalActivityGate::reset() noexcept
{
    active[0] = active[1] = false;
    level[0] = level[1] = 0.0;
    silentSeconds = 0.0;
}

void SignalActivityGate::advance() noexcept
{
    level[0] *= decay;
    level[1] *= decay;
    if (level[0] < threshold && level[1] < threshold)
    {
        silentSeconds += rateConstants->sampleTime;
        if (silentSeconds >= holdSeconds)
            active[0] = active[1] = false;
    }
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
    {
        active[0] = true;
        silentSeconds = 0.0;
    }
    if (level[1] != 0.0)   // zero stays zero
        for (int i = 0; i < m; ++i)
            level[1] *= decay;
}
