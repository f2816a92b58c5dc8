/*
 * Filters one or two channels with a trapezoidal state variable filter, whose mode picks how its
 * outputs are mixed. setFrequency() or setFrequencyFromTable() derives coefficients that both
 * channels share, and the process methods run each sample through one or two sections with state
 * kept per channel. reset() and setDoubleRate() set the period T but leave the coefficients alone,
 * so after a rate change one of them must run first and setFrequency() after it.
 */
#include "engine/dsp/StateVariableFilter.h"

#include "engine/SampleRateConstants.h"

#include <algorithm>
#include <cmath>

StateVariableFilter::StateVariableFilter (const SampleRateConstants& constants, double maxGainDb, double minGainDb)
    : rateConstants (&constants), maxDb (maxGainDb), minDb (minGainDb)
{
    reset();
    // Has to follow reset(), which writes offsetDecay itself.
    offsetDecay = 1.0 - (double) (0.00005f * constants.slowCoefficientScaleF);
}

void StateVariableFilter::reset() noexcept
{
    const double fs = rateConstants->sampleRate > 0.0 ? rateConstants->sampleRate : 44100.0;
    T = (1.0 / fs) * periodMultiplier;
    twiceMultipliedRate = 2.0 * fs * rateMultiplier;
    for (int c = 0; c < 2; ++c)
        s1[c] = s2[c] = s1b[c] = s2b[c] = previousOutput[c] = switchOffset[c] = 0.0;
    offsetDecay = 1.0 - 0.001 * rateConstants->slowCoefficientScale;
}

void StateVariableFilter::setDoubleRate (bool doubled) noexcept
{
    // The two multipliers stay reciprocal, so T remains the period of the multiplied rate.
    rateMultiplier = doubled ? 2.0 : 1.0;
    periodMultiplier = doubled ? 0.5 : 1.0;
    const double fs = rateConstants->sampleRate > 0.0 ? rateConstants->sampleRate : 44100.0;
    T = (1.0 / fs) * periodMultiplier;
    twiceMultipliedRate = 2.0 * fs * rateMultiplier;
}

void StateVariableFilter::computeFromAnalog (double damping) noexcept
{
    if (mode == Bell)
        damping *= A;
    g = analogCoefficient * T / 2.0;
    const double b = stages == 1 ? damping / 4.0 : damping;
    // A larger damping gives a smaller R, so it acts like a Q: 1 with qOffset 0 gives R = 0.5, or
    // R = 2 when stages is 1. The sum b + qOffset must not be 0.
    R = 1.0 / (2.0 * b + 2.0 * qOffset);
    twoR = 2.0 * R;
    h = 1.0 / (1.0 + twoR * g + g * g);
}

void StateVariableFilter::setFrequency (double f, double damping) noexcept
{
    const double fs = rateConstants->sampleRate;
    // Coefficients are a pure function of these inputs; a settled smoother repeats them.
    if (f == memo.f && damping == memo.damping && fs == memo.fs && rateMultiplier == memo.rateMultiplier
        && T == memo.T && A == memo.A && m == memo.m && qOffset == memo.qOffset && mode == memo.mode
        && stages == memo.stages && angularFrequency == memo.angularFrequency
        && analogCoefficient == memo.analogCoefficient && g == memo.g && R == memo.R && twoR == memo.twoR
        && h == memo.h)
        return;
    // Stored before f is limited below, because the next call compares the value as passed in.
    memo.f = f;
    memo.damping = damping;
    memo.fs = fs;
    memo.rateMultiplier = rateMultiplier;
    memo.T = T;
    memo.A = A;
    memo.m = m;
    memo.qOffset = qOffset;
    memo.mode = mode;
    memo.stages = stages;
    if (f < 1e-4)
        f = 1e-5;
    // Stays 1 Hz short of half the working rate, where the tangent has its pole.
    f = std::min (f, (fs / 2.0) * rateMultiplier - 1.0);
    angularFrequency = f * 6.2831854820251465;
    const double x = T * angularFrequency / 2.0;
    // At 44100 Hz without doubling, 11025 Hz gives x = pi / 4 and a coefficient of 88200, from
    // which computeFromAnalog() gets g = 1.
    analogCoefficient = std::tan (x) * 2.0 * fs * rateMultiplier;
    if (mode == HighShelf)
        analogCoefficient *= m;
    else if (mode == LowShelf)
        analogCoefficient /= m;
    computeFromAnalog (damping);
    // The results are remembered as well, because setFrequencyFromTable() changes them without
    // touching the memo; a repeated setFrequency() must then compute again.
    memo.angularFrequency = angularFrequency;
    memo.analogCoefficient = analogCoefficient;
    memo.g = g;
    memo.R = R;
    memo.twoR = twoR;
    memo.h = h;
}

