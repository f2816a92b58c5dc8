#include "frame/BasePlugin.h"
#include "content/ContentLists.h"

#include <charconv>
#include "parameters/BoundedXml.h"
#include "parameters/ParameterKinds.h"
#include "parameters/SafeFiles.h"
#include "parameters/CheckedWriter.h"
#include "parameters/DrumMachineParameterManager.h"
#include "content/ContentFiles.h"
#include "content/PresetsDirectoryContent.h"
#include "content/PresetsPackageContent.h"

namespace
{
thread_local bool renderingBlock = false;

struct ScopedRenderingBlock
{
    ScopedRenderingBlock() noexcept : previous (renderingBlock) { renderingBlock = true; }
    ~ScopedRenderingBlock() noexcept { renderingBlock = previous; }
    bool previous;
};

// Flush-to-zero and denormals-are-zero for the time of one block.
struct ScopedFlushDenormals
{
    juce::ScopedNoDenormals noDenormals;
};

// The values a parameter change was sent with, read by the core as a parameter. The audio
// thread reuses one, so a queued change costs no allocation and reads no live parameter
// (a text parameter's getters lock).
class SentParameter final : public Parameter
{
public:
    Parameter& hold (const BasePlugin::CoreRequest& request) noexcept
    {
        setIndex (request.index);
        sent = request;
        return *this;
    }

    Parameter* clone (int, const juce::String&) const override { return nullptr; }
    float getValue() const override { return sent.value; }
    float getNormalisedValue() const override { return sent.normalised; }
    int getIntValue() const override { return sent.intValue; }
    bool getBoolValue() const override { return sent.boolValue; }
    juce::String getText() const override { return {}; }
    juce::var toVar() const override { return sent.value; }

    void setValue (float, bool) override {}
    void setNormalisedValue (float, bool) override {}
    void setIntValue (int, bool) override {}
    void setBoolValue (bool, bool) override {}
    void setText (const juce::String&, bool) override {}
    void setValueFrom (const Parameter&, bool) override {}

private:
    BasePlugin::CoreRequest sent;
};
} // namespace

BasePlugin::CoreRequest BasePlugin::CoreRequest::parameterChanged (Parameter& parameter)
{
    CoreRequest request;
    request.index = parameter.getIndex();
    request.parameter = &parameter;
    request.value = parameter.getValue();
    request.normalised = parameter.getNormalisedValue();
    request.intValue = parameter.getIntValue();
    request.boolValue = parameter.getBoolValue();
    return request;
}

BasePlugin::CoreRequest BasePlugin::CoreRequest::ofKind (Kind kind, int index) noexcept
{
    CoreRequest request;
    request.kind = kind;
    request.index = index;
    return request;
}

BasePlugin::BasePlugin (ParameterManager* manager)
    : parameterManager (manager != nullptr ? manager : new ParameterManager()),
      sentParameter (std::make_unique<SentParameter>())
{
    for (auto& v : hostValues) v = 0.0f;
    for (auto& w : hostWriting) w = 0;

    if (auto* drumMachineManager = dynamic_cast<DrumMachineParameterManager*> (parameterManager.get()))
    {
        // Table, default snapshot, then the drum machine's derived parameters.
        drumMachineManager->setStateRestoreQuery ([this] { return restoring.load() != 0; });
        drumMachineManager->buildParameters();
    }
    else
    {
        parameterManager->loadParameterTable (parameterManager->getParameterTableText(),
                                              parameterManager->getParameterTableLength());
        parameterManager->captureDefaultValues();
    }

    presetNames = std::make_unique<ManagerPresetNames> (*parameterManager, false);
    midiControlMap.setParameterManager (parameterManager.get());

    if (auto* quality = dynamic_cast<EnumParameter*> (parameterManager->getParameterByName ("Processing Quality")))
    {
        processingQuality = quality;
        auto* realtime = quality->clone (realtimeQualityIndex, "Real-time Processing Quality");
        auto* offlineCopy = quality->clone (offlineQualityIndex, "Offline Processing Quality");

        if (parameterManager->addParameter (realtime))
            realtimeQuality = dynamic_cast<EnumParameter*> (realtime);

        if (parameterManager->addParameter (offlineCopy))
            offlineQuality = dynamic_cast<EnumParameter*> (offlineCopy);

        if (realtimeQuality == nullptr || offlineQuality == nullptr)
            processingQuality = realtimeQuality = offlineQuality = nullptr;
    }

    emptyHostSlots();

    for (int index = ParameterManager::presetPreviousIndex; index <= ParameterManager::presetSaveIndex; ++index)
        commands.add (index);
}

BasePlugin::~BasePlugin()
{
    stopDeferredDelivery();
    releaseEditor();

    for (auto* source : { defaultFactorySource.get(), defaultUserSource.get() })
        if (source != nullptr)
            source->stopScheduledRefresh();

    // The instance's temporary folder goes first, then the developer log.
    folders.reset();
    logger.reset();
    defaultFactorySource.reset();
    defaultUserSource.reset();

    if (parameterManager != nullptr)
        for (auto* p : parameterManager->getParameterList())
            p->removeListener (this);
}

