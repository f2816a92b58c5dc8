#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>

#include "content/ContentItem.h"

class DrumMachine;
class Pattern;
class PatternImportSetup;

// Brings patterns from outside the plug-in into the bank: pasted pattern XML and dropped
// pattern files into the selected slot, dropped files and browser items into consecutive
// slots. Patterns of the sibling drum machines are remapped track by track with the engine's
// import map of their kind first, read under the instance's preset work (a restore rewrites the
// maps) and never while a file is read. Message thread only.
class PatternImporter
{
public:
    // Dropped files larger than this are refused unread: a pattern file is a few kilobytes.
    static constexpr juce::int64 maxDroppedFileBytes = 1024 * 1024;

    explicit PatternImporter (DrumMachine& engine, juce::Component* editor = nullptr);
    ~PatternImporter();

    // After a pattern was copied into the selected slot (the editor reloads its pattern controls).
    std::function<void()> onPatternLoaded;
    // After a drop filled slots: the first index written and how many were written.
    std::function<void (int firstIndex, int count)> onPatternsDropped;
    // A pattern file that could not be imported; the message names the file and the reason.
    std::function<void (const juce::String& message)> onImportFailed;

    // Pasted text. Only text that starts with the exact XML declaration is looked at; the
    // number of tracks tells the kind. False when nothing was loaded.
    bool loadPatternXmlText (const juce::String& text);
    // A dropped file into the selected slot: own files as they are, sibling files remapped.
    // A file that cannot be read or is no pattern changes nothing and is reported.
    bool importPatternFile (const juce::String& path);
    // Remaps sourceTree with the map of sourceKind and loads it under patternName.
    bool importPatternWithMapping();
    // Copies the pattern into the slot "Selected Pattern" names; false (nothing changed) past the bank.
    bool loadPatternDirect (const Pattern& pattern);

    // Loads files into consecutive slots from firstIndex, stopping at the bank's end. Files of
    // an unknown kind are skipped without using a slot; a file that cannot be read keeps its
    // slot unchanged, as does a name that is not UTF-8. Nothing while "Int Seq" is off. Gives the number of slots used.
    int loadDroppedPatternFiles (const juce::StringArray& files, int firstIndex);
    // The same for pattern items of the browser, read through their sources.
    int loadDroppedBrowserPatterns (const juce::Array<ContentItem::Ptr>& items, int firstIndex);

    // A new setup window for a sibling kind, replacing (and deleting) the last one. Not shown.
    PatternImportSetup* createImportSetup (int kind);
    PatternImportSetup* getSetupWindow() const noexcept { return setupWindow.get(); }

    // The kind of a pattern file by its whole extension: 0 KS, 1 own (".bv2seq", ".bvptr"),
    // 2 QV; -1 for any other (".bvptrb" banks included).
    static int getPatternFileKind (const juce::File& file);
    // A file a drop may read: an existing regular file (not a link, not a folder) within the size cap.
    static bool isReadableDroppedFile (const juce::File& file);

    DrumMachine& getEngine() noexcept { return *engine; }
    // The editor the setup window is shown over (may be null).
    juce::Component* getEditor() const noexcept { return editor; }

    // The last import's source, kept until the next one.
    juce::ValueTree sourceTree;
    int sourceKind = -1;
    juce::String patternName;
    juce::String lastError;

private:
    bool isIntSeqOn() const;
    bool readDroppedFile (const juce::File& file, Pattern& result, juce::String& error) const;
    void reportFailure (const juce::String& message);
    void writeSlots (const juce::OwnedArray<Pattern>& patterns, const juce::Array<int>& indices);

    juce::Component* editor;
    DrumMachine* engine;
    std::unique_ptr<PatternImportSetup> setupWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatternImporter)
};
