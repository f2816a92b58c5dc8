#pragma once

#include <array>
#include <atomic>
#include <limits>

#include <juce_events/juce_events.h>
#include "parameters/GuardedCallbacks.h"

// One event of a clock: a step starts (kind 0) or ends (kind 1). Steps count from position 0.
// An event that sounds is a grid point the clock's position reached; one that does not is
// bookkeeping of a jump: the release of the step the clock left (kind 1), or the step the clock
// lands in when a hit sent before the jump already stands for its start (kind 0).
struct ClockEvent
{
    int step = -1;
    int kind = 0;
    bool sounds = true;
};

// Tempo clock advanced once per audio sample. It turns the running musical position into
// step start and end events with a rate (note value and modifier), a shuffle that delays every
// odd step and a gate placing each step's end event. The position is kept as an anchor plus a
// whole number of samples, so it never accumulates rounding over long sessions.
// The audio thread only raises notification flags; the message thread posts them with
// postPendingNotifications(), so advance() never takes a lock.
class Clock
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void clockStartedOrStopped (Clock*) {}
        virtual void clockTicked (Clock*) {}
    };

    // Step length: rate index into the tempo-sync list and a modifier (0 Full, 1 Dotted, 2 Triplet).
    struct Rate
    {
        int rateIndex = 10;
        int modifier = 0;
        double rateValue = 4.0;
        double modifierFactor = 1.0;
        std::atomic<double> stepsPerBeat { 4.0 };
    };

    static constexpr int maxEvents = 8;
    static constexpr double defaultMaxShuffle = 0.36;

    // The tempo range a clock runs at: a faster tempo is taken as the fastest, a slower one as
    // the slowest; a tempo that is not a positive number is ignored.
    static constexpr double minTempo = 1.0;
    static constexpr double maxTempo = 1000.0;

    // The furthest position (beats either side of 0) a clock takes. Up to there a sample's
    // advance at the slowest tempo and the highest rate is still several times the spacing of
    // doubles, and step numbers at the finest step fit an int. Beyond it (and for a position
    // that is not a number) a position is no position: setPosition ignores it, start starts at 0.
    static constexpr double maxPosition = 16777216.0;

    static bool isUsablePosition (double beats) noexcept { return beats >= -maxPosition && beats <= maxPosition; }
    // The tempo a clock runs at for a given one; 0 when it is not a positive number.
    static double usableTempo (double bpm) noexcept;

    Clock();
    ~Clock();

    static double rateValueFor (int rateIndex) noexcept;   // 2^(index - 8), 0 outside 0..12
    static double modifierFactorFor (int code) noexcept;   // 1, 2/3, 1.5, else 0

    void setRate (int index);
    void setModifier (int code);
    bool setRateAndModifier (int index, int code);
    void setTempo (double bpm);
    void setSampleRate (double hz);
    void setGate (double fraction);
    void setShuffle (double fraction);
    // What a position the host reports is to the clock: the one rule for following a host.
    //  - none: nothing new. The position is where the clock is, or the clock wrapped its loop by
    //    itself ahead of the host
    //    and the position is short of the loop's end by no more than the clock runs ahead beyond
    //    its lead: the host's rounding, and a lead that dropped since, for as long as the clock
    //    still runs ahead by it (until it takes a report of the host's again). No other move
    //    forward is none.
    //  - wrap: a move back onto the host's loop by about its length, however short the loop (from
    //    its end, or from up to the lead past it where the loop was not known yet).
    //  - correction: any other move by at most correctionBound steps either way (rounding, a
    //    wobble, a lead that changed): nothing that played plays again and nothing is skipped.
    //  - jump: anything else; a move forward is never a wrap.
    // A held position never reaches a clock (the sequencer keeps the host's reports and passes on
    // only news: StepSequencer::setPosition). A held or wobbling position is thus never a wrap, and
    // a loop the host does not tell is taken only from wraps that such positions cannot make.
    // A wrap or a jump begins a new pass: the grid points the position reaches from there sound
    // again, once; the step it lands in plays at once. Every landing (a start, a jump, a wrap, the
    // host's or the clock's own) is where the host means to land: the loop's start for a wrap (the
    // host lands on whole samples, up to a sample past it), else the position; a point that
    // landing passed by less than a sample plays at once, as if it had landed on it.
    enum class Move { none, correction, wrap, jump };
    static constexpr double correctionBound = 0.25;

    // How finely a host may round the positions it reports, in beats (Ardour's tick, 1/1920 of a
    // quarter note), and that with a sample: positions this close count as the same for a host.
    static constexpr double hostRounding = 1.0 / 1920.0;
    double getHostSlack() const noexcept { return hostRounding + beatsOf (1.0); }
    // Samples at the clock's tempo and sample rate, in beats.
    double beatsOf (double samples) const noexcept { return samples * tempo / (sampleRate * 60.0); }

    Move setPosition (double beats);
    // As above, where the host means to land up to a sample before the position (a loop's wrap
    // that lands a little later than the host's last landing there): a point between the two is
    // the landing's.
    Move setPosition (double beats, double meantLanding);
    // What setPosition would make of the position, without moving.
    Move classify (double beats) const noexcept;
    // How far the clock may run ahead of the host's reports since a lead dropped, in beats.
    double getAheadBeats() const noexcept { return beatsOf ((double) aheadSamples); }

    void start (double beats);
    void stop();

    // The host's loop, in beats (end <= start: none). Where its running reaches the loop's end the
    // clock goes on from the start as the host will, also ahead of the position the host reports,
    // and it takes a reported position past the loop's end by at most the lead as that far into
    // the loop (the host wraps before it hears it); one further on is the host playing past it.
    void setLoop (double startBeats, double endBeats) noexcept;
    bool hasLoop() const noexcept { return loopEnd > loopStart; }
    double mapIntoLoop (double beats) const noexcept;

    // How many samples ahead of the host's reported position the clock runs (a host that hands its
    // notes early by the latency it compensates). After a jump, a step that started within that
    // many samples (and a tick of the host's rounding) before the jump has been sent but not yet
    // heard: it sounds where the new pass begins, so the step the clock lands in, started within
    // as many samples before the landing, does not play a second time.
    void setLead (int samples) noexcept;
    int getLead() const noexcept { return leadSamples; }
    double getLeadBeats() const noexcept { return beatsOf ((double) leadSamples); }

    // Moves the time origin to the given point: the position becomes position - originBeats
    // (never below 0) and the phase is re-derived as after a start, without a notification.
    void rebase (double originBeats);

    // One sample. Fills the events of this sample; true when there is at least one.
    bool advance() noexcept;

    int getNumEvents() const noexcept { return eventCount; }
    const ClockEvent& getEvent (int i) const noexcept { return events[(size_t) i]; }

    bool isRunning() const noexcept { return running; }
    double getPosition() const noexcept { return position.load(); }
    double getStepsPerBeat() const noexcept { return rate.stepsPerBeat.load(); }
    double getTempo() const noexcept { return tempo; }
    double getSampleRate() const noexcept { return sampleRate; }
    double getGate() const noexcept { return gate; }
    double getShuffle() const noexcept { return shuffle; }
    double getPendingShuffle() const noexcept { return pendingShuffle; }
    int getRateIndex() const noexcept { return rate.rateIndex; }
    int getModifier() const noexcept { return rate.modifier; }
    int getLastStep() const noexcept { return lastStep; }
    int getPhase() const noexcept { return phase; }

    // The musical point (beats) of the last event fired by the schedule.
    double getLastEventPoint() const noexcept { return lastEventPoint; }

    // Message thread: listeners and the hand-off of flags raised by the audio thread.
    void addListener (Listener* l) { listeners.addIfNotAlreadyThere (l); }
    void removeListener (Listener* l) { listeners.removeFirstMatchingValue (l); }
    void postPendingNotifications();
    void handleAsyncUpdate();

