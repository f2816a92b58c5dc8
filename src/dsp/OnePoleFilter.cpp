#include "dsp/OnePoleFilter.h"

#include "dsp/SampleRateConstants.h"

#include <cmath>

void OnePoleFilter::setFrequency (double hz) noexcept
{
    frequency = hz;
    T = (double) rateConstants->sampleTimeF / oversamplingFactor;
    twoOverT = 2.0 / T;
    halfT = T / 2.0;
    state[0] = state[1] = 0.0;
    g = std::tan (6.2831854820251465 * hz * T / 2.0) * twoOverT * halfT;
    G = g / (1.0 + g);
}
