#include "sequencer/Clock.h"

#include <cmath>

namespace
{
// Points closer than this (in samples) to a sample count as reached on it; keeps exact grid
// points from slipping a sample through floating-point noise.
constexpr double sampleTolerance = 1.0e-6;

// Longest schedule in samples; a longer wait is cut and the schedule recomputed when it ends.
constexpr double maxCountdown = 1 << 30;

// How early a guarded step may come: an eighth of its length (a host's rounded or jittering
// positions, a relocation close to the grid) and two samples (points fall on the first sample
// that reaches them).
constexpr double guardLeeway = 1.0 / 8.0;
constexpr double guardToleranceSamples = 2.0;

// How far back (in steps) a position may move over the start or end of the step the clock is in
// and still keep it: a host's wobbling or corrected positions, a latency that drops.
constexpr double holdLeeway = 1.0 / 4.0;
} // namespace

double Clock::usableTempo (double bpm) noexcept
{
    if (! (bpm > 0.0))
        return 0.0;
    return bpm < minTempo ? minTempo : (bpm > maxTempo ? maxTempo : bpm);
}

Clock::Clock() = default;

Clock::~Clock()
{
    // Waits for a delivery running on the message thread.
    notifier.stop();
}

double Clock::rateValueFor (int index) noexcept
{
    if (index < 0 || index > 12)
        return 0.0;
    return std::ldexp (1.0, index - 8);
}

double Clock::modifierFactorFor (int code) noexcept
{
    switch (code)
    {
        case 0: return 1.0;
        case 1: return 2.0 / 3.0;
        case 2: return 1.5;
        default: return 0.0;
    }
}

void Clock::setRate (int index)
{
    if (index == rate.rateIndex)
        return;
    rate.rateIndex = index;
    rate.rateValue = rateValueFor (index);
    rate.stepsPerBeat.exchange (rate.rateValue * rate.modifierFactor);
    dirty = true;
}

void Clock::setModifier (int code)
{
    if (code == rate.modifier)
        return;
    rate.modifier = code;
    rate.modifierFactor = modifierFactorFor (code);
    rate.stepsPerBeat.exchange (rate.rateValue * rate.modifierFactor);
    dirty = true;
}

bool Clock::setRateAndModifier (int index, int code)
{
    const bool changed = index != rate.rateIndex || code != rate.modifier;
    setRate (index);
    setModifier (code);
    return changed;
}

void Clock::setTempo (double bpm)
{
    bpm = usableTempo (bpm);

    if (bpm > 0.0 && bpm != tempo)
    {
        tempo = bpm;
        dirty = true;
    }
}

void Clock::setSampleRate (double hz)
{
    if (hz > 0.0 && std::isfinite (hz) && hz != sampleRate)
    {
        sampleRate = hz;
        dirty = true;
    }
}

void Clock::setGate (double fraction)
{
    if (fraction != gate)
    {
        gate = fraction;
        dirty = true;
    }
}

void Clock::setShuffle (double fraction)
{
    const double v = fraction < minShuffle ? minShuffle : juce::jmin (fraction, maxShuffle);
    if (v != pendingShuffle)
    {
        pendingShuffle = v;
        dirty = true;
    }
}

void Clock::anchorAt (double beats) noexcept
{
    anchorPosition = beats;
    samplesSinceAnchor = 0;
    anchorBeatsPerSample = beatsPerSample;
    position.exchange (beats);
}

void Clock::setPosition (double beats)
{
    const double current = position.load();

    if (beats == current || ! isUsablePosition (beats))
        return;

    // A jump of the position (a host's relocation or loop) plays the step it lands in at once,
    // once per step length; positions that merely wobble around the clock's own are no jump, and
    // nor is a loop that lands where the clock already is.
    if (std::abs (beats - current) * rate.stepsPerBeat.load() > guardLeeway && ! continuesCurrentStep (beats, current)
        && stepsSinceRelocation >= 1.0 - guardLeeway)
    {
        stepsSinceStart = 2.0;
        stepsSinceRelocation = 0.0;
    }

    anchorAt (beats);
    dirty = true;
}

