#pragma once

#include "content/ContentSource.h"
#include "support/TestHelpers.h"

#include <juce_events/juce_events.h>

namespace juce { inline void PrintTo (const StringArray& a, std::ostream* os) { *os << "[" << a.joinIntoString ("|") << "]"; } }
namespace juce { inline void PrintTo (const String& s, std::ostream* os) { *os << "\"" << s << "\""; } }

namespace browser_test
{
// An item as a test lists it: name and tags ("a|b").
struct ItemRow
{
    juce::String name;
    juce::String tags;
};

// A source over a list held in memory; tag writes, renames and deletions can be made to fail.
class MemorySource : public ContentSource
{
public:
    MemorySource (const juce::String& sourceName, bool isReadOnly, std::vector<ItemRow> rows = {},
                  bool keepsMarks = true)
        : ContentSource (nullptr, sourceName, 1, isReadOnly, true, keepsMarks), listed (std::move (rows))
    {
        refresh (true);
    }

    void scan (bool) override
    {
        // Held for the whole rebuild, so a deletion on the worker thread cannot change the rows
        // while they are being walked.
        const juce::ScopedLock sl (listLock);
        juce::Array<ContentItem::Ptr> items;

        for (const auto& s : listed)
        {
            auto item = std::make_shared<ContentItem>();
            item->name = s.name;
            item->metadata.tags = parseTagList (s.tags);
            prepareItem (*item);
            items.add (item);
        }

        setItems (items);
    }

    bool writeItemTags (const juce::String& itemName, const juce::StringArray& tags) override
    {
        // A name listed in failingTagWrites leaves both the row and the counter untouched, so
        // tagWrites counts successful calls only. A name that matches no row still counts and
        // returns true.
        const juce::ScopedLock sl (listLock);
        if (failingTagWrites.contains (itemName))
            return false;

        for (auto& s : listed)
            if (s.name == itemName)
                s.tags = tags.joinIntoString ("|");

        ++tagWrites;
        return true;
    }

    bool renameItem (const juce::String& oldName, const juce::String& newName) override
    {
        const juce::ScopedLock sl (listLock);
        if (failRenames)
            return false;

        // Renames each row that has the old name, duplicates included, and does not check whether
        // the new name is already taken. It reports success even if nothing matched.
        for (auto& s : listed)
            if (s.name == oldName)
                s.name = newName;

        return true;
    }

    // Runs on the deleting worker thread, like a folder source's file deletion.
    bool deleteItemFile (const ContentItem& item) override
    {
        const juce::ScopedLock sl (listLock);
        listed.erase (std::remove_if (listed.begin(), listed.end(), [&] (const ItemRow& s) { return s.name == item.name; }),
                      listed.end());
        return true;
    }

    void setListed (std::vector<ItemRow> rows)
    {
        {
            // The inner block releases the lock before the refresh, so listLock is not held by
            // this method while the source rebuilds its items.
            const juce::ScopedLock sl (listLock);
            listed = std::move (rows);
        }
        refresh (true);
    }

    juce::CriticalSection listLock;
    std::vector<ItemRow> listed;
    juce::StringArray failingTagWrites;
    bool failRenames = false;
    int tagWrites = 0;
};

inline juce::StringArray namesOf (const juce::Array<ContentItem::Ptr>& items)
{
    juce::StringArray names;
    for (const auto& i : items)
        names.add (i->name);
    return names;
}

inline juce::StringArray split (const juce::String& text)
{
    juce::StringArray list;
    // Empty parts are dropped, so "a||b" gives two entries, "a" and "b".
    list.addTokens (text, "|", "");
    list.removeEmptyStrings();
    return list;
}
} // namespace browser_test

#include "content/ContentHost.h"

namespace browser_test
{
struct TableNames : PresetParameterNames
{
    // Knows a single parameter, the same one that writePresetFile puts into its files; other names
    // give -1.
    int getIndexOf (const juce::String& n) const override { return n == "BD Level" ? 0 : -1; }
    juce::String getParameterName (int index) const override { return index == 0 ? "BD Level" : juce::String(); }
};

// What a folder source needs of the engine; nothing is loaded into an engine here.
struct QuietHost : ContentHost
{
    explicit QuietHost (juce::File settingsFolder) : settings (std::move (settingsFolder)) {}
    PresetParameterNames* getPresetParameterNames() override { return &names; }
    juce::File getPresetSettingsFolder (int) override { return settings; }
    juce::String getPresetTypeVersion (int) override { return "2.0"; }
    void capturePreset (Preset&, int) override {}
    void loadPresetFromContent (Preset&, int, bool) override {}
    ItemMetadata getCurrentPresetMetadata (int) override { return {}; }
    void setCurrentPresetMetadata (int, const ItemMetadata&) override {}

    juce::File settings;
    TableNames names;
};

inline void writePresetFile (const juce::File& file, const juce::String& tags)
{
    // The folder has to exist before the text can be written. The tags go into the XML attribute
    // as they are, so they must already be valid attribute text, without quotes or ampersands.
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Preset tags=\"" + tags
                          + "\">\r\n  <Parameters>\r\n    <param name=\"BD Level\" value=\"0.5\"/>\r\n  </Parameters>\r\n</Preset>\r\n");
}
} // namespace browser_test
