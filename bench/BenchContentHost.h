#pragma once

#include "content/ContentHost.h"
#include "content/Preset.h"
#include "sequencer/Pattern.h"

namespace bench
{
// One parameter, "BD Level", index 0.
struct BenchNames : PresetParameterNames
{
    int getIndexOf (const juce::String& n) const override { return n == "BD Level" ? 0 : -1; }
    juce::String getParameterName (int index) const override { return index == 0 ? "BD Level" : juce::String(); }
};

// What a source needs of the engine, without an engine: nothing is ever loaded here.
struct BenchHost : ContentHost, PatternHost
{
    explicit BenchHost (juce::File root) : settings (root.getChildFile ("settings")) {}
    PresetParameterNames* getPresetParameterNames() override { return &names; }
    juce::File getPresetSettingsFolder (int) override { return settings; }
    juce::String getPresetTypeVersion (int) override { return "2.0"; }
    void capturePreset (Preset&, int) override {}
    void beginPresetLoad (int) override {}
    void applyPreset (Preset&, int) override {}
    void endPresetLoad (Preset&, int, bool) override {}
    void loadPresetFromContent (Preset&, int, bool) override {}
    ItemMetadata getCurrentPresetMetadata (int) override { return {}; }
    void setCurrentPresetMetadata (int, const ItemMetadata&) override {}

    void loadPatternIntoCurrentSlot (const Pattern&) override {}
    void setCurrentPatternMetadata (const ItemMetadata&) override {}
    void copySelectedPattern (Pattern&) override {}
    bool remapImportedPatternTree (const juce::String&, juce::ValueTree&) override { return false; }

    juce::File settings;
    BenchNames names;
};
} // namespace bench
