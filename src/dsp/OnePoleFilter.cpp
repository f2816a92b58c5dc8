#include "dsp/OnePoleFilter.h"

#include "dsp/SampleRateConstants.h"

#include <cmath>

void OnePoleFilter::setFrequency (double hz) noexcept
{
    frequency = hz;
    const double T = (double) rateConstants->sampleTimeF;
    state[0] = state[1] = 0.0;
    // The prewarped 2/T tan (w T / 2) times T / 2, with 2 pi as the float it always was.
    const double g = std::tan (6.2831854820251465 * hz * T / 2.0) * (2.0 / T) * (T / 2.0);
    G = g / (1.0 + g);
}
