/*
 * Connects the host to the instance: prepare and release move the core between control and audio
 * thread, and each block takes the waiting core requests before it renders. Host parameters are
 * numbered slots, each empty or holding one plug-in parameter; an empty slot keeps a plain value
 * of its own. The assignment is kept twice, slot to parameter in atomics that are read without a
 * lock, and parameter index to slot in a map under its own lock, so both sides must change
 * together. Host writes go through the slot to the parameter, and parameter changes travel back
 * the same way, except those the host is making itself.
 */
#include "frame/BasePlugin.h"

#include <charconv>
#include "parameters/ParameterKinds.h"
#include "parameters/CheckedWriter.h"
#include "content/ContentFiles.h"

// The host's calls: prepare, blocks and release, the parameters' echo to the host, the
// automation slots and their map.

namespace
{
// One flag per thread: sendToCore asks it whether the caller is the thread inside a block, which
// may reach the core directly, while other threads must queue their requests.
thread_local bool renderingBlock = false;

struct ScopedRenderingBlock
{
    // The former value is put back rather than false, so a scope nested in another on the same
    // thread does not end the outer one early.
    ScopedRenderingBlock() noexcept : previous (renderingBlock) { renderingBlock = true; }
    ~ScopedRenderingBlock() noexcept { renderingBlock = previous; }
    bool previous;
};

// Flush-to-zero and denormals-are-zero for the time of one block.
struct ScopedFlushDenormals
{
    juce::ScopedNoDenormals noDenormals;
};
} // namespace

bool BasePlugin::isRenderingBlock() noexcept
{
    return renderingBlock;
}

void BasePlugin::prepareFromHost (double newRate, int newBlockSize, bool nonRealtime)
{
    // From here until handCoreOver, requests are delivered under the lock instead of queued for
    // the audio thread, and those already waiting are delivered first.
    takeCoreBack();

    const int size = preparedBlockSize (newBlockSize);
    // Compared before blockSize is overwritten, and by the size preparedBlockSize returns, not by
    // the host's own number.
    const bool blockSizeChanged = size != blockSize;
    blockSize = size;

    const bool sampleRateChanged = ! prepared || newRate != sampleRate;
    sampleRate = newRate;
    prepared = true;

    // Must be stored before applyProcessingQuality, which reads it to choose between the offline
    // and the realtime quality.
    offline.exchange (nonRealtime ? 1 : 0);
    running.exchange (1);

    try
    {
        applyProcessingQuality();
        prepareToPlay (sampleRateChanged, blockSizeChanged);
    }
    catch (...)
    {
        // The core may hold buffers of the old size or none: the next prepare, even with the
        // same rate and size, must prepare everything again.
        prepared = false;
        // With 0 here, a next prepared size of 512 is compared with 0 and counts as changed, even
        // if it was 512 before the failure.
        blockSize = 0;
        running.exchange (0);
        throw;
    }

    // Reached only when preparing succeeded. After an exception the core stays off the audio
    // thread, and requests go on being delivered at once.
    handCoreOver (true);
}

void BasePlugin::releaseFromHost()
{
    // The core is taken back before the resources go, so requests still queued reach it while it
    // has them. The closing handCoreOver (false) publishes the latency as it stands after the
    // release.
    takeCoreBack();
    running.exchange (0);
    releaseResources();
    handCoreOver (false);
}

void BasePlugin::processHostBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed)
{
    // A block of no samples, or of fewer than none (a validator's tough test; the wrappers hand
    // the count on unchecked), renders nothing and sends no MIDI.
    if (buffer.getNumSamples() <= 0)
    {
        midi.clear();
        return;
    }

    if (! bypassed && processor != nullptr)
    {
        // The exchange finds the block in which the host switches between realtime and offline, so
        // the quality is applied once per switch. A bypassed block leaves the old mode stored, and
        // the first block that is not bypassed then sees the switch.
        const int nowOffline = processor->isNonRealtime() ? 1 : 0;

        if (offline.exchange (nowOffline) != nowOffline)
            applyProcessingQuality();
    }

    context.buffer = &buffer;
    context.midi = &midi;
    // Without a processor there are no inputs, and the buffer's own channel count stands for the
    // outputs.
    context.numInputChannels = processor != nullptr ? processor->getTotalNumInputChannels() : 0;
    context.numOutputChannels = processor != nullptr ? processor->getTotalNumOutputChannels() : buffer.getNumChannels();
    context.playHead = processor != nullptr ? processor->getPlayHead() : nullptr;
    context.bypassed = bypassed;

    // Set before the requests are taken: a request sent to the core from within the block is then
    // delivered directly instead of joining the queue.
    ScopedRenderingBlock rendering;
    // Before the floating-point mode changes: the core hears requests in the mode their
    // senders had, as it does when they are delivered at once.
    takeCoreRequests();
    ScopedFlushDenormals flush;
    processBlock (context);
}

