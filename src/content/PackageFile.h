#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The package's descriptor ("__desc__" entry of the inner archive).
struct PackageDescriptor
{
    juce::String product, module, type, name;
    int revision = 0;
    juce::String author, organization;
    juce::ValueTree extraData;
};

// A signed package (".k48pkg"): an outer ZIP archive holding "content", a ZIP
// archive of the items, and "hash", the signature of "content" as one
// hexadecimal number. Only packages whose signature verifies with the
// package key are usable; anything else opens as an empty, invalid package.
//
// The verified inner archive is kept in memory, so the file cannot be swapped
// between verification and reading, and every entry is size-checked before
// it is read.
class PackageFile
{
public:
    static constexpr juce::int64 maxContentBytes = 256 * 1024 * 1024;
    static constexpr juce::int64 maxEntryBytes = 64 * 1024 * 1024;
    // All inner entries together, as their sizes are stated (each is read no further).
    static constexpr juce::int64 maxInflatedBytes = 256 * 1024 * 1024;
    static const juce::String& descriptorEntryName;  // "__desc__", the shared identifier

    // Verifies with the current package key (see getPackageKey).
    explicit PackageFile (const juce::File& file);

    // Verifies with the given public key text.
    PackageFile (const juce::File& file, const juce::String& publicKey);

    ~PackageFile();

    bool isValid() const noexcept { return content != nullptr; }

    // The inner archive; walkers must skip "__desc__". Null when not valid.
    juce::ZipFile* getContent() const noexcept { return content.get(); }

    // A stream on the inner entry of exactly this name; null for "__desc__",
    // missing or oversized entries and invalid packages.
    std::unique_ptr<juce::InputStream> createStreamForEntry (const juce::String& entryName) const;

    // A stream on the inner entry at this index, under the same checks.
    std::unique_ptr<juce::InputStream> createStreamForIndex (int index) const;

    // The inner entry of exactly this name read whole into the block, under the same checks
    // (without the copy a stream's reader makes); false leaves the block empty.
    bool readEntryData (const juce::String& entryName, juce::MemoryBlock& destination) const;

    const PackageDescriptor& getDescriptor() const noexcept { return descriptor; }

    // True when the file is a package whose signature was made with the given key. Only the
    // signature is opened (a few hundred bytes, whatever the package's size): whether the
    // content matches it is checked when the package is opened.
    static bool isSignedWith (const juce::File& file, const juce::String& publicKey);

    // The verification key: a setting whose default is the key this build was made with.
    static juce::String getDefaultPackageKey();
    static juce::String getPackageKey();
    static void setPackageKey (const juce::String& publicKey);

private:
    void open (const juce::File& file, const juce::String& publicKey);
    void readDescriptor();

    juce::MemoryBlock contentData;
    std::unique_ptr<juce::ZipFile> content;
    // The inner archive reads through one shared stream: entries are read one at a time, as
    // threads read items beside each other (a host's restore, a load on the message thread).
    mutable juce::CriticalSection readLock;
    PackageDescriptor descriptor;

    JUCE_DECLARE_NON_COPYABLE (PackageFile)
};
