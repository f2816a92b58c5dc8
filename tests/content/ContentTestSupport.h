/*
 * Gives the content tests an engine that lives in memory. FakeHost keeps values, a name and
 * metadata for each preset type; capturePreset copies them into a preset on its way to a file, and
 * loadPresetFromContent replaces them from a preset that was read. Scene presets also carry the
 * host's one pattern bank in both directions. Work posted to the message thread runs when a test
 * calls pumpMessages, so the test decides when deferred files are written.
 */
#pragma once

#include "support/TestHelpers.h"
#include <juce_events/juce_events.h>

namespace juce { bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); }

namespace juce { inline void PrintTo (const StringArray& a, std::ostream* os) { *os << "[" << a.joinIntoString ("|") << "]"; } }

// Child files in tests read like paths.
inline juce::File operator/ (const juce::File& folder, const char* child) { return folder.getChildFile (child); }

namespace content_test
{
// Delivers every message already posted to the message thread (the test thread).
inline void pumpMessages()
{
    // The cap ends the loop even when handlers keep posting new messages; otherwise the first call
    // that finds the queue empty ends it.
    for (int i = 0; i < 10000; ++i)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            break;
}
} // namespace content_test

#include "content/PresetParameterNames.h"
#include <map>

namespace content_test
{
// A small parameter table: index <-> name, as the parameter manager answers.
struct FakeParameterNames : PresetParameterNames
{
    FakeParameterNames()
    {
        // One list fills both maps, so index 1 gives "BD Tune" and "BD Tune" gives 1. The indices
        // have gaps: 3 has no name.
        for (auto [index, name] : std::initializer_list<std::pair<int, const char*>> {
                 { 0, "BD Level" }, { 1, "BD Tune" }, { 2, "SD Level" }, { 30, "Kit Volume" },
                 { 270, "Scene Preset" }, { 271, "Drum Kit Preset" }, { 273, "Int Seq" } })
        {
            byIndex[index] = name;
            byName[name] = index;
        }
    }

    int getIndexOf (const juce::String& n) const override
    {
        auto it = byName.find (n);
        // The lookup is case-sensitive, so "bd tune" gives -1 like any unknown name.
        return it == byName.end() ? -1 : it->second;
    }

    juce::String getParameterName (int index) const override
    {
        auto it = byIndex.find (index);
        return it == byIndex.end() ? juce::String() : it->second;
    }

    bool isDrumMachineTable() const override { return drumMachine; }

    std::map<int, juce::String> byIndex;
    std::map<juce::String, int> byName;
    bool drumMachine = true;
};
} // namespace content_test

#include "content/ContentHost.h"
#include "content/ScenePreset.h"

namespace content_test
{
// The engine as content sources see it: per type a value map, a name and the current metadata.
struct FakeHost : ContentHost
{
    explicit FakeHost (const juce::File& root) : userRoot (root) {}

    PresetParameterNames* getPresetParameterNames() override { return &names; }
    juce::File getPresetSettingsFolder (int type) override { return userRoot.getChildFile ("type" + juce::String (type)).getChildFile ("settings"); }
    juce::String getPresetTypeVersion (int) override { return "2.0.2"; }

    void capturePreset (Preset& preset, int type) override
    {
        preset.clearParameterValues();
        // Indexing the map creates an empty entry for a type not seen before, so such a type
        // captures no values.
        for (const auto& [index, text] : state[type])
            preset.addParameterValue (index, text);
        preset.name = presetName[type];
        preset.version = getPresetTypeVersion (type);
        preset.metadata = metadata[type];

        if (auto* scene = dynamic_cast<ScenePreset*> (&preset))
            scene->sequencer.copyFrom (bank);
    }

    void loadPresetFromContent (Preset& preset, int type, bool) override
    {
        // Counting calls lets a test tell a refused load from one that applied the values already
        // present.
        ++applies;
        // Old values go first, so an index the preset lacks does not survive the load.
        state[type].clear();
        for (const auto& v : preset.values)
            state[type][v.index] = v.text;
        presetName[type] = preset.name;
        metadata[type] = preset.metadata;

        if (auto* scene = dynamic_cast<ScenePreset*> (&preset))
            bank.copyFrom (scene->sequencer);
    }

    ItemMetadata getCurrentPresetMetadata (int type) override { return metadata[type]; }
    void setCurrentPresetMetadata (int type, const ItemMetadata& m) override { metadata[type] = m; }

    juce::File userRoot;
    FakeParameterNames names;
    std::map<int, std::map<int, juce::String>> state;
    std::map<int, juce::String> presetName;
    std::map<int, ItemMetadata> metadata;
    PatternBank bank { "Sequencer" };
    int applies = 0;
};
} // namespace content_test