juce::String BasePlugin::getParameterName (int index) const
{
    return parameterManager->getName (index);
}

void BasePlugin::listenToAllParameters()
{
    for (auto* p : parameterManager->getParameterList())
        p->addListener (this);
}

bool BasePlugin::isRenderingBlock() noexcept
{
    return renderingBlock;
}

void BasePlugin::startDeferredDelivery()
{
    deferredRelay.start (25);
}

void BasePlugin::stopDeferredDelivery()
{
    deferredRelay.stop();
    contentChangeNotificator.stop();
    commands.stop();
    stateNotifier.stop();

    // A change mark delivered now would set a preset name, and so reach every layer's listener.
    for (int type = 0; type < maxPresetTypes; ++type)
        if (auto* detector = getPresetChangeDetector (type))
            detector->stopNotifications();
}

void BasePlugin::deliverDeferredNotifications()
{
    // Requests a full queue held back move on as the audio thread makes room.
    coreRequests.flush();

    if (latencyPending.exchange (0) == 1)
        updateLatency();

    commands.deliver();
    deliverStateNotice();
}

bool BasePlugin::changesNonParameterState (int index) const
{
    for (int type : { 0, 29, editorViewPresetType })
        if (presetTypes[(size_t) type].parameterIds.contains (index))
            return true;

    return index == realtimeQualityIndex || index == offlineQualityIndex;
}

void BasePlugin::noteStateChange() noexcept
{
    if (! hostAcceptsStateNotices (hostTypeForNotices.load()))
        return;

    stateNoticePending.store (1);

    // The audio thread's notice waits for the 25 ms relay.
    if (! isRenderingBlock())
        stateNotifier.trigger();
}

void BasePlugin::deliverStateNotice()
{
    if (stateNoticePending.load() == 0 || stateNoticePending.exchange (0) == 0)
        return;

    if (auto* p = getProcessor())
        p->updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
}

void BasePlugin::updateLatency()
{
    if (processor == nullptr)
        return;

    if (isRenderingBlock())
    {
        latencyPending.exchange (1);
        return;
    }

    reportLatency (getLatencySamples());
}

void BasePlugin::reportLatency (int latency)
{
    if (processor == nullptr)
        return;

    if (latency != processor->getLatencySamples())
        processor->setLatencySamples (latency);

    reportedLatency.store (processor->getLatencySamples());
}

void BasePlugin::parameterChanged (Parameter* parameter)
{
    if (parameter == nullptr)
        return;

    if (parameter == processingQuality || parameter->affectsLatency())
        updateLatency();
    else if (parameter->getIndex() == realtimeQualityIndex)
        applyProcessingQuality();

    const int index = parameter->getIndex();

    if (commands.noteChange (*parameter) && ! isRenderingBlock())
        commands.triggerDelivery();

    if (restoring.load() == 0 && applyingRestoredState.load() == 0 && changesNonParameterState (index))
        noteStateChange();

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

    processingQuality->setValueFrom (offline.load() == 1 ? *offlineQuality : *realtimeQuality, true);
}

void BasePlugin::pushAllParametersToCore()
{
    if (getCore() != nullptr)
        for (auto* p : parameterManager->getParameterList())
            sendToCore (CoreRequest::parameterChanged (*p));
}

//==============================================================================
void BasePlugin::sendToCore (const CoreRequest& request)
{
    // The audio thread holds the core for the whole of its block.
    if (isRenderingBlock())
    {
        deliverNow (request);
        return;
    }

    bool queued = false;

    if (coreWithAudio.load())
    {
        coreRequests.send (request);
        queued = true;

        // Either a release that takes the core back finds this request in the queue, or
        // this sender sees that the core was taken back and delivers what waits itself.
        std::atomic_thread_fence (std::memory_order_seq_cst);

        if (coreWithAudio.load())
            return;
    }

    const juce::ScopedLock sl (lock);

    if (coreWithAudio.load())
    {
        if (! queued)
            coreRequests.send (request);

        return;
    }

    deliverWaitingRequests();

    if (! queued)
        deliverNow (request);
}

void BasePlugin::deliverNow (const CoreRequest& request)
{
    auto* core = getCore();

    if (core == nullptr)
        return;

    if (request.kind == CoreRequest::Kind::parameterChanged && request.parameter != nullptr)
        core->parameterChanged (*request.parameter);
    else
        deliverAsSent (*core, request);

    publishCoreLatency();
}

void BasePlugin::deliverAsSent (EngineCore& core, const CoreRequest& request) noexcept
{
    switch (request.kind)
    {
        case CoreRequest::Kind::parameterChanged:
            core.parameterChanged (static_cast<SentParameter&> (*sentParameter).hold (request));
            break;

        case CoreRequest::Kind::instrumentsEnabled:
            for (int k = 0; k < EngineCore::numSources - EngineCore::FirstInstrumentSource; ++k)
                core.setInstrumentEnabled (k, (request.index & (1 << k)) != 0);
            break;

        case CoreRequest::Kind::routingEnabled:
            core.setRoutingEnabled (request.index, request.boolValue);
            break;

        case CoreRequest::Kind::beginPresetLoad:
            core.beginPresetLoad (request.index);
            break;

        case CoreRequest::Kind::endPresetLoad:
            core.endPresetLoad (request.index);
            break;

        case CoreRequest::Kind::snapSmoothedValues:
            core.snapSmoothedValues();
            break;
    }
}

