#include "engine/voices/OscillatorBank.h"
#include "engine/voices/BandLimitedPulse.h"
#include "dsp/Simd.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
      upperCurveMemo ((size_t) (2 * initialBufferSize)),
      keptStretches ((size_t) (initialBufferSize / sharedStretchLength + 1))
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
        osc.clearHistory();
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
        keptStretches.assign ((size_t) (numSamples / sharedStretchLength + 1), KeptStretch {});
    }
}

void OscillatorBank::PulseOscillator::clearHistory() noexcept
{
    edges.fill ({ std::numeric_limits<double>::quiet_NaN(), 0.0 });
}

void OscillatorBank::PulseOscillator::renderInto (double* sum, int n) noexcept
{
    for (int done = 0; done < n; done += stretchLength)
        renderStretch (sum + done, juce::jmin (stretchLength, n - done));
}

void OscillatorBank::PulseOscillator::renderStretch (double* sum, int n) noexcept
{
    using brumvelt_voices::bandLimitedImpulse;
    const double p = period, h = harmonics, width = widthOffset;
    const int back = (int) width - 1; // samples since the falling edge whose argument the rising one repeats
    double ph = phase, integ = integrator;

    // The edges' arguments first (the phase alone), then their impulses two at a time.
    std::array<double, stretchLength> rising, falling, fallingValue, risingValue;
    for (int i = 0; i < n; ++i)
    {
        rising[(size_t) i] = ph + 1.0;
        falling[(size_t) i] = ph + width;
        const double previous = ph;
        ph = previous + 1.0;

        if (previous > p)
            ph = previous + 1.0 - p;
    }
    brumvelt_voices::bandLimitedImpulses (falling.data(), fallingValue.data(), n, h, p);

    // A rising edge's impulse is the falling edge's of back samples before when their
    // arguments match, which they do but after a wrap; the others are found two at a time.
    std::array<int, stretchLength> missing;
    int numMissing = 0;
    if (back > 0 && back < historySize)
    {
        Edge* e = edges.data();
        for (int i = 0; i < n; ++i)
            e[i + back] = { falling[(size_t) i], fallingValue[(size_t) i] };
        for (int i = 0; i < n; ++i)
        {
            if (e[i].argument == rising[(size_t) i])
                risingValue[(size_t) i] = e[i].value;
            else
                missing[(size_t) numMissing++] = i;
        }
        std::copy (e + n, e + n + back, e);
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            if (back == 0 && rising[(size_t) i] == falling[(size_t) i])
                risingValue[(size_t) i] = fallingValue[(size_t) i];
            else
                missing[(size_t) numMissing++] = i;
        }
    }
    for (int k = 0; k < numMissing; k += 2)
    {
        const int i0 = missing[(size_t) k], i1 = k + 1 < numMissing ? missing[(size_t) k + 1] : i0;
        const auto v = bandLimitedImpulse (simd::Double2 { rising[(size_t) i0], rising[(size_t) i1] }, h, p);
        risingValue[(size_t) i0] = v.get (0);
        risingValue[(size_t) i1] = v.get (1);
    }

    // An impulse pair integrated into a pulse wave between about +0.5 and -0.5.
    for (int i = 0; i < n; ++i)
    {
        integ += risingValue[(size_t) i] - fallingValue[(size_t) i];
        sum[i] += integ;
    }

    phase = ph;
    integrator = integ;
}

void OscillatorBank::render (int numSamples)
{
    const int n = juce::jmin (numSamples, upperBand.getNumSamples(), lowerBand.getNumSamples());
    jassert (n == numSamples || numSamples <= 0);

    if (n <= 0)
        return;

    auto* upper = upperBand.getWritePointer (0);
    auto* lower = lowerBand.getWritePointer (0);

    // The oscillators' sum gathers in the upper band, one oscillator after the other
    // (the same order of additions as a sample-by-sample sum), then both filters read it.
    std::fill (upper, upper + n, 0.0);

    for (auto& osc : oscillators)
        osc.renderInto (upper, n);

    // Both band-passes read the same input: they run side by side in two lanes (upper in
    // the low lane), each lane doing the operations of BandPass::process in its order.
    using simd::Double2;
    const Double2 b0 { upperFilter.b0, lowerFilter.b0 }, b1 { upperFilter.b1, lowerFilter.b1 },
                  b2 { upperFilter.b2, lowerFilter.b2 }, a1 { upperFilter.a1, lowerFilter.a1 },
                  a2 { upperFilter.a2, lowerFilter.a2 };
    Double2 x1 { upperFilter.x1, lowerFilter.x1 }, x2 { upperFilter.x2, lowerFilter.x2 },
            y1 { upperFilter.y1, lowerFilter.y1 }, y2 { upperFilter.y2, lowerFilter.y2 };

    for (int i = 0; i < n; ++i)
    {
        const Double2 x (0.5 * upper[i]);
        const Double2 y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        upper[i] = y.get (0);
        lower[i] = y.get (1);
    }

    upperFilter.x1 = x1.get (0);
    lowerFilter.x1 = x1.get (1);
    upperFilter.x2 = x2.get (0);
    lowerFilter.x2 = x2.get (1);
    upperFilter.y1 = y1.get (0);
    lowerFilter.y1 = y1.get (1);
    upperFilter.y2 = y2.get (0);
    lowerFilter.y2 = y2.get (1);
}