void StateVariableFilter::setFrequencyFromTable (double f, double damping) noexcept
{
    if (frequencyTable == nullptr || frequencyTableSize <= 0)
    {
        setFrequency (f, damping);
        return;
    }
    // The index is cut, not interpolated: 440.7 reads entry 440, and anything past the end reads
    // the last one. Entries replace analogCoefficient directly, so they must already be warped for
    // the current T.
    const int i = (int) std::clamp (f, 0.0, (double) (frequencyTableSize - 1));
    analogCoefficient = frequencyTable[i];
    computeFromAnalog (damping);
}

double StateVariableFilter::stage (double x, double& z1, double& z2, bool saturating) const noexcept
{
    // Solves hp = x - twoR * bp - lp for the current sample, with no delay in the loop. With g =
    // 1, twoR = 1, h = 1/3, x = 3 and empty states, hp, bp and lp are all 1 and both states become
    // 2.
    const double hp = (x - (g + twoR) * z1 - z2) * h;
    const double bp = g * hp + z1;
    const double lp = g * bp + z2;
    // The tanh bends only the stored state, so it shows from the next sample on; in the example
    // above z1 becomes about 1.76 instead of 2.
    z1 = saturating ? std::tanh (bp) + g * hp : g * hp + bp;
    z2 = g * bp + lp;
    return modeOutput (x, hp, bp, lp);
}

double StateVariableFilter::modeOutput (double x, double hp, double bp, double lp) const noexcept
{
    // At the centre frequency twoR * bp equals x, so Notch gives 0, AllPass gives -x and Bell
    // gives A * A * x. The shelves reach the same A * A gain at their own end and 1 at the other.
    switch (mode)
    {
        case LowPass:   return lp;
        case BandPass:  return bp;
        case HighPass:  return hp;
        case Notch:     return x - twoR * bp;
        case Peak:      return lp - hp;
        case LowPass2:  return lp;
        case Bell:      return x + (A * A - 1.0) * twoR * bp;
        case LowShelf:  return x + (A * A - 1.0) * lp + (A - 1.0) * twoR * bp;
        case HighShelf: return A * A * x + (1.0 - A * A) * lp + (1.0 - A) * A * twoR * bp;
        case AllPass:   return x - 2.0 * twoR * bp;
        default:        return x;
    }
}

double StateVariableFilter::run (int c, double x, bool saturating) noexcept
{
    // Bypass leaves the states frozen, so they resume from old values when another mode returns.
    if (mode == Bypass)
        return x;
    double y = stage (x, s1[c], s2[c], saturating);
    // A stages value of 1 means two sections in series, the second with its own state.
    if (stages == 1)
        y = stage (y, s1b[c], s2b[c], saturating);
    return y;
}

double StateVariableFilter::processMonoLinear (double x) noexcept
{
    double y = run (0, x, false);
    if (mode != previousMode)
    {
        previousMode = mode;
        // If the last output was 0.2 and the new mode gives 0.7, the offset is 0.5 and this sample
        // still leaves as 0.2.
        switchOffset[0] = y - previousOutput[0];
    }
    previousOutput[0] = y;
    y -= switchOffset[0];
    switchOffset[0] *= offsetDecay;
    return y;
}

double StateVariableFilter::processMonoSaturating (double x) noexcept
{
    const double y = run (0, x, true);
    // Mode changes are not evened out here; previousMode keeps its value, so the next linear or
    // stereo call handles them against this output.
    previousOutput[0] = y;
    return y;
}

void StateVariableFilter::processStereoLinear (double& left, double& right) noexcept
{
    processStereo (left, right, false);
}

void StateVariableFilter::processStereoSaturating (double& left, double& right) noexcept
{
    processStereo (left, right, true);
}

// A mode switch is heard as a step: the difference is taken out and decays away.
void StateVariableFilter::processStereo (double& left, double& right, bool saturating) noexcept
{
    const double yl = run (0, left, saturating);
    const double yr = run (1, right, saturating);
    if (mode != previousMode)
    {
        previousMode = mode;
        switchOffset[0] = yl - previousOutput[0];
        switchOffset[1] = yr - previousOutput[1];
    }
    // The raw outputs are kept, without the offset taken out.
    previousOutput[0] = yl;
    previousOutput[1] = yr;
    left = yl - switchOffset[0];
    right = yr - switchOffset[1];
    switchOffset[0] *= offsetDecay;
    switchOffset[1] *= offsetDecay;
}