void BasePlugin::takeCoreRequests() noexcept
{
    auto* core = getCore();
    const int taken = coreRequests.take ([this, core] (const CoreRequest& request)
    {
        if (core != nullptr)
            deliverAsSent (*core, request);
    });

    // The host hears a changed latency from the message thread.
    if (taken > 0)
    {
        publishCoreLatency();
        latencyPending.exchange (1);
    }
}

void BasePlugin::deliverWaitingRequests()
{
    auto* core = getCore();
    const int taken = coreRequests.takeAll ([this, core] (const CoreRequest& request)
    {
        if (core != nullptr)
            deliverAsSent (*core, request);
    });

    if (taken > 0)
        publishCoreLatency();
}

void BasePlugin::publishCoreLatency() noexcept
{
    publishedLatency.store (readCoreLatency());
}

void BasePlugin::setCoreRequestCapacity (int capacity)
{
    const juce::ScopedLock sl (lock);
    coreRequests.setCapacity (capacity);
}

bool BasePlugin::takeCoreBack()
{
    const juce::ScopedLock sl (lock);
    const bool audioHeldIt = coreWithAudio.exchange (false);
    std::atomic_thread_fence (std::memory_order_seq_cst);
    deliverWaitingRequests();
    return audioHeldIt;
}

void BasePlugin::handCoreOver (bool toAudioThread)
{
    const juce::ScopedLock sl (lock);
    publishCoreLatency();
    coreWithAudio.store (toAudioThread);
}

void BasePlugin::setUpFoldersAndContent (const PluginFolders::Roots& roots)
{
    // The folder object makes the common, user and temporary folders (the latter private to
    // this instance) and registers "AppData", "UserData" and "UserStore".
    folders = std::make_unique<PluginFolders> (getPluginName(), getBuildId(), roots);

    if (isDeveloperModeEnabled())
    {
        logger.reset();
        logger = folders->createDeveloperLog (getBranch(), getVersion(), getBuildId(), getBuildDate());
    }

    listenToAllParameters();

    if (usesDefaultPresetType())
    {
        if (defaultTypeModel == nullptr)
        {
            defaultTypeModel = std::make_unique<TypeChangeModel> (*this, 0);
            defaultTypeDetector = std::make_unique<PresetChangeDetector> (*defaultTypeModel);
        }

        updateCurrentPreset (0);
        parameterManager->captureInitialValues();
        addUserDataFolder ("UserPresets", juce::File (getUserDataFolder ("UserStore")).getChildFile (getPresetsFolderName()).getFullPathName(), true);
        createDefaultTypeSources();
    }

    if (hasHostAutomationMap())
    {
        setNumHostSlots (maxHostSlots);
    }
    else
    {
        int used = 0;
        const auto ids = getMainPresetParameterIds();

        for (int r = 0; r < ids.getNumRanges() && used < maxHostSlots; ++r)
            for (int id = ids.getRange (r).getStart(); id < ids.getRange (r).getEnd() && used < maxHostSlots; ++id)
                if (auto* p = parameterManager->getParameter (id); p != nullptr && p->isAutomatable())
                {
                    setNumHostSlots (++used);
                    assignHostAutomationSlot (used - 1, p, false);
                }
    }

    midiControlMap.setName (getPluginName());
}

void BasePlugin::createDefaultTypeSources()
{
    const auto userFolder = getUserPresetsFolder (0);
    defaultUserSource = std::make_unique<PresetsDirectoryContent<Preset>> (&contentHost, "User", 0, userFolder, getPresetFileExtension (0));

    const auto factoryFolder = getFactoryPresetsFolder();
    auto package = factoryFolder.getChildFile (getPresetsFolderName() + ".k48pkg");

    if (! package.existsAsFile())
    {
        auto found = SafeFiles::listFolder (factoryFolder, SafeFiles::Entries::files, "*Factory*.k48pkg");
        found.sort();
        package = found.isEmpty() ? juce::File() : found.getFirst();
    }

    if (package.existsAsFile())
    {
        defaultFactorySource = std::make_unique<PresetsPackageContent<Preset>> (&contentHost, "Factory", 0, package, getPresetFileExtension (0));
        defaultFactorySource->scan (false);
    }
}

void BasePlugin::finishInitialisation()
{
    pushAllParametersToCore();

    // No editor is part of this build, so nothing is made between the core and the states.
    loadDefaultState();

    const auto settings = getSettingsFile();

    if (settings != juce::File() && settings.existsAsFile())
    {
        juce::String text;

        if (ContentFiles::readText (settings, text) && applyStateText (text))
            settingsStateLoaded();
    }

    parameterManager->captureInitialValues();

    for (int type = 0; type < getNumPresetTypes(); ++type)
        updateCurrentPreset (type);

    if (folders != nullptr && usesStateDump())
        restoreStateDump();
}

