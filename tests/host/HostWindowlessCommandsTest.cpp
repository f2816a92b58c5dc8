// The preset bar's parameters through the built VST3 and LV2 with no editor ever made: a session
// whose MIDI controllers are learnt to "Preset Init", "Preset Reload", "BD Tune" and "View Mode".
// A controller's press and release loads the init scene or reloads the scene, and the host hears
// a state notice for the load and for the view change. JUCE's VST3 hosting passes a block's
// controller messages on as one parameter value, so a press and its release go in blocks of
// their own here; the instance's own tests press and release within one block.
#include <gtest/gtest.h>

#include "HostLoading.h"
#include "support/TestHelpers.h"
#include "support/HostNotices.h"

namespace
{
using testing_support::HostNotices;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

juce::XmlElement* scenePreset (juce::XmlElement& state)
{
    auto* section = state.getChildByName ("ParametersState");
    return section != nullptr ? section->getChildByName ("Preset") : nullptr;
}

// A value of the instance's saved state ("" when it holds none).
juce::String savedValue (juce::AudioPluginInstance& plugin, const char* section, const juce::String& name)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    auto state = host_test::findInstanceState (block);
    auto* part = state != nullptr ? state->getChildByName (section) : nullptr;
    auto* preset = part != nullptr ? part->getChildByName ("Preset") : nullptr;
    auto* params = preset != nullptr ? preset->getChildByName ("Parameters") : nullptr;

    if (params != nullptr)
        for (auto* p : params->getChildWithTagNameIterator ("param"))
            if (p->getStringAttribute ("name") == name)
                return p->getStringAttribute ("value");

    return {};
}

juce::String savedSceneName (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    auto state = host_test::findInstanceState (block);
    auto* preset = state != nullptr ? scenePreset (*state) : nullptr;
    return preset != nullptr ? preset->getStringAttribute ("name") : juce::String();
}

// The controller's messages in one block, then a few blocks more (a wrapper may pass what the
// plug-in tells the host on in a later block).
void play (juce::AudioPluginInstance& plugin, std::initializer_list<std::pair<int, int>> controllers)
{
    juce::AudioBuffer<float> buffer (plugin.getTotalNumOutputChannels(), blockSize);

    for (int b = 0; b < 4; ++b)
    {
        juce::MidiBuffer midi;
        int position = 0;

        if (b == 0)
            for (const auto& [number, value] : controllers)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, number, value), position++);

        buffer.clear();
        plugin.processBlock (buffer, midi);
    }
}

bool playUntil (juce::AudioPluginInstance& plugin, const std::function<bool()>& condition)
{
    return testing_support::waitUntil ([&]
    {
        play (plugin, {});
        return condition();
    });
}

class HostWindowlessCommands : public ::testing::TestWithParam<const char*>
{
};

TEST_P (HostWindowlessCommands, ALearntControllerLoadsInitAndReloadsAndTheHostHearsOfIt)
{
    host_test::isolateUserPluginFolders();

    juce::PluginDescription description;
    juce::String error;
    auto plugin = host_test::loadBuiltPlugin (GetParam(), description, error, {}, sampleRate, blockSize);
    ASSERT_NE (plugin, nullptr) << error;

    // A session whose controllers were learnt earlier.
    juce::MemoryBlock session;
    plugin->getStateInformation (session);
    ASSERT_TRUE (host_test::editInstanceState (session, [] (juce::XmlElement& state)
    {
        auto* map = state.getChildByName ("MidiControlMap");
        ASSERT_NE (map, nullptr);
        map->deleteAllChildElements();

        for (const auto& [cc, name] : { std::pair { 20, "Preset Init" }, { 21, "Preset Reload" }, { 22, "BD Tune" }, { 23, "View Mode" } })
        {
            auto* assign = map->createNewChildElement ("assign");
            assign->setAttribute ("CC", cc);
            assign->setAttribute ("param", name);
        }
    }));

    plugin->setStateInformation (session.getData(), (int) session.getSize());
    plugin->prepareToPlay (sampleRate, blockSize);
    const auto initTune = savedValue (*plugin, "ParametersState", "BD Tune");
    ASSERT_NE (initTune, "");
    HostNotices notices (*plugin);

    // The controller turns "BD Tune" up, Reload brings back the scene's value.
    play (*plugin, { { 22, 127 } });
    const auto turnedUp = savedValue (*plugin, "ParametersState", "BD Tune");
    ASSERT_NE (turnedUp, initTune);
    play (*plugin, { { 21, 127 } });
    play (*plugin, { { 21, 0 } });
    EXPECT_TRUE (playUntil (*plugin, [&] { return savedValue (*plugin, "ParametersState", "BD Tune") == initTune; }))
        << GetParam() << ": " << savedValue (*plugin, "ParametersState", "BD Tune");

    // Turned up again, Init loads the factory's init scene.
    play (*plugin, { { 22, 127 } });
    ASSERT_EQ (savedValue (*plugin, "ParametersState", "BD Tune"), turnedUp);
    notices.count = 0;
    play (*plugin, { { 20, 127 } });
    play (*plugin, { { 20, 0 } });
    EXPECT_TRUE (playUntil (*plugin, [&] { return savedSceneName (*plugin) == "- Init -"
                                                  && savedValue (*plugin, "ParametersState", "BD Tune") != turnedUp; }))
        << GetParam() << ": " << savedSceneName (*plugin) << " " << savedValue (*plugin, "ParametersState", "BD Tune");
    EXPECT_TRUE (playUntil (*plugin, [&] { return notices.count.load() > 0; })) << GetParam() << ": no state notice for Init";

    // A learnt "View Mode" change is state the host hears of too.
    testing_support::pumpMessages (50);
    notices.count = 0;
    play (*plugin, { { 23, 127 } });
    EXPECT_EQ (savedValue (*plugin, "Editor", "View Mode"), "Master Bus");
    EXPECT_TRUE (playUntil (*plugin, [&] { return notices.count.load() > 0; })) << GetParam() << ": no state notice for View Mode";

    EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, HostWindowlessCommands, ::testing::Values ("VST3", "LV2"),
                          [] (const auto& info) { return std::string (info.param); });
} // namespace