void BasePlugin::parameterChanged (Parameter* parameter)
{
    if (parameter == nullptr)
        return;

    // A parameter that affects latency takes this branch even if it is the realtime quality, so
    // the second branch sees only the remaining case.
    if (parameter == processingQuality || parameter->affectsLatency())
        updateLatency();
    else if (parameter->getIndex() == realtimeQualityIndex)
        applyProcessingQuality();

    const int index = parameter->getIndex();

    // A press noted while this thread renders a block stays pending; delivery is not triggered
    // from there.
    if (commands.noteChange (*parameter) && ! isRenderingBlock())
        commands.triggerDelivery();

    // Changes made by a restore are not counted as edits, so both restore counters must be zero
    // before the state is marked as changed.
    if (restoring.load() == 0 && applyingRestoredState.load() == 0 && changesNonParameterState (index))
        noteStateChange();

    // The scan over the atomics is used here rather than the slot map, because this can run inside
    // a block and the map needs a lock.
    const int slot = findHostSlotOfParameter (parameter);

    // The host's own writes are not echoed back to it.
    if (slot >= 0 && ! isHostWriting (slot) && processor != nullptr)
        if (auto* hostParameter = processor->getParameters()[slot])
            hostParameter->sendValueChangedMessageToListeners (parameter->getNormalisedValue());
}

void BasePlugin::gestureBegan (Parameter* parameter)
{
    if (parameter == nullptr || processor == nullptr)
        return;

    // A parameter without a slot gives index -1, for which a JUCE array returns null, so its
    // gesture is not passed on.
    if (auto* hostParameter = processor->getParameters()[findHostSlotOfParameter (parameter)])
        hostParameter->beginChangeGesture();
}

void BasePlugin::gestureEnded (Parameter* parameter)
{
    if (parameter == nullptr || processor == nullptr)
        return;

    if (auto* hostParameter = processor->getParameters()[findHostSlotOfParameter (parameter)])
        hostParameter->endChangeGesture();
}

void BasePlugin::applyProcessingQuality()
{
    if (processingQuality == nullptr)
        return;

    // While offline, a change of the realtime quality copies the offline one again; the new
    // realtime setting takes effect only once the host leaves offline mode.
    processingQuality->setValueFrom (offline.load() == 1 ? *offlineQuality : *realtimeQuality, true);
}

//==============================================================================
void BasePlugin::emptyHostSlots()
{
    // Clears only the slot side. The caller must clear hostSlotOfParameter as well, or the
    // parameters would still count as assigned.
    const juce::ScopedLock sl (slotLock);

    for (auto& slot : hostSlots)
        slot.store (nullptr);
}

Parameter* BasePlugin::getHostSlotParameter (int slot) const
{
    return juce::isPositiveAndBelow (slot, maxHostSlots) ? hostSlots[(size_t) slot].load() : nullptr;
}

int BasePlugin::findHostSlotOfParameter (const Parameter* parameter) const noexcept
{
    // An empty slot holds null, so without this check a null parameter would match the first empty
    // slot.
    if (parameter == nullptr)
        return -1;

    for (int slot = 0; slot < numSlots; ++slot)
        if (hostSlots[(size_t) slot].load() == parameter)
            return slot;

    return -1;
}

int BasePlugin::getHostSlotOfParameter (int parameterIndex) const
{
    const juce::ScopedLock sl (slotMapLock);
    // Absence must be told apart from slot 0, which is a valid answer, hence the test before the
    // lookup.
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

    if (auto* p = getHostSlotParameter (slot))
        return p->getNormalisedValue();

    return hostValues[(size_t) slot].load();
}

void BasePlugin::setHostSlotValue (int slot, float value)
{
    if (! juce::isPositiveAndBelow (slot, numSlots))
        return;

    // Stored even for an assigned slot: once its parameter is released, the slot shows the last
    // value the host wrote.
    hostValues[(size_t) slot].exchange (value);

    if (auto* p = getHostSlotParameter (slot))
    {
        // Raised around the set so that parameterChanged, called during it, finds the slot in
        // isHostWriting and sends no echo. Other slots whose parameters change as a result are
        // still reported.
        hostWriting[(size_t) slot].exchange (1);
        p->setNormalisedValue (value, true);
        hostWriting[(size_t) slot].exchange (0);
    }
}

float BasePlugin::getHostSlotDefault (int slot) const
{
    if (! juce::isPositiveAndBelow (slot, numSlots))
        return 0.0f;

    if (auto* p = getHostSlotParameter (slot))
        return parameterManager->getInitialNormalisedValue (p->getIndex());

    return 0.0f;
}

