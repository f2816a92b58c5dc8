#include "engine/voices/BrumveltTom.h"

#include "engine/PiConstants.h"

#include <algorithm>
#include <cmath>

BrumveltTom::BrumveltTom (const SampleRateConstants& constants, NoiseSource& noiseSource, const Constants& tomConstants)
    : BrumveltInstrument (constants),
      noise (noiseSource),
      pitchEnvelopeRate (tomConstants.pitchEnvelopeRate),
      baseFrequency (tomConstants.baseFrequency),
      sweepFrequency (tomConstants.sweepFrequency),
      level (tomConstants.level),
      firstParameterId (tomConstants.firstParameterId)
{
    chokeDamping = 1.0;
    outputGain *= gainFactor;
}

void BrumveltTom::setTune (double v) noexcept
{
    tune = v;
    tuneFactor = std::pow (1.7774222400038204, v) * 0.7503001200463707 - 0.0003001200472511946;
}

void BrumveltTom::setDecay (double v) noexcept
{
    decay = v;
    damping = std::pow (25.0, 1.0 - v) * 0.01;
    noiseDecay = std::exp (-3.3928985789910064 * v) * 0.0007346938775349927 + 1.5306122471622472e-05;
}

void BrumveltTom::setVoiceParameter (int id, double v)
{
    const int offset = id - firstParameterId;

    if (offset == 0)
        setTune (v);
    else if (offset == 1)
        setDecay (v);
    else if (offset == 2)
        setSnappy (v);
}

void BrumveltTom::resetVoice()
{
    gate = 0.0;
    gateCountdown = -1;
    pitchEnvelope = 0.0;
    chokeDamping = 1.0;
    clickOutput = clickPreviousInput = 0.0;
    noiseEnvelopeTarget = noiseEnvelope = 0.0;
    low = band = 0.0;
}

void BrumveltTom::choke()
{
    chokeDamping = 30.0;
    noiseEnvelopeCoefficient = rateConstants.fastCoefficientScale * 0.002;
}

void BrumveltTom::prepare()
{
    BrumveltInstrument::prepare();

    const double rate = rateConstants.sampleRate;
    const double e = rateConstants.fastCoefficientScale;

    gate = 0.0;
    gateCountdown = 0;
    pitchEnvelopeCoefficient = pitchEnvelopeRate * e;
    F = 2.0 * std::sin (pi * 204.0 / rate);
    setDecay (decay);
    low = band = 0.0;

    clickPole = std::exp (-twoPi * 3000.0 / rate);
    clickGain = (clickPole + 1.0) * 0.5;
    clickOutput = clickPreviousInput = 0.0;

    noiseEnvelopeTarget = noiseEnvelope = 0.0;
    noiseEnvelopeCoefficient = noiseDecay * e;
}

void BrumveltTom::noteOn (double velocity)
{
    DrumMachineInstrument::noteOn (velocity);

    const double strike = velocity * (double) 2.645f;
    chokeDamping = 1.0;
    gate = strike;
    gateCountdown = static_cast<int> (rateConstants.sampleRate * 0.001125);
    noiseEnvelopeTarget = strike;
    pitchEnvelope = 1.0;
    // Grows with the rate; above 220.5 kHz it would pass 1 and the envelope would swing ever
    // wider, so beyond the tuned range it keeps its value at the top of that range (0.87: the
    // envelope reaches its target within a few samples at any rate).
    constexpr double highestRatio = SampleRateConstants::maximumRate / SampleRateConstants::referenceRate;
    noiseEnvelopeCoefficient = std::min (rateConstants.rateRatio, highestRatio) * 0.2;
}

// render's steps for n samples of a voice that sounds throughout. The resonator's tuning
// follows the pitch envelope alone, so a stretch's tunings (with their sin calls) come
// first and the rest runs after them with its state in registers.
void BrumveltTom::renderSounding (double* out, const double* noiseIn, int n) noexcept
{
    const double rate = rateConstants.sampleRate;
    const double releaseCoefficient = rateConstants.fastCoefficientScale * noiseDecay;
    const double tuned = baseFrequency * tuneFactor, sweep = sweepFrequency, pitchCoefficient = pitchEnvelopeCoefficient;
    const double gain = clickGain, pole = clickPole, dampChoke = damping * chokeDamping;
    const double snap = snappy, lev = level, outGain = outputGain;
    double* tuning = tunings.data();

    for (int start = 0; start < n; start += stretchLength)
    {
        const int m = juce::jmin (stretchLength, n - start);

        // Two tunings, then their sines together: the sines' work fills the wait on the
        // pitch envelope's chain.
        double pitch = pitchEnvelope;
        const double pitchKeep = 1.0 - pitchCoefficient, angleScale = pi / rate;
        auto nextTuning = [&]
        {
            const double x = (tuned + pitch * sweep) * angleScale;
            pitch *= pitchKeep;
            return x;
        };
        brumvelt_voices::twiceSinesOf (nextTuning, tuning, m);
        pitchEnvelope = pitch;
        F = tuning[m - 1];

        int countdown = gateCountdown;
        double g = gate, noiseTarget = noiseEnvelopeTarget, noiseCoefficient = noiseEnvelopeCoefficient;
        double click = clickOutput, clickIn = clickPreviousInput, lo = low, bd = band, noiseLevel = noiseEnvelope;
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
                noiseTarget = 0.0;
            }

            if (g == 0.0)
                noiseCoefficient = releaseCoefficient;

            click = (g - clickIn) * gain + pole * click;
            clickIn = g;
            const double x = 6.5 * click;

            // The resonator's step (lo += f bd; bd += f (x - bd d - lo)) with the new band
            // taken straight from the old band and low: a short chain from band to band.
            const double f = tuning[i];
            const double fx = f * (x - lo);
            lo += f * bd;
            bd = bd * (1.0 - f * (dampChoke + f)) + fx;
            if (bd < -1.0)
                bd = bd * 0.4 - 0.6;

            const double mix = noiseLevel * noiseAt[i] * snap + bd;
            noiseLevel = noiseLevel * (1.0 - noiseCoefficient) + noiseTarget * noiseCoefficient;

            double y = mix * lev;
            y *= outGain;
            outAt[i] = y;
        }

        gateCountdown = countdown;
        gate = g;
        noiseEnvelopeTarget = noiseTarget;
        noiseEnvelopeCoefficient = noiseCoefficient;
        clickOutput = click;
        clickPreviousInput = clickIn;
        low = lo;
        band = bd;
        noiseEnvelope = noiseLevel;
    }
}

void BrumveltTom::render (int numSamples)
{
    const int n = juce::jmin (renderableSamples (numSamples), noise.bandNoise.getNumSamples());
    double* out = n > 0 ? voiceBuffer.getWritePointer (0) : nullptr;
    const double* noiseIn = n > 0 ? noise.bandNoise.getReadPointer (0) : nullptr;

    renderTrackingSilence (
        out, n,
        [&] (int from, int count) { renderSounding (out + from, noiseIn + from, count); },
        [&] (int from, int count) { std::fill (out + from, out + from + count, 0.0); });

    DrumMachineInstrument::render (n);
}
