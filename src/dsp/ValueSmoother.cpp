/*
 * Starts a set of smoothed values at zero and derives their step size; a new step size wakes
 * resting values, since rest was judged with the old one.
 */
#include "dsp/ValueSmoother.h"

#include "dsp/SampleRateConstants.h"

ValueSmoother::ValueSmoother (const SampleRateConstants& constants, int numValues)
    : rateConstants (&constants), count (numValues),
      current ((size_t) numValues, 0.0), target ((size_t) numValues, 0.0)
{
    updateCoefficient();
}

void ValueSmoother::updateCoefficient()
{
    stepSize = (double) rateConstants->smoothingCoefficientF * (double) rateConstants->slowCoefficientScaleF;
    settled = false;
    moving = all();
}