juce::String BasePlugin::getHostSlotName (int slot) const
{
    if (! juce::isPositiveAndBelow (slot, numSlots))
        return {};

    if (auto* p = getHostSlotParameter (slot))
        return getParameterName (p->getIndex());

    return "Parameter " + juce::String (slot + 1);
}

juce::String BasePlugin::getHostSlotText (int slot) const
{
    if (! juce::isPositiveAndBelow (slot, numSlots))
        return {};

    if (auto* p = getHostSlotParameter (slot))
        return p->getDisplayText();

    return juce::String (hostValues[(size_t) slot].load(), 8);
}

float BasePlugin::getHostSlotValueForText (int slot, const juce::String& text) const
{
    if (! juce::isPositiveAndBelow (slot, numSlots))
        return 0.0f;

    if (auto* p = getHostSlotParameter (slot))
    {
        // Parse with the parameter's own kind and range on a detached copy.
        std::unique_ptr<Parameter> scratch (p->clone (p->getIndex(), p->getName()));
        scratch->setValueFrom (*p, false);
        auto plain = text.trim();

        // The unit is cut off before parsing: with the unit "dB", "-6 dB" loses two characters and
        // is trimmed to "-6".
        if (p->getUnit().isNotEmpty() && plain.endsWithIgnoreCase (p->getUnit().trim()))
            plain = plain.dropLastCharacters (p->getUnit().trim().length()).trim();

        scratch->setText (plain, false);
        return scratch->getNormalisedValue();
    }

    // An empty slot shows its stored value as a plain number.
    return juce::jlimit (0.0f, 1.0f, text.trim().getFloatValue());
}

bool BasePlugin::isHostSlotMeta (int slot) const
{
    if (! juce::isPositiveAndBelow (slot, numSlots))
        return false;

    if (auto* p = getHostSlotParameter (slot))
        return p->isMeta();

    return false;
}

bool BasePlugin::assignHostAutomationSlot (int slot, Parameter* parameter, bool notifyHost)
{
    // A parameter may hold one slot at most, so one that is already assigned is refused, not
    // moved; it has to be released first.
    if (parameter == nullptr || getHostSlotOfParameter (parameter->getIndex()) >= 0)
        return false;

    if (! juce::isPositiveAndBelow (slot, numSlots))
        return false;

    {
        const juce::ScopedLock sl (slotLock);

        // Tested and stored under the same lock, so two threads cannot both claim an empty slot.
        // An occupied slot is never overwritten.
        if (hostSlots[(size_t) slot].load() != nullptr || ! parameter->isAutomatable())
            return false;

        hostSlots[(size_t) slot].store (parameter);
    }

    {
        // The second lock is taken after the first is let go; the two are not nested.
        const juce::ScopedLock sl (slotMapLock);
        hostSlotOfParameter.set (parameter->getIndex(), slot);
    }

    if (notifyHost)
    {
        updateHostParameterInfo();
        tellHostSlotValues (slot);
    }

    return true;
}

void BasePlugin::releaseHostAutomationSlot (Parameter* parameter)
{
    if (parameter == nullptr)
        return;

    const int slot = getHostSlotOfParameter (parameter->getIndex());

    if (slot < 0 || slot >= numSlots)
        return;

    Parameter* held = nullptr;

    {
        const juce::ScopedLock sl (slotLock);
        held = hostSlots[(size_t) slot].load();

        if (held == nullptr)
            return;

        hostSlots[(size_t) slot].store (nullptr);
    }

    {
        const juce::ScopedLock sl (slotMapLock);
        // The key comes from the parameter found in the slot under the lock, so the map entry
        // removed belongs to what was really taken out.
        hostSlotOfParameter.remove (held->getIndex());
    }

    updateHostParameterInfo();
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

    for (int slot = 0; slot < numSlots; ++slot)
    {
        if (auto* p = getHostSlotParameter (slot))
        {
            juce::ValueTree child ("Slot");
            // Slots are written one-based, slot 0 as "1", and parameters by name, so the map is
            // restored by looking names up.
            child.setProperty ("index", juce::String (slot + 1), nullptr);
            child.setProperty ("param", p->getName(), nullptr);
            tree.appendChild (child, nullptr);
        }
    }

    return tree;
}

