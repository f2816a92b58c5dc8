#pragma once

#include "content/ContentItem.h"

#include <juce_core/juce_core.h>

// The lists of a preset type's items as the preset bar steps through them, whether or not a
// browser is built: every item of the type's sources, in the results order, and the position
// of the item that is loaded now. The browser's results list keeps the same order.
namespace ContentLists
{
// Names in natural order ignoring case (digit runs by value); on equal names the item of a
// read-only (factory) source first. Items that compare equal keep their order.
int compareItems (const ContentItem& a, const ContentItem& b);
void sortItems (juce::Array<ContentItem::Ptr>& items);

// Every item of every source, sources in the given order, each source's items in its own order.
juce::Array<ContentItem::Ptr> collectItems (const juce::Array<ContentSource*>& sources);

// The loaded item: the one listed from the location (source name + "/" + item name) when that
// is known and listed, else the first of the name; null when neither is listed.
ContentItem::Ptr findLoaded (const juce::Array<ContentItem::Ptr>& items, const juce::String& location,
                             const juce::String& name);

// The position "previous" (step -1) or "next" (+1) selects in a list of n entries, from the
// reference position (the first entry when the reference is not in the list); the first and
// the last stay where they are. -1 when that is the current position or the list is empty.
int adjacentPosition (int n, int reference, int current, int step) noexcept;
} // namespace ContentLists