bool BasePlugin::applyStateText (const juce::String& text)
{
    auto xml = parseUntrustedXml (text);

    if (xml == nullptr)
        return false;

    setStateFromXml (*xml);
    return true;
}

void BasePlugin::loadDefaultState()
{
    const auto* data = static_cast<const char*> (getDefaultStateData());
    const int size = getDefaultStateSize();

    if (data == nullptr || size <= 0)
        return;

    if (applyStateText (juce::String::fromUTF8 (data, size)))
        defaultStateLoaded();
}

juce::File BasePlugin::getStateDumpFile() const
{
    return folders != nullptr ? folders->getDumpFile() : juce::File();
}

void BasePlugin::restoreStateDump()
{
    const auto file = getStateDumpFile();
    juce::String text;

    if (file != juce::File() && file.existsAsFile() && ContentFiles::readText (file, text))
        applyStateText (text);
}

void BasePlugin::writeStateDump()
{
    const auto file = getStateDumpFile();

    if (file == juce::File())
        return;

    if (auto xml = createStateXml (0))
        ContentFiles::replaceWithTextAtomically (file, xml->toString());
}

bool BasePlugin::saveDefaultState()
{
    const auto file = getSettingsFile();

    if (file == juce::File())
        return false;

    auto xml = createStateXml (1);
    return xml != nullptr && ContentFiles::replaceWithTextAtomically (file, xml->toString());
}

void BasePlugin::restoreDefaultState()
{
    const auto file = getSettingsFile();

    if (file != juce::File())
        file.deleteFile();

    loadDefaultState();
}

juce::File BasePlugin::getMakerDataFolder (const juce::String& subPath) const
{
    return folders != nullptr ? folders->getMakerDataFolder (subPath)
                              : PluginFolders::Roots::fromEnvironment().commonApplicationData
                                    .getChildFile (PluginFolders::makerFolderName).getChildFile (subPath);
}

bool BasePlugin::addUserDataFolder (const juce::String& key, const juce::String& path, bool create)
{
    return folders != nullptr && folders->addUserDataFolder (key, path, create);
}

juce::String BasePlugin::getUserDataFolder (const juce::String& key) const
{
    return folders != nullptr ? folders->getUserDataFolder (key) : juce::String();
}

juce::File BasePlugin::getInstanceTempFolder() const
{
    return folders != nullptr ? folders->getInstanceTempFolder() : juce::File();
}

bool BasePlugin::isDeveloperModeEnabled() const
{
    return folders != nullptr && folders->isDeveloperModeEnabled (getBranch());
}

juce::File BasePlugin::getSettingsFile() const
{
    return folders != nullptr ? folders->getSettingsFile() : juce::File();
}

bool BasePlugin::isValidSettingsXml (const juce::XmlElement* element) const
{
    return element != nullptr
        && element->getTagName().equalsIgnoreCase ("UserSettings")
        && element->getStringAttribute ("application").equalsIgnoreCase (getPluginName());
}

juce::File BasePlugin::getUserPresetsFolder (int type) const
{
    if (type == 0 && usesDefaultPresetType())
    {
        const auto path = getUserDataFolder ("UserPresets");
        return path.isNotEmpty() ? juce::File (path) : juce::File();
    }

    return {};
}

juce::File BasePlugin::getPresetSettingsFolder (int type) const
{
    const auto folder = getUserPresetsFolder (type);
    return folder != juce::File() ? folder.getChildFile ("settings") : juce::File();
}

juce::File BasePlugin::getFactoryPresetsFolder() const
{
    const auto appData = getUserDataFolder ("AppData");

    // Without "AppData" the folder is the bare relative name, where no package is found.
    if (appData.isEmpty())
        return {};

    return juce::File (appData).getChildFile ("Presets");
}

ContentSource* BasePlugin::findContentForFile (const juce::String& itemName, int type)
{
    auto* user = getUserContent (type);

    if (user != nullptr && user->findItem (itemName) != nullptr)
        return user;

    return getFactoryContent (type);
}

ContentItem::Ptr BasePlugin::findContentItemForFile (const juce::String& itemName, int type)
{
    if (auto* source = findContentForFile (itemName, type))
        return source->findItem (itemName);

    return nullptr;
}

bool BasePlugin::loadPresetFile (const juce::String& itemName, int type)
{
    auto* source = findContentForFile (itemName, type);

    if (source == nullptr)
        return false;

    auto item = source->findItem (itemName);

    if (item == nullptr || item->source != source)
        return false;

    // Read before the preset work is taken: a restore or save never waits for the file.
    const auto apply = source->readItem (*item);

    if (! apply)
        return false;

    const PresetWork::Scope work (presetWork);
    const bool ok = apply();

    if (ok)
        notifyContentChanged (type);

    return ok;
}

