#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <optional>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include "sequencer/AsyncNotification.h"
#include "parameters/GuardedCallbacks.h"
#include "sequencer/Clock.h"
#include "sequencer/PatternBank.h"
#include "sequencer/StepNoteMap.h"

class StepSequencer;

// The six clocks whose gate points give the flam main notes and the sub-step notes.
class StepClockSet
{
public:
    enum Index { flamClock = 0, thirdClock, twoThirdsClock, quarterClock, halfClock, threeQuartersClock, numClocks };

    explicit StepClockSet (StepSequencer& owner);

    Clock& clock (int index) noexcept { return clocks[(size_t) index]; }
    const Clock& clock (int index) const noexcept { return clocks[(size_t) index]; }

    void startAll (double beats);
    void stopAll();
    void renderStepEvents() noexcept;

private:
    StepSequencer& owner;
    std::array<Clock, numClocks> clocks;
};

// Delivers the events of a MIDI buffer sample by sample, each only at its exact time.
// Events longer than a short message are skipped so reading never allocates.
class MidiEventReader
{
public:
    void reset (const juce::MidiBuffer& buffer) noexcept;
    bool readEventAt (juce::MidiMessage& out, int sample) noexcept;

private:
    const juce::MidiBuffer* buffer = nullptr;
    juce::MidiBufferIterator cursor;
    bool valid = false;
    bool pending = false;
    int pendingTime = 0;
    juce::MidiMessage pendingMessage;
};

// The engine's step sequencer: plays the current pattern of its bank sample by sample as MIDI
// notes, follows the host transport and MIDI, switches patterns at a pattern's end and reports
// to the GUI through four notifications. The audio-thread path neither allocates nor locks.
class StepSequencer
{
public:
    enum Mode { Live = 0, Host = 1 };

    // What the host's play head says at the start of a block.
    struct TransportInfo
    {
        std::optional<double> bpm;
        std::optional<double> ppqPosition;
        bool isPlaying = false;
        double loopStart = 0.0, loopEnd = 0.0; // the host's loop while it loops (end <= start: none)
        int leadSamples = 0;                    // how far ahead of ppqPosition the clocks run
    };

    // Sounds an instrument for a tap while tap recording (the engine's voices).
    struct TapSound
    {
        virtual ~TapSound() = default;
        virtual void soundTap (int instrument, float velocity, int sampleOffset) = 0;
    };

    static constexpr int maxMessagesPerSample = 512;

    // Plays its own bank, or the given one (an engine that keeps the working bank itself);
    // an external bank must outlive the sequencer.
    explicit StepSequencer (const StepNoteMap& noteMap, PatternBank* externalBank = nullptr);
    ~StepSequencer();

    std::function<void()> onStarted, onStopped, onPatternSelected, onStep;

    // Message thread, before processing: sample rate to the seven clocks.
    void prepare (double sampleRate);

    // One audio block: applies the play head, delivers the incoming MIDI at its sample
    // positions, runs the sequencer per sample and appends its messages to midiOut.
    void processBlock (int numSamples, const TransportInfo& transport,
                       const juce::MidiBuffer& midiIn, juce::MidiBuffer& midiOut);

    // One sample; true when midiOutput() holds messages for this sample.
    bool processSample() noexcept;
    const juce::Array<juce::MidiMessage>& midiOutput() const noexcept { return output; }

    void handleMidiMessage (const juce::MidiMessage& m) noexcept;
    void recordTap (int row, bool accent) noexcept;
    void start (double position) noexcept;
    void stop() noexcept;
    void selectPattern (int index) noexcept;
    void updateClocks() noexcept;
    void emitNoteOn (int row, int velocity) noexcept;
    void emitNoteOff (int row) noexcept;

    // Note-offs still owed after a stop; for an engine that calls processSample itself while
    // the sequencer is disabled.
    void flushPendingNoteOffs (juce::MidiBuffer& out, int samplePosition) noexcept;

    // Engine side.
    // "Int Seq": a change stops the sequencer (its note-offs still go out).
    void setEnabled (bool shouldBeEnabled) noexcept;
    bool isEnabled() const noexcept { return enabled; }
    // "Sequencer Mode": a change to Host stops the sequencer.
    void setMode (int newMode) noexcept;
    int getMode() const noexcept { return mode; }
    void setHostLink (bool link) noexcept;
    void setHostPlaying (bool playing) noexcept { hostPlaying = playing; }
    // "Sequencer Start/Stop": taken at the next sample in Live mode, dropped in Host mode.
    void requestStartStop() noexcept { startStopRequest.store (true); }
    void setTempo (double bpm) noexcept;
    // With Host Link: the host's position (beats, the lead included) at the start of a block of
    // the given samples (0: not known). The last position again with the block just before is
    // held (no news), except where it repeats a return that moved back by that block: a loop one
    // block long, which a held position cannot be told from, wraps there. Anything else goes to
    // the clocks: a jump or a loop's wrap begins a new pass (Clock::setPosition).
    void setPosition (double beats, int blockSamples = 0) noexcept;
    // Without Host Link: the host's position at the start of a block, only noted in the same record
    // of its reports; false where that record takes it as held (no news).
    bool noteHostPosition (double beats, int blockSamples) noexcept;
    // Samples the clocks run ahead of the host's reported position (the latency a host that
    // reports the position of its output compensates).
    void setLead (int samples) noexcept;
    // The loop the host says it plays, in beats (end <= start: none); with Host Link the clocks
    // wrap there as the host will. A host that runs ahead and says nothing of its loop has it
    // taken from its last jump back.
    void setHostLoop (double startBeats, double endBeats) noexcept;
    // Moves every running clock by the given beats from where it is (pattern origins kept).
    void shiftPosition (double beats) noexcept;
    void setTapSound (TapSound* sound) noexcept { tapSound = sound; }
    Clock& getTransportClock() noexcept { return transportClock; }
    StepClockSet& getStepClocks() noexcept { return stepClocks; }
    bool isRunning() const noexcept { return transportClock.isRunning(); }
    // The same answer for other threads: the audio thread publishes each start and stop.
    bool isRunningForOtherThreads() const noexcept { return runningPublished.load(); }

