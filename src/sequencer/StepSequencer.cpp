#include "sequencer/StepSequencer.h"
#include "sequencer/StepVelocity.h"

namespace
{
inline int wrapStep (int step, int length) noexcept
{
    if (length <= 0)
        return 0;
    const int r = step % length;
    return r < 0 ? r + length : r;
}

// A thousandth of a sample: positions this close are the same sample's for a host.
constexpr double exactness = 1.0e-3;
} // namespace

//==============================================================================
StepClockSet::StepClockSet (StepSequencer& o) : owner (o)
{
    clocks[flamClock].setGate (0.5);
    clocks[thirdClock].setGate (1.0 / 3.0);
    clocks[twoThirdsClock].setGate (2.0 / 3.0);
    clocks[quarterClock].setGate (0.25);
    clocks[halfClock].setGate (0.5);
    clocks[threeQuartersClock].setGate (0.75);
}

void StepClockSet::startAll (double beats)
{
    for (auto& c : clocks)
        c.start (beats);
}

void StepClockSet::stopAll()
{
    for (auto& c : clocks)
        c.stop();
}

void StepClockSet::renderStepEvents() noexcept
{
    const Pattern& p = owner.bank.pattern (owner.currentPattern.load());
    const int length = p.getLength();
    const StepVelocity vel (p);
    const PatternTrack& accentRow = p.globalAccent();

    static constexpr int order[] = { flamClock, quarterClock, halfClock, threeQuartersClock, thirdClock, twoThirdsClock };

    for (int which : order)
    {
        Clock& c = clocks[(size_t) which];
        if (! c.advance())
            continue;

        for (int row = 0; row < PatternRows::numInstrumentRows; ++row)
        {
            const PatternTrack& t = p.track (row);

            for (int e = 0; e < c.getNumEvents(); ++e)
            {
                const auto& ev = c.getEvent (e);
                if (! ev.sounds)
                    continue;

                const int i = wrapStep (ev.step, length);
                const int s = t.getStep (i);

                if ((s & StepFlags::On) == 0)
                    continue;

                const int b = vel.base (s, accentRow.getStep (i));
                const bool start = ev.kind == 0;
                const bool flam = (s & StepFlags::Flam) != 0;
                const bool sub2 = (s & StepFlags::SubSteps2) != 0;
                const bool sub3 = (s & StepFlags::SubSteps3) != 0;
                const bool sub4 = (s & StepFlags::SubSteps4) != 0;

                switch (which)
                {
                    case flamClock:
                        if ((s & StepFlags::ArticulationMask) == 0 || flam)
                        {
                            if (start)
                                owner.emitNoteOn (row, flam ? vel.grace (b) : b);
                            else if (flam)
                                owner.emitNoteOn (row, b);
                        }
                        break;

                    case quarterClock:
                        if (sub2 || sub4)
                        {
                            if (start)
                                owner.emitNoteOn (row, StepVelocity::scaled (b, vel.st));
                            else if (sub4 && ! sub2)
                                owner.emitNoteOn (row, StepVelocity::scaled (b, vel.secondOfFour));
                        }
                        break;

                    case halfClock:
                        if (! start && (sub2 || sub4))
                            owner.emitNoteOn (row, StepVelocity::scaled (b, sub2 ? vel.en : vel.thirdOfFour));
                        break;

                    case threeQuartersClock:
                        if (! start && sub4 && ! sub2)
                            owner.emitNoteOn (row, StepVelocity::scaled (b, vel.en));
                        break;

                    case thirdClock:
                        if (sub3)
                            owner.emitNoteOn (row, StepVelocity::scaled (b, start ? vel.st : vel.secondOfThree));
                        break;

                    case twoThirdsClock:
                        if (! start && sub3)
                            owner.emitNoteOn (row, StepVelocity::scaled (b, vel.en));
                        break;

                    default:
                        break;
                }
            }
        }
    }
}

//==============================================================================
void MidiEventReader::reset (const juce::MidiBuffer& b) noexcept
{
    buffer = &b;
    cursor = b.findNextSamplePosition (0);
    pending = false;
    valid = ! b.isEmpty();
}

