/*
 * Adds to the in-memory test source a record of the author and description writes it receives, and
 * offers helpers that turn a chip's text or a list of item names into the objects a test works on.
 */
#pragma once

#include "BrowserTestSupport.h"
#include "browser/BrowserSelection.h"
#include "browser/FilterComp.h"
#include "browser/FilterGroupComp.h"

namespace browser_panes_test
{
// A memory source that also keeps authors and descriptions, and can be made removable.
class WritableSource : public browser_test::MemorySource
{
public:
    WritableSource (const juce::String& sourceName, bool isReadOnly, std::vector<browser_test::ItemRow> rows,
                    bool removable = false)
        : MemorySource (sourceName, isReadOnly, std::move (rows)), canBeRemoved (removable) {}

    bool isRemovable() const override { return canBeRemoved; }

    // Keeps the author without checking that the item exists and always reports success. The
    // counter also rises when the same value is written again, so a test can tell a repeated write
    // from a single one.
    bool writeItemAuthor (const juce::String& itemName, const juce::String& author) override
    {
        authors.set (itemName, author);
        ++authorWrites;
        return true;
    }

    bool writeItemDescription (const juce::String& itemName, const juce::String& desc) override
    {
        descriptions.set (itemName, desc);
        ++descriptionWrites;
        return true;
    }

    juce::String getDefaultDescription() const override { return defaultDescription; }

    bool canBeRemoved;
    juce::HashMap<juce::String, juce::String> authors, descriptions;
    int authorWrites = 0, descriptionWrites = 0;
    juce::String defaultDescription;
};

// The chip showing the tag, or null.
inline FilterTagComp* findChip (FilterComp& panel, const juce::String& tag)
{
    for (auto* row : panel.rows)
        for (auto* chip : row->chips)
            if (chip->getButtonText() == tag)
                return chip;

    return nullptr;
}

// Keeps the order of names. A name the source does not find is skipped, so the result can be
// shorter than names and positions in the two lists need not match.
inline juce::Array<ContentItem::Ptr> itemsNamed (ContentSource& source, const juce::StringArray& names)
{
    juce::Array<ContentItem::Ptr> items;

    for (const auto& n : names)
        if (auto item = source.findItemExactly (n))
            items.add (item);

    return items;
}
} // namespace browser_panes_test
