#include "frame/BasePlugin.h"

#if JUCE_INTEL
 #include <xmmintrin.h>
#endif

namespace
{
// Flush-to-zero and denormals-are-zero for the time of one block.
struct ScopedFlushDenormals
{
#if JUCE_INTEL
    ScopedFlushDenormals() noexcept : saved (_mm_getcsr()) { _mm_setcsr (saved | 0x8040u); }
    ~ScopedFlushDenormals() noexcept { _mm_setcsr (saved); }
    unsigned int saved;
#else
    juce::ScopedNoDenormals noDenormals;
#endif
};
} // namespace

BasePlugin::BasePlugin()
{
    for (auto& v : hostValues) v = 0.0f;
    for (auto& w : hostWriting) w = 0;

    emptyHostSlots();
}

BasePlugin::~BasePlugin() = default;

juce::String BasePlugin::wrapperTypeName (int type)
{
    static const char* const names[] = { "Undefined", "VST", "VST3", "AU", "AUv3",
                                         "AAX", "Standalone", "Unity", "LV2" };

    if (type < 0 || type >= (int) std::size (names))
        return {};

    return names[type];
}

juce::String BasePlugin::getWrapperTypeName() const
{
    return wrapperTypeName (wrapperType);
}

juce::String BasePlugin::getVersionInfoText() const
{
    auto version = getBranch();

    if (getBranch().contains ("release") && getDisplayVersion().isNotEmpty())
        version = getDisplayVersion();

    return getWrapperTypeName() + " | " + getArchitecture() + " | " + version
         + " | " + getBuildDate() + " | " + getBuildId();
}

//==============================================================================
void BasePlugin::prepareFromHost (double newRate, int newBlockSize, bool nonRealtime)
{
    const bool blockSizeChanged = newBlockSize != blockSize;
    blockSize = newBlockSize;

    const bool sampleRateChanged = ! prepared || newRate != sampleRate;
    sampleRate = newRate;
    prepared = true;

    offline.exchange (nonRealtime ? 1 : 0);
    running.exchange (1);

    prepareToPlay (sampleRateChanged, blockSizeChanged);
}

void BasePlugin::processHostBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed)
{
    if (! bypassed && processor != nullptr)
        offline.exchange (processor->isNonRealtime() ? 1 : 0);

    context.buffer = &buffer;
    context.midi = &midi;
    context.numInputChannels = processor != nullptr ? processor->getTotalNumInputChannels() : 0;
    context.numOutputChannels = processor != nullptr ? processor->getTotalNumOutputChannels() : buffer.getNumChannels();
    context.playHead = processor != nullptr ? processor->getPlayHead() : nullptr;
    context.bypassed = bypassed;

    ScopedFlushDenormals flush;
    processBlock (context);
}

//==============================================================================
void BasePlugin::emptyHostSlots()
{
    const juce::ScopedLock sl (slotLock);
    hostSlots.clearQuick();
    hostSlots.insertMultiple (0, nullptr, maxHostSlots);
}

Parameter* BasePlugin::getHostSlotParameter (int slot) const
{
    const juce::ScopedLock sl (slotLock);
    return hostSlots[slot];
}

int BasePlugin::getHostSlotOfParameter (int parameterIndex) const
{
    const juce::ScopedLock sl (slotMapLock);
    return hostSlotOfParameter.contains (parameterIndex) ? hostSlotOfParameter[parameterIndex] : -1;
}

bool BasePlugin::isHostWriting (int slot) const noexcept
{
    return juce::isPositiveAndBelow (slot, maxHostSlots) && hostWriting[(size_t) slot].load() != 0;
}

float BasePlugin::getHostSlotValue (int slot) const
{
    if (! juce::isPositiveAndBelow (slot, numSlots))
        return 0.0f;

    return hostValues[(size_t) slot].load();
}

void BasePlugin::setHostSlotValue (int slot, float value)
{
    if (! juce::isPositiveAndBelow (slot, numSlots))
        return;

    hostValues[(size_t) slot].exchange (value);
}

float BasePlugin::getHostSlotDefault (int slot) const
{
    return 0.0f;
}

juce::String BasePlugin::getHostSlotName (int slot) const
{
    if (! juce::isPositiveAndBelow (slot, numSlots))
        return {};

    return "Parameter " + juce::String (slot + 1);
}

juce::String BasePlugin::getHostSlotText (int slot) const
{
    if (! juce::isPositiveAndBelow (slot, numSlots))
        return {};

    return juce::String (hostValues[(size_t) slot].load(), 8);
}

float BasePlugin::getHostSlotValueForText (int slot, const juce::String& text) const
{
    if (! juce::isPositiveAndBelow (slot, numSlots))
        return 0.0f;

    // An empty slot shows its stored value as a plain number.
    return juce::jlimit (0.0f, 1.0f, text.trim().getFloatValue());
}

bool BasePlugin::isHostSlotMeta (int slot) const
{
    return false;
}

void BasePlugin::updateHostParameterInfo()
{
    if (processor != nullptr)
        processor->updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withParameterInfoChanged (true));
}

juce::ValueTree BasePlugin::createHostAutomationMapTree() const
{
    juce::ValueTree tree ("HostAutomationMap");
    tree.setProperty ("name", getPluginName(), nullptr);
    tree.setProperty ("ver", getVersion(), nullptr);
    return tree;
}

void BasePlugin::restoreHostAutomationMap (const juce::ValueTree& tree)
{
    if (! tree.hasType ("HostAutomationMap") || ! tree["name"].toString().equalsIgnoreCase (getPluginName()))
        return;

    emptyHostSlots();
    updateHostParameterInfo();
}

//==============================================================================
std::unique_ptr<juce::XmlElement> BasePlugin::createRootXml (const juce::String& tag) const
{
    auto root = std::make_unique<juce::XmlElement> (tag);
    root->setAttribute ("application", getPluginName());
    return root;
}

bool BasePlugin::isValidStateXml (const juce::XmlElement* element) const
{
    return element != nullptr
        && element->getTagName().equalsIgnoreCase ("PluginState")
        && element->getStringAttribute ("application").equalsIgnoreCase (getPluginName());
}

std::unique_ptr<juce::XmlElement> BasePlugin::createStateXml (int flags)
{
    auto root = createRootXml ("PluginState");

    if (hasHostAutomationMap())
        if (auto xml = createHostAutomationMapTree().createXml())
            root->addChildElement (xml.release());

    return root;
}

void BasePlugin::setStateFromXml (const juce::XmlElement& element)
{
    restoring.exchange (1);

    if (isValidStateXml (&element))
    {
        if (hasHostAutomationMap())
            if (auto* map = element.getChildByName ("HostAutomationMap"))
                restoreHostAutomationMap (juce::ValueTree::fromXml (*map));
    }

    restoring.exchange (0);
}