    // GUI side.
    void requestPattern (int index) noexcept;
    int getRequestedPattern() const noexcept { return requestedPattern.load(); }
    void setTapRecording (bool on) noexcept { tapRecording.store (on); }
    bool isTapRecording() const noexcept { return tapRecording.load(); }
    void submitTap (int instrument, bool accent) noexcept;
    bool consumeTappedFlag (int row) noexcept; // raised by recordTap for rows 0..6
    int getCurrentPattern() const noexcept { return currentPattern.load(); }
    int getCurrentStep() const noexcept { return currentStep.load(); }
    PatternBank& getBank() noexcept { return bank; }
    const PatternBank& getBank() const noexcept { return bank; }

    // Message thread: turns the flags raised on the audio thread into the four notifications
    // (a timer does this on its own while a message loop runs).
    void dispatchNotifications();
    // Any thread: no notification from now on, waiting for one that is running (an owner whose
    // callbacks reach members that go before the sequencer).
    void stopNotifications();

private:
    friend class StepClockSet;

    enum NotifyBits { notifyStarted = 1, notifyStopped = 2, notifyPatternSelected = 4, notifyStep = 8 };

    void raise (int bits) noexcept { pendingNotifications.fetch_or (bits); }
    void appendMessage (const juce::MidiMessage& m) noexcept;
    void flushReleases() noexcept;
    struct LoopPoints
    {
        double start = 0.0, end = 0.0;
        bool valid() const noexcept { return end > start; }
    };

    void applyLoop (LoopPoints loop) noexcept;

    // What the host last reported, what it ran since, and its last return (a report that moved
    // back from where its running took it, beyond its rounding): the one record each report is
    // judged by.
    struct HostRecord
    {
        bool known = false;
        double reported = 0.0;          // the position as reported (the lead included)
        double output = 0.0;            // the host's own position: the report less the lead
        int block = 0;                  // samples of the block it came with (0: not known)
        juce::int64 samplesSince = 0;   // samples run since it
        double beatsSince = 0.0;        // and how far they took the host, at their tempo
        bool returned = false;
        double returnLanding = 0.0;     // where the last return landed (the host's own position)
        double returnDistance = 0.0;    // how far it moved back
        double beatsSinceReturn = 0.0;  // how far the host ran since
        bool steadySinceReturn = false; // every report since was where the host's running took it
        double landing = 0.0;           // where the host last meant to land: its start or its last return
        double beatsSinceLanding = 0.0; // how far the host ran since
    };

    // What a report is, by that record.
    struct Report
    {
        double output = 0.0;     // the host's own position
        double movedBack = 0.0;  // beats back from where the host's running took it
        bool returns = false;    // moved back beyond the host's rounding
        bool wrapsLoop = false;  // a return that repeats the last one: a loop's wrap
        bool held = false;       // the last report again: no news
        double meantLanding = 0.0; // where the host means to land (the output, or up to a sample before)
    };

    Report judgeReport (double beats, int blockSamples) const noexcept;
    void noteReport (double beats, int blockSamples, const Report& report) noexcept;
    void forgetHost() noexcept;
    void dropLoopsPlayedPast (double beats, int blockSamples) noexcept;
    void takeLoopFromWraps (double beats, const Report& report) noexcept;
    void takeJumpBackAsWrap (const Report& report) noexcept;
    void followWrapsInsideBlocks (const Report& report) noexcept;
    void takeRepeatedReturnAsWrap (const Report& report) noexcept;
    void resetAllClocksToZero() noexcept;
    void switchAtPatternEnd (double boundary) noexcept;
    int noteOfRow (int row) const noexcept;

    const StepNoteMap& noteMap;
    std::unique_ptr<PatternBank> ownBank;
    PatternBank& bank;
    Clock transportClock;
    StepClockSet stepClocks;

    bool enabled = true;
    std::atomic<int> currentPattern { 0 };
    std::atomic<int> requestedPattern { 0 };
    std::atomic<int> currentStep { -1 };
    std::atomic<bool> runningPublished { false };
    bool hostLink = false;
    bool hostPlaying = false;
    LoopPoints hostLoop, inferredLoop;
    LoopPoints droppedLoop;  // a loop told by its wraps, dropped where a block ran past its end
    bool loopWrapsInBlocks = false; // the host was seen to wrap that loop inside its blocks
    HostRecord host;
    std::atomic<bool> tapRecording { false };
    std::array<bool, 7> tapped {};
    std::array<bool, 7> sounding {};
    std::array<int, 7> soundingNote {};
    int releaseMask = 0;
    std::array<std::atomic<bool>, 7> tappedForGui {};
    juce::Array<juce::MidiMessage> output;
    int mode = Live;
    std::atomic<bool> startStopRequest { false };
    std::atomic<int> pendingTap { -1 };
    TapSound* tapSound = nullptr;

    MidiEventReader reader;

    std::atomic<int> pendingNotifications { 0 };
    AsyncNotification startedNotification, stoppedNotification, patternNotification, stepNotification;
    GuardedTimer pump { [this] { dispatchNotifications(); } };

    JUCE_DECLARE_NON_COPYABLE (StepSequencer)
};
