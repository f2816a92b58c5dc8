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
    coefficient1 = coefficient1For (decayMultiplier);
    coefficient2 = coefficient2For (decayMultiplier);
    coefficient3 = coefficient3For (decayMultiplier);
    coefficient4 = coefficient4For (decayMultiplier);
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
    using brumvelt_voices::Biquad;
    shapers.setHighPasses (Biquad::highPass (9200.0, 0.3333333333333333, cymbalRates.sampleRate),  // Q 1.5
                           Biquad::highPass (3300.0, 0.7142857142857143, cymbalRates.sampleRate)); // Q 0.7
}

void BrumveltCymbal::noteOn (double x)
{
    DrumMachineInstrument::noteOn (x);

    const double s2 = cymbalRates.slowCoefficientScale;
    velocity = x * (double) 2.645f;
    gateCountdown = cymbalRates.sampleRate * 0.001125;
    coefficient4 = s2 * 4e-4;
    target = 1.0;
    coefficient1 = coefficient2 = s2 * 0.05;
    coefficient3 = s2 * 0.1;
}

// One sub-sample of both paths from the curve ratios of their inputs and the drives the
// envelope steps wrote for it.
forcedinline double BrumveltCymbal::shapeSubSample (const double* ratio, const double* drive) noexcept
{
    // Upper path: the hi-hat shaper with its own 9200 Hz high-pass. Lower path: a stronger
    // curve and a 3300 Hz high-pass. Both integrate side by side.
    double integrated[2];
    shapers.integrateStretch (ratio, drive, integrated, 1);

    const double L1 = integrated[0];
    const double W = integrated[1];
    const auto r = MetallicShaper::reciprocalOfExpPlusOne (emphasisArguments (simd::Double2 { L1, W }));
    return mixed (smoothedTone, L1, drive[0], r.get (0), W, r.get (1));
}

// The envelope steps for sub-samples [j, count): they never see the shapers, so
// they run first, writing the pair of drives each sub-sample's shapers run with.
// GateMayEnd: the gate countdown may still reach zero (false once it is at or below -1).
template <bool GateMayEnd>
forcedinline int BrumveltCymbal::stepDrives (int j, int count, double* drives) noexcept
{
    const double v = velocity;
    double countdown = gateCountdown, targetLevel = target;
    double env1 = envelope1, env2 = envelope2, env3 = envelope3, env4 = envelope4;
    double c1 = coefficient1, c2 = coefficient2, c3 = coefficient3, c4 = coefficient4;
    double upper = upperDrive, lower = lowerDrive;

    if (! GateMayEnd)
    {
        // Targets and coefficients hold: the steps as multiply-adds, shorter chains.
        const double g = targetLevel * v;
        const double k1 = 1.0 - c1, k2 = 1.0 - c2, k3 = 1.0 - c3, k4 = 1.0 - c4;
        const double p1 = g * c1, p2 = g * c2, p3 = g * c3;
        for (; j < count; ++j)
        {
            drives[2 * j] = upper;
            drives[2 * j + 1] = lower;
            env1 = env1 * k1 + p1;
            env2 = env2 * k2 + p2;
            upper = juce::jmax (1.4 * env1 + 0.35 * env2 - 0.1, 0.0);
            env3 = env3 * k3 + p3;
            env4 = env4 * k4 + env3 * c4;
            lower = juce::jmax (1.26 * env4 - 0.1, 0.0);
        }
    }

    for (; j < count; ++j)
    {
        if (GateMayEnd && ! (countdown > -1.0))
            break;

        const double c = countdown;
        countdown -= 1.0;

        if (GateMayEnd && brumvelt_voices::truncatesToZero (c))
        {
            targetLevel = 0.0;
            c1 = coefficient1For (decayMultiplier);
            c2 = coefficient2For (decayMultiplier);
            c3 = coefficient3For (decayMultiplier);
            c4 = coefficient4For (decayMultiplier);
        }

        drives[2 * j] = upper;
        drives[2 * j + 1] = lower;

        const double g = targetLevel * v;
        env1 -= (env1 - g) * c1;
        env2 -= (env2 - g) * c2;
        upper = juce::jmax (1.4 * env1 + 0.35 * env2 - 0.1, 0.0);
        env3 -= (env3 - g) * c3;
        env4 -= (env4 - env3) * c4;
        lower = juce::jmax (1.26 * env4 - 0.1, 0.0);
    }

    gateCountdown = countdown;
    target = targetLevel;
    envelope1 = env1;
    envelope2 = env2;
    envelope3 = env3;
    envelope4 = env4;
    coefficient1 = c1;
    coefficient2 = c2;
    coefficient3 = c3;
    coefficient4 = c4;
    upperDrive = upper;
    lowerDrive = lower;
    return j;
}

