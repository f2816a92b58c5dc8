#pragma once

class SampleRateConstants;

// One-shot envelope for triggered modulation: start, attack, decay, hold, release.
class AttackHoldReleaseEnvelope
{
public:
    enum State { Idle = 0, Start, Attack, Decay, Hold, Release };

    explicit AttackHoldReleaseEnvelope (const SampleRateConstants& constants);

    void setAttackTime (double ms);
    void setDecayTime (double ms);
    void setReleaseTime (double ms);
    void setHoldTime (double ms);

    // Restarts from the current value (a retrigger does not jump).
    void trigger() noexcept { state = Start; startCounter = 0.0; }

    // One sample; `out` is written only while the envelope runs, so the caller presets it.
    void process (double& out) noexcept;
    double process() noexcept { double o = 0.0; process (o); return o; }

    const SampleRateConstants* rateConstants;
    int state = Idle;
    double startLength = 0.0;
    double attackCoefficient = 1.0, decayCoefficient = 1.0;
    double sustainLevel = 1.0;
    double holdLength = 0.0;
    double releaseCoefficient = 1.0;
    double outputGain = 1.0;
    double attackTime = 0.0, decayTime = 50.0, holdTime = 0.0, releaseTime = 50.0;
    double startCounter = 0.0, holdCounter = 0.0;
    double target = 0.0, attackTarget = 2.0, coefficient = 0.0, value = 0.0;
    double attackBase = 0.736, decayBase = 0.368;

private:
    double coefficientFor (double ms, double base) const;
};
