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

    juce::String location, name;
    getLoadedItem (type, location, name);
    const int position = items.indexOf (ContentLists::findLoaded (items, location, name));
    return stepThrough (type, step, items, position, position) != nullptr;
}

ContentItem::Ptr BasePlugin::stepThrough (int type, int step, const juce::Array<ContentItem::Ptr>& items,
                                          int reference, int current)
{
    jassert (! presetWork.isHeldByCurrentThread());

    juce::String location, name;
    getLoadedItem (type, location, name);

    // A list whose one selected item is not the loaded one lags behind a load or a restore that
    // came just before the press (a window shows it on its next turn): the step is taken from the
    // loaded item's place when the list holds it.
    if (reference == current && juce::isPositiveAndBelow (current, items.size()))
    {
        const auto& selected = items.getReference (current);
        const bool selectedIsLoaded = selected != nullptr
                                      && (location.isNotEmpty() ? selected->metadata.location == location : selected->name == name);

        if (! selectedIsLoaded)
            if (const int loaded = items.indexOf (ContentLists::findLoaded (items, location, name)); loaded >= 0)
                reference = current = loaded;
    }

    // The neighbour is read with no lock held, then applied only while what was loaded when the
    // step began still is; after a restore meanwhile it is chosen again from the restored item.
    for (int attempt = 0; attempt < maxStepAttempts; ++attempt)
    {
        const int target = ContentLists::adjacentPosition (items.size(), reference, current, step);

        if (target < 0)
            return nullptr;

        const auto item = items[target];
        const auto apply = item != nullptr && item->source != nullptr ? item->source->readListedItem (*item)
                                                                       : ContentSource::ReadItem();

        if (! apply)
            return nullptr;

        const PresetWork::Scope work (presetWork);
        juce::String nowLocation, nowName;
        getLoadedItem (type, nowLocation, nowName);

        if (nowLocation == location && nowName == name)
            return apply() ? item : nullptr;

        // From the item loaded now; one the list does not hold is not stepped from.
        location = nowLocation;
        name = nowName;
        reference = current = items.indexOf (ContentLists::findLoaded (items, location, name));

        if (reference < 0)
            return nullptr;
    }

    return nullptr;
}

void BasePlugin::getLoadedItem (int type, juce::String& location, juce::String& name) const
{
    if (findDeliveredItem (type, location, name))
        return;

    const PresetWork::Scope work (presetWork);
    location = getCurrentMetadata (type).location;
    name = getPresetName (type);
}
