/*
 * Builds the data an AAX host sees when it scans the plug-in. A short-lived processor supplies
 * names, version and bus count, then each possible number of enabled outputs is offered to it, and
 * the accepted layouts become configurations.
 */
#include "frame/AaxDescription.h"
#include "frame/PluginAudioProcessor.h"

namespace
{
constexpr juce::uint32 aaxSoftwareGeneratorCategory = 2048;
constexpr juce::uint32 allMidiChannels = 0xffff;
} // namespace

AaxDescription getAaxDescription()
{
    PluginAudioProcessor processor (juce::AudioProcessor::wrapperType_AAX);
    auto& engine = processor.getEngine();

    AaxDescription d;
    d.effectIdentifier = "com.k48group.brumvelt2";
    d.manufacturerName = "K48 Group Audio Software";
    d.componentName = processor.getName();
    d.effectNames.add (engine.getProductName());
    d.effectNames.add (processor.getName());

    // Packs the version one byte per part, so "2.1.3" becomes 2 * 65536 + 1 * 256 + 3 = 131331. A
    // missing part reads as an empty string and counts as 0; a minor or patch number above 255
    // would spill into the part above it.
    auto versionParts = juce::StringArray::fromTokens (engine.getVersion(), ".", {});
    d.packageVersion = (juce::uint32) (versionParts[0].getIntValue() * 65536 + versionParts[1].getIntValue() * 256
                                       + versionParts[2].getIntValue());
    d.category = aaxSoftwareGeneratorCategory;
    d.manufacturerId = makeFourCharCode ("k48g");
    d.productId = makeFourCharCode ("BvQ2");
    d.midiInput = { engine.getProductName(), allMidiChannels };
    d.midiOutput = { engine.getProductName() + " Out", allMidiChannels };

    const int numBuses = processor.getBusCount (false);

    for (int enabled = 1; enabled <= numBuses; ++enabled)
    {
        juce::AudioProcessor::BusesLayout layout;

        // Outputs are enabled from the first one up: with three buses and enabled = 2 the layout
        // is stereo, stereo, disabled.
        for (int bus = 0; bus < numBuses; ++bus)
            layout.outputBuses.add (bus < enabled ? juce::AudioChannelSet::stereo()
                                                  : juce::AudioChannelSet::disabled());

        if (! processor.checkBusesLayoutSupported (layout))
            continue;

        AaxDescription::Configuration config;
        config.numInputChannels = 0;
        config.numOutputBuses = enabled;
        // The last argument selects the ordinary ID (false) or the AudioSuite one (true).
        config.pluginId = processor.getAAXPluginIDForMainBusConfig (layout.getMainInputChannelSet(),
                                                                    layout.getMainOutputChannelSet(), false);
        config.audioSuiteId = processor.getAAXPluginIDForMainBusConfig (layout.getMainInputChannelSet(),
                                                                        layout.getMainOutputChannelSet(), true);
        d.configurations.add (config);
    }

    return d;
}