private:
    void recompute (double p) noexcept;
    void emit (int step, int kind, bool sounds = true) noexcept;
    void resetSchedule() noexcept;
    void anchorAt (double beats) noexcept;
    static int samplesUntil (double point, double p, double samplesPerBeat) noexcept;
    void beginPass (double from, bool fromHost, double landing) noexcept;
    Move classifyMove (double beats, bool& behindOwnWrap) const noexcept;
    // Begins the new pass at p; true when the clock takes its schedule afresh there.
    bool takeNewPass (double p, double stepLength) noexcept;
    // A new pass whose landing passed the given step's end point by less than a sample plays
    // that step as if it landed on the point: the step starts and the point sounds at once.
    bool landOnEndPoint (int step, double stepStart, double endPoint, double samplesPerBeat) noexcept;
    // Starts the step now (it sounds) and schedules its end point the given samples on.
    void startStep (int step, double stepStart, double stepEnd, int samplesToEnd) noexcept;
    // The points of pair m of steps (steps 2m - 2 and 2m - 1) at the current shuffle and gate.
    struct PairPoints
    {
        double start, end, oddStart, evenEnd, oddEnd;
    };

    static double pairIndex (double p, double stepLength) noexcept;
    PairPoints pairPoints (double m, double stepLength) const noexcept;
    bool holdCurrentStep (double p, double stepLength) noexcept;
    void locateStep (double p, double stepLength, int& step, double& stepStart) const noexcept;
    bool startsInTurn (int step, double stepStart, double stepEnd, double p, double stepLength) noexcept;

    Rate rate;
    std::atomic<double> position { 0.0 };
    double anchorPosition = 0.0;
    juce::int64 samplesSinceAnchor = 0;
    double anchorBeatsPerSample = 0.0;

    double sampleRate = 44100.0;
    double tempo = 120.0;
    double gate = 0.5;
    double beatsPerSample = 120.0 / (44100.0 * 60.0);

    int countdown = 0;
    int phase = -1;
    int nextPhase = 0;
    bool running = false;
    bool dirty = true;

    double minShuffle = 0.0, maxShuffle = defaultMaxShuffle;
    double pendingShuffle = 0.0;
    double shuffle = 0.0;

    int lastStep = -1;
    int nextStep = -1;
    double scheduledPoint = 0.0;
    double lastEventPoint = 0.0;

    std::array<ClockEvent, maxEvents> events;
    int eventCount = 0;

    double emittedStartPoint = 0.0;  // grid point of the last step start emitted
    double loopStart = 0.0, loopEnd = 0.0;
    int leadSamples = 0;
    bool newPass = false;
    bool passFromHost = false;
    double passFrom = 0.0;   // the position the new pass left
    double passLanding = 0.0; // where the host means to land for it (a wrap: the loop's start)
    double passSentAhead = 0.0; // how far ahead of the host the clock sent its steps before it
    bool wrappedAhead = false; // the clock wrapped its loop by itself and the host has not followed yet
    int aheadSamples = 0;      // what a lead that dropped left the clock ahead of the host's reports

    std::atomic<int> startStopFlag { 0 };
    std::atomic<int> tickFlag { 0 };
    juce::Array<Listener*> listeners;
    GuardedAsyncUpdater notifier { [this] { handleAsyncUpdate(); } };

    JUCE_DECLARE_NON_COPYABLE (Clock)
};
