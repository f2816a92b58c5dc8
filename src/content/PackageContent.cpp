/*
 * Lists the items inside a verified package, reads them and copies single ones out as files. scan
 * walks the inner archive, turns entries with the right extension into items and collects their
 * tags; later reads open an entry again by item name through createItemStream. An invalid package
 * has no inner archive, so it scans to an empty list. The tags have their own lock, so they can be
 * fetched while another thread scans.
 */
#include "content/PackageContent.h"
#include "parameters/BoundedXml.h"
#include "content/ContentFiles.h"

PackageContent::PackageContent (ContentHost* o, const juce::String& n, int t,
                                const juce::File& packageFile, const juce::String& ext)
    : ContentSource (o, n, t, true, true, true), package (packageFile), extension (ext)
{
}

PackageContent::PackageContent (ContentHost* o, const juce::String& n, int t,
                                const juce::File& packageFile, const juce::String& ext, const juce::String& publicKey)
    : ContentSource (o, n, t, true, true, true), package (packageFile, publicKey), extension (ext)
{
}

juce::String PackageContent::itemNameOfEntry (const juce::String& entryName)
{
    // A dot counts only after the last backslash: "A.b\Kick" gives "Kick". Without a backslash,
    // slash is -1 and the name starts at 0.
    const int slash = entryName.lastIndexOfChar ('\\');
    const int dot = entryName.lastIndexOfChar ('.');
    return dot > slash ? entryName.substring (slash + 1, dot) : entryName.substring (slash + 1);
}

juce::String PackageContent::extensionOfEntry (const juce::String& entryName)
{
    const int slash = entryName.lastIndexOfChar ('\\');
    const int dot = entryName.lastIndexOfChar ('.');
    // The dot stays in the result, so it compares directly with extension.
    return dot > slash ? entryName.substring (dot) : juce::String();
}

juce::StringArray PackageContent::getPackageTags() const
{
    const juce::ScopedLock sl (tagLock);
    return packageTags;
}

void PackageContent::scan (bool force)
{
    if (force)
        scanned = false;
    else if (scanned)
        return;

    juce::StringArray tags;
    juce::Array<ContentItem::Ptr> found;

    if (auto* zip = package.getContent())
    {
        for (int i = 0; i < zip->getNumEntries(); ++i)
        {
            const auto entryName = zip->getEntry (i)->filename;

            // The descriptor must be passed over before a stream is requested, because a null
            // stream ends the walk below.
            if (entryName == PackageFile::descriptorEntryName)
                continue;

            auto stream = package.createStreamForIndex (i);

            // An entry that cannot be opened stops the scan, whatever its extension; items found
            // before it are kept.
            if (stream == nullptr)
                break;

            if (extensionOfEntry (entryName) != extension)
                continue;

            auto item = createItem (*stream, itemNameOfEntry (entryName));

            if (item == nullptr)
                continue;

            // Tags come only from items that get listed, once each, in order of first appearance.
            for (const auto& t : item->metadata.tags)
                tags.addIfNotAlreadyThere (t);

            found.add (std::move (item));
        }
    }

    {
        // The tags are gathered in a local list first, so the lock is held for the assignment and
        // not during parsing.
        const juce::ScopedLock sl (tagLock);
        packageTags = tags;
    }

    setItems (std::move (found));
    scanned = true;
}

std::unique_ptr<juce::InputStream> PackageContent::createItemStream (const juce::String& itemName) const
{
    // Without this test an empty name would look up an entry named like the bare extension.
    if (itemName.isEmpty())
        return nullptr;

    return package.createStreamForEntry (itemName + extension);
}

ContentSource::ReadItem PackageContent::readItem (const ContentItem& item)
{
    auto stream = createItemStream (item.name);
    return stream != nullptr ? readItemStream (*stream, item.name) : ReadItem();
}

juce::String PackageContent::readItemText (const juce::String& itemName)
{
    juce::String text;

    if (auto stream = createItemStream (itemName))
        ContentFiles::readText (*stream, text);

    return text;
}

juce::String PackageContent::exportItem (const juce::String& itemName, const juce::File& destFolder)
{
    if (destFolder.getFullPathName().isEmpty() || ! ContentFiles::isSafeItemName (name))
        return {};

    // Entry names come from the package: only a plain name may become a file.
    const auto dir = destFolder.getChildFile (name);
    const auto target = ContentFiles::itemFileIn (dir, itemName, extension);

    if (target == juce::File())
        return {};

    auto stream = createItemStream (itemName);

    if (stream == nullptr)
        return {};

    juce::MemoryBlock data;

    // The entry is read whole, up to the size limit, before the folder is created, so a failed
    // read leaves the destination unchanged.
    if (! BoundedXml::readData (*stream, data, PackageFile::maxEntryBytes))
        return {};

    if (! dir.isDirectory() && ! dir.createDirectory())
        return {};

    if (! ContentFiles::replaceWithDataAtomically (target, data.getData(), data.getSize()))
        return {};

    return target.getFullPathName();
}
