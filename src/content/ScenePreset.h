#pragma once

#include "content/Preset.h"
#include "sequencer/PatternBank.h"

// A preset of everything: the scene type's parameters and the sequencer's 48
// patterns, which travel in "ExtraData" as the bank's "Sequencer" tree.
class ScenePreset : public Preset
{
public:
    static constexpr int intSeqParameterIndex = 273;

    ScenePreset();
    ScenePreset (const juce::File& file, PresetParameterNames* pm, bool headerOnly);
    ScenePreset (juce::InputStream& stream, PresetParameterNames* pm, bool headerOnly, const juce::String& name);
    ScenePreset (const ScenePreset& other);
    ScenePreset& operator= (const ScenePreset& other);
    ~ScenePreset() override = default;

    PatternBank sequencer { "Sequencer" };
    bool intSeqOn = false;

    void readExtraData (const juce::XmlElement& extraData, PresetParameterNames* pm) override;
    void writeExtraData (juce::XmlElement& extraData, PresetParameterNames* pm) const override;
    void afterRead (PresetParameterNames* pm) override;
};
