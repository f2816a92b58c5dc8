#include "frame/BasePlugin.h"
#include "content/ContentLists.h"

// The momentary commands: a press goes to the editor when there is one, else the instance acts
// on it as far as it can without a window (Previous, Next, Init, Reload), with the Init load and
// the step to a neighbouring item.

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

void BasePlugin::actOnPressesMadeBefore (double madeAtMs)
{
    if (! commands.hasPending())
        return;

    if (hasNotedEdits())
        deliverContentChanges();

    commands.deliverNotedBefore (madeAtMs);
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
    const auto apply = readInitPreset (type);
    return apply && apply();
}

ContentSource::ReadItem BasePlugin::readInitPreset (int type)
{
    // The item is read before its load takes the preset work.
    auto* source = getFactoryContent (type);

    if (source == nullptr)
        return {};

    const auto item = source->findItemExactly (getInitPresetName (type));
    return item != nullptr ? source->readListedItem (*item) : ContentSource::ReadItem();
}

bool BasePlugin::stepPreset (int type, int step)
{
    juce::Array<ContentSource*> sources;

    for (auto* source : { getFactoryContent (type), getUserContent (type) })
        if (source != nullptr && source->enabled.load())
            sources.addIfNotAlreadyThere (source);

    auto items = ContentLists::collectItems (sources);
    ContentLists::sortItems (items);
    return stepThrough (type, step, items) != nullptr;
}

ContentItem::Ptr BasePlugin::stepThrough (int type, int step, const juce::Array<ContentItem::Ptr>& items, bool clampAtEnds,
                                          const ApplyWith& applyWith)
{
    jassert (! presetWork.isHeldByCurrentThread());

    // From the loaded item, whatever a list shows selected: a window that has not had its turn
    // since a restore, a search that leaves the loaded item out, a file deleted since its load.
    auto loaded = getLoadedItem (type);

    // The neighbour is read with no lock held, then applied only while the load the step began
    // from is still the last; after a restore meanwhile it is chosen again from the restored item.
    for (int attempt = 0; attempt < maxStepAttempts; ++attempt)
    {
        const int position = items.indexOf (ContentLists::findLoaded (items, loaded.location, loaded.name));
        const int n = items.size();

        if (! clampAtEnds && position >= 0 && ! juce::isPositiveAndBelow (position + step, n))
            return nullptr;

        const int target = ContentLists::adjacentPosition (n, position, position, step);

        if (target < 0)
            return nullptr;

        const auto item = items[target];
        const auto apply = item != nullptr && item->source != nullptr ? item->source->readListedItem (*item)
                                                                       : ContentSource::ReadItem();

        if (! apply)
            return nullptr;

        const PresetWork::Scope work (presetWork);
        const auto now = getLoadedItem (type);

        // The same load in the same slot: the neighbour goes where the step began, even when
        // a slot is chosen on another thread as it applies.
        if (now.isSameLoad (loaded))
            return applyIntoLoaded (type, now, [&] { return applyWith ? applyWith (apply) : apply(); }) ? item : nullptr;

        // From the item loaded now; one the list does not hold is not stepped from (a restore
        // of a scene no longer listed stays).
        loaded = now;

        if (ContentLists::findLoaded (items, loaded.location, loaded.name) == nullptr)
            return nullptr;
    }

    return nullptr;
}

LoadedItem BasePlugin::getLoadedItem (int type) const
{
    LoadedItem item;

    if (findDeliveredItem (type, item))
        return item;

    // Every load moves the generation within the preset work; a slot chosen on another thread
    // meanwhile is read once, with the pattern it names.
    const PresetWork::Scope work (presetWork);
    item.generation = getLoadGeneration (type);
    readLoadedItem (type, item);
    return item;
}

void BasePlugin::readLoadedItem (int type, LoadedItem& item) const
{
    getLoadedItem (type, item.location, item.name);
    item.slot = -1;
}

void BasePlugin::getLoadedItem (int type, juce::String& location, juce::String& name) const
{
    if (findDeliveredItem (type, location, name))
        return;

    const PresetWork::Scope work (presetWork);
    location = getCurrentMetadata (type).location;
    name = getPresetName (type);
}