void BasePlugin::loadPresetFromContent (Preset& preset, int type, bool skipWhenCurrent)
{
    const PresetWork::Scope work (presetWork);

    if (skipWhenCurrent)
    {
        auto* detector = getPresetChangeDetector (type);
        const bool pending = detector != nullptr && detector->hasPendingChange();

        if (! pending && preset.name == getPresetName (type)
            && preset.metadata.location == getCurrentMetadata (type).location)
            return;
    }

    beginPresetLoad (type);
    applyPreset (&preset, type);
    endPresetLoad (preset, type, true);
}

ItemMetadata BasePlugin::EngineContentHost::getCurrentPresetMetadata (int type)
{
    const PresetWork::Scope work (engine.presetWork);
    return engine.getCurrentMetadata (type);
}

void BasePlugin::EngineContentHost::runExclusively (const std::function<void()>& work)
{
    const PresetWork::Scope held (engine.presetWork);
    work();
}

void BasePlugin::EngineContentHost::setCurrentPresetMetadata (int type, const ItemMetadata& metadata)
{
    const PresetWork::Scope work (engine.presetWork);

    if (juce::isPositiveAndBelow (type, maxPresetTypes))
    {
        engine.currentMetadata[(size_t) type] = metadata;
        engine.currentMetadataReplaced (type);
    }
}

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
    takeCoreBack();

    const int size = preparedBlockSize (newBlockSize);
    const bool blockSizeChanged = size != blockSize;
    blockSize = size;

    const bool sampleRateChanged = ! prepared || newRate != sampleRate;
    sampleRate = newRate;
    prepared = true;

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
        blockSize = 0;
        running.exchange (0);
        throw;
    }

    handCoreOver (true);
}

void BasePlugin::releaseFromHost()
{
    takeCoreBack();
    running.exchange (0);
    releaseResources();
    handCoreOver (false);
}

void BasePlugin::processHostBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed)
{
    if (! bypassed && processor != nullptr)
    {
        const int nowOffline = processor->isNonRealtime() ? 1 : 0;

        if (offline.exchange (nowOffline) != nowOffline)
            applyProcessingQuality();
    }

    context.buffer = &buffer;
    context.midi = &midi;
    context.numInputChannels = processor != nullptr ? processor->getTotalNumInputChannels() : 0;
    context.numOutputChannels = processor != nullptr ? processor->getTotalNumOutputChannels() : buffer.getNumChannels();
    context.playHead = processor != nullptr ? processor->getPlayHead() : nullptr;
    context.bypassed = bypassed;

    ScopedRenderingBlock rendering;
    // Before the floating-point mode changes: the core hears requests in the mode their
    // senders had, as it does when they are delivered at once.
    takeCoreRequests();
    ScopedFlushDenormals flush;
    processBlock (context);
}

