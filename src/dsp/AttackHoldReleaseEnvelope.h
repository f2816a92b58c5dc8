#pragma once

class SampleRateConstants;

// One-shot envelope for triggered modulation: start, attack, decay, hold, release.
class AttackHoldReleaseEnvelope
{
public:
    enum class State { idle, start, attack, decay, hold, release };

    explicit AttackHoldReleaseEnvelope (const SampleRateConstants& constants);

    // The times' coefficients again for the current rate.
    void prepare();
    // Idle at zero.
    void reset() noexcept;

    void setAttackTime (double ms);
    void setDecayTime (double ms);
    void setReleaseTime (double ms);
    void setHoldTime (double ms);
    // The level the attack heads for (it ends at 0.99) and the base of its coefficient.
    void setAttackShape (double target, double base);
    void setOutputGain (double gain) noexcept { outputGain = gain; }

    // Restarts from the current value (a retrigger does not jump).
    void trigger() noexcept { state = State::start; startCounter = 0.0; }

    // One sample; `out` is written only while the envelope runs, so the caller presets it.
    void process (double& out) noexcept;
    // One sample, 0 while idle.
    double processSample() noexcept { double o = 0.0; process (o); return o; }

    State getState() const noexcept { return state; }
    double getValue() const noexcept { return value; }

private:
    double coefficientFor (double ms, double base) const;

    const SampleRateConstants* rateConstants;
    State state = State::idle;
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
};
