#include "frame/PluginAudioProcessor.h"

PluginAudioProcessor::BusesProperties PluginAudioProcessor::makeBusesProperties()
{
    BusesProperties props;

    for (int i = 0; i < numOutputBuses; ++i)
        props = props.withOutput ("Output " + juce::String (i + 1), juce::AudioChannelSet::stereo(), i == 0);

    return props;
}

// JUCE reads the wrapper type of a new processor from a static set just before construction.
PluginAudioProcessor::BusesProperties PluginAudioProcessor::busesFor (WrapperType wrapper)
{
    if (wrapper != wrapperType_Undefined)
        setTypeOfNextNewPlugin (wrapper);

    return makeBusesProperties();
}

PluginAudioProcessor::PluginAudioProcessor (WrapperType wrapper)
    : juce::AudioProcessor (busesFor (wrapper)),
      engine (std::make_unique<Brumvelt>())
{
    engine->setWrapperType ((int) wrapperType);
}

PluginAudioProcessor::~PluginAudioProcessor() = default;

const juce::String PluginAudioProcessor::getName() const
{
    return engine->getPluginName();
}

bool PluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    if (! layout.inputBuses.isEmpty())
        return false;

    if (layout.outputBuses.size() != numOutputBuses)
        return false;

    if (layout.outputBuses.getReference (0) != juce::AudioChannelSet::stereo())
        return false;

    for (auto& bus : layout.outputBuses)
        if (bus != juce::AudioChannelSet::stereo() && ! bus.isDisabled())
            return false;

    return true;
}

void PluginAudioProcessor::prepareToPlay (double, int) {}

void PluginAudioProcessor::releaseResources() {}

void PluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
}

void PluginAudioProcessor::getStateInformation (juce::MemoryBlock& dest)
{
    juce::XmlElement state ("PluginState");
    state.setAttribute ("application", engine->getPluginName());
    copyXmlToBinary (state, dest);
}

void PluginAudioProcessor::setStateInformation (const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return;

    auto xml = getXmlFromBinary (data, size);

    if (xml == nullptr || ! xml->hasTagName ("PluginState"))
        return;
}
