#include "frame/PluginAudioProcessor.h"

#include "dsp/SampleRateConstants.h"
#include "frame/HostTimingRule.h"

PluginAudioProcessor::BusesProperties PluginAudioProcessor::makeBusesProperties()
{
    BusesProperties props;

    for (int i = 0; i < numOutputBuses; ++i)
        props = props.withOutput ("Output " + juce::String (i + 1), juce::AudioChannelSet::stereo(), true);

    return props;
}

// JUCE reads the wrapper type of a new processor from a static set just before construction.
PluginAudioProcessor::BusesProperties PluginAudioProcessor::busesFor (WrapperType wrapper)
{
    if (wrapper != wrapperType_Undefined)
        setTypeOfNextNewPlugin (wrapper);

    return makeBusesProperties();
}

PluginAudioProcessor::PluginAudioProcessor (WrapperType wrapper, std::optional<bool> hostIsLogic,
                                            std::optional<PluginFolders::Roots> roots)
    : juce::AudioProcessor (busesFor (wrapper)),
      engine (std::make_unique<Brumvelt>())
{
    // As JUCE's own wrappers do: the type set for this instance must not leak into the next.
    if (wrapper != wrapperType_Undefined)
        setTypeOfNextNewPlugin (wrapperType_Undefined);

    engine->setWrapperType ((int) wrapperType);
    engine->setProcessor (this);

    // Folders, listening to every parameter and the host slots.
    engine->setUpFoldersAndContent (roots.has_value() ? *roots : PluginFolders::Roots::fromEnvironment());

    logicHost = hostIsLogic.has_value() ? *hostIsLogic : juce::PluginHostType().isLogic();
    engine->setHostTimingRule (HostTimingRule::forThisHost());

    // Host parameter k must have JUCE index k: with the automation map every slot starts
    // empty, so all of them are added in slot order.
    for (int slot = 0; slot < engine->getNumHostSlots(); ++slot)
        addParameter (new PluginAudioProcessorParameter (*engine, slot, logicHost));

    engine->createContentSources();
    engine->finishInitialisation();
    engine->initialisationFinished();
    updateLatency();

    // Only now is the engine whole: the message thread's relay may call into every layer.
    engine->startDeferredDelivery();
}

PluginAudioProcessor::~PluginAudioProcessor()
{
    // Stopped before anything it reads goes, waiting for a callback running on the message thread.
    engine->stopDeferredDelivery();
    // The editor listens to every layer: it goes before any of them.
    engine->releaseEditor();

    if (engine->usesStateDump())
        engine->writeStateDump();

    engine.reset();
}

const juce::String PluginAudioProcessor::getName() const
{
    return engine->getPluginName();
}

bool PluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    return engine->isBusesLayoutSupported (layout);
}

void PluginAudioProcessor::updateLatency()
{
    engine->reportLatency (engine->getLatencySamples());
}

// A rate no host offers (0, negative, not finite, below 8 or above 768 kHz) is refused before
// anything is sized by it: the instance keeps what it had, plays silence and comes back with
// the next prepare at a host's rate. A prepare that fails (no memory) leaves it silent too.
void PluginAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    silenced.store (true);

    if (! SampleRateConstants::isHostRate (sampleRate))
    {
        releaseResources();
        return;
    }

    try
    {
        engine->prepareFromHost (sampleRate, maximumExpectedSamplesPerBlock, isNonRealtime());
        updateLatency();
        silenced.store (false);
    }
    catch (...)
    {
        releaseResources();
    }
}

void PluginAudioProcessor::releaseResources()
{
    try
    {
        engine->releaseFromHost();
    }
    catch (...)
    {
    }
}

// Host calls arrive through C interfaces: no exception may leave them. A block that fails
// plays silence; a save that fails hands back nothing rather than half a chunk; a restore
// that fails keeps the state the instance had. A block of no samples or fewer renders nothing.
void PluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    renderHostBlock (buffer, midi, false);
}

void PluginAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    renderHostBlock (buffer, midi, true);
}

