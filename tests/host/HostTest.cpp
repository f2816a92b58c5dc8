/*
 * Loads the built VST3 and LV2 bundles through JUCE's hosting classes and drives them as a host
 * would. The parameterised tests run once per format: each gets a new instance from the fixture,
 * then checks identity, buses, rendering, parameters and the state round trip. The LV2-only tests
 * cover lookup by URI, once with decoy bundles on the search path and once with an empty folder
 * given as the path.
 */
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include "HostLoading.h"
#include "support/TestHelpers.h"

// Loads the built bundles the way a host does and drives them like one.
namespace
{
struct BundleCase
{
    const char* formatName;
    // Appears only in a failure message; load() picks the plug-in by formatName alone.
    const char* bundlePath;

    // GoogleTest finds this by argument-dependent lookup and prints the format name where it would
    // otherwise dump the struct's bytes.
    friend void PrintTo (const BundleCase& c, std::ostream* os) { *os << c.formatName; }
};

class HostTest : public ::testing::TestWithParam<BundleCase>
{
protected:
    // Fails the test with the loader's message when the plug-in is not found or does not start.
    std::unique_ptr<juce::AudioPluginInstance> load (juce::PluginDescription& descOut)
    {
        juce::String error;
        auto instance = host_test::loadBuiltPlugin (GetParam().formatName, descOut, error);
        // Non-fatal, because GoogleTest's ASSERT macros cannot be used in a function that returns
        // a value. A failed load therefore still returns null, and callers must assert on the
        // pointer before using it.
        EXPECT_NE (instance, nullptr) << error;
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
    // Sized after the layout change, since the channel count follows the enabled buses: 16 stereo
    // outputs give 32 channels.
    juce::AudioBuffer<float> buffer (plugin->getTotalNumOutputChannels(), blockSize);

    // Eight blocks of 256 samples are 2048 samples, about 43 ms. The note starts at sample 256 +
    // 10 = 266 and ends at 3 * 256 = 768, so the run covers idle, held and released output.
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
    // Byte equality means the state may hold nothing that differs from one save to the next, such
    // as a time stamp.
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
        // 100 is the length limit passed to getName(), well above the 13 characters of "Parameter
        // 512", so no name is cut before it is compared.
        names.add (p->getName (100));
        if (p->getName (100) == "Parameter 5")
            fifth = p;
    }

    for (int k = 1; k <= 512; ++k)
        EXPECT_TRUE (names.contains ("Parameter " + juce::String (k))) << k;

    ASSERT_NE (fifth, nullptr);
    fifth->setValueNotifyingHost (0.25f);
    // The value is normalised to 0..1, and 0.25 is exact in binary floating point, so the
    // tolerance only has to absorb conversions on the way through the plug-in format.
    EXPECT_NEAR (fifth->getValue(), 0.25f, 1e-6);

    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    juce::PluginDescription again;
    // A second instance, because the first already holds the moved value and could not show that
    // the saved bytes carry it.
    auto other = load (again);
    ASSERT_NE (other, nullptr);
    other->setStateInformation (state.getData(), (int) state.getSize());

