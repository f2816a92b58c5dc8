/*
 * Steps a one-pole envelope through its stages, one process() call per sample. The time setters
 * turn milliseconds into coefficients at the current sample rate, and each moving stage copies its
 * coefficient and target on entry, so a changed attack, decay or release time is heard only when
 * that stage next begins. After the sample rate changes, prepare() must run to bring the
 * coefficients and hold length up to date.
 */
#include "dsp/AttackHoldReleaseEnvelope.h"

#include "dsp/SampleRateConstants.h"

#include <cmath>

AttackHoldReleaseEnvelope::AttackHoldReleaseEnvelope (const SampleRateConstants& constants)
    : rateConstants (&constants)
{
    setAttackTime (attackTime);
    setDecayTime (decayTime);
    setReleaseTime (releaseTime);
}

// After the given time, `base` is the fraction of the distance still left: 50 ms at 48000 Hz is
// 2400 samples, and base 0.368 leaves 36.8% after them. A zero or negative time gives 1.0, which
// lands on the target in one step.
double AttackHoldReleaseEnvelope::coefficientFor (double ms, double base) const
{
    const double n = ms * rateConstants->sampleRate / 1000.0;
    if (ms == 0.0 || ! (n > 0.0))
        return 1.0;
    return 1.0 - std::pow (base, 1.0 / n);
}

void AttackHoldReleaseEnvelope::prepare()
{
    setAttackTime (attackTime);
    setDecayTime (decayTime);
    setHoldTime (holdTime);
    setReleaseTime (releaseTime);
}

void AttackHoldReleaseEnvelope::reset() noexcept
{
    state = State::idle;
    value = target = 0.0;
}

// A target below 0.99 would keep the attack from ever ending, as decay starts only once the value
// gets there.
void AttackHoldReleaseEnvelope::setAttackShape (double newTarget, double base)
{
    attackTarget = newTarget;
    attackBase = base;
    setAttackTime (attackTime);
}

void AttackHoldReleaseEnvelope::setAttackTime (double ms) { attackTime = ms; attackCoefficient = coefficientFor (ms, attackBase); }
void AttackHoldReleaseEnvelope::setDecayTime (double ms) { decayTime = ms; decayCoefficient = coefficientFor (ms, decayBase); }
void AttackHoldReleaseEnvelope::setReleaseTime (double ms) { releaseTime = ms; releaseCoefficient = coefficientFor (ms, decayBase); }
void AttackHoldReleaseEnvelope::setHoldTime (double ms) { holdTime = ms; holdLength = ms * rateConstants->sampleRate / 1000.0; }

void AttackHoldReleaseEnvelope::process (double& out) noexcept
{
    if (state == State::idle || state == State::attack || state == State::decay || state == State::release)
        value -= (value - target) * coefficient;

    if (state == State::start)
    {
        startCounter += 1.0;
        if (startCounter >= startLength)
        {
            state = State::attack;
            target = attackTarget;
            coefficient = attackCoefficient;
            value -= (value - target) * coefficient;   // the attack step still runs this sample
        }
        // Overwritten by the attack case below when the start stage has just ended.
        out = 0.0;
    }

    switch (state)
    {
        case State::attack:
            if (value >= 0.99)
            {
                state = State::decay;
                value = 1.0;
                target = sustainLevel;
                coefficient = decayCoefficient;
            }
            out = value * 1.01010101 * outputGain;
            break;
        case State::decay:
            if (value - 0.01 < sustainLevel)
            {
                state = State::hold;
                value = sustainLevel;
                holdCounter = 0.0;
            }
            out = value * outputGain;
            break;
        case State::hold:
            // The hold length is read live, so setHoldTime() also affects a hold under way.
            if (holdCounter >= holdLength)
            {
                state = State::release;
                coefficient = releaseCoefficient;
                target = 0.0;
            }
            else
            {
                holdCounter += 1.0;
            }
            out = value * outputGain;
            break;
        case State::release:
            out = value * outputGain;
            // Tested after the gain, so a gain of zero ends the release on its first sample.
            if (std::abs (out) < 5.960464478e-08)
            {
                state = State::idle;
                value = 0.0;
                target = 0.0;
            }
            break;
        case State::idle:
        case State::start:
            break;
    }
}
