/*
 * Drives two metallic voices at twice the host rate. Each render passes renderAtTwiceRate a
 * callback that runs stepDrives twice: with the gate test until the gate has ended, then without
 * it for the rest of the count. The drives written there feed the shaper, and nothing returns from
 * the shaper to the envelopes, so a whole stretch can be computed ahead. Envelope state lives in
 * members between calls, which lets long stretches and two-step calls follow one another. hatRates
 * must be set before the filter, coefficients and pulse period derived from it.
 */
#include "engine/voices/BrumveltHiHats.h"

#include <cmath>

//==============================================================================
BrumveltHiHat::BrumveltHiHat (const SampleRateConstants& constants, OscillatorBank& oscillatorBank, double gain)
    : BrumveltInstrument (constants), oscillators (oscillatorBank)
{
    outputGain *= gain;
    hatRates.sampleRate = -1.0;
    // 44100 Hz serves while rateConstants holds no positive rate; otherwise twice the host rate
    // replaces it.
    hatRates.setSampleRate (44100.0);
    if (rateConstants.sampleRate > 0.0)
        hatRates.setSampleRate (2.0 * rateConstants.sampleRate);
}

void BrumveltHiHat::prepare()
{
    BrumveltInstrument::prepare();
    if (rateConstants.sampleRate > 0.0)
        hatRates.setSampleRate (2.0 * rateConstants.sampleRate);
    // Needs the updated hatRates, since the filter runs on sub-samples. The second argument is 1 /
    // (2 x 0.9).
    shaper.highPass = brumvelt_voices::Biquad::highPass (8200.0, 0.5555555555555556, hatRates.sampleRate); // Q 0.9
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
    return shaped (L, MetallicShaper::emphasis (L, drive));
}

//==============================================================================
BrumveltClosedHiHat::BrumveltClosedHiHat (const SampleRateConstants& constants, OscillatorBank& oscillatorBank)
    : BrumveltHiHat (constants, oscillatorBank, gainFactor) {}

void BrumveltClosedHiHat::setDecay (double v) noexcept
{
    // The coefficient is loaded when the gate ends, so a release already running keeps its old
    // one. Before rate scaling, v = 0 gives 0.004 and v = 1 gives 0.00025.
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
    // Counted in sub-samples: at a host rate of 44100 Hz this is 88200 x 0.001125 = 99.225. The
    // envelope is not cleared, so a new strike rises from the level still sounding.
    gateCountdown = hatRates.sampleRate * 0.001125;
    target = 0.723;
    envelopeCoefficient = 0.2 * hatRates.slowCoefficientScale;
}

// The envelope steps for sub-samples [j, count), writing the drive each one's
// shaper runs with. GateMayEnd: the gate countdown may still reach zero (false once it
// is at or below -1).
template <bool GateMayEnd>
int BrumveltClosedHiHat::stepDrives (int j, int count, double* drives) noexcept
{
    const double v = velocity, decayCoef = decayCoefficient;
    double countdown = gateCountdown, targetLevel = target, coefficient = envelopeCoefficient;
    double env = envelope, d = drive;

    if (! GateMayEnd)
    {
        // Target and coefficient hold: the step as a multiply-add. A sample's second
        // sub-sample steps from its first as usual, while the next sample's first steps
        // straight from it by two (factors squared): a chain of one step per sample. Pairs
        // start at a sample's first sub-sample (even j), wherever the call starts.
        const double keep = 1.0 - coefficient, pull = targetLevel * v * coefficient;
        // Two steps in one: keep x (keep x env + pull) + pull. With keep 0.9, pull 0.1 and env
        // 0.5, single steps give 0.55 then 0.595, and so does 0.81 x 0.5 + 0.19.
        const double keepTwice = keep * keep, pullTwice = pull * keep + pull;
        if (j < count && (j & 1) != 0)
        {
            drives[j++] = d;
            env = env * keep + pull;
            d = juce::jmin (env, 1.0);
        }
        for (; j + 2 <= count; j += 2)
        {
            drives[j] = d;
            // The cap applies to the drive alone; env itself carries on uncapped.
            drives[j + 1] = juce::jmin (env * keep + pull, 1.0);
            env = env * keepTwice + pullTwice;
            d = juce::jmin (env, 1.0);
        }
        if (j < count)
        {
            drives[j++] = d;
            env = env * keep + pull;
            d = juce::jmin (env, 1.0);
        }
    }

    for (; j < count; ++j)
    {
        // Leaves before using up sub-sample j, so the returned index is where the ungated pass
        // takes over. From 99.225 the last step taken starts at -0.775, the 101st.
        if (GateMayEnd && ! (countdown > -1.0))
            break;

        const double c = countdown;
        countdown -= 1.0;

        if (GateMayEnd && brumvelt_voices::truncatesToZero (c))
        {
            coefficient = decayCoef;
            targetLevel = 0.0;
        }

        // The shaper gets the drive of the previous step, hence d is kept in a member across
        // calls.
        drives[j] = d;
        env -= (env - targetLevel * v) * coefficient;
        d = juce::jmin (env, 1.0);
    }

    gateCountdown = countdown;
    target = targetLevel;
    envelopeCoefficient = coefficient;
    envelope = env;
    drive = d;
    return j;
}

