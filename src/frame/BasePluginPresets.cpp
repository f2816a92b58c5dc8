#include "frame/BasePlugin.h"
#include "content/ContentLists.h"

// Preset work: loads from the content sources, captures and applies, the loaded preset and
// its marks, the momentary commands.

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

    loadPreset (preset, type);
}

void BasePlugin::loadPreset (Preset& preset, int type)
{
    const PresetWork::Scope work (presetWork);
    beginPresetLoad (type);
    applyPreset (&preset, type);
    endPresetLoad (preset, type, true);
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
    // The item is read before its load takes the preset work.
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
    if (findDeliveredItem (type, location, name))
        return;

    const PresetWork::Scope work (presetWork);
    location = getCurrentMetadata (type).location;
    name = getPresetName (type);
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

    if (auto* detector = getPresetChangeDetector (type))
    {
        detector->cancelPendingChange();
        detector->setSuspended (false);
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