void BasePlugin::restoreHostAutomationMap (const juce::ValueTree& tree)
{
    if (! tree.hasType ("HostAutomationMap") || ! tree.hasProperty ("name")
        || ! tree["name"].toString().equalsIgnoreCase (getPluginName()))
        return;

    // Both sides are emptied before the loop, since assignHostAutomationSlot refuses occupied
    // slots and assigned parameters. A tree of another type or plug-in name has returned above,
    // leaving the current map as it was.
    emptyHostSlots();

    {
        const juce::ScopedLock sl (slotMapLock);
        hostSlotOfParameter.clear();
    }

    for (const auto& child : tree)
    {
        if (! child.hasType ("Slot"))
            continue;

        auto* parameter = parameterManager->getParameterByName (child["param"].toString());
        const int index = child["index"].toString().getIntValue();
        // A missing index reads as 0 and becomes slot -1, which is refused, as is a null
        // parameter. If two children name the same slot, the first accepted one keeps it. The host
        // is told once, after the loop.
        assignHostAutomationSlot (index - 1, parameter, false);
    }

    updateHostParameterInfo();
    tellHostSlotValues();
}

std::unique_ptr<juce::XmlElement> BasePlugin::createHostValuesXml() const
{
    auto element = std::make_unique<juce::XmlElement> ("HostValues");

    // Zero, the value of a fresh slot, is left out.
    for (int slot = 0; slot < numSlots; ++slot)
    {
        const float value = hostValues[(size_t) slot].load();

        // An assigned slot takes its value from its parameter, so only empty slots are written
        // here.
        if (getHostSlotParameter (slot) != nullptr || value == 0.0f)
            continue;

        // The shortest text that reads back as the same float, whatever the locale.
        char text[32] {};
        const auto written = std::to_chars (text, text + sizeof (text) - 1, value);

        if (written.ec != std::errc())
            continue;

        auto* child = element->createNewChildElement ("Slot");
        child->setAttribute ("index", slot + 1);
        child->setAttribute ("value", juce::String (text, (size_t) (written.ptr - text)));
    }

    return element;
}

void BasePlugin::restoreHostValues (const juce::XmlElement& element)
{
    // Starts at zero, so a slot that the element leaves out returns to 0, matching what
    // createHostValuesXml omits.
    std::array<float, maxHostSlots> values {};

    for (auto* child : element.getChildWithTagNameIterator ("Slot"))
    {
        const int slot = child->getIntAttribute ("index") - 1;
        const auto text = child->getStringAttribute ("value").toStdString();
        float value = 0.0f;
        const auto read = std::from_chars (text.data(), text.data() + text.size(), value);

        // Unreadable, infinite or not-a-number values are passed over and leave 0; a finite value
        // outside the range is clamped, so 1.5 becomes 1.
        if (juce::isPositiveAndBelow (slot, numSlots) && read.ec == std::errc() && std::isfinite (value))
            values[(size_t) slot] = juce::jlimit (0.0f, 1.0f, value);
    }

    // Emptiness is judged by the map as it is now, so the automation map has to be restored before
    // the values.
    for (int slot = 0; slot < numSlots; ++slot)
        if (getHostSlotParameter (slot) == nullptr)
            hostValues[(size_t) slot].exchange (values[(size_t) slot]);
}

void BasePlugin::tellHostSlotValues (int onlySlot)
{
    // A VST3 host reads every value back after a restore and on an assignment's notice; an LV2
    // host hears of a value only when the plug-in sends it.
    if (processor == nullptr || wrapperType != (int) juce::AudioProcessor::wrapperType_LV2)
        return;

    const auto& parameters = processor->getParameters();

    // A negative onlySlot sends all slots. The second bound covers a processor that has fewer
    // parameters than there are slots.
    for (int slot = 0; slot < numSlots && slot < parameters.size(); ++slot)
        if (onlySlot < 0 || slot == onlySlot)
            parameters[slot]->sendValueChangedMessageToListeners (getHostSlotValue (slot));
}

juce::String BasePlugin::getHostAutomationTemplateExtension() const
{
    return "." + getProductShortCode().toLowerCase() + "automap";
}

bool BasePlugin::saveHostAutomationTemplate (const juce::File& chosen) const
{
    if (chosen == juce::File())
        return false;

    // An extension typed by the user is kept; the product's own is added only when there is none.
    const auto file = chosen.getFileExtension().isEmpty() ? chosen.withFileExtension (getHostAutomationTemplateExtension()) : chosen;
    auto xml = createHostAutomationMapTree().createXml();
    return xml != nullptr && CheckedWriter::replaceWithText (file, xml->toString());
}

bool BasePlugin::loadHostAutomationTemplate (const juce::File& file)
{
    juce::String text;

    if (! ContentFiles::readText (file, text))
        return false;

    auto xml = parseUntrustedXml (text);

    if (xml == nullptr)
        return false;

    const auto tree = juce::ValueTree::fromXml (*xml);

    // restoreHostAutomationMap makes the same test but returns nothing, so it is made here for the
    // caller to learn that the template was refused.
    if (! tree.hasType ("HostAutomationMap") || ! tree["name"].toString().equalsIgnoreCase (getPluginName()))
        return false;

    restoreHostAutomationMap (tree);
    return true;
}
