#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>
#include "sequencer/StepNoteMap.h"

class BasePlugin;

// Which instrument each MIDI note plays. The audio thread reads one atomic per note-on.
class DrumMap : public StepNoteMap,
                private juce::AsyncUpdater
{
public:
    static constexpr int numNotes = 128;

    explicit DrumMap (BasePlugin& owner);
    ~DrumMap() override;

    int getInstrumentForNote (int note) const noexcept override;
    int getFirstNote (int instrument) const noexcept override;

    void setDefaultAssignments (const std::vector<std::pair<int, int>>& pairs);
    void resetToDefault();
    void fillUnassigned();

    // Teaches one note the instrument; false when the note was taken away instead
    // (it named the instrument, which has other notes). Notifies.
    bool assignNote (int note, int instrument, bool notifyNow = true);

    // Posts the change notice to the message thread.
    void notify();

    juce::ValueTree createTree() const;
    void restoreFromTree (const juce::ValueTree& tree);

    // Lowest key of the keyboard range that unassigned instruments are given.
    std::function<int()> firstKeyProvider;
    int numKeys = 37;

    // Run on the message thread after a change.
    std::function<void()> onChange;

private:
    void handleAsyncUpdate() override;

    BasePlugin& owner;
    std::array<std::atomic<int>, numNotes> notes;
    std::array<int, numNotes> defaults;
    std::array<std::atomic<int>, 7> firstNotes;
};
