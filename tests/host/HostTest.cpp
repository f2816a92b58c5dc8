#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

// Loads the built bundles the way a host does and drives them like one.
namespace
{
struct BundleCase
{
    const char* formatName;
    const char* bundlePath;

    friend void PrintTo (const BundleCase& c, std::ostream* os) { *os << c.formatName; }
};

std::unique_ptr<juce::AudioPluginFormat> makeFormat (const juce::String& name)
{
    if (name == "VST3")
        return std::make_unique<juce::VST3PluginFormat>();

    return std::make_unique<juce::LV2PluginFormat>();
}

class HostTest : public ::testing::TestWithParam<BundleCase>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load (juce::PluginDescription& descOut)
    {
        auto format = makeFormat (GetParam().formatName);
        juce::OwnedArray<juce::PluginDescription> found;
        juce::File bundle (GetParam().bundlePath);
        EXPECT_TRUE (bundle.exists()) << bundle.getFullPathName();

        juce::String identifier = bundle.getFullPathName();

        if (juce::String (GetParam().formatName) == "LV2")
        {
            // LV2 plug-ins are found by URI on the search path.
            for (auto& id : format->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), true, false))
                identifier = id;
        }

        format->findAllTypesForFile (found, identifier);

        if (found.isEmpty())
            return {};

        descOut = *found.getFirst();
        juce::String error;
        auto instance = format->createInstanceFromDescription (descOut, 48000.0, 256, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }
};

TEST_P (HostTest, LoadsWithIdentityBusesRenderAndState)
{
    juce::PluginDescription desc;
    auto plugin = load (desc);
    ASSERT_NE (plugin, nullptr) << "no plug-in found in " << GetParam().bundlePath;

    EXPECT_EQ (desc.name, "Brumvelt 2");
    EXPECT_EQ (desc.manufacturerName, "K48 Group Audio Software");
    EXPECT_TRUE (desc.isInstrument);
    EXPECT_EQ (plugin->getName(), "Brumvelt 2");
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_TRUE (plugin->producesMidi());

    EXPECT_EQ (plugin->getBusCount (true), 0);
    ASSERT_EQ (plugin->getBusCount (false), 16);

    // Enable every output the way a multi-output host does.
    auto layout = plugin->getBusesLayout();
    for (auto& bus : layout.outputBuses)
        bus = juce::AudioChannelSet::stereo();
    EXPECT_TRUE (plugin->setBusesLayout (layout));

    for (int i = 0; i < 16; ++i)
    {
        auto* bus = plugin->getBus (false, i);
        ASSERT_NE (bus, nullptr);
        EXPECT_EQ (bus->getLastEnabledLayout(), juce::AudioChannelSet::stereo()) << "bus " << i;
        EXPECT_EQ (bus->getName(), "Output " + juce::String (i + 1));
    }

    const int blockSize = 256;
    plugin->prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (plugin->getTotalNumOutputChannels(), blockSize);

    for (int block = 0; block < 8; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 1)
            midi.addEvent (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 100), 10);
        if (block == 3)
            midi.addEvent (juce::MidiMessage::noteOff (10, 36), 0);

        buffer.clear();
        plugin->processBlock (buffer, midi);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int s = 0; s < blockSize; ++s)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, s)));
    }

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    EXPECT_GT (state.getSize(), 8u);
    plugin->setStateInformation (state.getData(), (int) state.getSize());

    juce::MemoryBlock again;
    plugin->getStateInformation (again);
    EXPECT_EQ (state, again);

    plugin->releaseResources();
}

TEST_P (HostTest, SeesTheHostSlotsAndMovesOne)
{
    juce::PluginDescription desc;
    auto plugin = load (desc);
    ASSERT_NE (plugin, nullptr);

    auto& params = plugin->getParameters();
    ASSERT_GE (params.size(), 512);

    // Some formats list parameters in their own order and add a bypass of their own.
    juce::StringArray names;
    juce::AudioProcessorParameter* fifth = nullptr;

    for (auto* p : params)
    {
        names.add (p->getName (100));
        if (p->getName (100) == "Parameter 5")
            fifth = p;
    }

    for (int k = 1; k <= 512; ++k)
        EXPECT_TRUE (names.contains ("Parameter " + juce::String (k))) << k;

    ASSERT_NE (fifth, nullptr);
    fifth->setValueNotifyingHost (0.25f);
    EXPECT_NEAR (fifth->getValue(), 0.25f, 1e-6);

    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    juce::PluginDescription again;
    auto other = load (again);
    ASSERT_NE (other, nullptr);
    other->setStateInformation (state.getData(), (int) state.getSize());

    juce::MemoryBlock restored;
    other->getStateInformation (restored);
    EXPECT_EQ (state, restored);
}

INSTANTIATE_TEST_SUITE_P (Bundles, HostTest,
                          ::testing::Values (BundleCase { "VST3", BRUMVELT_VST3_BUNDLE },
                                             BundleCase { "LV2", BRUMVELT_LV2_BUNDLE }),
                          [] (const auto& info) { return std::string (info.param.formatName); });
} // namespace
