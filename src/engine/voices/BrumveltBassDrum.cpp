/*
 * Synthesises a drum hit by letting a short gate pulse excite two tuned resonators and shaping
 * their sum with two filters and a smoothed gain. The setters turn 0 to 1 controls into factors
 * and targets, noteOn arms the gate, and render derives the tunings for the block and lets
 * renderBlock make the samples. Filter and envelope state lives in members between calls;
 * renderBlock works on local copies and writes them back at its end.
 */
#include "engine/voices/BrumveltBassDrum.h"

#include "engine/PiConstants.h"

#include <cmath>

BrumveltBassDrum::BrumveltBassDrum (const SampleRateConstants& constants)
    : BrumveltInstrument (constants)
{
    outputGain *= gainFactor;
}

// Maps 0..1 to a factor of 0.5 to 1.5, so 0.5 leaves the resonators at their nominal pitch and 0
// puts the lower one at 30.67 Hz.
void BrumveltBassDrum::setTune (double v) noexcept
{
    tune = v;
    tuneFactor = v + 0.5;
}

void BrumveltBassDrum::updateAttack() noexcept
{
    // Attack 0 gives a shape of 1 and a 20 Hz cutoff; attack 1 gives 0 and 1600 Hz.
    attackShape = 1.0 - attack * attack;
    lowPassPole = std::exp (-twoPi * (1600.0 - 1580.0 * attackShape) / rateConstants.sampleRate);
    // Runs from about 4 at attack 0 down to 1 at attack 1, so the darkest setting gets the most
    // gain. Only the target moves here; renderBlock glides attackGain towards it.
    attackGainTarget = std::pow (16321.433236935407, 1.0 - attack) * 0.0001838186496918834 + 0.999816181350308;
}

void BrumveltBassDrum::setAttack (double v) noexcept
{
    attack = v;
    updateAttack();
}

void BrumveltBassDrum::setDecay (double v) noexcept
{
    decay = v;
    // A higher Decay means less damping: the factor falls from 1.5 to 0.5, taking the first
    // resonator's damping from 0.195 to 0.065.
    decayFactor = (1.0 - v) + 0.5;
}

void BrumveltBassDrum::setVoiceParameter (int id, double v)
{
    switch (id)
    {
        case 2: setTune (v); break;
        case 3: setAttack (v); break;
        case 4: setDecay (v); break;
        default: break;
    }
}

void BrumveltBassDrum::resetVoice()
{
    gate = 0.0;
    gateCountdown = 0.0;
    gateFollower = 0.0;
    highPassOutput = highPassPreviousInput = 0.0;
    lowPassState = 0.0;
    low1 = band1 = low2 = band2 = 0.0;
    resonator1Unlimited = 0.0;
    outputSmoother = 0.0;
    attackGain = attackGainTarget;
}

void BrumveltBassDrum::prepare()
{
    BrumveltInstrument::prepare();

    const double rate = rateConstants.sampleRate;

    highPassPole = std::exp (-twoPi * 30.0 / rate);
    // Scales the high-pass to unity gain at Nyquist.
    highPassGain = (highPassPole + 1.0) * 0.5;
    highPassOutput = highPassPreviousInput = 0.0;

    attackShape = 1.0 - attack * attack;
    lowPassPole = std::exp (-twoPi * (1600.0 - 1580.0 * attackShape) / rate);
    lowPassState = 0.0;

    F1 = 2.0 * std::sin (pi * tuneFactor * 61.34 / rate);
    F2 = 2.0 * std::sin (pi * tuneFactor * 130.0 / rate);
    damping1 = decayFactor * 0.13;
    damping2 = 0.285;
    low1 = band1 = low2 = band2 = 0.0;

    setTune (tune);
    setAttack (attack);
    setDecay (decay);
}

void BrumveltBassDrum::noteOn (double velocity)
{
    DrumMachineInstrument::noteOn (velocity);
    drive = velocity * 3.4385;
    gate = 1.0;
    // Counted in samples and usually fractional: at 44100 Hz it is 49.6125, so the gate is high
    // for 49 samples and drops on the 50th, when 0.6125 remains.
    gateCountdown = rateConstants.sampleRate * 0.001125;
    gateFollowerCoefficient = rateConstants.fastCoefficientScale * 0.006;
}