bool MidiEventReader::readEventAt (juce::MidiMessage& out, int sample) noexcept
{
    if (! valid || buffer == nullptr)
        return false;

    if (! pending)
    {
        for (;;)
        {
            if (cursor == buffer->cend())
            {
                valid = false;
                return false;
            }

            const auto meta = *cursor;
            ++cursor;

            if (meta.numBytes <= 0 || meta.numBytes > 3)
                continue; // long messages would need the heap; the sequencer has no use for them

            pendingMessage = juce::MidiMessage (meta.data, meta.numBytes, (double) meta.samplePosition);
            pendingTime = meta.samplePosition;
            break;
        }

        if (pendingTime == sample)
        {
            out = pendingMessage;
            return true;
        }

        pending = true;
        return false;
    }

    if (sample == pendingTime)
    {
        pending = false;
        out = pendingMessage;
        return true;
    }

    return false;
}

//==============================================================================
StepSequencer::StepSequencer (const StepNoteMap& map, PatternBank* externalBank)
    : noteMap (map),
      ownBank (externalBank == nullptr ? std::make_unique<PatternBank>() : nullptr),
      bank (externalBank != nullptr ? *externalBank : *ownBank),
      stepClocks (*this)
{
    transportClock.setGate (1.0);
    output.ensureStorageAllocated (maxMessagesPerSample);

    for (auto& f : tappedForGui)
        f.store (false);

    startedNotification.callback = [this] { if (onStarted) onStarted(); };
    stoppedNotification.callback = [this] { if (onStopped) onStopped(); };
    patternNotification.callback = [this] { if (onPatternSelected) onPatternSelected(); };
    stepNotification.callback = [this] { if (onStep) onStep(); };

    // Last step of construction: the pump reads only what is built by now.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        pump.start (15);
}

StepSequencer::~StepSequencer()
{
    // Waits for a pump callback running on the message thread.
    pump.stop();
}

void StepSequencer::prepare (double sampleRate)
{
    transportClock.setSampleRate (sampleRate);
    for (int i = 0; i < StepClockSet::numClocks; ++i)
        stepClocks.clock (i).setSampleRate (sampleRate);
}

void StepSequencer::setEnabled (bool shouldBeEnabled) noexcept
{
    if (shouldBeEnabled != enabled)
    {
        stop();
        // A press that came while the sequencer was off (and not running samples) is not
        // taken once it is on again.
        startStopRequest.store (false);
    }
    enabled = shouldBeEnabled;
}

void StepSequencer::setMode (int newMode) noexcept
{
    if (newMode != mode && newMode == Host)
        stop();
    mode = newMode;
}

void StepSequencer::setTempo (double bpm) noexcept
{
    if (! (bpm > 0.0))
        return;

    transportClock.setTempo (bpm);
    for (int i = 0; i < StepClockSet::numClocks; ++i)
        stepClocks.clock (i).setTempo (bpm);
}

void StepSequencer::setHostLink (bool link) noexcept
{
    hostLink = link;

    // A sequencer running on its own follows no loop of the host's.
    if (! link)
    {
        inferredLoop = droppedLoop = {};
        loopWrapsInBlocks = false;
        applyLoop ({});
    }
}

void StepSequencer::setLead (int samples) noexcept
{
    transportClock.setLead (samples);
    for (int i = 0; i < StepClockSet::numClocks; ++i)
        stepClocks.clock (i).setLead (samples);
}

void StepSequencer::setHostLoop (double startBeats, double endBeats) noexcept
{
    hostLoop = endBeats > startBeats ? LoopPoints { startBeats, endBeats } : LoopPoints {};
}

void StepSequencer::applyLoop (LoopPoints loop) noexcept
{
    transportClock.setLoop (loop.start, loop.end);
    for (int i = 0; i < StepClockSet::numClocks; ++i)
        stepClocks.clock (i).setLoop (loop.start, loop.end);
}

