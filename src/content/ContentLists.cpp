/*
 * Merges the items of several sources into one ordered list and finds the loaded item and the step
 * to its neighbour. collectItems gathers the shared records, sortItems orders them by compareItems
 * and findLoaded picks one, while adjacentPosition works on plain indices that the caller
 * supplies.
 */
#include "content/ContentLists.h"
#include "content/ContentSource.h"

#include <algorithm>

namespace ContentLists
{
int compareItems (const ContentItem& a, const ContentItem& b)
{
    if (const int byName = a.name.compareNatural (b.name, false); byName != 0)
        return byName;

    // An item without a source counts as factory content, 0. Factory against user gives 0 - 1 =
    // -1, so the factory item sorts first.
    const int ua = (a.source != nullptr && a.source->isUserContent()) ? 1 : 0;
    const int ub = (b.source != nullptr && b.source->isUserContent()) ? 1 : 0;
    return ua - ub;
}

void sortItems (juce::Array<ContentItem::Ptr>& items)
{
    if (items.size() < 2)
        return;

    // The comparison dereferences both pointers, so the list must hold no null records.
    std::stable_sort (items.begin(), items.end(), [] (const ContentItem::Ptr& a, const ContentItem::Ptr& b)
    {
        return compareItems (*a, *b) < 0;
    });
}

juce::Array<ContentItem::Ptr> collectItems (const juce::Array<ContentSource*>& sources)
{
    juce::Array<ContentItem::Ptr> all;

    for (auto* source : sources)
        if (source != nullptr)
            all.addArray (source->getItems());

    return all;
}

ContentItem::Ptr findLoaded (const juce::Array<ContentItem::Ptr>& items, const juce::String& location,
                             const juce::String& name)
{
    // The location is tried first because two sources may list the same name.
    if (location.isNotEmpty())
        for (const auto& item : items)
            if (item != nullptr && item->metadata.location == location)
                return item;

    if (name.isNotEmpty())
        for (const auto& item : items)
            if (item != nullptr && item->name == name)
                return item;

    return nullptr;
}

int adjacentPosition (int n, int reference, int current, int step) noexcept
{
    if (n <= 0)
        return -1;

    // With n = 5, reference 4 and step 1, the target 5 is clamped to 4: the answer is -1 when
    // current is 4, but 4 when current is 2.
    const int target = reference < 0 ? 0 : juce::jlimit (0, n - 1, reference + step);
    return target == current ? -1 : target;
}
} // namespace ContentLists
