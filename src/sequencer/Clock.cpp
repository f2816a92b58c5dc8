#include "sequencer/Clock.h"

#include <cmath>

namespace
{
// Points closer than this (in samples) to a sample count as reached on it; keeps exact grid
// points from slipping a sample through floating-point noise.
constexpr double sampleTolerance = 1.0e-6;

// Longest schedule in samples; a longer wait is cut and the schedule recomputed when it ends.
constexpr double maxCountdown = 1 << 30;

// A host's rounding of the positions it reports: a step sent ahead of the host by the lead still
// counts as within the lead this much further on.
constexpr double positionRounding = Clock::hostRounding;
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

void Clock::setLead (int samples) noexcept
{
    const int lead = samples > 0 ? samples : 0;
    const int leadChange = lead - leadSamples;
    leadSamples = lead;

    // A lead that drops leaves the clock ahead of the host's reports by as much, until the clock
    // takes a report of the host's again; one that grows takes that back.
    aheadSamples = juce::jmax (0, aheadSamples - leadChange);
}

void Clock::setLoop (double startBeats, double endBeats) noexcept
{
    if (endBeats > startBeats && isUsablePosition (startBeats) && isUsablePosition (endBeats))
    {
        loopStart = startBeats;
        loopEnd = endBeats;
    }
    else
    {
        loopStart = loopEnd = 0.0;
    }
}

double Clock::mapIntoLoop (double beats) const noexcept
{
    if (! hasLoop() || ! (beats >= loopEnd))
        return beats;

    // Past the loop's end by no more than the lead (and the host's rounding): the host will have
    // wrapped there by the time it hears this. Further on, the host plays past its loop.
    const double length = loopEnd - loopStart;
    const double past = beats - loopEnd;

    if (past > getLeadBeats() + positionRounding)
        return beats;

    return loopStart + std::fmod (past, length);
}

Clock::Move Clock::classify (double beats) const noexcept
{
    bool behindOwnWrap = false;
    return classifyMove (beats, behindOwnWrap);
}

Clock::Move Clock::classifyMove (double beats, bool& behindOwnWrap) const noexcept
{
    behindOwnWrap = false;

    if (! isUsablePosition (beats))
        return Move::none;

    beats = mapIntoLoop (beats);
    const double current = position.load();

    if (beats == current)
        return Move::none;

    const double spb = rate.stepsPerBeat.load();
    const double bound = spb > 0.0 ? correctionBound / spb : 0.0;
    const double moved = beats - current;

    if (hasLoop())
    {
        const double length = loopEnd - loopStart;
        const double slack = getHostSlack();
        const double offWrap = std::abs (moved + length);

        // The host wrapped its loop: a move back by about its length. A loop shorter than the
        // correction bound wraps too, where the move lands in the loop from its end (or from as
        // far past it as the clock runs ahead, where it did not know the loop yet) and is nearer
        // a wrap than no move at all.
        if (offWrap <= bound
            && (-moved > bound || (offWrap < -moved && beats >= loopStart - slack && current <= loopEnd + slack + getLeadBeats())))
            return Move::wrap;

        // The clock wrapped by itself a little before the host, whose position is short of the
        // loop's end by no more than its rounding and what the clock still runs ahead by: the
        // clock runs on where it is.
        if (wrappedAhead && beats < loopEnd && std::abs (moved - length) <= slack + getAheadBeats())
        {
            behindOwnWrap = true;
            return Move::none;
        }
    }

    if (std::abs (moved) <= bound)
        return Move::correction;

    return Move::jump;
}

Clock::Move Clock::setPosition (double beats)
{
    return setPosition (beats, beats);
}

Clock::Move Clock::setPosition (double beats, double meantLanding)
{
    bool behindOwnWrap = false;
    const Move move = classifyMove (beats, behindOwnWrap);

    if (! isUsablePosition (beats))
        return move;

    const double landing = mapIntoLoop (beats);

    // What the clock sent ahead of the host before this report: its lead and what a lead that
    // dropped left it ahead by.
    const double sentAhead = getLeadBeats() + getAheadBeats();

    // What the clock ran ahead by ends where it takes a report; the clock is ahead of the host's
    // wrap where it lands in the loop from a position past its end (the host has not wrapped
    // yet), and no longer once the host's position is in the loop where the clock is.
    if (move != Move::none)
        aheadSamples = 0;

    if (landing != beats)
        wrappedAhead = true;
    else if (! behindOwnWrap)
    {
        wrappedAhead = false;
        aheadSamples = 0;
    }

    if (move == Move::none)
        return move;

    // A wrap (and a position past the loop's end that the host has not wrapped yet) lands where
    // the host means to land, as the clock's own wrap does: at the loop's start, when the position
    // is past it by less than a sample.
    const bool wraps = move == Move::wrap || landing != beats;

    if (running && move != Move::correction)
    {
        double passLand = wraps && landing >= loopStart && landing - loopStart < beatsPerSample ? loopStart : landing;
        if (landing == beats && meantLanding < passLand && passLand - meantLanding < beatsPerSample)
            passLand = meantLanding;
        beginPass (position.load(), true, passLand);
        passSentAhead = sentAhead;
    }

    anchorAt (landing);
    dirty = true;
    return move;
}

void Clock::beginPass (double from, bool fromHost, double landing) noexcept
{
    passSentAhead = getLeadBeats();
    passLanding = landing;
    newPass = true;
    passFromHost = fromHost;
    passFrom = from;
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
    setLoop (0.0, 0.0);
    startStopFlag.exchange (1);
    anchorAt (isUsablePosition (beats) ? beats : 0.0);
    wrappedAhead = false;
    aheadSamples = 0;

    // A start is a landing like a jump's: a point it passed by less than a sample plays at once.
    // The host means to land where its own position is: a clock that runs a lead ahead of it
    // starts that far on, and a point the host started on (or less than a sample before) plays at
    // once, the lead late, as the step it lands in does.
    beginPass (position.load(), false, position.load() - getLeadBeats());
}

void Clock::stop()
{
    if (! running)
        return;

    resetSchedule();
    anchorAt (0.0);
    running = false;
    newPass = false;
    wrappedAhead = false;
    aheadSamples = 0;
    setLoop (0.0, 0.0);
    startStopFlag.exchange (1);
}

void Clock::rebase (double originBeats)
{
    resetSchedule();
    anchorAt (juce::jmax (0.0, position.load() - originBeats));
}

void Clock::emit (int step, int kind, bool sounds) noexcept
{
    if (eventCount < maxEvents)
        events[(size_t) eventCount++] = { step, kind, sounds };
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
        countdown = -1;
        return;
    }