StepSequencer::Report StepSequencer::judgeReport (double beats, int blockSamples) const noexcept
{
    Report r;
    r.output = beats - transportClock.getLeadBeats();
    r.meantLanding = r.output;

    if (! host.known)
        return r;

    // Where the host's own running took it since its last report (at the tempo of each sample),
    // and how far this one moves back from there (a lead that changed moves the report, not the
    // host).
    const double sample = transportClock.beatsOf (1.0);
    r.movedBack = host.output + host.beatsSince - r.output;
    r.returns = r.movedBack > transportClock.getHostSlack();

    // A loop without loop points: a return to where the last return landed, after running exactly
    // the distance moved back, by the distance that return moved back. The host loops on whole
    // samples: it lands up to a sample past where it means to and runs whole samples, so landing
    // and running agree within a sample, while each wrap moves back by the loop's length exactly.
    // A held or wobbling position cannot make it: a held one is no return, and a wobble would have
    // to land twice on one position, moving back by the same distance to the thousandth of a sample
    // both times, with every report between them exactly where the host's running took it and
    // further apart than twice the host's rounding.
    r.wrapsLoop = r.returns && host.returned && host.steadySinceReturn && r.movedBack > 2.0 * transportClock.getHostSlack()
                  && std::abs (r.output - host.returnLanding) < sample * (1.0 - exactness)
                  && std::abs (r.movedBack - host.beatsSinceReturn) < sample * (1.0 - exactness)
                  && std::abs (r.movedBack - host.returnDistance) < sample * exactness;

    // The host's last position again, with the block just before (after a block without one, as a
    // host that reports only changes, it is news): it held it. A loop one block long repeats it too;
    // it is that loop's wrap where the position repeated was a return that moved back by the block:
    // a held position never is (it is no return, and a return before it moved back by its own
    // distance, not the block's).
    r.held = beats == host.reported && (host.block <= 0 || host.samplesSince == host.block) && ! r.wrapsLoop;

    // A return to where the host last meant to land (its start, or its last return), after running
    // the distance it moves back: the host lands on whole samples, up to a sample past where it
    // means to, so it still means to land there (a point between the two is the landing's).
    if (r.returns && r.output > host.landing && r.output - host.landing < sample * (1.0 - exactness)
        && std::abs (r.movedBack - host.beatsSinceLanding) < sample * (1.0 - exactness))
        r.meantLanding = host.landing;
    return r;
}

void StepSequencer::noteReport (double beats, int blockSamples, const Report& r) noexcept
{
    // Between two returns of a loop the host runs steadily: every report is where its running took
    // it.
    if (! r.held && std::abs (r.movedBack) > transportClock.beatsOf (exactness))
        host.steadySinceReturn = false;

    if (r.returns && ! r.held)
    {
        host.returned = true;
        host.steadySinceReturn = true;
        host.returnLanding = r.output;
        host.returnDistance = r.movedBack;
        host.beatsSinceReturn = 0.0;
    }

    if (! host.known || (r.returns && ! r.held))
    {
        host.landing = r.meantLanding;
        host.beatsSinceLanding = r.output - r.meantLanding;
    }

    host.known = true;
    host.reported = beats;
    host.output = r.output;
    host.block = juce::jmax (0, blockSamples);
    host.samplesSince = 0;
    host.beatsSince = 0.0;
}

bool StepSequencer::noteHostPosition (double beats, int blockSamples) noexcept
{
    const Report report = judgeReport (beats, blockSamples);
    noteReport (beats, blockSamples, report);
    return ! report.held;
}

void StepSequencer::forgetHost() noexcept
{
    host = {};
}

void StepSequencer::dropLoopsPlayedPast (double beats, int blockSamples) noexcept
{
    const double lead = transportClock.getLeadBeats();
    const double slack = transportClock.getHostSlack();

    // A loop told by its wraps ends at the first position past its end that is no wrap: a host
    // that loops ends its block at the loop's end and goes on from its start, so one whose block
    // runs on past the end (beyond its rounding) plays past it. A host seen to wrap inside its
    // blocks (below) ends the loop only with a position past its end.
    const double blockEnd = beats - lead + transportClock.beatsOf ((double) juce::jmax (0, blockSamples));

    if (inferredLoop.valid() && (loopWrapsInBlocks ? beats - lead : blockEnd) > inferredLoop.end + slack)
    {
        droppedLoop = loopWrapsInBlocks ? LoopPoints {} : inferredLoop;
        inferredLoop = {};
        loopWrapsInBlocks = false;
    }
}

