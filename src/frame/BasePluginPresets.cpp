#include "frame/BasePlugin.h"
#include "content/ScenePreset.h"

// Preset work: loads from the content sources, captures and applies, the loaded preset and
// its marks (the momentary commands that load presets are in BasePluginCommands.cpp).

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

void BasePlugin::loadPresetFromContent (Preset& preset, int type, bool skipWhenCurrent)
{
    const PresetWork::Scope work (presetWork);

    if (skipWhenCurrent)
    {
        if (! hasUnmarkedEdit (type) && preset.name == getPresetName (type)
            && preset.metadata.location == getCurrentMetadata (type).location)
            return;
    }

    loadPreset (preset, type);
}

void BasePlugin::loadPreset (Preset& preset, int type)
{
    const PresetWork::Scope work (presetWork);
    beginPresetLoad (type);
    applyPreset (&preset, type);
    endPresetLoad (preset, type, true);
}

namespace
{
// A copy of its own kind: a scene keeps its patterns.
std::shared_ptr<Preset> copyOfPreset (const Preset& preset)
{
    if (auto* scene = dynamic_cast<const ScenePreset*> (&preset))
        return std::make_shared<ScenePreset> (*scene);

    return std::make_shared<Preset> (preset);
}

void assignPreset (Preset& target, const Preset& source)
{
    auto* targetScene = dynamic_cast<ScenePreset*> (&target);
    auto* sourceScene = dynamic_cast<const ScenePreset*> (&source);

    if (targetScene != nullptr && sourceScene != nullptr)
        *targetScene = *sourceScene;
    else
        target = source;
}
} // namespace

std::function<void()> BasePlugin::keepLoadedState (int type)
{
    const PresetWork::Scope work (presetWork);

    if (! juce::isPositiveAndBelow (type, maxPresetTypes))
        return {};

    // The values, of the kind the type's current preset is (a scene with its patterns).
    auto* typeCurrent = getCurrentPreset (type);
    auto values = typeCurrent != nullptr ? copyOfPreset (*typeCurrent) : std::make_shared<Preset>();
    capturePreset (values.get(), type);

    struct Kept
    {
        juce::String name;
        ItemMetadata metadata;
        std::shared_ptr<Preset> current;
        std::uint64_t heldLoad = 0;
    };

    // Every type: a load of one sets the names of those it contains, and changes the values of
    // those that contain it.
    auto kept = std::make_shared<std::vector<Kept>> ((size_t) maxPresetTypes);

    for (int t = 0; t < maxPresetTypes; ++t)
    {
        auto& k = (*kept)[(size_t) t];
        k.name = getPresetName (t);

        // An edit whose mark has not been delivered yet is an edit all the same, the audio
        // thread's (a learnt controller's) as much as the message thread's.
        if (hasUnmarkedEdit (t) && getPresetTypeInfo (t).nameParameterId >= 0 && ! k.name.startsWithChar ('*'))
            k.name = "*" + k.name;

        k.metadata = currentMetadata[(size_t) t];
        k.heldLoad = heldLoads[(size_t) t].load();

        if (auto* current = getCurrentPreset (t))
            k.current = copyOfPreset (*current);
    }

    return [this, type, values, kept]
    {
        const PresetWork::Scope putBackWork (presetWork);

        {
            const ScopedCount keeping (keepingPlace);
            loadPreset (*values, type);
        }

        // The load stripped the marks and took its values for the current presets and its
        // metadata for the place: all of it goes back as it was kept. The names are set with the
        // change checks held, so that no name, which may be a value of another type, marks one.
        std::array<bool, maxPresetTypes> suspended {};

        for (int t = 0; t < maxPresetTypes; ++t)
            if (auto* detector = getPresetChangeDetector (t))
            {
                suspended[(size_t) t] = detector->isSuspended();
                detector->setSuspended (true);
            }

        for (int t = 0; t < maxPresetTypes; ++t)
        {
            const auto& k = (*kept)[(size_t) t];

            if (k.current != nullptr)
                if (auto* current = getCurrentPreset (t))
                    assignPreset (*current, *k.current);

            if (! (currentMetadata[(size_t) t] == k.metadata))
            {
                currentMetadata[(size_t) t] = k.metadata;
                notifyContentChanged (t);
            }

            // The names that carry marks; another type's name (a pattern's) follows its own item.
            if (getPresetChangeDetector (t) != nullptr && getPresetName (t) != k.name)
                setPresetName (k.name, t);
        }

        for (int t = 0; t < maxPresetTypes; ++t)
            if (auto* detector = getPresetChangeDetector (t))
            {
                detector->cancelPendingChange();
                detector->setSuspended (suspended[(size_t) t]);
            }

        // The instance holds the kept loads again: a save captured from them before the rewrite's
        // item (which loaded and put back in this one piece of work) is adopted as if the item
        // had not come. The generations move on all the same.
        for (int t = 0; t < maxPresetTypes; ++t)
            heldLoads[(size_t) t].store ((*kept)[(size_t) t].heldLoad);
    };
}

