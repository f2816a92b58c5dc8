#include "engine/Instrument.h"

#include <algorithm>
#include <cmath>

DrumMachineInstrument::DrumMachineInstrument (const SampleRateConstants& constants)
    : rateConstants (constants), strip (*this, constants), fade (constants)
{
    voiceBuffer.clear();
    sidechainBuffer.clear();
    silenceFollowerFactor = 1.0 - (double) constants.slowCoefficientScaleF * silenceFollowerDecay;
    fade.prepare();
}

void DrumMachineInstrument::prepare()
{
    fade.prepare();
    strip.prepare();
    active = false;
    silenceFollowerFactor = 1.0 - (double) rateConstants.slowCoefficientScaleF * silenceFollowerDecay;
}

void DrumMachineInstrument::noteOn (double)
{
    triggeredFlag.exchange (1);
    active = true;
    silenceFollower = 1.0;
    sounding = true;
}

void DrumMachineInstrument::render (int n)
{
    if (n > 0)
    {
        n = juce::jmin (n, voiceBuffer.getNumSamples());
        if (feedsSidechain)
        {
            if (! voiceBuffer.hasBeenCleared())
                sidechainBuffer.copyFrom (0, 0, voiceBuffer, 0, 0, n);
            else if (! sidechainBuffer.hasBeenCleared())
                juce::FloatVectorOperations::clear (sidechainBuffer.getWritePointer (0), n);
        }
        double* x = voiceBuffer.getWritePointer (0);   // also flags the buffer not clear
        fade.process (x, n);
    }
    strip.process (n);
}

void DrumMachineInstrument::setBlockSize (int n)
{
    strip.setBlockSize (n);
    voiceBuffer.setSize (1, juce::jmax (1, n), false, true, true);
    sidechainBuffer.setSize (1, juce::jmax (1, n), false, true, true);
}

void DrumMachineInstrument::setEnabled (bool e) noexcept
{
    enabled = e;
    if (! e)
    {
        if (feedsSidechain && fade.getState() != GainFade::State::held)
            fade.startFadeOut();
    }
    else
    {
        fade.startFadeIn();
    }
}

void DrumMachineInstrument::resetForPresetLoad()
{
    strip.setProcessingEnabled (false);
    resetForRateChange();
}

void DrumMachineInstrument::resetForRateChange()
{
    strip.reset();
    if (! voiceBuffer.hasBeenCleared())
        voiceBuffer.clear();
    if (! sidechainBuffer.hasBeenCleared())
        sidechainBuffer.clear();
    active = false;
    resetVoice();
}

//==============================================================================
DrumMachineTrigger::DrumMachineTrigger (const SampleRateConstants& constants) : DrumMachineInstrument (constants)
{
    // A usable pulse even before the first prepare.
    setPulseRate (constants.sampleRate > 0.0 ? constants.sampleRate : 44100.0);
}

void DrumMachineTrigger::setPulseRate (double rate)
{
    pulsePeriod = rate * 0.9090909090909091;
    pulseCounter = pulsePeriod;
    pulseHarmonics = 2.0 * std::trunc (pulsePeriod * 0.5) + 1.0;
    pulseWidthOffset = std::trunc (pulsePeriod * 0.982);
    sizePulseSteps();
}

void DrumMachineTrigger::sharePulseSteps (DrumMachineTrigger& other)
{
    pulseSteps = other.pulseSteps;
    if (pulseSteps != &ownPulseSteps)
        ownPulseSteps = {};
}

void DrumMachineTrigger::sizePulseSteps()
{
    auto& t = *pulseSteps;
    if (t.period == pulsePeriod && t.harmonics == pulseHarmonics && t.widthOffset == pulseWidthOffset)
        return;
    // A hit starts at -60.1 and steps while the counter is under half the period.
    const size_t steps = (size_t) std::max (0.0, std::ceil (pulsePeriod * 0.5 + 60.1) + 2.0);
    for (auto* v : { &t.counter, &t.rising, &t.falling })
        v->assign (steps, 0.0);
    t.period = pulsePeriod;
    t.harmonics = pulseHarmonics;
    t.widthOffset = pulseWidthOffset;
    t.filled = 0;
}

void DrumMachineTrigger::prepare()
{
    DrumMachineInstrument::prepare();
    pulseIntegrator = pulseBaseline = 0.0;
    pulseSettled = false;
    restingSamples = 0;
    setPulseRate (rateConstants.sampleRate);
}

void DrumMachineTrigger::noteOn (double)
{
    triggeredFlag.exchange (1);
    active = true;
    silenceFollower = 1.0;
    pulseCounter = -60.1;
    sounding = true;
    pulseSettled = false;
}

