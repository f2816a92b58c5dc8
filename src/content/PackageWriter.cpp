/*
 * Packs named memory blocks into a ZIP inside a ZIP: the entries are deflated into an inner
 * archive, its bytes are signed, and an outer archive stores the signature beside them. packFolder
 * collects the files, writeSignedPackage builds and signs, and writePackage wraps the result and
 * replaces the target. Everything is built in memory and the target is touched only in that last
 * step, so an earlier failure leaves it as it was.
 */
#include "content/PackageWriter.h"
#include "content/ContentFiles.h"
#include "content/PackageSignature.h"
#include "parameters/SafeFiles.h"

#include <limits>

namespace PackageWriter
{
namespace
{
// The builder takes over the stream objects but not the bytes behind them, so the entries must
// stay unchanged until writeToStream has returned.
void addEntries (juce::ZipFile::Builder& builder, const std::vector<Entry>& entries, int compressionLevel)
{
    // A fixed time keeps the archives of identical sources identical.
    const juce::Time stamp (2026, 0, 1, 0, 0);

    // The entries outlive the builder's write, so the streams read them in place
    // (copying an empty block would hand memcpy a null pointer).
    for (const auto& e : entries)
        builder.addEntry (new juce::MemoryInputStream (e.data.getData(), e.data.getSize(), false), compressionLevel, e.name, stamp);
}
} // namespace

juce::MemoryBlock buildArchive (const std::vector<Entry>& entries, int compressionLevel)
{
    juce::ZipFile::Builder builder;
    addEntries (builder, entries, compressionLevel);

    juce::MemoryBlock result;
    {
        // The stream grows the block in larger steps and trims it to the written size when
        // destroyed, so this scope has to close before the block is returned.
        juce::MemoryOutputStream out (result, false);
        builder.writeToStream (out, nullptr);
    }
    return result;
}

bool writePackage (const juce::File& target, const juce::MemoryBlock& innerArchive, const juce::String& hashText,
                   const std::vector<Entry>& extraOuterEntries)
{
    std::vector<Entry> outer;
    outer.push_back ({ "hash", juce::MemoryBlock (hashText.toRawUTF8(), hashText.getNumBytesAsUTF8()) });
    outer.push_back ({ "content", innerArchive });

    for (const auto& e : extraOuterEntries)
        outer.push_back (e);

    const auto data = buildArchive (outer, 0);
    return ContentFiles::replaceWithDataAtomically (target, data.getData(), data.getSize());
}

bool writeSignedPackage (const juce::File& target, const std::vector<Entry>& entries, const juce::String& privateKey)
{
    const auto inner = buildArchive (entries);
    const auto signature = PackageSignature::sign (inner.getData(), inner.getSize(), privateKey);

    if (signature.isEmpty())
        return false;

    return writePackage (target, inner, signature);
}

bool packFolder (const juce::File& folder, const juce::File& target, const juce::String& privateKey, juce::String& error)
{
    if (! folder.isDirectory())
    {
        error = "no folder " + folder.getFullPathName();
        return false;
    }

    // The order of a folder listing can differ between systems; sorting fixes the entry order, and
    // with it the archive bytes and the signature.
    auto files = SafeFiles::listFolder (folder, SafeFiles::Entries::files);
    files.sort();

    std::vector<Entry> entries;

    for (const auto& f : files)
    {
        if (f.isHidden() || f.getFileName().startsWithChar ('.'))
            continue;

        Entry e { f.getFileName(), {} };

        // One unreadable file stops the whole pack, so a package is never written with an entry
        // silently left out.
        if (! SafeFiles::readRegular (f, e.data, std::numeric_limits<int>::max()))
        {
            error = "cannot read " + f.getFullPathName();
            return false;
        }

        entries.push_back (std::move (e));
    }

    if (! writeSignedPackage (target, entries, privateKey))
    {
        error = "cannot write " + target.getFullPathName();
        return false;
    }

    return true;
}
} // namespace PackageWriter
