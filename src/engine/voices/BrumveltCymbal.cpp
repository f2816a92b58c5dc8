#include "engine/voices/BrumveltCymbal.h"

#include <cmath>

BrumveltCymbal::BrumveltCymbal (const SampleRateConstants& constants, OscillatorBank& oscillatorBank)
    : BrumveltInstrument (constants), oscillators (oscillatorBank)
{
    outputGain *= gainFactor;
    shapers.setDepths (0.002, 0.01);
    cymbalRates.sampleRate = -1.0;
    cymbalRates.setSampleRate (44100.0);
    if (rateConstants.sampleRate > 0.0)
        cymbalRates.setSampleRate (2.0 * rateConstants.sampleRate);
}

void BrumveltCymbal::setReleaseCoefficients() noexcept
{
    const double s2 = cymbalRates.slowCoefficientScale;
    coefficient1 = s2 * 0.001 * decayMultiplier;
    coefficient2 = s2 * 1.3e-5 * decayMultiplier;
    coefficient3 = s2 * 2.5e-5 * decayMultiplier;
    coefficient4 = s2 * 4e-4 * decayMultiplier;
}

void BrumveltCymbal::setDecay (double v) noexcept
{
    decay = v;
    decayMultiplier = (std::pow (2.0, (1.0 - v) * 2.0) - 1.0) * 2.333333333 + 1.0;

    // During the gate the new multiplier waits for the gate end.
    if (target == 0.0)
        setReleaseCoefficients();
}

void BrumveltCymbal::setVoiceParameter (int id, double v)
{
    if (id == 28)
        setTone (v);
    else if (id == 29)
        setDecay (v);
}

void BrumveltCymbal::resetVoice()
{
    upperUpsampler.reset();
    lowerUpsampler.reset();
    downsampler.reset();
    gateCountdown = -1.0;
    target = 0.0;
    setReleaseCoefficients();
    envelope1 = envelope2 = envelope3 = envelope4 = 0.0;
    upperDrive = lowerDrive = 0.0;
    smoothedTone = tone;
    shapers.reset();
}

void BrumveltCymbal::prepare()
{
    BrumveltInstrument::prepare();
    if (rateConstants.sampleRate > 0.0)
        cymbalRates.setSampleRate (2.0 * rateConstants.sampleRate);
    MetallicShaper::HighPass upperHighPass, lowerHighPass;
    upperHighPass.design (9200.0, 0.3333333333333333, cymbalRates.sampleRate); // Q 1.5
    lowerHighPass.design (3300.0, 0.7142857142857143, cymbalRates.sampleRate); // Q 0.7
    shapers.setHighPasses (upperHighPass, lowerHighPass);
}

void BrumveltCymbal::noteOn (double x)
{
    DrumMachineInstrument::noteOn (x);

    const double s2 = cymbalRates.slowCoefficientScale;
    velocity = x * 2.6449999809265137;
    gateCountdown = cymbalRates.sampleRate * 0.001125;
    coefficient4 = s2 * 4e-4;
    target = 1.0;
    coefficient1 = coefficient2 = s2 * 0.05;
    coefficient3 = s2 * 0.1;
}

forcedinline double BrumveltCymbal::subSample (double upperCurveRatio, double lowerCurveRatio) noexcept
{
    const double c = gateCountdown;
    gateCountdown -= 1.0;

    if (brumvelt_voices::truncatesToZero (c))
    {
        target = 0.0;
        setReleaseCoefficients();
    }

    // Upper path: the hi-hat shaper with its own 9200 Hz high-pass. Lower path: a stronger
    // curve and a 3300 Hz high-pass. Both integrate side by side.
    const double ratio[2] = { upperCurveRatio, lowerCurveRatio };
    const double drive[2] = { upperDrive, lowerDrive };
    double integrated[2];
    shapers.integrate (ratio, drive, integrated);

    const double L1 = integrated[0];
    const double M1 = MetallicShaper::emphasis (L1, upperDrive);
    const double q1 = 3.0 * M1 + L1;

    // The lower path's emphasis is a cubic tanh(6W).
    const double W = integrated[1];
    const double X = 1.0 - 2.0 / (std::exp (12.0 * W) + 1.0);
    const double q2 = W + 0.125 * X * X * X;

    const double g = target * velocity;
    envelope1 -= (envelope1 - g) * coefficient1;
    envelope2 -= (envelope2 - g) * coefficient2;
    upperDrive = juce::jmax (1.4 * envelope1 + 0.35 * envelope2 - 0.1, 0.0);
    envelope3 -= (envelope3 - g) * coefficient3;
    envelope4 -= (envelope4 - envelope3) * coefficient4;
    lowerDrive = juce::jmax (1.26 * envelope4 - 0.1, 0.0);

    return (lowerPathWeight (smoothedTone) * q2 + upperPathWeight (smoothedTone) * q1) * outputGain;
}

