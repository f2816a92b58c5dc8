/*
 * Gathers items and tags from a set of content sources and works out from them the result list,
 * the tag design and the selection that a browser shows after a refresh. Ordering and collecting
 * are handed to ContentLists, so other users of those functions get the same order. The functions
 * keep no state between calls: what they change is the caller's array, design, selection record or
 * tag list, and in retagItems the items and their sources. Null entries in a source list are
 * skipped in the searching, tag collecting and retagging loops.
 */
#include "browser/ResultsRefresh.h"
#include "content/ContentLists.h"

#include <algorithm>

namespace ResultsRefresh
{
int compareResults (const ContentItem& a, const ContentItem& b)
{
    return ContentLists::compareItems (a, b);
}

void sortResults (juce::Array<ContentItem::Ptr>& items)
{
    ContentLists::sortItems (items);
}

juce::Array<ContentItem::Ptr> searchSources (const juce::Array<ContentSource*>& sources, const TagFilter& filter,
                                             const juce::String& text, bool favouritesOnly, bool pinnedOnly)
{
    juce::Array<ContentItem::Ptr> results;
    // Converted once, so each source is asked with the same conditions.
    const auto conditions = filter.toConditions();

    for (auto* source : sources)
        if (source != nullptr)
            results.addArray (source->searchItems (conditions, text, favouritesOnly, pinnedOnly));

    return results;
}

juce::Array<ContentItem::Ptr> collectItems (const juce::Array<ContentSource*>& sources)
{
    return ContentLists::collectItems (sources);
}

juce::StringArray collectTags (const juce::Array<ContentSource*>& sources)
{
    DistinctStrings tags;

    for (auto* source : sources)
    {
        if (source == nullptr)
            continue;

        tags.addAll (source->allTags);
        tags.addAll (source->userTags);
    }

    return tags.getArray();
}

bool makeRefreshDesign (const TagFilter& factoryDesign, const TagFilter& userFilter,
                        const juce::StringArray& sourceTags, const TagFilter& currentDesign, TagFilter& design)
{
    auto base = factoryDesign;
    base.addGroups (userFilter);

    const auto distinctSourceTags = DistinctStrings (sourceTags).getArray();

    // Base tags that no source carries do not count here. With source tags kick, snare and dub and
    // a base holding kick, snare and pad, covered is 2 and count is 3, so an update is needed.
    const int covered = intersectStrings (base.getAllTags(), distinctSourceTags, true).size();
    const int count = distinctSourceTags.size();

    const bool needsUpdate = covered != count || count < currentDesign.getAllTags().size();

    if (! needsUpdate)
        return false;

    // The output is written only on this path; when the result is false the caller's design keeps
    // its old content.
    design = base;
    design.assignNewTags (distinctSourceTags, {});
    return true;
}

void reselect (BrowserSelection& record, const juce::Array<ContentItem::Ptr>& all)
{
    const auto kept = record.findSelected (all);
    ContentItem::Ptr current;

    if (record.hasCurrent())
        for (const auto& item : kept)
            if (isSameItem (*item, record.current))
            {
                current = item;
                break;
            }

    if (current == nullptr && ! kept.isEmpty())
        current = kept.getFirst();

    // When nothing was kept, this passes a null current item and an empty list.
    setBrowserSelection (record, current.get(), kept);
}

TagFilter designForPublish (const TagFilter& viewFilter)
{
    auto design = viewFilter;

    for (auto& g : design.groups)
        g.all = 0;

    return design;
}

TagFilter designAfterTagMoved (const TagFilter& viewFilter, const juce::String& group,
                               const juce::StringArray& sourceTags)
{
    auto design = designForPublish (viewFilter);

    if (group.isEmpty())
        design.assignNewTags (sourceTags, {});

    // This comes after assignNewTags, which may have filled the unnamed group. Named groups stay
    // even when empty, and the loop must stop at the erase because the iterator is then invalid.
    for (auto it = design.groups.begin(); it != design.groups.end(); ++it)
    {
        if (it->name.isEmpty() && it->tags.isEmpty())
        {
            design.groups.erase (it);
            break;
        }
    }

    return design;
}

juce::StringArray renamedTags (const juce::StringArray& tags, const juce::String& oldTag, const juce::String& newTag)
{
    auto result = tags;

    if (oldTag == newTag || ! result.contains (oldTag))
        return result;

    // Renaming a to b turns a, b, c into b, c, while renaming a to x gives x, b, c. The comparison
    // is case-sensitive, so kick to Kick is a real rename.
    if (result.contains (newTag))
        result.removeString (oldTag);
    else
        result.set (result.indexOf (oldTag), newTag);

    return result;
}

int retagItems (const juce::Array<ContentSource*>& sources, const juce::String& oldTag, const juce::String& newTag)
{
    int changed = 0;

    for (auto* source : sources)
    {
        if (source == nullptr)
            continue;

        for (const auto& item : source->getItems())
        {
            if (! item->metadata.tags.contains (oldTag))
                continue;

            const auto tags = renamedTags (item->metadata.tags, oldTag, newTag);

            // Equal old and new names end here, with no store and no count.
            if (tags == item->metadata.tags)
                continue;

            if (source->setItemTags (item->name, tags))
            {
                item->metadata.tags = tags;
                ++changed;
            }
        }
    }

    return changed;
}

juce::StringArray tagsOfTypedText (const juce::String& text)
{
    DistinctStrings tags;

    for (const auto& t : parseTagList (text))
        if (t.isNotEmpty())
            tags.add (t);

    return tags.getArray();
}

juce::StringArray addTypedTagsToSelection (juce::StringArray& selectedTags, const juce::String& typedText)
{
    juce::StringArray added;

    for (const auto& t : tagsOfTypedText (typedText))
    {
        // Tests the growing list: with dub selected and dub and kick typed, only kick is appended
        // and returned.
        if (! selectedTags.contains (t))
        {
            selectedTags.add (t);
            added.add (t);
        }
    }

    return added;
}
} // namespace ResultsRefresh
