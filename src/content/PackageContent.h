#pragma once

#include "content/ContentSource.h"
#include "content/PackageFile.h"

// The read-only content source over a signed package: the factory content of
// a preset type. A package that does not verify lists nothing.
class PackageContent : public ContentSource
{
public:
    PackageContent (ContentHost* owner, const juce::String& name, int type,
                    const juce::File& packageFile, const juce::String& extension);

    // The same with an explicit verification key (tests, other installations).
    PackageContent (ContentHost* owner, const juce::String& name, int type,
                    const juce::File& packageFile, const juce::String& extension, const juce::String& publicKey);

    ~PackageContent() override = default;

    juce::StringArray getPackageTags() const override;
    void scan (bool force) override;
    ReadItem readItem (const ContentItem& item) override;
    juce::String readItemText (const juce::String& name) override;
    juce::String exportItem (const juce::String& name, const juce::File& destFolder) override;

    virtual ContentItem::Ptr createItem (juce::InputStream& stream, const juce::String& name) = 0;
    // The entry read and parsed (no lock, the engine untouched); see readItem.
    virtual ReadItem readItemStream (juce::InputStream& stream, const juce::String& name) = 0;

    // The inner entry named exactly name + extension; never "__desc__".
    std::unique_ptr<juce::InputStream> createItemStream (const juce::String& name) const;

    const PackageFile& getPackage() const noexcept { return package; }
    const juce::String& getExtension() const noexcept { return extension; }

    // Item name and extension of an entry name ("\" is the only folder separator).
    static juce::String itemNameOfEntry (const juce::String& entryName);
    static juce::String extensionOfEntry (const juce::String& entryName);

protected:
    PackageFile package;
    const juce::String extension;
    bool scanned = false;
    juce::StringArray packageTags;
    mutable juce::CriticalSection tagLock;
};