void StepSequencer::takeLoopFromWraps (double beats, const Report& report) noexcept
{
    // The host lands on whole samples, up to a sample past where it means to: a landing less than
    // a sample before the start taken moves the start there.
    if (inferredLoop.valid() && report.output < inferredLoop.start && report.output > inferredLoop.start - transportClock.beatsOf (1.0))
    {
        inferredLoop.start = report.output;
        applyLoop (inferredLoop);
    }

    const auto move = transportClock.classify (beats);

    // A host that gives the position of its block's input (no lead) has its loops taken only from
    // wraps that repeat the last one: there a jump back is a jump, followed as one.
    const bool ahead = transportClock.getLead() > 0;

    if (ahead && move == Clock::Move::jump && beats < transportClock.getPosition())
        takeJumpBackAsWrap (report);
    else if (ahead && move == Clock::Move::wrap)
        followWrapsInsideBlocks (report);
    else if (move == Clock::Move::correction && report.wrapsLoop)
        takeRepeatedReturnAsWrap (report);
}

void StepSequencer::takeJumpBackAsWrap (const Report& report) noexcept
{
    // A jump back (beyond the correction bound) is a loop's wrap, from where the host's running
    // took it (not where the clocks ran, which a lead that changed moves). A host that wraps
    // inside its blocks: the loop dropped at the block that ran past its end comes back, as long,
    // its start found again up to a block later (where the host's block after its wrap began). It
    // is kept from then on, from the earliest start seen.
    const double slack = transportClock.getHostSlack();
    const LoopPoints wrapped { report.output, report.output + report.movedBack };
    const double length = wrapped.end - wrapped.start;
    const double droppedLength = droppedLoop.end - droppedLoop.start;
    loopWrapsInBlocks = droppedLoop.valid() && std::abs (length - droppedLength) <= slack
                        && wrapped.start >= droppedLoop.start - slack && wrapped.start - droppedLoop.start <= 0.25 * droppedLength;
    inferredLoop = loopWrapsInBlocks && droppedLoop.start < wrapped.start ? droppedLoop : wrapped;
    // A wrap back to where the host last landed starts the loop where that landing did, if earlier.
    if (! loopWrapsInBlocks)
        inferredLoop.start = report.meantLanding;
    droppedLoop = {};
    applyLoop (inferredLoop);
}

void StepSequencer::followWrapsInsideBlocks (const Report& report) noexcept
{
    // The host wrapped onto the loop before the clocks reached its end, landing earlier in it than
    // its start by less than the block it wrapped in: it wraps inside its blocks, and its loop lies
    // that much earlier (a landing there is late by what its block ran past the end).
    if (! inferredLoop.valid() || report.output > inferredLoop.start - transportClock.beatsOf (1.0)
        || report.output < inferredLoop.start - transportClock.beatsOf ((double) host.block))
        return;

    const double length = inferredLoop.end - inferredLoop.start;
    inferredLoop = { report.output, report.output + length };
    loopWrapsInBlocks = true;
    applyLoop (inferredLoop);
}

void StepSequencer::takeRepeatedReturnAsWrap (const Report& report) noexcept
{
    // A move back within the correction bound is a wrap where it repeats the last return
    // (judgeReport), from the earlier of the two landings; a loop taken already stays (the host's
    // report just after the clocks wrapped it themselves is such a move too).
    if (inferredLoop.valid())
        return;

    const double start = juce::jmin (report.output, host.returnLanding);
    inferredLoop = { start, report.output + report.movedBack };
    applyLoop (inferredLoop);
}

void StepSequencer::setPosition (double beats, int blockSamples) noexcept
{
    const Report report = judgeReport (beats, blockSamples);

    if (transportClock.isRunning() && hostLink)
    {
        if (! report.held)
            dropLoopsPlayedPast (beats, blockSamples);

        applyLoop (hostLoop.valid() ? hostLoop : inferredLoop);

        // A host that does not say where it loops: its loop is taken from its wraps, and the clocks
        // wrap there (ahead of a host they run a lead ahead of) from then on, until the host plays
        // on past that point.
        if (! report.held && ! hostLoop.valid())
            takeLoopFromWraps (beats, report);
    }

    noteReport (beats, blockSamples, report);

    if (report.held)
        return;

    const double meant = beats - (report.output - report.meantLanding);
    transportClock.setPosition (beats, meant);
    for (int i = 0; i < StepClockSet::numClocks; ++i)
        stepClocks.clock (i).setPosition (beats, meant);
}

