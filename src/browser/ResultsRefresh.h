#pragma once

#include "browser/BrowserSelection.h"
#include "browser/TagFilter.h"

// The steps of a browser's results refresh, search and tag-design upkeep that need no window:
// the browser runs them in its updateResults, search, publishDesign and tag answers.
// Message thread only.
//
// A browser's updateResults, put together from these:
//     TagFilter design;
//     if (makeRefreshDesign (factoryDesign, filtersEditor.userFilter, collectTags (sources),
//                            filtersEditor.designFilter, design))
//         post design to the deferred design update;
//     filtersEditor.setState (filtersEditor.stateFilter.restrictedCopy (filtersEditor.designFilter));
//     filtersEditor.applySelectionToPanel();
//     search();   // resultsList.setResults (searchSources (sources, active ? stateFilter : {}, text, fav, pinned))
//     reselect (selectionRecord, collectItems (sources));
//     then show selectAfterRefresh of the target source, if set, without loading it.
// The record is published only with items found again among the sources' current records.
namespace ResultsRefresh
{
// The results order: names in natural order ignoring case (digit runs by value); on equal
// names the item of a read-only (factory) source first.
int compareResults (const ContentItem& a, const ContentItem& b);
void sortResults (juce::Array<ContentItem::Ptr>& items);

// The items of the sources that pass the search, sources in the given order, each source's
// items in its own order; inactive sources give nothing.
juce::Array<ContentItem::Ptr> searchSources (const juce::Array<ContentSource*>& sources, const TagFilter& filter,
                                             const juce::String& text, bool favouritesOnly, bool pinnedOnly);

// Every item of every source, in the same order.
juce::Array<ContentItem::Ptr> collectItems (const juce::Array<ContentSource*>& sources);

// The tags of all the sources (all tags and user tags), without repeats, in source order.
juce::StringArray collectTags (const juce::Array<ContentSource*>& sources);

// Refresh steps 1 to 5: base := factory design with the user groups added; when the source
// tags are not exactly the tags base covers (or fewer than the design holds), design := base
// with every uncovered source tag in the unnamed group, and the result is true (post it).
bool makeRefreshDesign (const TagFilter& factoryDesign, const TagFilter& userFilter,
                        const juce::StringArray& sourceTags, const TagFilter& currentDesign, TagFilter& design);

// Refresh step 9: the record keeps the items still present among all (found again by source
// and name, never through an old pointer); the current item stays current when still present,
// else the first kept item becomes current. Publishes into the record.
void reselect (BrowserSelection& record, const juce::Array<ContentItem::Ptr>& all);

// publishDesign: a copy of the panel's design with every group set to Any.
TagFilter designForPublish (const TagFilter& viewFilter);

// The design after a tag was moved (group empty: taken out of its group): every group Any;
// when taken out, the uncovered source tags go into the unnamed group; an empty unnamed group
// is removed.
TagFilter designAfterTagMoved (const TagFilter& viewFilter, const juce::String& group,
                               const juce::StringArray& sourceTags);

// The tags after renaming oldTag to newTag: replaced in place, or, when the list already holds
// newTag, oldTag removed. Unchanged when oldTag is absent or the names are equal.
juce::StringArray renamedTags (const juce::StringArray& tags, const juce::String& oldTag, const juce::String& newTag);

// Renames the tag in every item of the sources that carries it (exact); an item's tags in
// memory change only when its source stored them. Returns the number of items changed.
int retagItems (const juce::Array<ContentSource*>& sources, const juce::String& oldTag, const juce::String& newTag);

// The tags a typed new-tag text adds (the shared tag-list parser, so "a:b" adds "b").
juce::StringArray tagsOfTypedText (const juce::String& text);

// Appends the tags the typed text adds to the selected tags (skipping those present);
// returns the tags appended.
juce::StringArray addTypedTagsToSelection (juce::StringArray& selectedTags, const juce::String& typedText);
} // namespace ResultsRefresh
