#include "engine/voices/BrumveltHiHats.h"

#include <cmath>

//==============================================================================
BrumveltHiHat::BrumveltHiHat (const SampleRateConstants& constants, OscillatorBank& oscillatorBank)
    : BrumveltInstrument (constants), oscillators (oscillatorBank)
{
    hatRates.sampleRate = -1.0;
    hatRates.setSampleRate (44100.0);
    if (rateConstants.sampleRate > 0.0)
        hatRates.setSampleRate (2.0 * rateConstants.sampleRate);
}

void BrumveltHiHat::prepare()
{
    BrumveltInstrument::prepare();
    if (rateConstants.sampleRate > 0.0)
        hatRates.setSampleRate (2.0 * rateConstants.sampleRate);
    shaper.highPass.design (8200.0, 0.5555555555555556, hatRates.sampleRate); // Q 0.9
}

void BrumveltHiHat::resetVoice()
{
    upsampler.reset();
    downsampler.reset();
    shaper.reset();
}

forcedinline double BrumveltHiHat::shape (double curveRatio, double drive) noexcept
{
    const double L = shaper.integrateRatio (curveRatio, drive, 0.002, shaperFactors);
    const double M = MetallicShaper::emphasis (L, drive);
    return (3.0 * M + L) * 0.4374 * outputGain;
}

//==============================================================================
BrumveltClosedHiHat::BrumveltClosedHiHat (const SampleRateConstants& constants, OscillatorBank& oscillatorBank)
    : BrumveltHiHat (constants, oscillatorBank)
{
    outputGain *= gainFactor;
}

void BrumveltClosedHiHat::setDecay (double v) noexcept
{
    decay = v;
    // 0.004 x 16^-v per sub-sample
    decayCoefficient = std::exp (-7.055233629887017 - v * 2.77258872223978) * 4.635632780977655 * hatRates.slowCoefficientScale;
}

void BrumveltClosedHiHat::setVoiceParameter (int id, double v)
{
    if (id == 22)
        setDecay (v);
}

void BrumveltClosedHiHat::resetVoice()
{
    BrumveltHiHat::resetVoice();
    gateCountdown = -1.0;
    target = envelope = drive = 0.0;
}

void BrumveltClosedHiHat::choke()
{
    envelopeCoefficient = rateConstants.slowCoefficientScale * 0.002;
}

void BrumveltClosedHiHat::prepare()
{
    BrumveltHiHat::prepare();
    gateCountdown = -1.0;
    setDecay (decay);
}

void BrumveltClosedHiHat::noteOn (double x)
{
    DrumMachineInstrument::noteOn (x);
    velocity = x;
    gateCountdown = hatRates.sampleRate * 0.001125;
    target = 0.723;
    envelopeCoefficient = 0.2 * hatRates.slowCoefficientScale;
}

forcedinline double BrumveltClosedHiHat::subSample (double curveRatio) noexcept
{
    const double c = gateCountdown;
    gateCountdown -= 1.0;

    if (brumvelt_voices::truncatesToZero (c))
    {
        envelopeCoefficient = decayCoefficient;
        target = 0.0;
    }

    const double z = shape (curveRatio, drive);

    envelope -= (envelope - target * velocity) * envelopeCoefficient;
    drive = juce::jmin (envelope, 1.0);
    return z;
}

void BrumveltClosedHiHat::render (int numSamples)
{
    renderAtTwiceRate (numSamples, [this] (double curveRatio) { return subSample (curveRatio); });
}

//==============================================================================
BrumveltOpenHiHat::BrumveltOpenHiHat (const SampleRateConstants& constants, OscillatorBank& oscillatorBank)
    : BrumveltHiHat (constants, oscillatorBank)
{
    outputGain *= gainFactor;
}

void BrumveltOpenHiHat::setDecay (double v) noexcept
{
    decay = v;
    period = static_cast<int> (v * hatRates.rateRatio * 1000.0);
}

void BrumveltOpenHiHat::setVoiceParameter (int id, double v)
{
    if (id == 25)
        setDecay (v);
}

void BrumveltOpenHiHat::resetVoice()
{
    BrumveltHiHat::resetVoice();
    choked = false;
    gateCountdown = -1.0;
    target = damper = envelope1 = envelope2 = drive = 0.0;
}

void BrumveltOpenHiHat::prepare()
{
    BrumveltHiHat::prepare();
    gateCountdown = -1.0;
    setDecay (decay);
}

void BrumveltOpenHiHat::noteOn (double x)
{
    DrumMachineInstrument::noteOn (x);
    velocity = x;
    gateCountdown = hatRates.sampleRate * 0.001125;
    target = 1.0;
    coefficient1 = hatRates.slowCoefficientScale * 0.05;
    choked = false;
    coefficient2 = hatRates.slowCoefficientScale * 0.03;
    damper = 0.0;
}

forcedinline double BrumveltOpenHiHat::subSample (double curveRatio) noexcept
{
    const double s2 = hatRates.slowCoefficientScale;

    const double c = gateCountdown;
    gateCountdown -= 1.0;

    if (brumvelt_voices::truncatesToZero (c))
    {
        target = 0.0;
        coefficient1 = s2 * 6.25e-4;
        coefficient2 = s2 * 2e-5;
    }

    // Damping pulses: the countdown runs freely across strikes.
    const int p = pulseCountdown;
    --pulseCountdown;

    if (p == 0)
    {
        pulseLevel = 90.0 - velocity * 27.0 + 27.0;
        pulseLength = static_cast<int> (hatRates.sampleRate * 1e-4);
        pulseCountdown = period;
    }

    const int q = pulseLength;
    if (pulseLength >= 0)
        --pulseLength; // stops below zero instead of running on forever

    if (q == 0)
        pulseLevel = 0.0;

    if (damper > 0.5)
        coefficient2 = ((damper - 0.5) * 0.001 + 2e-5) * s2;

    damper -= (damper - pulseLevel) * s2 * 7e-5;
    damper = juce::jmin (damper, 1.0);

    const double z = shape (curveRatio, drive);

    drive = juce::jmax (0.25 * envelope1 + envelope2 - 0.05, 0.0);

    if (choked)
        coefficient1 = coefficient2 = rateConstants.slowCoefficientScale * 0.002;

    envelope1 -= (envelope1 - velocity * target) * coefficient1;
    envelope2 -= (envelope2 - envelope1) * coefficient2;
    return z;
}

void BrumveltOpenHiHat::render (int numSamples)
{
    renderAtTwiceRate (numSamples, [this] (double curveRatio) { return subSample (curveRatio); });
}