double DrumMachineTrigger::impulse (double x) const noexcept
{
    const double pi = 3.141592653589793;
    const double den = pulseHarmonics * std::sin (pi * x / pulsePeriod);
    if (std::abs (den) < 1e-300)
        return 1.0;
    return std::sin (pi * x * pulseHarmonics / pulsePeriod) / den;
}

// The pulse in runs: steps whose impulse values are kept go in a tight loop (a kept value
// whose counter matches is the one its step stands for), others one at a time, then the
// baseline's glide after the pulse until it stops moving.
void DrumMachineTrigger::renderPulse (double* x, int n) noexcept
{
    const double s = rateConstants.slowCoefficientScale;
    auto& steps = *pulseSteps;
    const bool kept = steps.period == pulsePeriod && steps.harmonics == pulseHarmonics
                   && steps.widthOffset == pulseWidthOffset;
    const int numSteps = (int) steps.counter.size();
    // The pulse state in locals: the stores into the voice buffer could otherwise alias
    // the members and make every step reload them.
    double counter = pulseCounter, integrator = pulseIntegrator, baselineNow = pulseBaseline;
    bool settled = pulseSettled;
    const double half = pulsePeriod * 0.5;
    const double leak = 1.0 - s * 0.003;
    // The baseline follows the integrator; once a step leaves it where it was after the
    // pulse, every later step gives the same sample. Its rate is one factor (a multiply less
    // on the chain): within 1e-15 relative of (b - i) * s * 0.001, as the glide contracts.
    const double rate = s * 0.001;
    auto glide = [&] (double* out)
    {
        const double baseline = baselineNow - (baselineNow - integrator) * rate;
        settled = baseline == baselineNow && counter >= half;
        baselineNow = baseline;
        *out = (integrator - baselineNow) * 0.25;
    };
    for (int i = 0; i < n;)
    {
        if (settled)
        {
            std::fill (x + i, x + n, (integrator - baselineNow) * 0.25);
            break;
        }
        if (counter >= half)
        {
            while (i < n && ! settled)
                glide (x + i++);
            continue;
        }
        // The values are looked up by the counter they were computed from.
        const double k = std::floor (counter + 60.5);
        const int step = k >= 0.0 && k < (double) numSteps ? (int) k : -1;
        if (kept && step >= 0 && step < steps.filled)
        {
            const double* keptCounter = steps.counter.data() + step;
            const double* rising = steps.rising.data() + step;
            const double* falling = steps.falling.data() + step;
            const int limit = std::min (n - i, steps.filled - step);
            int j = 0;
            for (; j < limit && counter < half && keptCounter[j] == counter; ++j)
            {
                integrator = (integrator + rising[j] - falling[j]) * leak;
                counter += 1.0;
                glide (x + i + j);
            }
            i += j;
            if (j > 0)
                continue;
        }
        const double rising = impulse (counter + 1.0);
        const double falling = impulse (counter + pulseWidthOffset);
        if (kept && step >= 0 && step == steps.filled)
        {
            steps.counter[(size_t) step] = counter;
            steps.rising[(size_t) step] = rising;
            steps.falling[(size_t) step] = falling;
            ++steps.filled;
        }
        integrator = (integrator + rising - falling) * leak;
        counter += 1.0;
        glide (x + i++);
    }
    pulseCounter = counter;
    pulseIntegrator = integrator;
    pulseBaseline = baselineNow;
    pulseSettled = settled;
}

void DrumMachineTrigger::render (int n)
{
    if (n > 0)
    {
        n = juce::jmin (n, voiceBuffer.getNumSamples());
        // Settled pulse, resting strip, rings of zeros: every later sample of every output
        // would be exactly zero, so the pulse stops until the next hit.
        if (active && pulseSettled && restingSamples >= alignCapacity)
            active = false;
        double* x = voiceBuffer.getWritePointer (0);
        if (active)
            renderPulse (x, n);
        else
            std::fill (x, x + n, 0.0);
    }
    // Counts only bursts the strip wrote as silence from start to end (its resting path).
    const bool restingBefore = ! strip.isGateActive();
    DrumMachineInstrument::render (n);
    if (n > 0)
    {
        bool quiet = restingBefore && ! strip.isGateActive();
        const double* x = voiceBuffer.getReadPointer (0);
        for (int i = 0; i < n && quiet; ++i)
            quiet = ! (x[i] > SignalActivityGate::threshold || x[i] < -SignalActivityGate::threshold);
        restingSamples = quiet ? std::min (restingSamples + n, alignCapacity) : 0;
    }
}