void BrumveltCymbal::render (int numSamples)
{
    const int n = juce::jmin (renderableSamples (numSamples),
                              oscillators.upperBand.getNumSamples(),
                              oscillators.lowerBand.getNumSamples());
    double* out = n > 0 ? voiceBuffer.getWritePointer (0) : nullptr;
    const double* upperIn = n > 0 ? oscillators.upperBand.getReadPointer (0) : nullptr;
    const double* lowerIn = n > 0 ? oscillators.lowerBand.getReadPointer (0) : nullptr;
    const double toneSmoothing = cymbalRates.smoothingCoefficient;
    shapers.setFactors (MetallicShaper::factorsFor (0.5 * cymbalRates.slowCoefficientScale, cymbalRates.sampleRate),
                        MetallicShaper::factorsFor (0.3 * cymbalRates.slowCoefficientScale, cymbalRates.sampleRate));

    // A stretch's input is raised and the curve ratios of both paths found first (the upper
    // one looked up in or added to the bank's, which the hats share), then the shaping runs.
    for (int start = 0; start < n; start += stretchLength)
    {
        const int end = juce::jmin (n, start + stretchLength);
        int i = start;

        if (active)
        {
            const HalfBandStage upperAtStart = upperUpsampler, lowerAtStart = lowerUpsampler;
            double* upperRatio = upperCurveRatios.data();
            double* lowerRatio = lowerCurveRatios.data();

            for (int k = start; k < end; ++k)
            {
                double uu0 = 0.0, uu1 = 0.0, ul0 = 0.0, ul1 = 0.0;
                upperUpsampler.up (upperIn[k], uu0, uu1);
                lowerUpsampler.up (lowerIn[k], ul0, ul1);
                upperRatio[2 * (k - start)] = oscillators.upperCurveRatio (2 * k, MetallicShaper::curveArgument (uu0));
                upperRatio[2 * (k - start) + 1] = oscillators.upperCurveRatio (2 * k + 1, MetallicShaper::curveArgument (uu1));
                lowerRatio[2 * (k - start)] = brumvelt_voices::ratioOverExpm1 (MetallicShaper::curveArgument (ul0));
                lowerRatio[2 * (k - start) + 1] = brumvelt_voices::ratioOverExpm1 (MetallicShaper::curveArgument (ul1));
            }

            // When no sample of the stretch can stop the voice, the silence detector
            // catches up on the whole stretch at its end.
            if (silenceCannotStopWithin (end - start))
            {
                for (; i < end; ++i)
                {
                    smoothedTone -= (smoothedTone - tone) * toneSmoothing;
                    const double z0 = subSample (upperRatio[2 * (i - start)], lowerRatio[2 * (i - start)]);
                    const double z1 = subSample (upperRatio[2 * (i - start) + 1], lowerRatio[2 * (i - start) + 1]);
                    out[i] = downsampler.down (z0, z1);
                }
                trackSilenceBlock (out + start, end - start);
            }
            for (; i < end && active; ++i)
            {
                smoothedTone -= (smoothedTone - tone) * toneSmoothing;
                const double z0 = subSample (upperRatio[2 * (i - start)], lowerRatio[2 * (i - start)]);
                const double z1 = subSample (upperRatio[2 * (i - start) + 1], lowerRatio[2 * (i - start) + 1]);
                const double y = downsampler.down (z0, z1);
                trackSilence (y);
                out[i] = y;
            }

            // Fell silent within the stretch: the upsamplers stop where the voice did.
            if (i < end)
            {
                upperUpsampler = upperAtStart;
                lowerUpsampler = lowerAtStart;
                for (int k = start; k < i; ++k)
                {
                    double u0 = 0.0, u1 = 0.0;
                    upperUpsampler.up (upperIn[k], u0, u1);
                    lowerUpsampler.up (lowerIn[k], u0, u1);
                }
            }
        }

        trackQuietSamples (end - i);
        for (; i < end; ++i)
        {
            smoothedTone -= (smoothedTone - tone) * toneSmoothing;
            out[i] = 0.0;
        }
    }

    DrumMachineInstrument::render (n);
}