    const double d = 1.0 / spb;
    const double S = sampleRate * 60.0 / tempo;

    const bool landed = newPass && takeNewPass (p, d);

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
        if (landed && landOnEndPoint (t, pairStart, evenEnd, S))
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
        if (landed && p > 0.0 && landOnEndPoint (t, oddStart, oddEnd, S))
            return;
        phase = 3;
        nextPhase = 0;
        scheduledPoint = pairEnd;
        nextStep = t + 1;
    }

    countdown = samplesUntil (scheduledPoint, p, S);
}

bool Clock::takeNewPass (double p, double d) noexcept
{
    newPass = false;

    int step = 0;
    double stepStart = 0.0;
    locateStep (p, d, step, stepStart);

    // A host that gets its notes the lead early hears the step the clock sent within the lead
    // before the jump where the new pass begins: it stands for the step landed in, started as
    // recently, which then does not play again (its later points still sound where reached). The
    // lead is the one the clock sent with: a lead that dropped on the jump's block left it ahead.
    // The host's rounding of its positions widens the lead: a clock that ran from a rounded
    // position may have reached a step a little before the host jumps.
    if (passFromHost && phase >= 0 && lastStep >= 0 && p >= 0.0)
    {
        const double window = passSentAhead + positionRounding;
        const double sent = passFrom - emittedStartPoint;

        if (sent >= 0.0 && sent <= window && p - stepStart <= window)
        {
            emit (step, 0, false);
            lastStep = step;
            emittedStartPoint = stepStart;
            const bool odd = (step & 1) != 0;
            const auto pair = pairPoints ((double) (step / 2 + 1), d);
            const double stepEnd = odd ? pair.oddEnd : pair.evenEnd;
            phase = (odd ? 2 : 0) + (p > stepEnd ? 1 : 0);
            return false;
        }
    }

    // The step that sounds is released; its later points were not reached and do not sound.
    if (phase == 0 || phase == 2)
        emit (lastStep, 1, false);

    phase = -1;
    lastStep = -1;
    nextStep = -1;
    return true;
}

bool Clock::landOnEndPoint (int step, double stepStart, double endPoint, double S) noexcept
{
    // The host lands on a whole sample, so a point where it means to land may lie up to a sample
    // before the position it reports. A clock that wraps itself lands at the loop's start (as the
    // host will), past it by what its last sample overshot the loop's end.
    // A clock that runs a lead ahead of the host starts that far past where the host does: only a
    // point within a sample of where the host means to land is its landing's.
    if (! (std::abs (passLanding - endPoint) * S < 1.0 - sampleTolerance))
        return false;

    startStep (step, stepStart, endPoint, 0);
    return true;
}

void Clock::startStep (int step, double stepStart, double stepEnd, int samplesToEnd) noexcept
{
    emit (step, 0);
    emittedStartPoint = stepStart;
    lastStep = step;
    phase = (step & 1) != 0 ? 2 : 0;
    nextPhase = phase + 1;
    scheduledPoint = stepEnd;
    nextStep = step;
    countdown = samplesToEnd;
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
    if (! (p <= (ended ? stepEnd : stepStart)) || ! (p >= stepStart - correctionBound * d))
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
    if (phase < 0 || step != lastStep + 1 || ! ((p - stepStart) <= correctionBound * d))
        return false;

    startStep (step, stepStart, stepEnd, 1);
    return true;
}

bool Clock::advance() noexcept
{
    if (! running)
        return false;

    eventCount = 0;
    double p = position.load();

    // The host's loop: where the clock's running reaches its end (as it reaches a grid point
    // there), the clock goes on from its start, as the host will. A position set past the end is
    // the host playing past its loop.
    if (hasLoop() && p >= loopEnd - sampleTolerance * beatsPerSample && p - loopEnd < beatsPerSample)
    {
        beginPass (p, false, loopStart);
        p = juce::jmax (loopStart, p - (loopEnd - loopStart));
        anchorAt (p);
        wrappedAhead = true;
    }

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

    ++samplesSinceAnchor;
    position.exchange (anchorPosition + (double) samplesSinceAnchor * beatsPerSample);

    if (--countdown < 0)
        dirty = true;

    return eventCount > 0;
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
