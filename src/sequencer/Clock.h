#pragma once

#include <array>
#include <atomic>

#include <juce_events/juce_events.h>
#include "parameters/GuardedCallbacks.h"

// One event of a clock: a step starts (kind 0) or ends (kind 1). Steps count from position 0.
struct ClockEvent
{
    int step = -1;
    int kind = 0;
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
    // Moves the position. A move back of at most a quarter of a step over the start (or end)
    // of the step the clock is in keeps that step where it is: it neither ends nor plays again,
    // and its remaining points follow the moved position.
    void setPosition (double beats);

    void start (double beats);
    void stop();

    // With the guard on, a step that would start sooner than 7/8 of a step length (of the
    // shorter, shuffled step where a shuffle is set) after the step started before it is left
    // out with its end, so that no position or tempo makes the clock play more than one step per
    // step length of its own; a host's positions may bring a step up to an eighth of a step
    // early. Measured in the clock's own tempo, so tempo changes keep every step. start() lets
    // the next step through at once, and so does a jump of the position (setPosition further
    // than an eighth of a step from the clock's own), once per step length: a host's relocation
    // or loop plays the step it lands in. A step is also left out when the step before the last
    // one started less than a step length ago, so at most two steps sound in any step length
    // whatever the host sends.
    void setStepGuard (bool on) noexcept { stepGuard = on; }

    // The number of steps after which the steps repeat (a pattern's length; 0: they never do).
    // A jump of the position onto the step the clock is in, as far into it as the clock is, by
    // this many steps or a multiple (a host's loop that the clock ran past ahead of the host's
    // position), is no relocation: the clock carries on in that step without playing it again.
    void setStepCycle (int steps) noexcept { stepCycle = steps > 0 ? steps : 0; }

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
    void emit (int step, int kind) noexcept;
    void resetSchedule() noexcept;
    void anchorAt (double beats) noexcept;
    static int samplesUntil (double point, double p, double samplesPerBeat) noexcept;
    void guardSteps (double p) noexcept;
    // The points of pair m of steps (steps 2m - 2 and 2m - 1) at the current shuffle and gate.
    struct PairPoints
    {
        double start, end, oddStart, evenEnd, oddEnd;
    };

    static double pairIndex (double p, double stepLength) noexcept;
    PairPoints pairPoints (double m, double stepLength) const noexcept;
    bool holdCurrentStep (double p, double stepLength) noexcept;
    void locateStep (double p, double stepLength, int& step, double& stepStart) const noexcept;
    bool continuesCurrentStep (double beats, double current) noexcept;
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

    bool stepGuard = false;
    double stepsSinceStart = 2.0;   // in shortest step lengths, counted per sample
    double stepsSinceRelocation = 2.0;
    double stepsPerSample = 0.0;
    double guardStepsPerBeat = 0.0;
    double emittedStartPoint = 0.0;  // grid point of the last step start emitted
    bool guardedStepLeftOut = false;
    int leftOutStep = 0;
    double stepsSinceLastStart = 4.0;      // in shortest step lengths of time, per sample
    double stepsSincePreviousStart = 4.0;  // since the start before the last one
    int stepCycle = 0;
    int lastStartedStep = -(1 << 30);   // the step of the last start let through

    std::atomic<int> startStopFlag { 0 };
    std::atomic<int> tickFlag { 0 };
    juce::Array<Listener*> listeners;
    GuardedAsyncUpdater notifier { [this] { handleAsyncUpdate(); } };

    JUCE_DECLARE_NON_COPYABLE (Clock)
};
