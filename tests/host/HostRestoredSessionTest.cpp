// A host reloads a session whose plug-in window is closed: through the built VST3 and LV2, with
// no editor ever made, the restored session plays the selected pattern in its saved sequencer
// mode, and a save right after gives back the restored document.
#include <gtest/gtest.h>

#include "HostLoading.h"

#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

class Transport : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};

void setParam (juce::XmlElement& state, const char* section, const juce::String& name, const juce::String& value)
{
    auto* preset = state.getChildByName (section);
    preset = preset != nullptr ? preset->getChildByName ("Preset") : nullptr;
    auto* params = preset != nullptr ? preset->getChildByName ("Parameters") : nullptr;
    ASSERT_NE (params, nullptr) << section;

    for (auto* p : params->getChildWithTagNameIterator ("param"))
        if (p->getStringAttribute ("name") == name)
            return p->setAttribute ("value", value);

    FAIL() << section << " has no " << name;
}

// The loudest output sample over the given time, the transport playing from the bar's start at
// 120 bpm; the MIDI goes into the first block.
float render (juce::AudioPluginInstance& plugin, double seconds, juce::MidiBuffer firstBlock = {})
{
    Transport transport;
    plugin.setPlayHead (&transport);
    juce::AudioBuffer<float> buffer (plugin.getTotalNumOutputChannels(), blockSize);
    float peak = 0.0f;

    for (int b = 0; b < (int) std::ceil (seconds * sampleRate / blockSize); ++b)
    {
        transport.info.setBpm (120.0);
        transport.info.setIsPlaying (true);
        transport.info.setTimeInSamples ((juce::int64) b * blockSize);
        transport.info.setPpqPosition ((double) (b * blockSize) / (sampleRate * 0.5));
        transport.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });

        juce::MidiBuffer midi;
        if (b == 0)
            midi.swapWith (firstBlock);

        buffer.clear();
        plugin.processBlock (buffer, midi);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            peak = juce::jmax (peak, buffer.getMagnitude (ch, 0, blockSize));
    }

    plugin.setPlayHead (nullptr);
    return peak;
}

const char* sounds (float peak) { return peak > 0.01f ? "sounds" : "silent"; }

class HostRestoredSession : public ::testing::TestWithParam<const char*>
{
};

TEST_P (HostRestoredSession, PlaysTheSelectedPatternInTheSavedModeAndSavesItBack)
{
    host_test::isolateUserPluginFolders();

    struct Case
    {
        const char* mode;       // "Sequencer Mode"
        int selected;           // "Selected Pattern"; the factory bank's pattern 1 is empty
        const char* expected;
    };

    const Case cases[] = {
        { "Live", 1, "transport silent" },
        { "Live", 0, "transport sounds" },
        // Host mode waits for a pattern's note (24 + its index), whatever the transport does.
        { "Host", 1, "transport silent, its note silent" },
        { "Host", 0, "transport silent, its note sounds" },
    };

    for (const auto& c : cases)
    {
        juce::PluginDescription description;
        juce::String error;
        auto plugin = host_test::loadBuiltPlugin (GetParam(), description, error, {}, sampleRate, blockSize);
        ASSERT_NE (plugin, nullptr) << error;

        juce::MemoryBlock session;
        plugin->getStateInformation (session);
        ASSERT_TRUE (host_test::editInstanceState (session, [&c] (juce::XmlElement& state)
        {
            // An edited scene, saved with its modified mark.
            setParam (state, "ParametersState", "Int Seq", "On");
            if (auto* scene = state.getChildByName ("ParametersState")->getChildByName ("Preset"))
                scene->setAttribute ("name", "*" + scene->getStringAttribute ("name"));
            setParam (state, "Editor", "Sequencer Mode", c.mode);
            setParam (state, "Editor", "Selected Pattern", juce::String (c.selected));
        }));

        plugin->setStateInformation (session.getData(), (int) session.getSize());

        juce::MemoryBlock saved;
        plugin->getStateInformation (saved);
        const auto given = host_test::findInstanceState (session);
        const auto back = host_test::findInstanceState (saved);
        ASSERT_NE (given, nullptr);
        ASSERT_NE (back, nullptr);
        EXPECT_EQ (back->toString(), given->toString()) << GetParam() << " " << c.mode << " " << c.selected;

        plugin->prepareToPlay (sampleRate, blockSize);
        juce::String heard = juce::String ("transport ") + sounds (render (*plugin, 2.0));

        if (juce::String (c.mode) == "Host")
        {
            juce::MidiBuffer note;
            note.addEvent (juce::MidiMessage::noteOn (1, 24 + c.selected, (juce::uint8) 100), 0);
            heard << ", its note " << sounds (render (*plugin, 2.0, note));
        }

        EXPECT_EQ (heard, juce::String (c.expected)) << GetParam() << " " << c.mode << " " << c.selected;
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
        plugin->releaseResources();
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostRestoredSession, ::testing::Values ("VST3", "LV2"),
                          [] (const auto& info) { return std::string (info.param); });
} // namespace
