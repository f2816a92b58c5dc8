/*
 * Derives the rate-dependent constants from one sample rate, in double precision first, then
 * mostly as floats rounded from those results.
 */
#include "dsp/SampleRateConstants.h"

#include <cmath>

bool SampleRateConstants::setSampleRate (double r)
{
    // Written as a negation so that NaN is refused too.
    if (r == sampleRate || ! (r > 0.0) || ! std::isfinite (r))
        return false;

    sampleRate = r;
    sampleTime = 1.0 / r;
    halfSampleTime = 0.5 / r;
    rateRatio = r * 2.2675736961451248e-05;
    inverseRateRatio = (1.0 / r) * referenceRate;

    // At 44100 Hz the power is 0.5 and e is 1, so tuned coefficients keep their values; at 88200
    // Hz e is about 0.586.
    const double e = 2.0 * (1.0 - std::pow (0.5, referenceRate / r));
    fastCoefficientScale = e;
    octaveRateScale = std::pow (2.0, referenceRate / r) - 1.0;
    octaveRateScaleRounded = (double) (float) octaveRateScale;
    // Needs the rateRatio set above.
    fastToSlowRatio = e * slowReference / (1.0 - std::exp (-slowExponent / rateRatio));
    slowToFastRatio = 1.0 / fastToSlowRatio;
    // e cancels out, leaving (1 - exp (-slowExponent / rateRatio)) / slowReference: about 1 at
    // 44.1 kHz, 0.5 at 88.2 kHz.
    slowCoefficientScale = e * slowToFastRatio;
    fastCoefficientScaleCubed = e * e * e;
    nyquistFrequency = r * 0.5;
    smoothingCoefficient = e * 0.002;
    smoothingCoefficient2 = smoothingCoefficient;
    slowDecayFactor = 1.0 - e * 1e-4;
    slowerDecayFactor = 1.0 - e * 3e-5;
    samplesPerMillisecond = r * 0.001;

    sampleRateF = (float) sampleRate;
    sampleTimeF = (float) sampleTime;
    rateRatioF = (float) rateRatio;
    fastCoefficientScaleF = (float) e;
    slowCoefficientScaleF = (float) slowCoefficientScale;
    fastToSlowRatioF = (float) fastToSlowRatio;
    slowToFastRatioF = (float) slowToFastRatio;
    fastCoefficientScaleCubedF = (float) fastCoefficientScaleCubed;
    nyquistFrequencyF = (float) nyquistFrequency;
    smoothingCoefficientF = (float) smoothingCoefficient;
    smoothingCoefficient2F = smoothingCoefficientF;
    quickSmoothingCoefficientF = (float) (e * 0.005);
    slowDecayFactorF = (float) slowDecayFactor;
    slowerDecayFactorF = (float) slowerDecayFactor;
    gentleSmoothingCoefficientF = (float) (e * 5e-4);
    // Multiplied in single precision, so its last bit can differ from a rounded
    // samplesPerMillisecond.
    samplesPerMillisecondF = sampleRateF * 0.001f;
    return true;
}
