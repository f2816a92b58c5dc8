#include "engine/voices/NoiseSource.h"

#include "engine/PiConstants.h"

#include <cmath>

namespace
{
constexpr int initialBufferSize = 2048;
} // namespace

NoiseSource::NoiseSource (const SampleRateConstants& constants)
    : lowNoise (1, initialBufferSize),
      bandNoise (1, initialBufferSize),
      rateConstants (constants)
{
    lowNoise.clear();
    bandNoise.clear();
    prepare();
}

void NoiseSource::setSeed (std::uint32_t a, std::uint32_t b) noexcept
{
    wordA = a;
    wordB = b;
}

std::int32_t NoiseSource::nextRandom() noexcept
{
    const auto r = static_cast<std::int32_t> (wordA);
    wordB = wordA ^ wordB;
    wordA = wordA + wordB; // unsigned: wraps at 32 bits
    return r;
}

void NoiseSource::prepare()
{
    // Built before the engine has a rate: fall back to the rate the engine starts with.
    const double rate = rateConstants.sampleRate > 0.0 ? rateConstants.sampleRate : 44100.0;

    lowPassCoefficient = std::exp (-twoPi * 2000.0 / rate);

    // Band-pass of a quarter octave around 230 Hz, 0 dB at its peak.
    const double w0 = twoPi * 230.0 / rate;
    bandPass = brumvelt_voices::Biquad::bandPass (230.0, std::sinh (0.08664339756999316 * w0 / std::sin (w0)), rate);

    lowPassState = 0.0;
    lastBandOutput = 0.0;
}

void NoiseSource::setBlockSize (int numSamples)
{
    if (numSamples > 0)
    {
        lowNoise.setSize (1, numSamples, false, true, true);
        bandNoise.setSize (1, numSamples, false, true, true);
    }
}

void NoiseSource::render (int numSamples)
{
    const int n = juce::jmin (numSamples, lowNoise.getNumSamples(), bandNoise.getNumSamples());
    jassert (n == numSamples || numSamples <= 0);

    if (n <= 0)
        return;

    auto* low = lowNoise.getWritePointer (0);
    auto* band = bandNoise.getWritePointer (0);
    const double k = lowPassCoefficient;
    const double c0 = bandPass.b0, c1 = bandPass.b1, c2 = bandPass.b2, d1 = bandPass.a1, d2 = bandPass.a2;

    // The generator and the filters run in locals (the output stores cannot touch them).
    std::uint32_t a = wordA, b = wordB;
    double state = lowPassState, px1 = bandPass.x1, px2 = bandPass.x2, py1 = bandPass.y1, py2 = bandPass.y2;

    for (int i = 0; i < n; ++i)
    {
        // nextRandom's steps.
        const auto r = static_cast<std::int32_t> (a);
        b = a ^ b;
        a = a + b; // unsigned: wraps at 32 bits

        // Uniform in -0.5..0.5, formed in single precision.
        const float white = static_cast<float> (r) * 2.3283064365386963e-10f;

        state = static_cast<double> (white) * (1.0 - k) + k * state;

        const double x = 1.5 * state;
        low[i] = x;

        const double y = c0 * x + c1 * px1 + c2 * px2 - d1 * py1 - d2 * py2;
        px2 = px1;
        px1 = x;
        py2 = py1;
        py1 = y;
        band[i] = 0.15 * y;
    }

    wordA = a;
    wordB = b;
    lowPassState = state;
    bandPass.x1 = px1;
    bandPass.x2 = px2;
    bandPass.y1 = py1;
    bandPass.y2 = py2;
    lastBandOutput = py1;
}
