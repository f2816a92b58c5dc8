#pragma once

#include "content/ContentSource.h"

// A content source over one folder of item files with one extension.
// Every name that becomes a path is checked (no separators, no "..", no
// control characters) and the file must lie directly in the folder. Names
// that differ only in letter case count as the same item, so on a
// case-sensitive file system one item never hides or replaces another.
class DirectoryContent : public ContentSource
{
public:
    DirectoryContent (ContentHost* owner, const juce::String& name, int type,
                      const juce::File& folder, const juce::String& extension);
    ~DirectoryContent() override = default;

    bool isDirectorySource() const override { return true; }
    juce::String getFileExtensions() const override;
    void scan (bool force) override;
    ReadItem readItem (const ContentItem& item) override;
    juce::File getStoredFile (const ContentItem& item) const override { return getItemFile (item.name); }
    ReadItem readStateText (const juce::String& text) override { return readFromXmlText (text); }
    std::function<bool()> captureForOverwrite (const juce::String& name) override;
    bool writeItemTags (const juce::String& name, const juce::StringArray& tags) override;
    bool writeItemAuthor (const juce::String& name, const juce::String& author) override;
    bool writeItemDescription (const juce::String& name, const juce::String& desc) override;
    bool renameItem (const juce::String& oldName, const juce::String& newName) override;
    bool deleteItemFile (const ContentItem& item) override;
    bool saveCurrentAsNewItem (const juce::String& name) override;
    bool overwriteItemWithCurrent (const juce::String& name) override;
    bool importItem (const juce::File& file, const juce::String& name) override;
    juce::String readItemText (const juce::String& name) override;
    juce::String exportItem (const juce::String& name, const juce::File& destFolder) override;
    juce::String currentStateAsText() override { return currentStateText(); }
    bool stripAsteriskMarks (const juce::String& name) override;

    // What an item file holds and how it reaches the engine.
    virtual ContentItem::Ptr createItem (const juce::File& file) = 0;
    virtual juce::String currentStateText() = 0;
    bool saveCurrentStateToFile (const juce::File& file);
    virtual ContentItem::Ptr importFile (const juce::File& source, const juce::File& target) = 0;

    // The current state, captured now; the result writes it to a file (no lock needed).
    virtual std::function<bool (const juce::File&)> captureCurrentState() = 0;
    // An item file or item text read and parsed (no lock, the engine untouched); see readItem.
    virtual ReadItem readItemFile (const juce::File& file) = 0;
    virtual ReadItem readFromXmlText (const juce::String& text) = 0;
    virtual bool writeTagsToFile (const juce::File& file, const juce::StringArray& tags) = 0;
    virtual bool writeAuthorToFile (const juce::File& file, const juce::String& author) = 0;
    virtual bool writeDescriptionToFile (const juce::File& file, const juce::String& desc) = 0;

    const juce::File& getFolder() const noexcept { return folder; }
    const juce::String& getExtension() const noexcept { return extension; }

    // folder / (name + extension), or an empty File for a name that is not safe.
    juce::File getItemFile (const juce::String& name) const;

    // The existing item file whose name equals the given one ignoring case, or an empty File.
    juce::File findItemFileIgnoringCase (const juce::String& name) const;

protected:
    // Writes over the item's file (the same item under another letter case takes the new case).
    bool overwriteItemFile (const juce::String& name, const std::function<bool (const juce::File&)>& write);

    const juce::File folder;
    const juce::String extension;
    juce::StringArray extraExtensions;
    bool scanned = false;
};