void StepSequencer::shiftPosition (double beats) noexcept
{
    if (! transportClock.isRunning() || beats == 0.0)
        return;

    transportClock.setPosition (transportClock.getPosition() + beats);
    for (int i = 0; i < StepClockSet::numClocks; ++i)
        if (stepClocks.clock (i).isRunning())
            stepClocks.clock (i).setPosition (stepClocks.clock (i).getPosition() + beats);
}

void StepSequencer::requestPattern (int index) noexcept
{
    if (PatternBank::isValidIndex (index))
        requestedPattern.store (index);
}

void StepSequencer::submitTap (int instrument, bool accent) noexcept
{
    if (instrument >= 0 && instrument <= PatternRows::globalAccentRow)
        pendingTap.store (instrument | (accent ? 0x100 : 0));
}

bool StepSequencer::consumeTappedFlag (int row) noexcept
{
    return row >= 0 && row < 7 && tappedForGui[(size_t) row].exchange (false);
}

int StepSequencer::noteOfRow (int row) const noexcept
{
    const int n = noteMap.getFirstNote (row) % 128;
    return n < 0 ? n + 128 : n;
}

void StepSequencer::appendMessage (const juce::MidiMessage& m) noexcept
{
    // Capacity is reserved up front; a full list drops rather than allocating.
    if (output.size() < maxMessagesPerSample)
        output.add (m);
}

void StepSequencer::emitNoteOn (int row, int velocity) noexcept
{
    if (row < 0 || row >= 7 || tapped[(size_t) row])
        return;

    emitNoteOff (row);

    const int note = noteOfRow (row);
    const int v = (velocity >= 128 || velocity < 0) ? 127 : velocity;
    appendMessage (juce::MidiMessage (0x90, note, v));
    sounding[(size_t) row] = true;
    soundingNote[(size_t) row] = note;
}

void StepSequencer::emitNoteOff (int row) noexcept
{
    if (row < 0 || row >= 7 || ! sounding[(size_t) row])
        return;

    sounding[(size_t) row] = false;
    releaseMask &= ~(1 << row);
    // The note that was sent, even when the drum map changed meanwhile.
    appendMessage (juce::MidiMessage (0x80, soundingNote[(size_t) row], 0));
}

void StepSequencer::flushReleases() noexcept
{
    if (releaseMask == 0)
        return;

    for (int row = 0; row < 7; ++row)
        if ((releaseMask & (1 << row)) != 0)
            emitNoteOff (row);

    releaseMask = 0;
}

void StepSequencer::flushPendingNoteOffs (juce::MidiBuffer& out, int samplePosition) noexcept
{
    if (releaseMask == 0)
        return;

    output.clearQuick();
    flushReleases();

    for (const auto& m : output)
        out.addEvent (m, samplePosition);

    output.clearQuick();
}

void StepSequencer::start (double position) noexcept
{
    // A stopped sequencer takes the requested pattern at once; a start in the same sample as
    // the request (a host that restores a session and plays it in its first block) too.
    if (! transportClock.isRunning() && currentPattern.load() != requestedPattern.load())
        selectPattern (requestedPattern.load());

    currentStep.store (-1);
    tapped.fill (false);
    inferredLoop = droppedLoop = {};
    loopWrapsInBlocks = false;
    forgetHost();
    transportClock.start (position);
    stepClocks.startAll (position);
    runningPublished.store (true);
    raise (notifyStarted);
}

void StepSequencer::stop() noexcept
{
    if (! transportClock.isRunning())
        return;

    transportClock.stop();
    runningPublished.store (false);
    for (int i = 0; i < StepClockSet::numClocks; ++i)
        stepClocks.clock (i).stop();

    currentStep.store (-1);
    tapped.fill (false);

    // Every sounding note gets its note-off in the coming (or current) sample.
    for (int row = 0; row < 7; ++row)
        if (sounding[(size_t) row])
            releaseMask |= 1 << row;

    raise (notifyStopped);
}

void StepSequencer::resetAllClocksToZero() noexcept
{
    transportClock.rebase (transportClock.getPosition());
    for (int i = 0; i < StepClockSet::numClocks; ++i)
        stepClocks.clock (i).rebase (stepClocks.clock (i).getPosition());
}