double Clock::pairIndex (double p, double d) noexcept
{
    // Pair m spans (pairStart, pairEnd]; a point exactly on a boundary belongs to the pair it
    // ends. The index is fixed first and the boundaries derived from it, so that rounding of
    // p / e can never put p outside its own pair.
    const double e = 2.0 * d;
    double m = std::ceil (p / e);
    if (m * e < p)
        m += 1.0;
    else if ((m - 1.0) * e >= p)
        m -= 1.0;
    return m;
}

Clock::PairPoints Clock::pairPoints (double m, double d) const noexcept
{
    const double e = 2.0 * d;
    const double pairEnd = m * e;
    const double pairStart = pairEnd - e;
    const double oddStart = pairEnd - d + shuffle * d;
    return { pairStart, pairEnd, oddStart, pairStart + (oddStart - pairStart) * gate, oddStart + (pairEnd - oddStart) * gate };
}

void Clock::locateStep (double p, double d, int& step, double& stepStart) const noexcept
{
    // As recompute() finds it, except that a point on a step's start is in that step (recompute
    // counts it to the step before, whose end it is).
    const double m = pairIndex (p, d);
    const auto pair = pairPoints (m, d);
    const bool odd = p > pair.oddStart;
    step = 2 * ((int) m - 1) + (odd ? 1 : 0);
    stepStart = odd ? pair.oddStart : pair.start;

    if (const double nextStart = odd ? pair.end : pair.oddStart; p >= nextStart)
    {
        ++step;
        stepStart = nextStart;
    }
}

bool Clock::continuesCurrentStep (double beats, double current) noexcept
{
    const double spb = rate.stepsPerBeat.load();

    if (! running || stepCycle <= 0 || phase < 0 || lastStep < 0 || ! (spb > 0.0))
        return false;

    int step = 0;
    double stepStart = 0.0;
    locateStep (beats, 1.0 / spb, step, stepStart);

    // The same step of the cycle, reached as far in: the clock ran through the host's loop
    // ahead of the position the host reports and already played it.
    if ((step - lastStep) % stepCycle != 0
        || std::abs ((beats - stepStart) - (current - emittedStartPoint)) * spb > guardLeeway)
        return false;

    const double moved = stepStart - emittedStartPoint;
    lastStartedStep += step - lastStep;
    lastStep = step;
    emittedStartPoint = stepStart;
    lastEventPoint += moved;
    return true;
}

void Clock::resetSchedule() noexcept
{
    dirty = true;
    phase = -1;
    lastStep = -1;
    nextStep = -1;
}

void Clock::start (double beats)
{
    resetSchedule();
    running = true;
    stepsSinceStart = 2.0;
    stepsSinceRelocation = 2.0;
    stepsSinceLastStart = 4.0;
    stepsSincePreviousStart = 4.0;
    lastStartedStep = -(1 << 30); // no step: none follows it in turn
    guardedStepLeftOut = false;
    startStopFlag.exchange (1);
    anchorAt (isUsablePosition (beats) ? beats : 0.0);
}

void Clock::stop()
{
    if (! running)
        return;

    resetSchedule();
    anchorAt (0.0);
    running = false;
    startStopFlag.exchange (1);
}

void Clock::rebase (double originBeats)
{
    resetSchedule();
    anchorAt (juce::jmax (0.0, position.load() - originBeats));
}

void Clock::emit (int step, int kind) noexcept
{
    if (eventCount < maxEvents)
        events[(size_t) eventCount++] = { step, kind };
}

int Clock::samplesUntil (double point, double p, double samplesPerBeat) noexcept
{
    const double samples = (point - p) * samplesPerBeat - sampleTolerance;
    if (! (samples > 0.0))
        return 0;
    return samples >= maxCountdown ? (int) maxCountdown : (int) std::ceil (samples);
}

