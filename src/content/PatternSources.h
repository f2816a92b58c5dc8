#pragma once

#include "content/DirectoryContent.h"
#include "content/PackageContent.h"
#include "sequencer/Pattern.h"

#include <thread>

// The drum machine side of the pattern sources.
class PatternContent
{
public:
    explicit PatternContent (PatternHost* e) : engine (e) {}

    static constexpr int patternType = 3;
    static const juce::String patternExtension;    // ".bv2seq"
    static const juce::String importExtensions;    // ".bv2seq;.bvptr;.ks2seq;.qv2seq"

    // The product code of a pattern file extension: the two letters after the dot, upper-cased.
    static juce::String getProductCodeFromExtension (const juce::String& extension);

    // Parses pattern text; null unless it is a bounded, DTD-free "Pattern" document.
    static std::unique_ptr<juce::XmlElement> parsePatternXml (const juce::String& text);

protected:
    PatternHost* const engine;
};

// The user's pattern folder. Items are single patterns; loading puts one into
// the sequencer's selected slot, saving stores the selected slot's pattern.
class UserPatterns : public DirectoryContent, public PatternContent
{
public:
    UserPatterns (ContentHost* owner, PatternHost* engine, const juce::File& folder);

    juce::String getFileExtensions() const override { return importExtensions; }

    ContentItem::Ptr createItem (const juce::File& file) override;
    juce::String currentStateText() override;
    std::function<bool (const juce::File&)> captureCurrentState() override;
    ContentItem::Ptr importFile (const juce::File& source, const juce::File& target) override;
    ReadItem readItemFile (const juce::File& file) override;
    ReadItem readFromXmlText (const juce::String& text) override;
    bool writeTagsToFile (const juce::File& file, const juce::StringArray& tags) override;
    bool writeAuthorToFile (const juce::File& file, const juce::String& author) override;
    bool writeDescriptionToFile (const juce::File& file, const juce::String& desc) override;

protected:
    std::function<bool()> keepForSavedItem (const juce::String& itemName) override;
    void savedAsLoaded() override;
    // The owner's keep of the slot (ContentHost::keepLoadedState): a rewrite's item loads into the
    // slot kept, and its put-back makes that slot and the held load what they were.
    std::function<void()> keepCurrentState() override;

private:
    bool editFile (const juce::File& file, const std::function<void (juce::XmlElement&)>& change);

    // The copy keepForSavedItem kept, for the file its save writes on the same thread: the file
    // holds the very pattern the slot adopts.
    std::shared_ptr<const Pattern> keptForSave();
    juce::CriticalSection keptLock;
    std::pair<std::thread::id, std::shared_ptr<const Pattern>> keptCopy;
};

// The factory pattern package.
class FactoryPatterns : public PackageContent, public PatternContent
{
public:
    FactoryPatterns (ContentHost* owner, PatternHost* engine, const juce::File& packageFile);
    FactoryPatterns (ContentHost* owner, PatternHost* engine, const juce::File& packageFile, const juce::String& publicKey);

    ContentItem::Ptr createItem (juce::InputStream& stream, const juce::String& name) override;
    ReadItem readItemStream (juce::InputStream& stream, const juce::String& name) override;
};

// A pattern bank file of an older version (".bvptrb"), listed read-only.
class LegacyPresetBankVer1_6 : public ContentSource, public PatternContent
{
public:
    static const juce::String bankExtension;   // ".bvptrb"

    LegacyPresetBankVer1_6 (ContentHost* owner, PatternHost* engine, const juce::File& bankFile);

    bool isRemovable() const override { return true; }
    juce::String getDefaultDescription() const override;
    bool isUserContent() const override { return false; }
    void scan (bool force) override;
    ReadItem readItem (const ContentItem& item) override;
    juce::String readItemText (const juce::String& name) override;
    juce::String exportItem (const juce::String& name, const juce::File& destFolder) override;

    const juce::File& getFile() const noexcept { return file; }

private:
    // A copy, so that a rescan on another thread cannot pull it away.
    std::unique_ptr<juce::XmlElement> findElement (const juce::String& name) const;

    std::unique_ptr<juce::XmlElement> document;
    const juce::File file;
    bool scanned = false;
};