// The curve ratios of a stretch's sub-samples, a pair each (upper path, lower path), into
// curveRatios: the upper path's taken from a stretch a hat kept when its stage matches.
// A sample's ratios are found together beside the upsamplers' chains.
void BrumveltCymbal::findCurveRatios (int start, int end, const double* upperIn, const double* lowerIn) noexcept
{
    using simd::Double2;
    using brumvelt_voices::ratioOverExpm1;
    double* ratios = curveRatios.data();

    // A sample's two sub-samples come out of an upsampler side by side; the pairs of both paths
    // are interleaved by lane (upper, lower) per sub-sample.
    UpsamplerLanes lowerUp (lowerUpsampler);
    if (const double* shared = oscillators.sharedUpperRatios (start, end - start, upperIn + start, upperUpsampler))
    {
        for (int k = start; k < end; ++k)
        {
            const Double2 upper = Double2::load_unaligned (shared + 2 * (k - start));
            const Double2 lower = ratioOverExpm1 (MetallicShaper::curveArgument (lowerUp.up (lowerIn[k])));
            double* r = ratios + 4 * (k - start);
            xsimd::zip_lo (upper, lower).store_unaligned (r);
            xsimd::zip_hi (upper, lower).store_unaligned (r + 2);
        }
    }
    else
    {
        UpsamplerLanes upperUp (upperUpsampler);
        for (int k = start; k < end; ++k)
        {
            const Double2 upper = MetallicShaper::curveArgument (upperUp.up (upperIn[k]));
            const Double2 lower = MetallicShaper::curveArgument (lowerUp.up (lowerIn[k]));
            double* r = ratios + 4 * (k - start);
            ratioOverExpm1 (xsimd::zip_lo (upper, lower)).store_unaligned (r);
            ratioOverExpm1 (xsimd::zip_hi (upper, lower)).store_unaligned (r + 2);
        }
        upperUp.putBack (upperUpsampler);
    }
    lowerUp.putBack (lowerUpsampler);
}

// A stretch no sample of which can stop the voice: the envelopes run first, then both
// shapers, then the exps of the emphases in a loop of their own (they feed nothing back),
// then the mix and the way down; the silence detector catches up at the end.
void BrumveltCymbal::renderStretchAtOnce (int start, int end, double* out) noexcept
{
    const double* ratios = curveRatios.data();
    const int count = 2 * (end - start);
    double* drives = stretchDrives.data();
    double* integrated = stretchIntegrated.data();
    double* e = stretchExps.data();
    stepDrives<false> (stepDrives<true> (0, count, drives), count, drives);
    shapers.integrateStretch (ratios, drives, integrated, count);

    for (int k = 0; k < 2 * count; k += 2)
        MetallicShaper::reciprocalOfExpPlusOne (emphasisArguments (simd::Double2::load_unaligned (integrated + k))).store_unaligned (e + k);

    // A sample's two sub-samples mixed side by side (the first in lane 0), then taken down with
    // the half-band's two branches in the lanes of one register.
    using simd::Double2;
    DownsamplerLanes down (downsampler);
    double toneNow = smoothedTone;
    for (int i = start, k = 0; i < end; ++i, k += 4)
    {
        toneNow = nextTone (toneNow);
        auto firstAndSecond = [k] (const double* p, int lane)
        {
            const Double2 first = Double2::load_unaligned (p + k), second = Double2::load_unaligned (p + k + 2);
            return lane == 0 ? xsimd::zip_lo (first, second) : xsimd::zip_hi (first, second);
        };
        out[i] = down.down (mixed (toneNow, firstAndSecond (integrated, 0), firstAndSecond (drives, 0), firstAndSecond (e, 0),
                                   firstAndSecond (integrated, 1), firstAndSecond (e, 1)));
    }
    down.putBack (downsampler);
    smoothedTone = toneNow;
    trackSilenceBlock (out + start, end - start);
}

void BrumveltCymbal::render (int numSamples)
{
    const int n = juce::jmin (renderableSamples (numSamples),
                              oscillators.upperBand.getNumSamples(),
                              oscillators.lowerBand.getNumSamples());
    double* out = n > 0 ? voiceBuffer.getWritePointer (0) : nullptr;
    const double* upperIn = n > 0 ? oscillators.upperBand.getReadPointer (0) : nullptr;
    const double* lowerIn = n > 0 ? oscillators.lowerBand.getReadPointer (0) : nullptr;
    shapers.setFactors (MetallicShaper::factorsFor (0.5 * cymbalRates.slowCoefficientScale, cymbalRates.sampleRate),
                        MetallicShaper::factorsFor (0.3 * cymbalRates.slowCoefficientScale, cymbalRates.sampleRate));

    // A stretch's input is raised and the curve ratios of both paths found first, then the
    // shaping runs, the whole stretch at once when it cannot fall silent, else per sample.
    for (int start = 0; start < n; start += stretchLength)
    {
        const int end = juce::jmin (n, start + stretchLength);
        int i = start;

        if (active)
        {
            const HalfBandStage upperAtStart = upperUpsampler, lowerAtStart = lowerUpsampler;
            findCurveRatios (start, end, upperIn, lowerIn);

            if (silenceCannotStopWithin (end - start))
            {
                renderStretchAtOnce (start, end, out);
                i = end;
            }
            for (; i < end && active; ++i)
            {
                smoothedTone = nextTone (smoothedTone);
                const double* r = curveRatios.data() + 4 * (i - start);
                double drives[4];
                stepDrives<false> (stepDrives<true> (0, 2, drives), 2, drives);
                const double z0 = shapeSubSample (r, drives);
                const double z1 = shapeSubSample (r + 2, drives + 2);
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
            smoothedTone = nextTone (smoothedTone);
            out[i] = 0.0;
        }
    }

    DrumMachineInstrument::render (n);
}
