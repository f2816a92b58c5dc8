#include "engine/voices/BrumveltSnareDrum.h"

#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 6.283185307179586;
} // namespace

BrumveltSnareDrum::BrumveltSnareDrum (const SampleRateConstants& constants, NoiseSource& noiseSource)
    : BrumveltInstrument (constants), noise (noiseSource)
{
    outputGain *= gainFactor;
}

void BrumveltSnareDrum::setTune (double v) noexcept
{
    tune = v;
    tuneOffset = (v * 0.6660000000000013 + 1.6669999999999985) * v * 52.75 + 1.4046547603530019e-14 - 52.75;
}

void BrumveltSnareDrum::setTone (double v) noexcept
{
    tone = v;
    noiseDecayBase = (std::pow (100.00000220003417, 1.0 - v) * 0.010101009876539765 - 0.01010100987653858) * 0.0077 - 0.0007;
}

void BrumveltSnareDrum::setSnappy (double v) noexcept
{
    snappy = v;
    snappyLevel = v;
}

void BrumveltSnareDrum::setVoiceParameter (int id, double v)
{
    switch (id)
    {
        case 7: setTune (v); break;
        case 8: setTone (v); break;
        case 9: setSnappy (v); break;
        default: break;
    }
}

void BrumveltSnareDrum::resetVoice()
{
    gate = 0.0;
    gateCountdown = -1;
    noiseEnvelope = pitchEnvelope = noiseGate = 0.0;
    edgeOutput = edgePreviousInput = 0.0;
    snareOutput = snarePreviousInput = 0.0;
    bpX1 = bpX2 = bpY1 = bpY2 = 0.0;
    low = band = 0.0;
}

void BrumveltSnareDrum::prepare()
{
    BrumveltInstrument::prepare();

    const double rate = rateConstants.sampleRate;
    const double e = rateConstants.fastCoefficientScale;

    gate = 0.0;
    gateCountdown = 0;
    pitchEnvelopeCoefficient = e * 0.0028;

    F = 2.0 * std::sin (pi * 204.0 / rate);
    damping = 0.07;
    low = band = 0.0;

    edgePole = std::exp (-twoPi * 3000.0 / rate);
    edgeGain = (edgePole + 1.0) * 0.5;
    edgeOutput = edgePreviousInput = 0.0;

    snarePole = std::exp (-twoPi * 3400.0 / rate);
    snareGain = edgeGain;
    snareOutput = snarePreviousInput = 0.0;

    const double w0 = twoPi * 4100.0 / rate;
    const double alpha = std::sin (w0); // Q 0.5
    const double a0 = 1.0 + alpha;
    bpB0 = alpha / a0;
    bpB1 = 0.0;
    bpB2 = -alpha / a0;
    bpA1 = -2.0 * std::cos (w0) / a0;
    bpA2 = (1.0 - alpha) / a0;
    bpX1 = bpX2 = bpY1 = bpY2 = 0.0;

    setTone (tone);
    setSnappy (snappy);
    setTune (tune);
}

void BrumveltSnareDrum::noteOn (double velocity)
{
    // The body is normalised by the strike level: a strike without level would
    // divide by zero, so it is not played.
    if (! (velocity > 0.0))
        return;

    DrumMachineInstrument::noteOn (velocity);
    level = velocity * 2.6449999809265137;
    gate = level;
    gateCountdown = static_cast<int> (rateConstants.sampleRate * 0.001125);
    noiseEnvelope = 0.0;
    pitchEnvelope = 0.0;
    noiseEnvelopeCoefficient = rateConstants.fastCoefficientScale * 0.02;
}

void BrumveltSnareDrum::render (int numSamples)
{
    const int n = juce::jmin (renderableSamples (numSamples), noise.lowNoise.getNumSamples());
    const double rate = rateConstants.sampleRate;
    const double e = rateConstants.fastCoefficientScale;
    double* out = n > 0 ? voiceBuffer.getWritePointer (0) : nullptr;
    const double* noiseIn = n > 0 ? noise.lowNoise.getReadPointer (0) : nullptr;

    // When no sample of this block can stop the voice, `active` holds throughout and the
    // silence detector catches up on the whole block at its end.
    const bool trackEachSample = ! silenceCannotStopWithin (n);
    for (int i = 0; i < n; ++i)
    {
        double y = 0.0;

        if (active)
        {
            const int b = gateCountdown;

            if (gateCountdown >= 0)
                --gateCountdown; // stops below zero instead of running on forever

            if (b == 0)
            {
                gate = 0.0;
                noiseEnvelopeCoefficient = e * 8e-4;
            }

            edgeOutput = (gate - edgePreviousInput) * edgeGain + edgePole * edgeOutput;
            edgePreviousInput = gate;

            double t = edgeOutput * 2.2 * level - 0.07 * band;
            if (t < -1.0)
                t = -1.0;

            F = resonatorSine.twiceSin ((pitchEnvelope * 1451.4158059584845 + 662.8760499074464 + tuneOffset * pi) / rate);

            low += F * band;
            const double high = t - low;
            band += F * high;
            if (band < -1.0)
                band = band * 0.5 - 0.5;
            const double body = band / level;

            noiseGate += (1.0 - noiseGate) * e * 0.2;
            if (noiseIn[i] < 0.0)
                noiseGate = 0.0;

            const double s = noiseEnvelope > 1e-4 ? (noiseEnvelope - 1e-4) * noiseGate : 0.0;

            snareOutput = (s - snarePreviousInput) * snareGain + snarePole * snareOutput;
            snarePreviousInput = s;

            const double h2 = snareOutput;
            const double bp = bpB0 * h2 + bpB1 * bpX1 + bpB2 * bpX2 - bpA1 * bpY1 - bpA2 * bpY2;
            bpX2 = bpX1;
            bpX1 = h2;
            bpY2 = bpY1;
            bpY1 = bp;

            y = (-body - 2.0 * bp * snappyLevel) * 0.14896 * outputGain;

            if (gate == 0.0)
                noiseEnvelopeCoefficient = (noiseDecayBase + 8e-4) * e;

            pitchEnvelope += (gate / level - pitchEnvelope) * pitchEnvelopeCoefficient;
            noiseEnvelope += (gate - noiseEnvelope) * noiseEnvelopeCoefficient;
        }

        if (trackEachSample)
            trackSilence (y);
        out[i] = y;
    }

    if (! trackEachSample && n > 0)
        trackSilenceBlock (out, n);

    DrumMachineInstrument::render (n);
}
