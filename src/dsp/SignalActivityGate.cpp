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