void PluginAudioProcessor::renderHostBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed)
{
    if (buffer.getNumSamples() <= 0)
    {
        midi.clear();
        return;
    }

    if (silenced.load())
    {
        buffer.clear();
        midi.clear();
        return;
    }

    try
    {
        engine->processHostBlock (buffer, midi, bypassed);
    }
    catch (...)
    {
        buffer.clear();
    }
}

void PluginAudioProcessor::getStateInformation (juce::MemoryBlock& dest)
{
    try
    {
        writeStateChunk (dest);
    }
    catch (...)
    {
        dest.reset();
    }
}

void PluginAudioProcessor::writeStateChunk (juce::MemoryBlock& dest)
{
    std::unique_ptr<juce::XmlElement> state;

    // An AAX host stores a chunk at creation and may hand it back later; an empty one
    // never overwrites the state the instance has by then.
    if (! (wrapperType == wrapperType_AAX && engine->numStateRestores.load() == 0))
        state = engine->createStateXml (0);

    if (state != nullptr)
    {
        copyXmlToBinary (*state, dest);
    }
    else
    {
        const char zero = 0;
        dest.replaceAll (&zero, 1);
    }

    ++engine->numStateSaves;
}

std::unique_ptr<juce::XmlElement> PluginAudioProcessor::parseStateChunk (const void* data, int size)
{
    if (data == nullptr || size <= 8)
        return {};

    auto* bytes = static_cast<const char*> (data);

    if (std::memcmp (bytes, "VC2!", 4) != 0)
        return {};

    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);

    // The text must lie wholly inside the block (a truncated chunk restores nothing) and
    // within the state cap before a byte of it is copied.
    if (length <= 0 || length > size - 8 || length > BoundedXml::maxStateBytes)
        return {};

    return BasePlugin::parseUntrustedXml (juce::String::fromUTF8 (bytes + 8, length));
}

void PluginAudioProcessor::setStateInformation (const void* data, int size)
{
    try
    {
        if (size > 1)
            if (auto xml = parseStateChunk (data, size))
                engine->setStateFromXml (*xml);
    }
    catch (...)
    {
    }

    ++engine->numStateRestores;
}

//==============================================================================
PluginAudioProcessor::PluginAudioProcessorParameter::PluginAudioProcessorParameter (BasePlugin& e, int slot, bool numeric)
    : juce::AudioProcessorParameterWithID (juce::ParameterID ("slot" + juce::String (slot + 1), 1),
                                           "Parameter " + juce::String (slot + 1)),
      engine (e), numericText (numeric)
{
}

float PluginAudioProcessor::PluginAudioProcessorParameter::getValue() const
{
    return engine.getHostSlotValue (getParameterIndex());
}

void PluginAudioProcessor::PluginAudioProcessorParameter::setValue (float newValue)
{
    engine.setHostSlotValue (getParameterIndex(), newValue);
}

float PluginAudioProcessor::PluginAudioProcessorParameter::getDefaultValue() const
{
    return engine.getHostSlotDefault (getParameterIndex());
}

juce::String PluginAudioProcessor::PluginAudioProcessorParameter::getName (int maximumStringLength) const
{
    return engine.getHostSlotName (getParameterIndex()).substring (0, juce::jmax (0, maximumStringLength));
}

juce::String PluginAudioProcessor::PluginAudioProcessorParameter::getText (float value, int maximumStringLength) const
{
    if (numericText)
        return juce::String (value, 2);

    const int length = maximumStringLength < 1 ? 256 : maximumStringLength;
    return engine.getHostSlotText (getParameterIndex()).substring (0, length);
}

float PluginAudioProcessor::PluginAudioProcessorParameter::getValueForText (const juce::String& text) const
{
    return engine.getHostSlotValueForText (getParameterIndex(), text);
}

bool PluginAudioProcessor::PluginAudioProcessorParameter::isMetaParameter() const
{
    return engine.isHostSlotMeta (getParameterIndex());
}