//==============================================================================
void BasePlugin::emptyHostSlots()
{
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

    hostValues[(size_t) slot].exchange (value);

    if (auto* p = getHostSlotParameter (slot))
    {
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
    if (parameter == nullptr || getHostSlotOfParameter (parameter->getIndex()) >= 0)
        return false;

    if (! juce::isPositiveAndBelow (slot, numSlots))
        return false;

    {
        const juce::ScopedLock sl (slotLock);

        if (hostSlots[(size_t) slot].load() != nullptr || ! parameter->isAutomatable())
            return false;

        hostSlots[(size_t) slot].store (parameter);
    }

    {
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
    std::array<float, maxHostSlots> values {};

    for (auto* child : element.getChildWithTagNameIterator ("Slot"))
    {
        const int slot = child->getIntAttribute ("index") - 1;
        const auto text = child->getStringAttribute ("value").toStdString();
        float value = 0.0f;
        const auto read = std::from_chars (text.data(), text.data() + text.size(), value);

        if (juce::isPositiveAndBelow (slot, numSlots) && read.ec == std::errc() && std::isfinite (value))
            values[(size_t) slot] = juce::jlimit (0.0f, 1.0f, value);
    }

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

    for (int slot = 0; slot < numSlots && slot < parameters.size(); ++slot)
        if (onlySlot < 0 || slot == onlySlot)
            parameters[slot]->sendValueChangedMessageToListeners (getHostSlotValue (slot));
}

std::unique_ptr<juce::XmlElement> BasePlugin::parseUntrustedXml (const juce::String& text)
{
    return BoundedXml::parse (text, BoundedXml::maxStateBytes);
}

juce::String BasePlugin::getHostAutomationTemplateExtension() const
{
    return "." + getProductShortCode().toLowerCase() + "automap";
}

bool BasePlugin::saveHostAutomationTemplate (const juce::File& chosen) const
{
    if (chosen == juce::File())
        return false;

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

    if (! tree.hasType ("HostAutomationMap") || ! tree["name"].toString().equalsIgnoreCase (getPluginName()))
        return false;

    restoreHostAutomationMap (tree);
    return true;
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
    // The saved state is one moment's: no load or command of another thread changes it meanwhile.
    const PresetWork::Scope work (presetWork);
    auto root = createRootXml ("PluginState");

    if (processingQuality != nullptr)
    {
        Preset quality;
        quality.addParameterValue (realtimeQuality);
        quality.addParameterValue (offlineQuality);
        root->createNewChildElement ("ProcessingQuality")->addChildElement (quality.createXml (presetNames.get(), true).release());
    }

    auto* parametersState = root->createNewChildElement ("ParametersState");

    if (auto xml = createParametersStateXml())
        parametersState->addChildElement (xml.release());

    auto* notPresetable = root->createNewChildElement ("NotPresetableParams");

    if (auto xml = createPresetXml (29))
        notPresetable->addChildElement (xml.release());

    if (auto xml = midiControlMap.createXml())
        root->addChildElement (xml.release());

    if (hasHostAutomationMap())
        if (auto xml = createHostAutomationMapTree().createXml())
            root->addChildElement (xml.release());

    if (numSlots > 0)
        root->addChildElement (createHostValuesXml().release());

    std::unique_ptr<juce::XmlElement> editorXml;

    {
        const juce::ScopedLock sl (editorStateLock);

        if (editorHandle != nullptr)
            editorXml = editorHandle->createStateXml (flags);
        else if (keptEditorState != nullptr)
            editorXml = std::make_unique<juce::XmlElement> (*keptEditorState);
    }

    if (editorXml != nullptr)
    {
        // The view values are the parameters' own, whatever the editor last wrote or was given:
        // automation, MIDI and presets change them with the window closed too.
        writeEditorViewPreset (*editorXml);
        root->addChildElement (editorXml.release());
    }

    return root;
}

const juce::XmlElement* BasePlugin::findChildIgnoringCase (const juce::XmlElement* parent, const juce::String& tag)
{
    if (parent != nullptr)
        for (auto* child : parent->getChildIterator())
            if (child->getTagName().equalsIgnoreCase (tag))
                return child;

    return nullptr;
}

void BasePlugin::writeEditorViewPreset (juce::XmlElement& editorXml)
{
    auto preset = createPresetXml (editorViewPresetType);

    if (preset == nullptr)
        return;

    if (auto* old = findChildIgnoringCase (&editorXml, "Preset"))
    {
        editorXml.replaceChildElement (const_cast<juce::XmlElement*> (old), preset.release());
        return;
    }

    // In the editor's order: scale, skin, view values, browsers.
    int position = 0;

    for (auto* child : editorXml.getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase ("Browsers"))
            break;

        ++position;
    }

    editorXml.insertChildElement (preset.release(), position);
}

void BasePlugin::setStateFromXml (const juce::XmlElement& element)
{
    // A restore runs whole on the host's thread: the message thread's loads, saves and commands
    // wait for it (the audio thread never takes the lock).
    const PresetWork::Scope work (presetWork);
    const ScopedFlag<int> restoringNow (restoring);

    if (isValidStateXml (&element))
    {
        if (auto* quality = element.getChildByName ("ProcessingQuality"))
        {
            Preset preset;
            preset.readFromXml (quality->getChildByName ("Preset"), presetNames.get(), false);

            for (const auto& v : preset.values)
                if (v.index == realtimeQualityIndex || v.index == offlineQualityIndex)
                    parameterManager->setText (v.index, v.text);
        }

        if (auto* parametersState = element.getChildByName ("ParametersState"))
            if (auto* preset = parametersState->getChildByName ("Preset"))
                restoreParametersState (preset);

        if (auto* notPresetable = element.getChildByName ("NotPresetableParams"))
            loadPresetXml (notPresetable->getChildByName ("Preset"), 29);

        midiControlMap.readFromXml (element.getChildByName ("MidiControlMap"));

        if (hasHostAutomationMap())
            if (auto* map = element.getChildByName ("HostAutomationMap"))
                restoreHostAutomationMap (juce::ValueTree::fromXml (*map));

        if (auto* values = element.getChildByName ("HostValues"))
            restoreHostValues (*values);

        if (auto* editor = element.getChildByName ("Editor"))
        {
            // The view values go to the parameters here, on the restoring thread, window or not:
            // the sequencer and the engine react before the host's next block. The editor
            // keeps only its own part (scale, skin, browsers).
            loadPresetXml (findChildIgnoringCase (editor, "Preset"), editorViewPresetType);

            auto copy = std::make_unique<juce::XmlElement> (*editor);
            const juce::ScopedLock sl (editorStateLock);
            std::swap (keptEditorState, copy);

            if (editorHandle != nullptr)
                editorHandle->setStateFromXml (*keptEditorState);
        }

        // The restored values sound from the next block on, without a glide from the old ones.
        sendToCore (CoreRequest::ofKind (CoreRequest::Kind::snapSmoothedValues, 0));
        tellHostSlotValues();
    }
}

std::unique_ptr<juce::XmlElement> BasePlugin::createParametersStateXml()
{
    return createPresetXml (0);
}

void BasePlugin::restoreParametersState (const juce::XmlElement* element)
{
    loadPresetXml (element, 0);
}

std::unique_ptr<juce::XmlElement> BasePlugin::createPresetXml (int type)
{
    Preset preset;
    capturePreset (&preset, type);
    return preset.createXml (presetNames.get(), true);
}

void BasePlugin::loadPresetXml (const juce::XmlElement* element, int type)
{
    if (element == nullptr)
        return;

    Preset preset;

    // A malformed preset element is left alone rather than resetting the type to defaults.
    if (! preset.readFromXml (element, presetNames.get(), false))
        return;

    const PresetWork::Scope work (presetWork);
    beginPresetLoad (type);
    applyPreset (&preset, type);
    endPresetLoad (preset, type, true);
}

//==============================================================================
void BasePlugin::setPresetType (const juce::SparseSet<int>& ids, int nameParameterId, int type, const juce::String& version)
{
    if (! juce::isPositiveAndBelow (type, maxPresetTypes))
        return;

    auto& info = presetTypes[(size_t) type];
    info.nameParameterId = nameParameterId;
    info.parameterIds = ids;
    info.version = version;
}

const PresetTypeInfo& BasePlugin::getPresetTypeInfo (int type) const
{
    static const PresetTypeInfo none;
    return juce::isPositiveAndBelow (type, maxPresetTypes) ? presetTypes[(size_t) type] : none;
}

const ItemMetadata& BasePlugin::getCurrentMetadata (int type) const
{
    static const ItemMetadata none;
    return juce::isPositiveAndBelow (type, maxPresetTypes) ? currentMetadata[(size_t) type] : none;
}

Preset* BasePlugin::getCurrentPreset (int type)
{
    return (type == 0 && usesDefaultPresetType()) ? &defaultTypePreset : nullptr;
}

PresetChangeDetector* BasePlugin::getPresetChangeDetector (int type)
{
    return type == 0 ? defaultTypeDetector.get() : nullptr;
}

int BasePlugin::findPresetTypeOfParameter (int index) const
{
    return presetTypes[0].parameterIds.contains (index) ? 0 : -1;
}

void BasePlugin::storeValues (Preset& preset, const juce::SparseSet<int>& ids)
{
    PresetValues values;
    parameterManager->storePresetValues (values, ids);
    preset.clearParameterValues();

    for (const auto& entry : values.getParameterValues())
        preset.addParameterValue (entry.index, entry.text);
}

void BasePlugin::applyValues (const Preset& preset, const juce::SparseSet<int>& ids, bool resetOthers)
{
    PresetValues values;

    for (const auto& v : preset.values)
        values.addParameterValue (v.index, v.text);

    parameterManager->applyPresetValues (values, ids, resetOthers);
}

void BasePlugin::capturePreset (Preset* preset, int type)
{
    const PresetWork::Scope work (presetWork);

    if (preset == nullptr || ! juce::isPositiveAndBelow (type, maxPresetTypes))
        return;

    const auto& info = presetTypes[(size_t) type];
    storeValues (*preset, info.parameterIds);
    preset->name = getPresetName (type);

    if (info.version.isNotEmpty())
        preset->version = info.version;

    preset->metadata = currentMetadata[(size_t) type];
}

void BasePlugin::applyPreset (Preset* preset, int type)
{
    const PresetWork::Scope work (presetWork);

    if (preset == nullptr || ! juce::isPositiveAndBelow (type, maxPresetTypes))
        return;

    applyValues (*preset, presetTypes[(size_t) type].parameterIds, resetsMissingPresetValues (type));
    setPresetName (preset->name, type);
}

void BasePlugin::beginPresetLoad (int type)
{
    const PresetWork::Scope work (presetWork);
    sendToCore (CoreRequest::ofKind (CoreRequest::Kind::beginPresetLoad, type));

    if (auto* detector = getPresetChangeDetector (type))
        detector->setSuspended (true);
}

void BasePlugin::endPresetLoad (Preset& preset, int type, bool updateCurrent)
{
    const PresetWork::Scope work (presetWork);
    sendToCore (CoreRequest::ofKind (CoreRequest::Kind::endPresetLoad, type));

    if (updateCurrent)
        updateCurrentPreset (type);

    if (juce::isPositiveAndBelow (type, maxPresetTypes))
        currentMetadata[(size_t) type] = preset.metadata;

    stripModifiedMark (type);
    notifyContentChanged (type);
}

void BasePlugin::setPresetName (const juce::String& name, int type)
{
    const int id = getPresetTypeInfo (type).nameParameterId;

    if (id >= 0)
        parameterManager->setText (id, name);
}

juce::String BasePlugin::getPresetName (int type) const
{
    const int id = getPresetTypeInfo (type).nameParameterId;
    return id >= 0 ? parameterManager->getText (id) : juce::String();
}

void BasePlugin::updateCurrentPreset (int type)
{
    capturePreset (getCurrentPreset (type), type);
}

void BasePlugin::commandPressed (int index)
{
    // The editor's actions lock each piece of preset work they do (a browser's load, a capture)
    // themselves: it may close windows and wait for their worker threads, which must never find
    // the lock held by this thread. The instance's own actions (below) lock in the same way.
    if (auto* editor = getEditor (false))
        if (editor->commandPressed (index))
            return;

    commandWithoutWindow (index);
}

void BasePlugin::commandWithoutWindow (int index)
{
    // Browse and Save open windows: they need the editor.
    switch (index)
    {
        case ParameterManager::presetPreviousIndex: stepPreset (0, -1); break;
        case ParameterManager::presetNextIndex:     stepPreset (0, 1); break;
        case ParameterManager::presetInitIndex:     loadInitPreset (0); break;
        case ParameterManager::presetReloadIndex:   reloadCurrentPreset (0); break;
        default: break;
    }
}

bool BasePlugin::loadInitPreset (int type)
{
    // The item is read with no lock held; its load takes the preset work to apply.
    auto* source = getFactoryContent (type);

    if (source == nullptr)
        return false;

    const auto item = source->findItemExactly (getInitPresetName (type));
    return item != nullptr && source->loadItem (*item);
}

bool BasePlugin::stepPreset (int type, int step)
{
    juce::Array<ContentSource*> sources;

    for (auto* source : { getFactoryContent (type), getUserContent (type) })
        if (source != nullptr && source->enabled.load())
            sources.addIfNotAlreadyThere (source);

    auto items = ContentLists::collectItems (sources);
    ContentLists::sortItems (items);

    // The neighbour is read with no lock held, then applied only while what it neighbours is
    // still the loaded item; after a restore meanwhile it is chosen again from the new one.
    for (int attempt = 0; attempt < maxStepAttempts; ++attempt)
    {
        juce::String location, name;
        getLoadedItem (type, location, name);
        const int position = items.indexOf (ContentLists::findLoaded (items, location, name));
        const int target = ContentLists::adjacentPosition (items.size(), position, position, step);

        if (target < 0)
            return false;

        const auto item = items[target];
        const auto apply = item != nullptr && item->source != nullptr ? item->source->readListedItem (*item)
                                                                       : ContentSource::ReadItem();

        if (! apply)
            return false;

        const PresetWork::Scope work (presetWork);
        juce::String nowLocation, nowName;
        getLoadedItem (type, nowLocation, nowName);

        if (nowLocation == location && nowName == name)
            return apply();
    }

    return false;
}

void BasePlugin::getLoadedItem (int type, juce::String& location, juce::String& name) const
{
    const PresetWork::Scope work (presetWork);
    location = getCurrentMetadata (type).location;
    name = getPresetName (type);
}

void BasePlugin::reloadCurrentPreset (int type)
{
    const PresetWork::Scope work (presetWork);
    if (auto* current = getCurrentPreset (type))
    {
        beginPresetLoad (type);
        applyPreset (current, type);
        endPresetLoad (*current, type, true);
    }
}

void BasePlugin::stripModifiedMark (int type)
{
    const PresetWork::Scope work (presetWork);

    const auto name = getPresetName (type);

    if (name.startsWithChar ('*'))
        setPresetName (name.substring (1), type);

    if (auto* detector = getPresetChangeDetector (type))
    {
        detector->cancelPendingChange();
        detector->setSuspended (false);
    }
}

void BasePlugin::notifyContentChanged (int type)
{
    if (! juce::isPositiveAndBelow (type, maxPresetTypes))
        return;

    contentChangedFlags[(size_t) type].exchange (1);
    contentChangeNotificator.trigger();
}

void BasePlugin::deliverContentChanges()
{
    for (int type = 0; type < maxPresetTypes; ++type)
    {
        if (contentChangedFlags[(size_t) type].exchange (0) != 1)
            continue;

        {
            const PresetWork::Scope work (presetWork);
            contentChangeDelivered (type);
        }

        if (contentChangeCallback)
            contentChangeCallback (type);
    }
}

void BasePlugin::revertParameterToPreset (int id)
{
    const PresetWork::Scope work (presetWork);

    if (parameterManager->isLocked (id))
        return;

    const int type = findPresetTypeOfParameter (id);

    if (type < 0)
        return;

    if (auto* current = getCurrentPreset (type))
    {
        for (const auto& v : current->values)
        {
            if (v.index == id)
            {
                parameterManager->setText (id, v.text);
                return;
            }
        }
    }
}

//==============================================================================
bool BasePlugin::TypeChangeModel::isParameterLocked (int index) const
{
    return engine.parameterManager->isLocked (index);
}

bool BasePlugin::TypeChangeModel::hasNameParameter() const
{
    return engine.getPresetTypeInfo (type).nameParameterId >= 0;
}

juce::String BasePlugin::TypeChangeModel::getPresetNameText() const
{
    return engine.getPresetName (type);
}

void BasePlugin::TypeChangeModel::setPresetNameText (const juce::String& text)
{
    engine.setPresetName (text, type);
}

void BasePlugin::TypeChangeModel::runExclusively (const std::function<void()>& work)
{
    const PresetWork::Scope held (engine.presetWork);
    work();
}