bool BasePlugin::hasUnmarkedEdit (int type)
{
    auto* detector = getPresetChangeDetector (type);
    return detector != nullptr && (detector->hasPendingChange() || detector->hasNotedChange());
}

bool BasePlugin::holdsCaptured (const Preset& captured, int type)
{
    const PresetWork::Scope work (presetWork);
    Preset now;
    BasePlugin::capturePreset (&now, type);
    return now.values == captured.values && now.name == captured.name;
}

bool BasePlugin::adoptSavedPreset (Preset& captured, int type, const juce::String& itemName, const juce::String& location,
                                   std::uint64_t capturedLoad)
{
    const PresetWork::Scope work (presetWork);

    // A load or a restore came after the capture (another one of equal values included): the
    // instance keeps what it loaded. A rewrite's item that loaded and put back what was there
    // leaves the load the capture was made from.
    if (! juce::isPositiveAndBelow (type, maxPresetTypes) || getHeldLoad (type) != capturedLoad)
        return false;

    // What a load of the file gives: the capture it was written from, named after its file.
    auto saved = copyOfPreset (captured);
    saved->name = itemName;
    saved->metadata.location = location;
    adoptAsLoaded (*saved, type);
    return true;
}

void BasePlugin::adoptAsLoaded (Preset& saved, int type)
{
    jassert (presetWork.isHeldByCurrentThread());

    // The name and the place change; no value is set, so none that a controller or the host's
    // automation moves meanwhile is put back. The name is set with the change check held.
    auto* detector = getPresetChangeDetector (type);

    if (detector != nullptr)
        detector->setSuspended (true);

    setPresetName (saved.name, type);
    currentMetadata[(size_t) type] = saved.metadata;

    // Reload brings back what the file holds.
    if (auto* current = getCurrentPreset (type))
        assignPreset (*current, saved);

    // A new load: the generation moves on and the check watches again. A value that moves from
    // now on marks the item by itself; one that moved before (since the capture) shows here.
    stripModifiedMark (type);

    if (detector != nullptr && ! holdsCaptured (saved, type))
        detector->markPresetModified();

    notifyContentChanged (type);
}

ItemMetadata BasePlugin::EngineContentHost::getCurrentPresetMetadata (int type)
{
    const PresetWork::Scope work (engine.presetWork);
    return engine.getCurrentMetadata (type);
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
    jassert (presetWork.isHeldByCurrentThread());

    if (preset == nullptr || ! juce::isPositiveAndBelow (type, maxPresetTypes))
        return;

    applyValues (*preset, presetTypes[(size_t) type].parameterIds, resetsMissingPresetValues (type));
    setPresetName (preset->name, type);
}

void BasePlugin::beginPresetLoad (int type)
{
    jassert (presetWork.isHeldByCurrentThread());
    sendToCore (CoreRequest::ofKind (CoreRequest::Kind::beginPresetLoad, type));

    if (auto* detector = getPresetChangeDetector (type))
        detector->setSuspended (true);
}

void BasePlugin::endPresetLoad (Preset& preset, int type, bool updateCurrent)
{
    jassert (presetWork.isHeldByCurrentThread());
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

void BasePlugin::reloadCurrentPreset (int type)
{
    const PresetWork::Scope work (presetWork);

    if (auto* current = getCurrentPreset (type))
        loadPreset (*current, type);
}

void BasePlugin::stripModifiedMark (int type)
{
    const PresetWork::Scope work (presetWork);

    const auto name = getPresetName (type);

    if (name.startsWithChar ('*'))
        setPresetName (name.substring (1), type);

    // The type's item is a new load: what was noted for the one before is left behind. Moved on
    // before the change check watches again, so that an edit it sees counts for this load.
    moveLoadGeneration (type);

    if (auto* detector = getPresetChangeDetector (type))
    {
        detector->cancelPendingChange();
        detector->setSuspended (false);
    }
}

void BasePlugin::moveLoadGeneration (int type) noexcept
{
    jassert (presetWork.isHeldByCurrentThread());

    if (! juce::isPositiveAndBelow (type, maxPresetTypes))
        return;

    // The instance holds the new load's state from now on (see getHeldLoad). One exchange that
    // only moves forward: of two moves, the later generation is the held one, whichever
    // exchange comes first.
    const auto moved = loadGenerations[(size_t) type].fetch_add (1) + 1;
    auto& held = heldLoads[(size_t) type];
    auto was = held.load();

    while (was < moved && ! held.compare_exchange_weak (was, moved))
    {
    }
}

std::uint64_t BasePlugin::getLoadGeneration (int type) const noexcept
{
    return juce::isPositiveAndBelow (type, maxPresetTypes) ? loadGenerations[(size_t) type].load() : 0;
}

std::uint64_t BasePlugin::getHeldLoad (int type) const noexcept
{
    return juce::isPositiveAndBelow (type, maxPresetTypes) ? heldLoads[(size_t) type].load() : 0;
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
