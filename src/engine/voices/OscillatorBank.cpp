#include "engine/voices/OscillatorBank.h"
#include "engine/voices/BandLimitedPulse.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr int initialBufferSize = 2048;
} // namespace

void OscillatorBank::BandPass::design (double frequency, double alphaPerSine, double rate) noexcept
{
    const double w0 = twoPi * frequency / rate;
    const double alpha = std::sin (w0) * alphaPerSine;
    const double a0 = 1.0 + alpha;
    b0 = alpha / a0;
    b1 = 0.0;
    b2 = -alpha / a0;
    a1 = -2.0 * std::cos (w0) / a0;
    a2 = (1.0 - alpha) / a0;
    x1 = x2 = y1 = y2 = 0.0;
}

double OscillatorBank::BandPass::process (double x) noexcept
{
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

OscillatorBank::OscillatorBank (const SampleRateConstants& constants)
    : upperBand (1, initialBufferSize),
      lowerBand (1, initialBufferSize),
      rateConstants (constants),
      upperCurveMemo ((size_t) (2 * initialBufferSize))
{
    upperBand.clear();
    lowerBand.clear();
    prepare();
}

void OscillatorBank::prepare()
{
    // Built before the engine has a rate: fall back to the rate the engine starts with.
    const double rate = rateConstants.sampleRate > 0.0 ? rateConstants.sampleRate : 44100.0;

    for (int i = 0; i < numOscillators; ++i)
    {
        auto& osc = oscillators[(size_t) i];
        osc.period = rate * periodSeconds[(size_t) i];
        osc.harmonics = 2.0 * std::trunc (osc.period * 0.5) + 1.0;
        osc.widthOffset = std::trunc (osc.period * duty[(size_t) i]);
        osc.phase = 0.0;
        osc.integrator = 0.5;
        osc.historyPosition = 0;
        osc.historyCount = 0;
    }

    upperFilter.design (7117.0, 0.125, rate); // Q 4
    lowerFilter.design (3553.0, 0.2, rate);   // Q 2.5
}

void OscillatorBank::setBlockSize (int numSamples)
{
    if (numSamples > 0)
    {
        upperBand.setSize (1, numSamples, false, true, true);
        lowerBand.setSize (1, numSamples, false, true, true);
        upperCurveMemo.resize ((size_t) (2 * numSamples));
    }
}

void OscillatorBank::render (int numSamples)
{
    const int n = juce::jmin (numSamples, upperBand.getNumSamples(), lowerBand.getNumSamples());
    jassert (n == numSamples || numSamples <= 0);

    if (n <= 0)
        return;

    auto* upper = upperBand.getWritePointer (0);
    auto* lower = lowerBand.getWritePointer (0);

    for (int i = 0; i < n; ++i)
    {
        double sum = 0.0;

        for (auto& osc : oscillators)
        {
            // An impulse pair integrated into a pulse wave between about +0.5 and -0.5.
            const double rising = osc.phase + 1.0;
            const double falling = osc.phase + osc.widthOffset;
            const double fallingValue = brumvelt_voices::bandLimitedImpulse (falling, osc.harmonics, osc.period);
            double risingValue;
            const int back = (int) osc.widthOffset - 1;   // samples since that falling edge
            constexpr int mask = PulseOscillator::historySize - 1;
            if (back == 0 && rising == falling)
                risingValue = fallingValue;
            else if (back > 0 && back < PulseOscillator::historySize && back <= osc.historyCount
                     && osc.historyArgument[(size_t) ((osc.historyPosition - back) & mask)] == rising)
                risingValue = osc.historyValue[(size_t) ((osc.historyPosition - back) & mask)];
            else
                risingValue = brumvelt_voices::bandLimitedImpulse (rising, osc.harmonics, osc.period);
            osc.historyArgument[(size_t) osc.historyPosition] = falling;
            osc.historyValue[(size_t) osc.historyPosition] = fallingValue;
            osc.historyPosition = (osc.historyPosition + 1) & mask;
            osc.historyCount = std::min (osc.historyCount + 1, (int) PulseOscillator::historySize);
            osc.integrator += risingValue - fallingValue;

            const double previous = osc.phase;
            osc.phase = previous + 1.0;

            if (previous > osc.period)
                osc.phase = previous + 1.0 - osc.period;

            sum += osc.integrator;
        }

        const double s = 0.5 * sum;
        upper[i] = upperFilter.process (s);
        lower[i] = lowerFilter.process (s);
    }
}
