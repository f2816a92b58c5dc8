#pragma once

#include "widgets/Skin.h"

#include <functional>
#include <vector>

class PackageFile;

// A skin read from a signed skin package (".k48skin"). The package is opened on the first
// entry operation, from the file given here (never from a path rebuilt from text), and stays
// open until the skin is deleted. A package that cannot be opened or verified lists nothing.
class PackageSkin : public Skin
{
public:
    PackageSkin (const juce::File& packageFile, ParameterManager* parameterManager);
    ~PackageSkin() override;

    // Decoded once per exact name; a null image (missing, undecodable or over the limits) is
    // cached as well. The image's header dimensions are checked before it is decoded.
    juce::Image getImage (const juce::String& entryName) override;

    // Reads the images of these names and decodes them on up to maxThreads threads (the
    // calling one included), then caches them in the given order exactly as getImage would:
    // the same limits, the same results, failures cached, missing names left uncached.
    // shouldStop is asked on the calling thread only; once it says yes, nothing more is
    // decoded, whatever finished in order is kept and the rest is left for getImage.
    // False when it stopped early.
    bool preloadImages (const juce::StringArray& entryNames, const std::function<bool()>& shouldStop = {}, int maxThreads = 4);

    // True for any entry but "__desc__" whose name equals ignoring case.
    bool hasEntry (const juce::String& entryName) override;

    // The entry of exactly this name as text; empty when missing or too large.
    juce::String readEntryAsString (const juce::String& entryName) override;

    // The ".k48gui" entry (empty name: the first in archive order) parsed, when its root is
    // "PluginEditor" (any case) and it stays within the description limits.
    juce::ValueTree loadDescriptionTree (const juce::String& descriptionName) override;

    // Appends the whole entry of exactly this name; leaves the block alone when there is none.
    void readEntry (const juce::String& entryName, juce::MemoryBlock& destination) override;

    const juce::File& getPackageFile() const noexcept { return packageFile; }

    // How many times an image entry was read from the package (each name at most once).
    int getNumImageReads() const noexcept { return numImageReads; }

    // Width and height an encoded PNG, JPEG or GIF image declares in its header, read
    // without decoding. False when the data is none of these or the header is cut short.
    static bool readImageHeaderSize (const void* data, size_t size, int& width, int& height);

private:
    struct PendingImage;

    // The header limits: true when an image of this encoded data may be decoded with
    // pixelsSoFar already decoded; its header's pixel count goes to pixels.
    static bool mayDecode (const juce::MemoryBlock& data, juce::int64 pixelsSoFar, juce::int64& pixels);
    static juce::Image decode (const juce::MemoryBlock& data);
    bool readImageData (const juce::String& entryName, juce::MemoryBlock& data);
    void storeImage (const juce::String& entryName, const juce::Image& image);
    bool preloadBatch (std::vector<PendingImage>& batch, const std::function<bool()>& shouldStop, int maxThreads);

    PackageFile& getPackage();
    juce::ZipFile* getArchive();
    const juce::ZipFile::ZipEntry* findExactEntry (const juce::String& entryName);
    bool readExactEntry (const juce::String& entryName, juce::int64 limit, juce::MemoryBlock& destination);

    juce::File packageFile;
    std::unique_ptr<PackageFile> package;
    juce::HashMap<juce::String, juce::Image> images { 101 };
    juce::int64 imagePixelsDecoded = 0;
    int numImageReads = 0;

    JUCE_DECLARE_NON_COPYABLE (PackageSkin)
};
