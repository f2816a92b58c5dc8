#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include "sequencer/ItemMetadata.h"
#include "sequencer/StepFlags.h"

// Row codes of the pattern tree: "BD".."CY" rows 0..6, "GA" (read also "AC") row 7.
namespace PatternRows
{
constexpr int numInstrumentRows = 7;
constexpr int numRows = 8;
constexpr int globalAccentRow = 7;
constexpr int maxSteps = 64;

juce::String codeOf (int row);            // "--" for anything that is no row
int rowFromCode (const juce::String& code); // -1 for anything that is no row
} // namespace PatternRows

// One row of a pattern. Steps are atomic: the GUI writes, the audio thread reads and records taps.
class PatternTrack
{
public:
    PatternTrack();

    int instrument = -1;

    int getStep (int index) const noexcept;
    void setStep (int index, int value) noexcept; // ignores indices outside 0..63
    int getLength() const noexcept { return length.load(); }
    void setLengthDirect (int n) noexcept;

    void copyFrom (const PatternTrack& other);
    juce::String toStepText (int count = -1) const;
    void parseSteps (const juce::String& text);
    void rotate (int n);
    void clearAll() noexcept;

    juce::ValueTree writeToValueTree (int count) const;
    void readFromValueTree (const juce::ValueTree& tree);

private:
    std::array<std::atomic<int>, PatternRows::maxSteps> steps;
    std::atomic<int> length { 16 };

    JUCE_DECLARE_NON_COPYABLE (PatternTrack)
};

// A pattern: seven instrument rows, the global-accent row and the playback settings.
// Numeric fields are atomic so the audio thread can play while the message thread edits.
class Pattern
{
public:
    Pattern();

    static const juce::String defaultName; // "- Empty -"

    std::function<void (const Pattern&)> onChange;
    juce::String name { defaultName };
    ItemMetadata metadata;

    std::atomic<int> length { 16 };
    std::atomic<int> shuffle { 0 };
    std::atomic<int> rate { 2 };
    std::atomic<int> modifier { 0 };
    std::atomic<int> normalVelocity { 64 };
    std::atomic<int> accentedVelocity { 96 };
    std::atomic<int> globalAccentBoost { 32 };
    std::atomic<int> graceDelay { 25 };
    std::atomic<int> graceVolume { 50 };
    std::atomic<int> startVolume { 100 };
    std::atomic<int> endVolume { 100 };

    std::atomic<bool> loading { false };

    // Row 0..6 instrument rows, 7 the global-accent row; other indices give the accent row.
    PatternTrack& track (int row) noexcept;
    const PatternTrack& track (int row) const noexcept;
    PatternTrack& globalAccent() noexcept { return accentRow; }
    const PatternTrack& globalAccent() const noexcept { return accentRow; }

    int getLength() const noexcept { return length.load(); }

    void copyFrom (const Pattern& other);

    void setRate (int);
    void setModifier (int);
    void setShuffle (int);
    void setNormalVelocity (int);
    void setAccentedVelocity (int);
    void setGlobalAccentBoost (int);
    void setGraceVolume (int);
    void setStartVolume (int);
    void setEndVolume (int);
    bool setLength (int n);
    bool setGraceDelay (int n);

    void shiftTracks (int n, const juce::SparseSet<int>& rows);
    void shiftAll (int n);
    void clearTracks (const juce::SparseSet<int>& rows);
    bool isEmpty() const;

    // The modified mark is a trailing "*", added by edits; it also tells of the change.
    void markModified();
    // Tells of a change (onChange) without marking the name.
    void notifyChanged();
    bool hasModifiedMark() const { return name.endsWithChar ('*'); }
    juce::String getNameWithoutModifiedMark() const;
    void removeModifiedMark() { name = getNameWithoutModifiedMark(); }

    // Tree and XML text forms.
    juce::ValueTree writeToValueTree (bool withName) const;
    void readFromValueTree (const juce::ValueTree& tree);
    juce::String toXmlText (bool withName) const;

    // Files. loadFromFile leaves the pattern untouched and fails for a missing, unreadable
    // or corrupt file; ".bvptr" files are read in the legacy form.
    bool saveToFile (const juce::File& file) const;
    juce::Result loadFromFile (const juce::File& file);
    static juce::String nameFromFilePath (const juce::String& fullPath);

    static std::unique_ptr<Pattern> createFromXmlText (const juce::String& text, const juce::String& newName);
    static std::unique_ptr<Pattern> readLegacyXml (const juce::XmlElement& element, bool readName);
    static std::unique_ptr<Pattern> readLegacyFile (const juce::String& text);

    // Export. kind 0: pattern file with patternExtension; kind 1: standard MIDI file.
    // resultPath gets the written file's full path, or is emptied on failure.
    void exportToFile (juce::String& resultPath, const juce::File& folder, int kind,
                       const int notes[7], const juce::String& patternExtension) const;
    juce::MidiFile buildMidiFile (const int notes[7]) const;

    // A file name made from the pattern name that cannot leave its folder.
    juce::String getExportFileName() const;

    // Setting text tables of the tree form.
    static juce::String rateToText (int rate);
    static int rateFromText (const juce::String& text);
    static juce::String modifierToText (int modifier);
    static int modifierFromText (const juce::String& text);

    // Steps per quarter-note beat for a pattern rate and modifier, as the clocks compute it.
    static double stepsPerBeatFor (int rate, int modifier) noexcept;
    static int clockRateIndexFor (int rate) noexcept;

private:
    std::array<PatternTrack, PatternRows::numInstrumentRows> tracks;
    PatternTrack accentRow;

    bool storeIfChanged (std::atomic<int>& field, int value);

    JUCE_DECLARE_NON_COPYABLE (Pattern)
};