void Clock::recompute (double p) noexcept
{
    dirty = false;
    beatsPerSample = tempo / (sampleRate * 60.0);

    if (beatsPerSample != anchorBeatsPerSample)
        anchorAt (p);

    const double spb = rate.stepsPerBeat.load();
    if (! (spb > 0.0) || ! (beatsPerSample > 0.0) || ! isUsablePosition (p))
    {
        // No valid step length, tempo or position: stay silent until something changes.
        stepsPerSample = 0.0;
        countdown = -1;
        return;
    }

    guardStepsPerBeat = spb / (1.0 - juce::jmax (shuffle, pendingShuffle));
    stepsPerSample = beatsPerSample * guardStepsPerBeat;

    const double d = 1.0 / spb;
    const double S = sampleRate * 60.0 / tempo;

    if (holdCurrentStep (p, d))
    {
        countdown = samplesUntil (scheduledPoint, p, S);
        return;
    }

    const double m = pairIndex (p, d);
    auto pair = pairPoints (m, d);

    if (p <= pair.oddStart && shuffle != pendingShuffle)
    {
        shuffle = pendingShuffle;
        dirty = true;
        pair = pairPoints (m, d);
    }

    const auto [pairStart, pairEnd, oddStart, evenEnd, oddEnd] = pair;

    if (p < 0.0 && phase == -1)
    {
        phase = -1;
        nextPhase = 0;
        countdown = -1;
        lastStep = -1;
        nextStep = -1;
        return;
    }

    // The step sounding or just ended at p: the even step of the pair, or its odd step once p
    // passed the odd start (a p on the pair's end is still in its odd step).
    const int t = 2 * ((int) m - 1) + (p > oddStart ? 1 : 0);

    if (p <= evenEnd)
    {
        if (phase == 2 || (phase == 0 && lastStep != t))
            emit (lastStep, 1);
        if (phase != 0 || lastStep != t)
        {
            emit (t, 0);
            emittedStartPoint = pairStart;
            lastStep = t;
        }
        phase = 0;
        nextPhase = 1;
        scheduledPoint = evenEnd;
        nextStep = t;
    }
    else if (p <= oddStart)
    {
        if (phase == 0 || phase == 2)
            emit (lastStep, 1);
        if (startsInTurn (t, pairStart, evenEnd, p, d))
            return;
        phase = 1;
        nextPhase = 2;
        scheduledPoint = oddStart;
        nextStep = t + 1;
    }
    else if (p <= oddEnd)
    {
        if (phase == 0 || (phase == 2 && lastStep != t))
            emit (lastStep, 1);
        if (p > 0.0)
        {
            if (phase != 2 || lastStep != t)
            {
                emit (t, 0);
                emittedStartPoint = oddStart;
                lastStep = t;
            }
            phase = 2;
            nextPhase = 3;
        }
        else
        {
            // At or before zero the scheduled event is the start of the following step.
            phase = 3;
            nextPhase = 0;
        }
        scheduledPoint = oddEnd;
        nextStep = p > 0.0 ? t : t + 1;
    }
    else
    {
        if (phase == 0 || phase == 2)
            emit (lastStep, 1);
        if (p > 0.0 && startsInTurn (t, oddStart, oddEnd, p, d))
            return;
        phase = 3;
        nextPhase = 0;
        scheduledPoint = pairEnd;
        nextStep = t + 1;
    }

    countdown = samplesUntil (scheduledPoint, p, S);
}

bool Clock::holdCurrentStep (double p, double d) noexcept
{
    // The step the clock last started or ended, with its phase (0, 2 sounding; 1, 3 ended).
    if (phase < 0 || lastStep < 0 || (phase >= 2) != ((lastStep & 1) != 0))
        return false;

    const auto pair = pairPoints ((double) (lastStep / 2 + 1), d);
    const bool odd = (lastStep & 1) != 0;
    const double stepStart = odd ? pair.oddStart : pair.start;
    const double stepEnd = odd ? pair.oddEnd : pair.evenEnd;
    const bool ended = phase == 1 || phase == 3;

    // Only a position at or before the point the clock last passed, and no further back than
    // the leeway from the step's start: anything else is located afresh.
    if (! (p <= (ended ? stepEnd : stepStart)) || ! (p >= stepStart - holdLeeway * d))
        return false;

    if (ended)
    {
        nextPhase = odd ? 0 : 2;
        nextStep = lastStep + 1;
        scheduledPoint = odd ? pair.end : pair.oddStart;
    }
    else
    {
        nextPhase = phase + 1;
        nextStep = lastStep;
        scheduledPoint = stepEnd;
    }

    return true;
}