void StepSequencer::selectPattern (int index) noexcept
{
    index = juce::jlimit (0, PatternBank::numPatterns - 1, index);
    currentPattern.store (index);

    if (mode == Host)
        requestedPattern.store (index);

    if (! hostLink)
        resetAllClocksToZero();

    updateClocks();
    raise (notifyPatternSelected);
}

void StepSequencer::switchAtPatternEnd (double boundary) noexcept
{
    const int index = juce::jlimit (0, PatternBank::numPatterns - 1, requestedPattern.load());
    currentPattern.store (index);

    if (! hostLink)
    {
        // The new pattern starts on the grid point where the old one ended: the clocks move
        // their origin there instead of restarting a sample late.
        transportClock.rebase (boundary);
        for (int i = 0; i < StepClockSet::numClocks; ++i)
            stepClocks.clock (i).rebase (boundary);
    }

    updateClocks();
    raise (notifyPatternSelected);
}

void StepSequencer::updateClocks() noexcept
{
    const Pattern& p = bank.pattern (currentPattern.load());
    const int rateIndex = Pattern::clockRateIndexFor (p.rate.load());
    const int modifier = p.modifier.load();
    const double shuffle = (double) StepVelocity::percent (p.shuffle.load()) * Clock::defaultMaxShuffle;
    const float flamGate = 0.05f + 0.0045f * static_cast<float> (p.graceDelay.load());

    transportClock.setShuffle (shuffle);
    transportClock.setRate (rateIndex);
    transportClock.setModifier (modifier);

    for (int i = 0; i < StepClockSet::numClocks; ++i)
    {
        auto& c = stepClocks.clock (i);
        c.setShuffle (shuffle);
        c.setRate (rateIndex);
        c.setModifier (modifier);
    }

    stepClocks.clock (StepClockSet::flamClock).setGate ((double) flamGate);
}

bool StepSequencer::processSample() noexcept
{
    output.clearQuick();
    flushReleases();
    ++host.samplesSince;
    const double beatsPerSample = transportClock.beatsOf (1.0);
    host.beatsSince += beatsPerSample;
    host.beatsSinceReturn += beatsPerSample;
    host.beatsSinceLanding += beatsPerSample;

    // A start or stop that the sequencer does not take now (Host mode starts on pattern notes)
    // is dropped, not kept for a later switch to Live.
    if (startStopRequest.load (std::memory_order_relaxed) && startStopRequest.exchange (false) && enabled && mode == Live)
    {
        if (! hostPlaying)
        {
            if (! transportClock.isRunning())
                start (0.0);
            else
                stop();
        }
        flushReleases();
    }

    if (! transportClock.isRunning() && currentPattern.load() != requestedPattern.load())
        selectPattern (requestedPattern.load());

    updateClocks();

    bool anyEnd = false;

    if (transportClock.advance())
    {
        for (int e = 0; e < transportClock.getNumEvents(); ++e)
        {
            const auto ev = transportClock.getEvent (e);
            const int length = bank.pattern (currentPattern.load()).getLength();

            if (ev.kind == 0)
            {
                currentStep.store (wrapStep (ev.step, length));
            }
            else
            {
                anyEnd = true;
                for (int row = 0; row < 7; ++row)
                    emitNoteOff (row);

                if (wrapStep (ev.step, length) == length - 1
                    && currentPattern.load() != requestedPattern.load())
                    switchAtPatternEnd (transportClock.getLastEventPoint());
            }
        }

        raise (notifyStep);
    }

    stepClocks.renderStepEvents();

    if (anyEnd)
        tapped.fill (false);

    return ! output.isEmpty();
}

void StepSequencer::handleMidiMessage (const juce::MidiMessage& m) noexcept
{
    if (m.isController() && m.getControllerNumber() == 123)
    {
        stop();
        return;
    }

    if (tapRecording.load() && mode != Host && m.isNoteOn())
    {
        const int instrument = noteMap.getInstrumentForNote (juce::jmin (127, m.getNoteNumber()));
        if (instrument >= 0 && instrument <= PatternRows::globalAccentRow)
            recordTap (instrument, m.getVelocity() > 64);
    }

    if (enabled && mode == Host && (m.isNoteOn (true) || m.isNoteOff (true)))
    {
        const int n = m.getNoteNumber();
        if (n < 24 || n > 71)
            return;

        if (m.isNoteOn())
        {
            const bool wasRunning = transportClock.isRunning();
            transportClock.start (0.0);
            stepClocks.startAll (0.0);
            runningPublished.store (true);
            tapped.fill (false);
            currentStep.store (-1);
            selectPattern (n - 24);
            if (! wasRunning)
                raise (notifyStarted);
        }
        else if (n - 24 == currentPattern.load())
        {
            stop();
        }
    }
}