    juce::MemoryBlock restored;
    other->getStateInformation (restored);
    EXPECT_EQ (state, restored);
}

// The lambda's result becomes the test name's suffix, which GoogleTest limits to letters, digits
// and underscores; a new format name has to fit that.
INSTANTIATE_TEST_SUITE_P (Bundles, HostTest,
                          ::testing::Values (BundleCase { "VST3", BRUMVELT_VST3_BUNDLE },
                                             BundleCase { "LV2", BRUMVELT_LV2_BUNDLE }),
                          [] (const auto& info) { return std::string (info.param.formatName); });

// Other LV2 plug-ins listed before and after ours on the search path: copies of our bundle
// under other URIs and names, as on a machine with other plug-ins installed.
class OtherLv2Bundles
{
public:
    OtherLv2Bundles()
    {
        const juce::File built (BRUMVELT_LV2_BUNDLE);

        // "http:" sorts before our "https:" URI and "urn:" after it.
        for (const auto& [uri, name] : { std::pair<juce::String, juce::String> { "http://decoy.example/first", "Decoy First" },
                                         std::pair<juce::String, juce::String> { "urn:decoy:last", "Decoy Last" } })
        {
            const auto bundle = folder / (name + ".lv2");
            bundle.createDirectory();

            for (const auto& file : built.findChildFiles (juce::File::findFiles, false))
            {
                const auto target = bundle.getChildFile (file.getFileName());

                // The Turtle files carry the URI and name, so they are rewritten as real files,
                // while the rest is linked and copied only if linking fails. The name is matched
                // together with its quotes, so this literal must change along with the plug-in's
                // name or the decoys keep ours.
                if (file.hasFileExtension ("ttl"))
                    target.replaceWithText (file.loadFileAsString()
                                                .replace (BRUMVELT_LV2_URI, uri)
                                                .replace ("doap:name \"Brumvelt 2\"", "doap:name \"" + name + "\""));
                else if (! file.createSymbolicLink (target, true))
                    file.copyFileTo (target);
            }
        }
    }

    juce::File getFolder() const { return folder.get(); }

private:
    testing_support::TempFolder folder;
};

TEST (HostLv2Search, FindsOursByItsUriAmongOtherPlugins)
{
    OtherLv2Bundles others;

    // The other plug-ins' folder comes first, as LV2_PATH would list it.
    const auto previous = juce::SystemStats::getEnvironmentVariable ("LV2_PATH", {});
    // juce::FileSearchPath separates folders with semicolons, while LV2_PATH takes colons here,
    // hence the replacement when the variable is set.
    const auto path = others.getFolder().getFullPathName() + ";" + host_test::builtLv2SearchPath().toString();
    ::setenv ("LV2_PATH", path.replaceCharacter (';', ':').toRawUTF8(), 1);

    juce::LV2PluginFormat format;
    // Shows first that the search really sees both decoys; otherwise finding ours below would say
    // nothing about choosing among several plug-ins.
    const auto uris = format.searchPathsForPlugins (juce::FileSearchPath (path), true, false);
    EXPECT_TRUE (uris.contains ("http://decoy.example/first")) << uris.joinIntoString (", ");
    EXPECT_TRUE (uris.contains ("urn:decoy:last")) << uris.joinIntoString (", ");

    juce::PluginDescription desc;
    juce::String error;
    auto plugin = host_test::loadBuiltPlugin ("LV2", desc, error, juce::FileSearchPath (path));
    ASSERT_NE (plugin, nullptr) << error;
    EXPECT_EQ (desc.fileOrIdentifier, BRUMVELT_LV2_URI);
    EXPECT_EQ (desc.name, "Brumvelt 2");
    EXPECT_TRUE (desc.isInstrument);
    EXPECT_EQ (plugin->getBusCount (false), 16);
    EXPECT_GE (plugin->getParameters().size(), 512);
    // Destroys the instance while LV2_PATH still lists the folders used to load it.
    plugin.reset();

    // An unset variable was read as an empty string, so empty means removing it again.
    if (previous.isEmpty())
        ::unsetenv ("LV2_PATH");
    else
        ::setenv ("LV2_PATH", previous.toRawUTF8(), 1);
}

TEST (HostLv2Search, AMissingUriFailsWithAClearMessage)
{
    testing_support::TempFolder empty;
    juce::PluginDescription desc;
    juce::String error;
    auto plugin = host_test::loadBuiltPlugin ("LV2", desc, error, juce::FileSearchPath (empty.get().getFullPathName()));

    // The system folders may hold other plug-ins, never ours.
    EXPECT_EQ (plugin, nullptr);
    // On failure the loader must return null and also fill the message, which HostTest::load
    // prints when a bundle does not load.
    EXPECT_TRUE (error.contains (BRUMVELT_LV2_URI)) << error;
    EXPECT_TRUE (error.contains ("not found")) << error;
}
} // namespace