bool Clock::startsInTurn (int step, double stepStart, double stepEnd, double p, double d) noexcept
{
    // The step after the clock's last one, reached past its end by a small move forward of the
    // position: it plays now, its end follows in the next sample.
    if (phase < 0 || step != lastStep + 1 || ! ((p - stepStart) <= holdLeeway * d))
        return false;

    emit (step, 0);
    emittedStartPoint = stepStart;
    lastStep = step;
    phase = (step & 1) != 0 ? 2 : 0;
    nextPhase = phase + 1;
    scheduledPoint = stepEnd;
    nextStep = step;
    countdown = 1;
    return true;
}

bool Clock::advance() noexcept
{
    if (! running)
        return false;

    eventCount = 0;
    const double p = position.load();

    if (dirty)
        recompute (p);

    if (countdown == 0)
    {
        phase = nextPhase;
        emit (nextStep, (nextPhase == 1 || nextPhase == 3) ? 1 : 0);
        if (nextPhase == 0 || nextPhase == 2)
            emittedStartPoint = scheduledPoint;
        lastStep = nextStep;
        lastEventPoint = scheduledPoint;
        tickFlag.exchange (1);
    }

    if (stepGuard)
        guardSteps (p);

    ++samplesSinceAnchor;
    position.exchange (anchorPosition + (double) samplesSinceAnchor * beatsPerSample);

    if (--countdown < 0)
        dirty = true;

    return eventCount > 0;
}

void Clock::guardSteps (double p) noexcept
{
    // A step that starts late (a start or relocation inside it) counts from its grid point.
    int kept = 0;

    for (int i = 0; i < eventCount; ++i)
    {
        const auto ev = events[(size_t) i];

        if (ev.kind == 0)
        {
            const double tolerance = guardToleranceSamples * stepsPerSample;

            // The step after the one that started last, started at most the hold leeway into it:
            // the clock runs on in turn, however a host's wobbling positions bring it closer.
            const bool nextInTurn = ev.step == lastStartedStep + 1 && (p - emittedStartPoint) * rate.stepsPerBeat.load() <= holdLeeway;

            if ((! nextInTurn && stepsSinceStart + tolerance < 1.0 - guardLeeway) || stepsSincePreviousStart + tolerance < 1.0)
            {
                guardedStepLeftOut = true;
                leftOutStep = ev.step;
                continue;
            }

            guardedStepLeftOut = false;
            stepsSinceStart = juce::jlimit (0.0, 1.0, (p - emittedStartPoint) * guardStepsPerBeat);
            stepsSincePreviousStart = stepsSinceLastStart;
            stepsSinceLastStart = 0.0;
            lastStartedStep = ev.step;
        }
        else if (guardedStepLeftOut && ev.step == leftOutStep)
        {
            continue;
        }

        events[(size_t) kept++] = ev;
    }

    eventCount = kept;

    if (stepsSinceStart < 2.0)
        stepsSinceStart += stepsPerSample;
    if (stepsSinceRelocation < 2.0)
        stepsSinceRelocation += stepsPerSample;
    if (stepsSinceLastStart < 4.0)
        stepsSinceLastStart += stepsPerSample;
    if (stepsSincePreviousStart < 4.0)
        stepsSincePreviousStart += stepsPerSample;
}

void Clock::postPendingNotifications()
{
    if (startStopFlag.load() != 0 || tickFlag.load() != 0)
        notifier.trigger();
}

void Clock::handleAsyncUpdate()
{
    if (startStopFlag.exchange (0) != 0)
        for (int i = listeners.size(); --i >= 0;)
            listeners.getUnchecked (i)->clockStartedOrStopped (this);

    if (tickFlag.exchange (0) != 0)
        for (int i = listeners.size(); --i >= 0;)
            listeners.getUnchecked (i)->clockTicked (this);
}
