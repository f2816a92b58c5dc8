#include "browser/BrowserSelection.h"

#include <unordered_map>

juce::Array<ContentItem::Ptr> BrowserSelection::findSelected (const juce::Array<ContentItem::Ptr>& among) const
{
    juce::Array<ContentItem::Ptr> found;

    if (selected.isEmpty())
        return found;

    // A few records are searched for directly (each search stops at its item).
    if (selected.size() <= 16)
    {
        for (const auto& record : selected)
        {
            for (const auto& item : among)
            {
                if (item != nullptr && isSameItem (*item, record))
                {
                    found.add (item);
                    break;
                }
            }
        }

        return found;
    }

    // Many: the first item of among per source and name, so a selection of every item of a
    // large folder is matched in one pass rather than one search per record.
    std::unordered_map<const ContentSource*, std::unordered_map<juce::String, ContentItem::Ptr>> byName;

    for (const auto& item : among)
        if (item != nullptr)
            byName[item->source].emplace (item->name, item);

    for (const auto& record : selected)
    {
        const auto source = byName.find (record.source);

        if (source == byName.end())
            continue;

        const auto item = source->second.find (record.name);

        if (item != source->second.end())
            found.add (item->second);
    }

    return found;
}

bool BrowserSelection::holds (const ContentSource* source, const juce::String& name) const
{
    for (const auto& record : selected)
        if (record.source == source && record.name == name)
            return true;

    return false;
}

void setBrowserSelection (BrowserSelection& selection, const ContentItem* current,
                          const juce::Array<ContentItem::Ptr>& items)
{
    selection.current = current != nullptr ? *current : ContentItem();

    juce::Array<ContentItem> copies;
    copies.ensureStorageAllocated (items.size());

    for (const auto& item : items)
        if (item != nullptr)
            copies.add (*item);

    selection.selected.swapWith (copies);

    if (selection.onChange)
        selection.onChange();
}
