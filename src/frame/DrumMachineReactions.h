#pragma once

#include <atomic>
#include <array>

class Parameter;
class ParameterManager;
class StepSequencer;

// What the instance does by itself when the sequencer's and the views' parameters change: the
// pattern the sequencer is asked for, the pattern and bank buttons, following the playing pattern
// in Host mode, tap recording, and the command parameters that select a view, a strip or a
// drum-map instrument. It runs for every change whether or not a window exists, synchronously
// on the thread that made the change (the host's state thread for a restore, the audio thread
// for a learnt controller), so a restore followed at once by a render plays what it restored.
// Each reaction only reads and writes atomics and sets plain-valued parameters: it neither locks
// nor allocates nor waits for the message thread. The editor draws what it finds here.
class DrumMachineReactions
{
public:
    // Parameter indices of the table that the reactions read or set.
    enum Index
    {
        intSeq = 273,
        viewMode = 278,
        sequencerMode = 280,
        patternFollow = 281,
        selectedStrip = 284,
        selectedDrumMapInstrument = 285,
        selectedPattern = 286,
        patternEditMode = 287,
        firstViewButton = 294,     // "Select Synth View" ... "Select Master Bus View"
        firstPatternButton = 299,  // "Select Pattern 1" ... "Select Pattern 12"
        firstBankButton = 311,     // "Select Bank A" ... "Select Bank D"
        firstStripButton = 351,    // "Select BassDrum Strip" ... "Select Cymbal Strip"
        firstDrumMapButton = 358   // "Select BassDrum Drum Map" ... "Select Cymbal Drum Map"
    };

    static constexpr int live = 0, host = 1;
    static constexpr int tapEditMode = 1;

    // The parameters are looked up once here (the manager's lookups lock).
    DrumMachineReactions (ParameterManager& manager, StepSequencer& sequencer);

    // The reaction to one changed parameter; true when it was one of the reacting ones.
    bool parameterChanged (const Parameter& parameter);

    // A pattern button: with the internal sequencer on, asks the sequencer for the pattern when
    // it is stopped or in Live mode, and selects it unless Host mode follows the playing one.
    void selectPattern (int index);
    // Host mode with "Pattern Follow": the selection follows the pattern the sequencer plays.
    void followPlayingPattern();
    // "Selected Pattern" to the sequencer, for its next switch point.
    void requestSelectedPattern();

    // The bank the twelve pattern buttons stand for (0 to 3): the bank of "Selected Pattern"
    // after every change of it, until a bank button shows another one.
    int getShownBank() const noexcept { return shownBank.load(); }
    void setShownBank (int bank) noexcept;
    void showBankOfSelectedPattern() noexcept;

    bool isSequencerRunning() const noexcept;

private:
    int intValue (Parameter* p, int fallback = 0) const noexcept;
    bool boolValue (Parameter* p) const noexcept;
    void set (Parameter* p, int value);

    StepSequencer& sequencer;
    Parameter* intSeqParameter = nullptr;
    Parameter* viewModeParameter = nullptr;
    Parameter* modeParameter = nullptr;
    Parameter* followParameter = nullptr;
    Parameter* stripParameter = nullptr;
    Parameter* drumMapInstrumentParameter = nullptr;
    Parameter* selectedPatternParameter = nullptr;
    std::atomic<int> shownBank { 0 };
};