void BrumveltClosedHiHat::render (int numSamples)
{
    // The inner call runs first. If the gate outlasts the count it returns count, and the outer
    // call has no steps to do.
    renderAtTwiceRate (
        numSamples,
        [this] (int count, double* drives) { stepDrives<false> (stepDrives<true> (0, count, drives), count, drives); });
}

//==============================================================================
BrumveltOpenHiHat::BrumveltOpenHiHat (const SampleRateConstants& constants, OscillatorBank& oscillatorBank)
    : BrumveltHiHat (constants, oscillatorBank, gainFactor) {}

void BrumveltOpenHiHat::setDecay (double v) noexcept
{
    decay = v;
    // Takes effect when the next pulse starts, as the running countdown is left alone.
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
    // A new strike lifts an earlier choke. The pulse countdown is not restarted, so the first
    // pulse can fall at a different distance from each strike.
    choked = false;
    coefficient2 = hatRates.slowCoefficientScale * 0.03;
    damper = 0.0;
}

// The envelope and damper steps for sub-samples [j, count), writing the drive
// each one's shaper runs with. GateMayEnd: the gate countdown may still reach zero (false
// once it is at or below -1).
template <bool GateMayEnd>
int BrumveltOpenHiHat::stepDrives (int j, int count, double* drives) noexcept
{
    const double s2 = hatRates.slowCoefficientScale;
    const double damperPull = s2 * 7e-5, damperKeep = 1.0 - damperPull;
    const double chokedCoefficient = rateConstants.slowCoefficientScale * 0.002;
    const double v = velocity;
    const int pulsePeriod = period;
    const bool isChoked = choked;
    double countdown = gateCountdown, targetLevel = target, c1 = coefficient1, c2 = coefficient2;
    int pulses = pulseCountdown, length = pulseLength;
    double level = pulseLevel, damp = damper, e1 = envelope1, e2 = envelope2, d = drive;

    for (; j < count; ++j)
    {
        if (GateMayEnd && ! (countdown > -1.0))
            break;

        const double c = countdown;
        countdown -= 1.0;

        if (GateMayEnd && brumvelt_voices::truncatesToZero (c))
        {
            targetLevel = 0.0;
            c1 = s2 * 6.25e-4;
            c2 = s2 * 2e-5;
        }

        const int p = pulses;
        --pulses;

        if (p == 0)
        {
            // Softer strikes push the damper harder: 117 at velocity 0, 90 at velocity 1.
            level = 90.0 - v * 27.0 + 27.0;
            // At 88200 Hz this truncates to 8, and the level then acts for 8 sub-samples. Pulses
            // start period + 1 sub-samples apart, because the countdown passes through zero.
            length = static_cast<int> (hatRates.sampleRate * 1e-4);
            pulses = pulsePeriod;
        }

        const int q = length;
        // Rests at -1 after a pulse, so the q == 0 test fires once per completed pulse.
        if (length >= 0)
            --length;

        if (q == 0)
            level = 0.0;

        // A damper above one half speeds up the second envelope: the factor grows from 2e-5 at 0.5
        // to 5.2e-4 at 1. Once the damper falls back, the last value stays in c2.
        if (damp > 0.5)
            c2 = ((damp - 0.5) * 0.001 + 2e-5) * s2;

        // The steps as multiply-adds: one multiply and one addition from a value to the next.
        // Between pulses the damper only decays from at most 1, so its cap has nothing to do.
        if (level == 0.0)
            damp *= damperKeep;
        else
            damp = juce::jmin (damp * damperKeep + level * damperPull, 1.0);

        drives[j] = d;
        // Taken before the envelopes move on. The offset brings the drive to exactly zero once the
        // weighted sum is at or below 0.05.
        d = juce::jmax (0.25 * e1 + e2 - 0.05, 0.0);

        // Comes after the gate and damper cases so that it overrides both coefficients.
        if (isChoked)
            c1 = c2 = chokedCoefficient;

        e1 = e1 * (1.0 - c1) + v * targetLevel * c1;
        // Uses the e1 just updated, so swapping these two lines would delay the second envelope by
        // a step.
        e2 = e2 * (1.0 - c2) + e1 * c2;
    }

    gateCountdown = countdown;
    target = targetLevel;
    coefficient1 = c1;
    coefficient2 = c2;
    pulseCountdown = pulses;
    pulseLength = length;
    pulseLevel = level;
    damper = damp;
    envelope1 = e1;
    envelope2 = e2;
    drive = d;
    return j;
}

void BrumveltOpenHiHat::render (int numSamples)
{
    // Dropping the gate test in the second pass is valid because the countdown only falls until
    // the next noteOn or reset.
    renderAtTwiceRate (
        numSamples,
        [this] (int count, double* drives) { stepDrives<false> (stepDrives<true> (0, count, drives), count, drives); });
}