void StepSequencer::recordTap (int row, bool accent) noexcept
{
    if (! transportClock.isRunning() || row < 0 || row > PatternRows::globalAccentRow)
        return;

    Pattern& pattern = bank.pattern (currentPattern.load());
    const int length = pattern.getLength();
    const int k = currentStep.load();
    const double p = transportClock.getPosition();
    const double spb = transportClock.getStepsPerBeat();

    if (! (spb > 0.0))
        return;

    const double d = 1.0 / spb;
    const double shuffle = transportClock.getShuffle();
    bool moved;

    if (k < 0)
    {
        // Before the first step (host pre-roll): only a tap nearer to step 0 than to the
        // step before it counts, and it goes to step 0. Nothing before it is in the track.
        const double previousStart = -d * (1.0 - shuffle);
        if (p < previousStart || (0.0 - p) > (p - previousStart))
            return;
        moved = true;
    }
    else
    {
        const double pairEnd = std::ceil (p / (2.0 * d)) * 2.0 * d;
        const double oddStart = pairEnd - d + shuffle * d;

        if (p > oddStart)
            moved = ! ((pairEnd - p) > (p - oddStart));
        else
            moved = ! ((oddStart - p) > (p - (pairEnd - 2.0 * d)));
    }

    if (moved && row <= 6)
        tapped[(size_t) row] = true;

    int index = moved ? k + 1 : k;
    if (index >= length || index < 0)
        index = 0;

    pattern.track (row).setStep (index, accent ? 3 : 1);

    if (row <= 6)
        tappedForGui[(size_t) row].store (true);
}

void StepSequencer::processBlock (int numSamples, const TransportInfo& transport,
                                  const juce::MidiBuffer& midiIn, juce::MidiBuffer& midiOut)
{
    if (transport.bpm.has_value())
        setTempo (*transport.bpm);

    setLead (transport.leadSamples);
    setHostLoop (transport.loopStart, transport.loopEnd);

    if (transport.ppqPosition.has_value())
    {
        if (transport.isPlaying != hostPlaying)
        {
            hostPlaying = transport.isPlaying;

            if (hostPlaying && enabled && mode == Live)
                start (*transport.ppqPosition);
            else
                stop();
        }

        if (hostPlaying && enabled && mode == Live && hostLink)
            setPosition (*transport.ppqPosition, numSamples);
    }

    reader.reset (midiIn);
    juce::MidiMessage message;

    for (int s = 0; s < numSamples; ++s)
    {
        while (reader.readEventAt (message, s))
            if (enabled)
                handleMidiMessage (message);

        if (enabled)
        {
            if (processSample())
                for (const auto& m : output)
                    midiOut.addEvent (m, s);
        }
        else
        {
            flushPendingNoteOffs (midiOut, s);
        }

        if (enabled && tapRecording.load())
        {
            const int tap = pendingTap.exchange (-1);
            if (tap >= 0)
            {
                const int instrument = tap & 0xff;
                const bool accent = (tap & 0x100) != 0;

                if (tapSound != nullptr && instrument < 7)
                    tapSound->soundTap (instrument, accent ? 1.0f : 0.5f, s);

                recordTap (instrument, accent);
            }
        }
    }
}

void StepSequencer::stopNotifications()
{
    pump.stop();

    for (auto* n : { &startedNotification, &stoppedNotification, &patternNotification, &stepNotification })
        n->stop();
}

void StepSequencer::dispatchNotifications()
{
    transportClock.postPendingNotifications();

    const int bits = pendingNotifications.exchange (0);
    if ((bits & notifyStarted) != 0)         startedNotification.triggerAsyncUpdate();
    if ((bits & notifyStopped) != 0)         stoppedNotification.triggerAsyncUpdate();
    if ((bits & notifyPatternSelected) != 0) patternNotification.triggerAsyncUpdate();
    if ((bits & notifyStep) != 0)            stepNotification.triggerAsyncUpdate();
}
