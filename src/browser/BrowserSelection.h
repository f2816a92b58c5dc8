#pragma once

#include "content/ContentItem.h"

#include <functional>

// The one shared record of what a browser has selected. It holds copies of the items, so it
// stays valid whatever happens to the sources' item lists; holders of item pointers find
// their items again through it by source and name.
struct BrowserSelection
{
    std::function<void()> onChange;

    // The current item, or the empty record (no source, empty name and metadata, flags off).
    ContentItem current;
    // The selected items in the order they were given.
    juce::Array<ContentItem> selected;

    bool hasCurrent() const noexcept { return current.source != nullptr || current.name.isNotEmpty(); }

    // For each selected record, in order, the first item of among with the same source and an
    // equal name; records without a match give nothing.
    juce::Array<ContentItem::Ptr> findSelected (const juce::Array<ContentItem::Ptr>& among) const;

    // Whether a selected record has this source and name.
    bool holds (const ContentSource* source, const juce::String& name) const;
};

// True when both records name the same item: the same source and an equal name.
inline bool isSameItem (const ContentItem& a, const ContentItem& b)
{
    return a.source == b.source && a.name == b.name;
}

// Replaces the record's current item by a copy of *current (the empty record for null) and its
// selected items by copies of items, then calls onChange.
void setBrowserSelection (BrowserSelection& selection, const ContentItem* current,
                          const juce::Array<ContentItem::Ptr>& items);
