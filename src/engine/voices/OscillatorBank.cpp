#include "engine/voices/OscillatorBank.h"
#include "engine/voices/BandLimitedPulse.h"
#include "dsp/Simd.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr int initialBufferSize = 2048;
} // namespace

OscillatorBank::OscillatorBank (const SampleRateConstants& constants)
    : upperBand (1, initialBufferSize),
      lowerBand (1, initialBufferSize),
      rateConstants (constants),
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
        osc.restart();
    }

    upperFilter = brumvelt_voices::Biquad::bandPass (7117.0, 0.125, rate); // Q 4
    lowerFilter = brumvelt_voices::Biquad::bandPass (3553.0, 0.2, rate);   // Q 2.5
}

void OscillatorBank::rest() noexcept
{
    for (auto& osc : oscillators)
    {
        osc.phase = 0.0;
        osc.integrator = 0.5;
        osc.restart();
    }
    upperFilter.clear();
    lowerFilter.clear();
}

void OscillatorBank::setBlockSize (int numSamples)
{
    if (numSamples > 0)
    {
        upperBand.setSize (1, numSamples, false, true, true);
        lowerBand.setSize (1, numSamples, false, true, true);
        keptStretches.assign ((size_t) (numSamples / sharedStretchLength + 1), KeptStretch {});
    }
}

void OscillatorBank::PulseOscillator::restart() noexcept
{
    stepDenominator = 3.141592653589793 / period;
    stepNumerator = stepDenominator * harmonics;
    twiceCosStepDenominator = simd::Double2 (2.0 * std::cos (stepDenominator));
    twiceCosStepNumerator = simd::Double2 (2.0 * std::cos (stepNumerator));
    untilAnchor = 0;
}

inline void OscillatorBank::PulseOscillator::anchor() noexcept
{
    // The arguments formed as bandLimitedImpulse forms them; a wrapped phase flips both
    // sines' signs (h is odd), which leaves their quotient as it is.
    using simd::Double2;
    const Double2 piX = Double2 (3.141592653589793) * Double2 { phase + widthOffset, phase + 1.0 };
    const Double2 p (period), argDenominator = piX / p, argNumerator = piX * Double2 (harmonics) / p;
    sinDenominator = simd::sinOfModerate (argDenominator);
    previousSinDenominator = simd::sinOfModerate (argDenominator - Double2 (stepDenominator));
    sinNumerator = simd::sinOfModerate (argNumerator);
    previousSinNumerator = simd::sinOfModerate (argNumerator - Double2 (stepNumerator));
    untilAnchor = anchorInterval;
}

inline double OscillatorBank::PulseOscillator::next() noexcept
{
    using simd::Double2;

    // Within 128 steps the recurrence keeps the denominator sines within 1e-12 and the
    // numerator sines (steps near a multiple of pi) within 2e-11 of exact ones, at 44.1 to
    // 192 kHz; where a denominator is smaller than 1e-3 that would show in the quotient, so
    // the impulses there are evaluated (each impulse within 2e-9 of exact, its peak being 1,
    // as h is at least 31).
    Double2 value = sinNumerator / (Double2 (harmonics) * sinDenominator);
    if (xsimd::any (xsimd::abs (sinDenominator) < Double2 (1.0e-3)))
        value = brumvelt_voices::bandLimitedImpulse (Double2 { phase + widthOffset, phase + 1.0 }, harmonics, period);

    // An impulse pair integrated into a pulse wave between about +0.5 and -0.5.
    integrator += value.get (1) - value.get (0);

    const Double2 sd = sinDenominator, sn = sinNumerator;
    sinDenominator = twiceCosStepDenominator * sd - previousSinDenominator;
    previousSinDenominator = sd;
    sinNumerator = twiceCosStepNumerator * sn - previousSinNumerator;
    previousSinNumerator = sn;

    const double previous = phase;
    phase = previous + 1.0;
    if (previous > period)
        phase = previous + 1.0 - period;
    return integrator;
}

// Runs on a local copy, so the state stays in registers rather than in memory the sum
// might share.
void OscillatorBank::PulseOscillator::renderInto (double* sum, int n) noexcept
{
    PulseOscillator o = *this;
    for (int i = 0; i < n;)
    {
        // Runs between anchors, so the inner loop carries no count of its own.
        if (o.untilAnchor == 0)
            o.anchor();
        const int run = juce::jmin (n - i, o.untilAnchor);
        for (const int end = i + run; i < end; ++i)
            sum[i] += o.next();
        o.untilAnchor -= run;
    }
    *this = o;
}

void OscillatorBank::PulseOscillator::renderPairInto (PulseOscillator& a, PulseOscillator& b, double* sum, int n) noexcept
{
    PulseOscillator x = a, y = b;
    for (int i = 0; i < n;)
    {
        if (x.untilAnchor == 0)
            x.anchor();
        if (y.untilAnchor == 0)
            y.anchor();
        const int run = juce::jmin (n - i, x.untilAnchor, y.untilAnchor);
        for (const int end = i + run; i < end; ++i)
        {
            const double first = x.next();
            const double second = y.next();
            sum[i] = (sum[i] + first) + second;
        }
        x.untilAnchor -= run;
        y.untilAnchor -= run;
    }
    a = x;
    b = y;
}

void OscillatorBank::render (int numSamples)
{
    const int n = juce::jmin (numSamples, upperBand.getNumSamples(), lowerBand.getNumSamples());
    jassert (n == numSamples || numSamples <= 0);

    if (n <= 0)
        return;

    auto* upper = upperBand.getWritePointer (0);
    auto* lower = lowerBand.getWritePointer (0);

    // The oscillators' sum gathers in the upper band, two oscillators at a time (the same
    // order of additions as a sample-by-sample sum; two independent rotation chains fill
    // each other's waits), then both filters read it.
    std::fill (upper, upper + n, 0.0);

    static_assert (numOscillators % 2 == 0, "the oscillators render in pairs");
    for (size_t k = 0; k < oscillators.size(); k += 2)
        PulseOscillator::renderPairInto (oscillators[k], oscillators[k + 1], upper, n);

    // Both band-passes read the same input: they run side by side in two lanes (upper in
    // the low lane), each lane a biquad whose last output enters last (a short chain).
    using simd::Double2;
    const Double2 b0 { upperFilter.b0, lowerFilter.b0 }, b1 { upperFilter.b1, lowerFilter.b1 },
                  b2 { upperFilter.b2, lowerFilter.b2 }, a1 { upperFilter.a1, lowerFilter.a1 },
                  a2 { upperFilter.a2, lowerFilter.a2 };
    Double2 x1 { upperFilter.x1, lowerFilter.x1 }, x2 { upperFilter.x2, lowerFilter.x2 },
            y1 { upperFilter.y1, lowerFilter.y1 }, y2 { upperFilter.y2, lowerFilter.y2 };

    for (int i = 0; i < n; ++i)
    {
        const Double2 x (0.5 * upper[i]);
        const Double2 y = (b0 * x + b1 * x1 + b2 * x2 - a2 * y2) - a1 * y1;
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
