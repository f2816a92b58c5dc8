#pragma once

#include <array>
#include <atomic>
#include <functional>

#include <juce_core/juce_core.h>

#include "sequencer/Pattern.h"
#include "sequencer/Randomizer.h"
#include "frame/PresetWork.h"

class Parameter;
class ParameterManager;
class PatternBank;

// The editing of the selected pattern that the pattern parameters steer: its settings (rate,
// length, dynamics ...), the track and pattern commands, the randomizer, the row selection the
// track commands and the randomizer act on, and the track clipboard. It belongs to the instance,
// so automation, a learnt controller or a preset edits the pattern whether or not a window is
// open; the pattern editor only draws it and forwards clicks.
//
// Changes are noted on whatever thread makes them (atomics only) and acted on in the message
// thread's next delivery: an edit renames the pattern with its modified mark, which is no work
// for the audio thread or a host's state thread. A command press is kept even when it is
// released before the delivery.
class PatternEditing
{
public:
    static constexpr int numRows = PatternRows::numRows;
    static constexpr int numInstrumentRows = 7;
    static constexpr int accentRow = 7;

    enum Index
    {
        intSeq = 273,
        selectedStrip = 284,
        selectedPattern = 286,
        patternName = 315,
        scaleRate = 316,
        scaleModifier = 317,
        shuffle = 318,
        length = 319,
        dynamicsNormal = 320,
        dynamicsAccented = 321,
        dynamicsBoost = 322,
        flamDelay = 323,
        flamVolume = 324,
        subStepStart = 325,
        subStepEnd = 326,
        copyTrack = 327,
        pasteTrack = 328,
        clearTrack = 329,
        shiftTrackLeft = 330,
        shiftTrackRight = 331,
        shiftPatternLeft = 332,
        shiftPatternRight = 333,
        patternClear = 338
    };

    // What the pattern editor redraws.
    struct Listener
    {
        virtual ~Listener() = default;
        // The edited pattern's steps or settings changed; relayout when its grid may have.
        virtual void patternEdited (bool relayout) = 0;
        // The row selection changed.
        virtual void rowSelectionChanged() {}
    };

    // seed: the randomizer's seed for drawing its sequence seeds. workLock: the instance's lock
    // of preset work, which the instance holds for every delivery, so a restore on the host's
    // thread never meets an edit of the bank.
    PatternEditing (ParameterManager& manager, PatternBank& bank, juce::int64 seed, const PresetWork& workLock);
    ~PatternEditing();

    // Any thread, from the instance's parameter listener: notes a change for the next delivery.
    // False when the parameter is not one of those this class acts on.
    bool noteChange (const Parameter& parameter) noexcept;
    // True while noted changes wait for a delivery.
    bool hasPending() const noexcept;
    // Message thread, with the preset work held (the instance delivers it with its other notices):
    // acts on every change noted so far, in index order.
    void deliver();

    // The pattern the parameters edit: the selected one while the internal sequencer is on.
    Pattern* getPattern() const;

    // "Pattern Name" and the settings' parameters from the edited pattern (message thread).
    void reloadPatternSettings();
    // A pattern of the bank took an edit; the settings follow when it is the edited one.
    void patternModified (int index);

    // The row selection (0 to 6 the instruments, 7 the accent row).
    void selectRow (int row, bool exclusive);
    const juce::SparseSet<int>& getSelectedRows() const noexcept { return selectedRows; }
    void copySelectedTracks();
    void pasteTracks();
    int getClipboardCount() const noexcept { return clipboardCount; }

    Randomizer& getRandomizer() noexcept { return randomizer; }

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

private:
    static constexpr int firstIndex = 0, lastIndex = 351;

    void act (Parameter& parameter, bool pressed);
    void actOnRandomizer (Parameter& parameter, bool pressed);
    void edited (bool relayout);
    Parameter* parameter (int index) const;

    ParameterManager& manager;
    PatternBank& bank;
    Randomizer randomizer;
    juce::SparseSet<int> selectedRows;
    std::array<PatternTrack, numRows> trackClipboard;
    int clipboardCount = 0;
    juce::ListenerList<Listener> listeners;

    // Per parameter index: 1 changed, 2 pressed (a command that turned on).
    std::array<std::atomic<int>, (size_t) lastIndex + 1> pending {};
    const PresetWork& workLock;

    JUCE_DECLARE_NON_COPYABLE (PatternEditing)
};
