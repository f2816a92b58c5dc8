#include "browser/BrowserSelection.h"

juce::Array<ContentItem::Ptr> BrowserSelection::findSelected (const juce::Array<ContentItem::Ptr>& among) const
{
    juce::Array<ContentItem::Ptr> found;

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
