#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include "sequencer/AsyncNotification.h"
#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace juce { class FileChooser; }

// Which instrument each of the 128 MIDI notes plays, and each instrument's lowest note.
// Entries are atomics written by exchange: the audio thread reads and learns without a lock.
class DrumMap
{
public:
    // What the map needs of the engine that holds it.
    struct Owner
    {
        virtual ~Owner() = default;
        virtual juce::String getPluginName() const = 0;
        virtual juce::String getProductShortCode() const = 0;
        virtual int getNumDrumMapKeys() const = 0;
        virtual int getDrumMapFirstNote() const = 0;         // "Drum Map First Note"
        virtual int getSelectedDrumMapInstrument() const = 0; // "Selected Instrument Drum Map"
        virtual void requestPadTrigger (int instrument) = 0;  // audition at velocity 0.5
    };

    static constexpr int numNotes = 128;

    explicit DrumMap (Owner& owner);
    ~DrumMap();

    std::function<void()> onChange; // message thread only

    int getInstrumentForNote (int note) const noexcept;
    int getFirstNote (int instrument) const noexcept;

    void setDefaultAssignments (const std::vector<std::pair<int, int>>& noteInstrumentPairs);
    void resetToDefault();
    void assignNote (int note, bool fromGui);
    void fillUnassigned();

    juce::ValueTree createTree() const;
    void restoreFromTree (const juce::ValueTree& tree);

    juce::String getFileExtension() const;
    juce::String getLoadWildcard() const;

    bool loadFile (const juce::File& file);
    // Adds the extension when the name has none. On failure the file keeps its previous
    // content and whyNot, when given, holds what to tell the user.
    bool saveFile (const juce::File& file, juce::String* whyNot = nullptr) const;
    void showLoadDialog();
    // onFailure, when set, is called on the message thread with what to tell the user.
    void showSaveDialog (std::function<void (const juce::String&)> onFailure = {});

    // Set by the MIDI input for every note-on; the editor's timer exchanges them with 0.
    std::array<std::atomic<int>, numNotes> noteSeen {};

    // The factory assignments of the product.
    static std::vector<std::pair<int, int>> factoryAssignments();

    // The change notification: coalesced, delivered on the message thread.
    void notify();

private:
    Owner& owner;
    std::array<std::atomic<int>, numNotes> noteTable;
    std::array<int, numNotes> defaultTable;
    std::array<std::atomic<int>, 7> firstNotes;
    AsyncNotification notifier { [this] { if (onChange) onChange(); } };
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE (DrumMap)
};