// render's steps for n samples through which `active` stays Sounding, with the state in
// registers.
template <bool Sounding>
void BrumveltBassDrum::renderBlock (double* out, int n, double tunedF1, double tunedF2, double tunedDamping1) noexcept
{
    const double smoothing = rateConstants.smoothingCoefficient, gainKeep = 1.0 - smoothing;
    const double gainTarget = attackGainTarget, hpGain = highPassGain, hpPole = highPassPole, outGain = outputGain;
    const double lpPole = lowPassPole, followerCoefficient = gateFollowerCoefficient, smootherCoefficient = outputSmoothing;
    const double drv = drive;
    // Substituting the updated low into the band step leaves b (1 - F (d + F)) + F (x - l); these
    // are the factors on b.
    const double keep1 = 1.0 - tunedF1 * (tunedDamping1 + tunedF1), keep2 = 1.0 - tunedF2 * (0.285 + tunedF2);
    const double followerKeep = 1.0 - followerCoefficient, smootherKeep = 1.0 - smootherCoefficient;
    double gain = attackGain, hpOut = highPassOutput, hpIn = highPassPreviousInput;
    double countdown = gateCountdown, g = gate, follower = gateFollower;
    double l1 = low1, b1 = band1, l2 = low2, b2 = band2, lp = lowPassState, smoother = outputSmoother;
    double unlimited = resonator1Unlimited;

    for (int i = 0; i < n; ++i)
    {
        gain = gain * gainKeep + gainTarget * smoothing;

        double s = 0.0;

        if (Sounding)
        {
            const double c = countdown;
            countdown -= 1.0;

            if (brumvelt_voices::truncatesToZero (c) && g != 0.0)
                g = 0.0;

            // The follower makes this a decaying pulse: full height at the gate's start, shrinking
            // as the follower rises, then negative once the gate drops.
            const double x = (g - follower) * drv;

            // The resonators' steps (l += F b; b += F (x - d b - l)) with the new band taken
            // straight from the old band and low: a short chain from band to band.
            const double fx1 = tunedF1 * (x - l1);
            // Order matters: fx1 has read the old low, and this must read the old band before the
            // next line replaces it.
            l1 += tunedF1 * b1;
            b1 = b1 * keep1 + fx1;
            unlimited = 0.1 * x + b1;
            // Limits positive peaks only, and only on the way out; the resonator's own state stays
            // unclipped.
            const double out1 = juce::jmin (unlimited, 1.1);

            const double fx2 = tunedF2 * (0.5 * x - l2);
            l2 += tunedF2 * b2;
            b2 = b2 * keep2 + fx2;
            const double out2 = juce::jmin (0.1 * x + b2, 1.1);

            lp = (out1 + 0.5 * out2) * (1.0 - lpPole) + lpPole * lp;
            follower = follower * followerKeep + g * followerCoefficient;

            smoother = smoother * smootherKeep + lp * smootherCoefficient;
            s = smoother;
        }

        s *= 0.2;
        // With the voice silent s is 0, so this rings out the high-pass tail rather than cutting
        // it off.
        hpOut = (s - hpIn) * hpGain + hpPole * hpOut;
        hpIn = s;

        out[i] = hpOut * outGain * gain;
    }

    attackGain = gain;
    highPassOutput = hpOut;
    highPassPreviousInput = hpIn;

    // The silent variant never advances these, so they keep their last sounding values.
    if (Sounding && n > 0)
    {
        gateCountdown = countdown;
        gate = g;
        gateFollower = follower;
        damping1 = tunedDamping1;
        F1 = tunedF1;
        F2 = tunedF2;
        low1 = l1;
        band1 = b1;
        low2 = l2;
        band2 = b2;
        lowPassState = lp;
        outputSmoother = smoother;
        resonator1Unlimited = unlimited;
    }
}

void BrumveltBassDrum::render (int numSamples)
{
    const int n = renderableSamples (numSamples);
    const double rate = rateConstants.sampleRate;
    double* out = n > 0 ? voiceBuffer.getWritePointer (0) : nullptr;

    // Tune and Decay only move between blocks.
    const double tunedDamping1 = decayFactor * 0.13;
    // An inactive voice skips the sine and passes the stored value, which renderBlock<false> does
    // not use.
    const double tunedF1 = n > 0 && active ? resonator1Sine.twiceSin (pi * tuneFactor * 61.34 / rate) : F1;
    const double tunedF2 = n > 0 && active ? resonator2Sine.twiceSin (pi * tuneFactor * 130.0 / rate) : F2;

    renderTrackingSilence (
        out, n,
        [&] (int from, int count) { renderBlock<true> (out + from, count, tunedF1, tunedF2, tunedDamping1); },
        [&] (int from, int count) { renderBlock<false> (out + from, count, tunedF1, tunedF2, tunedDamping1); });

    DrumMachineInstrument::render (n);
}
