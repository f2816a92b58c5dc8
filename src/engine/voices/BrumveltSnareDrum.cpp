#include "engine/voices/BrumveltSnareDrum.h"

#include "engine/PiConstants.h"

#include <algorithm>
#include <cmath>

BrumveltSnareDrum::BrumveltSnareDrum (const SampleRateConstants& constants, NoiseSource& noiseSource)
    : BrumveltInstrument (constants), noise (noiseSource)
{
    outputGain *= gainFactor;
}

void BrumveltSnareDrum::setTune (double v) noexcept
{
    tune = v;
    tuneOffset = (v * 0.666 + 1.667) * v * 52.75 - 52.75;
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
    snareFilter.clear();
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

    snareFilter = brumvelt_voices::Biquad::bandPass (4100.0, 1.0, rate); // Q 0.5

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
    level = velocity * (double) 2.645f;
    gate = level;
    gateCountdown = static_cast<int> (rateConstants.sampleRate * 0.001125);
    noiseEnvelope = 0.0;
    pitchEnvelope = 0.0;
    noiseEnvelopeCoefficient = rateConstants.fastCoefficientScale * 0.02;
}

// render's steps for n samples of a voice that sounds throughout. The resonator's tuning
// follows the gate and the pitch envelope alone, so a stretch's tunings (with their sin
// calls) come first and the rest runs after them with its state in registers.
void BrumveltSnareDrum::renderSounding (double* out, const double* noiseIn, int n) noexcept
{
    const double rate = rateConstants.sampleRate;
    const double e = rateConstants.fastCoefficientScale;
    const double gateEndCoefficient = e * 8e-4, releaseCoefficient = (noiseDecayBase + 8e-4) * e;
    const double tuning0 = tuneOffset * pi, pitchCoefficient = pitchEnvelopeCoefficient, lev = level;
    const double edgeG = edgeGain, edgeP = edgePole, snareG = snareGain, snareP = snarePole;
    brumvelt_voices::Biquad filter = snareFilter;
    const double snap = snappyLevel, outGain = outputGain;
    const double chopPull = e * 0.2, chopKeep = 1.0 - chopPull;
    const double samplePeriod = 1.0 / rate, perLevel = 1.0 / lev; // multiplies rather than divisions per sample
    double* tuning = tunings.data();

    for (int start = 0; start < n; start += stretchLength)
    {
        const int m = juce::jmin (stretchLength, n - start);

        {
            // Two tunings, then their sines together: the sines' work fills the wait on
            // the pitch envelope's chain. The envelope heads for the gate over the level.
            int countdown = gateCountdown;
            double pull = gate / lev * pitchCoefficient, pitch = pitchEnvelope;
            const double pitchKeep = 1.0 - pitchCoefficient, baseTuning = 662.8760499074464;
            auto nextTuning = [&]
            {
                const int b = countdown;
                if (countdown >= 0)
                    --countdown;
                if (b == 0)
                    pull = 0.0;

                const double x = (pitch * 1451.4158059584845 + baseTuning + tuning0) * samplePeriod;
                pitch = pitch * pitchKeep + pull;
                return x;
            };
            // Past the gate the envelope only falls: once its term rounds away beside the
            // base, every tuning of the stretch is the same, its sine taken once.
            if (countdown < 0 && pull == 0.0 && pitch >= 0.0 && pitch * 1451.4158059584845 + baseTuning == baseTuning)
            {
                std::fill (tuning, tuning + m, brumvelt_voices::twiceSines (simd::Double2 (nextTuning())).get (0));
                for (int i = 1; i < m; ++i)
                    pitch = pitch * pitchKeep + pull;
            }
            else
                brumvelt_voices::twiceSinesOf (nextTuning, tuning, m);
            pitchEnvelope = pitch;
            F = tuning[m - 1];
        }

        int countdown = gateCountdown;
        double g = gate, noiseCoefficient = noiseEnvelopeCoefficient, noiseLevel = noiseEnvelope, chop = noiseGate;
        double edge = edgeOutput, edgeIn = edgePreviousInput, lo = low, bd = band;
        double snare = snareOutput, snareIn = snarePreviousInput;
        const double* noiseAt = noiseIn + start;
        double* outAt = out + start;

        for (int i = 0; i < m; ++i)
        {
            const int b = countdown;

            if (countdown >= 0)
                --countdown;

            if (b == 0)
            {
                g = 0.0;
                noiseCoefficient = gateEndCoefficient;
            }

            edge = (g - edgeIn) * edgeG + edgeP * edge;
            edgeIn = g;

            // The resonator's step (lo += f bd; bd += f (t - lo), t = max (drive - 0.07 bd, -1))
            // with the new band taken straight from the old band and low: a short chain from
            // band to band.
            const double drive = edge * 2.2 * lev;
            const double f = tuning[i];
            const double oldLow = lo;
            lo += f * bd;
            if (drive - 0.07 * bd < -1.0)
                bd = bd * (1.0 - f * f) + f * (-1.0 - oldLow);
            else
                bd = bd * (1.0 - f * (f + 0.07)) + f * (drive - oldLow);
            if (bd < -1.0)
                bd = bd * 0.5 - 0.5;
            const double body = bd * perLevel;

            // Chopped where the noise is negative, by a factor of 0 or 1 rather than a branch
            // on the noise's sign, which no predictor can guess.
            chop = (chop * chopKeep + chopPull) * (noiseAt[i] < 0.0 ? 0.0 : 1.0);

            const double s = noiseLevel > 1e-4 ? (noiseLevel - 1e-4) * chop : 0.0;

            snare = (s - snareIn) * snareG + snareP * snare;
            snareIn = s;

            const double bp = filter.process (snare);

            outAt[i] = (-body - 2.0 * bp * snap) * 0.14896 * outGain;

            if (g == 0.0)
                noiseCoefficient = releaseCoefficient;

            noiseLevel = noiseLevel * (1.0 - noiseCoefficient) + g * noiseCoefficient;
        }

        gateCountdown = countdown;
        gate = g;
        noiseEnvelopeCoefficient = noiseCoefficient;
        noiseEnvelope = noiseLevel;
        noiseGate = chop;
        edgeOutput = edge;
        edgePreviousInput = edgeIn;
        low = lo;
        band = bd;
        snareOutput = snare;
        snarePreviousInput = snareIn;
    }
    snareFilter = filter;
}

void BrumveltSnareDrum::render (int numSamples)
{
    const int n = juce::jmin (renderableSamples (numSamples), noise.lowNoise.getNumSamples());
    double* out = n > 0 ? voiceBuffer.getWritePointer (0) : nullptr;
    const double* noiseIn = n > 0 ? noise.lowNoise.getReadPointer (0) : nullptr;

    renderTrackingSilence (
        out, n,
        [&] (int from, int count) { renderSounding (out + from, noiseIn + from, count); },
        [&] (int from, int count) { std::fill (out + from, out + from + count, 0.0); });

    DrumMachineInstrument::render (n);
}
