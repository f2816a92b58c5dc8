/*
 * Finds, reads, writes, renames, exports and deletes item files that lie directly in one folder.
 * An item name becomes a path through getItemFile, so an unsafe name turns into an empty File and
 * the operation stops there. scan builds the item list from the folder; saving, overwriting and
 * importing write the file first and then patch that list, while renameItem and deleteItemFile act
 * on the disk alone. What a file contains is left to the virtual functions, such as createItem,
 * captureCurrentState and importFile.
 */
#include "content/DirectoryContent.h"
#include "content/ContentFiles.h"
#include "parameters/CheckedWriter.h"
#include "parameters/SafeFiles.h"

DirectoryContent::DirectoryContent (ContentHost* o, const juce::String& n, int t,
                                    const juce::File& f, const juce::String& ext)
    : ContentSource (o, n, t, false, true, true), folder (f), extension (ext)
{
}

juce::String DirectoryContent::getFileExtensions() const
{
    // The extra extensions widen only this text; listing and path building use the main extension
    // alone.
    juce::StringArray all (extension);
    all.addArray (extraExtensions);
    return all.joinIntoString (";");
}

juce::File DirectoryContent::getItemFile (const juce::String& itemName) const
{
    return ContentFiles::itemFileIn (folder, itemName, extension);
}

juce::File DirectoryContent::findItemFileIgnoringCase (const juce::String& itemName) const
{
    if (! ContentFiles::isSafeItemName (itemName) || ! folder.isDirectory())
        return {};

    // The extension is compared again in its exact letter case, while the rest of the name may
    // differ: "kick" finds "Kick" plus the extension.
    for (const auto& f : SafeFiles::listFolder (folder, SafeFiles::Entries::files, "*" + extension))
        if (f.getFileName().endsWith (extension)
            && f.getFileName().dropLastCharacters (extension.length()).equalsIgnoreCase (itemName))
            return f;

    return {};
}

void DirectoryContent::scan (bool force)
{
    if (force)
        scanned = false;

    // A finished scan is kept until a caller passes force, so repeated calls do not read the
    // folder again.
    if (scanned)
        return;

    juce::Array<ContentItem::Ptr> found;

    if (folder.isDirectory())
    {
        // A save that was killed mid-way left its temporary file here: it is never an item.
        CheckedWriter::removeStaleTempFiles (folder);

        for (const auto& f : SafeFiles::listFolder (folder, SafeFiles::Entries::files, "*" + extension))
        {
            const auto itemName = f.getFileName().dropLastCharacters (extension.length());

            // Only names that the item operations can address are listed.
            if (f.getFileName().endsWith (extension) && getItemFile (itemName) == f)
                if (auto item = createItem (f))
                    found.add (std::move (item));
        }
    }

    // A missing folder arrives here with nothing found, which empties the list and still counts as
    // scanned.
    setItems (std::move (found));
    scanned = true;
}

ContentSource::ReadItem DirectoryContent::readItem (const ContentItem& item)
{
    // The path is built anew from the name, so a file that vanished since the scan gives an empty
    // ReadItem.
    const auto f = getItemFile (item.name);
    return f.existsAsFile() ? readItemFile (f) : ReadItem();
}

bool DirectoryContent::saveCurrentStateToFile (const juce::File& file)
{
    // An empty function means that no state could be captured; the file is then left untouched.
    const auto write = captureCurrentState();
    return write && write (file);
}

std::function<bool()> DirectoryContent::captureForOverwrite (const juce::String& itemName)
{
    // The state is taken now but written when the returned function runs, so later edits do not
    // reach the file. That function holds this pointer, so the source must outlive it. An empty
    // result means there was nothing to capture.
    auto write = captureCurrentState();

    if (! write)
        return {};

    return [this, itemName, write] { return overwriteItemFile (itemName, write); };
}

bool DirectoryContent::writeItemTags (const juce::String& itemName, const juce::StringArray& tags)
{
    const auto f = getItemFile (itemName);
    return f.existsAsFile() && writeTagsToFile (f, tags);
}

bool DirectoryContent::writeItemAuthor (const juce::String& itemName, const juce::String& author)
{
    const auto f = getItemFile (itemName);
    return f.existsAsFile() && writeAuthorToFile (f, author);
}

bool DirectoryContent::writeItemDescription (const juce::String& itemName, const juce::String& desc)
{
    const auto f = getItemFile (itemName);
    return f.existsAsFile() && writeDescriptionToFile (f, desc);
}

bool DirectoryContent::renameItem (const juce::String& oldName, const juce::String& newName)
{
    if (oldName == newName)
        return false;

    // An unsafe old name fails the existence test below and an unsafe new one gives an empty
    // target, so both end in false.
    const auto source = getItemFile (oldName);
    const auto target = getItemFile (newName);

    if (! source.existsAsFile() || target == juce::File())
        return false;

    if (target.exists())
        return false;

    // A change of letter case alone, such as "kick" to "Kick", skips the search below, which would
    // find the source file itself and refuse.
    if (! oldName.equalsIgnoreCase (newName))
    {
        // Another item under the new name in any letter case would be shadowed.
        if (findItemFileIgnoringCase (newName) != juce::File() || findItem (newName) != nullptr)
            return false;
    }

    return source.moveFileTo (target);
}

bool DirectoryContent::deleteItemFile (const ContentItem& item)
{
    const auto f = getItemFile (item.name);

    if (f == juce::File() || f.isDirectory())
        return false;

    // A file that is already gone counts as deleted, so an item whose file was removed elsewhere
    // does not get stuck.
    return ! f.exists() || f.deleteFile();
}

bool DirectoryContent::saveCurrentAsNewItem (const juce::String& itemName)
{
    const auto f = getItemFile (itemName);

    // The name must be free in every letter case, as "kick" and "Kick" count as one item.
    if (f == juce::File() || f.exists() || findItemFileIgnoringCase (itemName) != juce::File())
        return false;

    if (! folder.isDirectory() || ! saveCurrentStateToFile (f))
        return false;

    // The list grows only after the write succeeded, with an item built from the stored file.
    appendItem (createItem (f));
    return true;
}

bool DirectoryContent::overwriteItemWithCurrent (const juce::String& itemName)
{
    // Here the state is captured inside the callback, once the target file is known, unlike
    // captureForOverwrite, which captures beforehand.
    return overwriteItemFile (itemName, [this] (const juce::File& file) { return saveCurrentStateToFile (file); });
}

bool DirectoryContent::overwriteItemFile (const juce::String& itemName, const std::function<bool (const juce::File&)>& write)
{
    const auto f = getItemFile (itemName);

    if (f == juce::File())
        return false;

    if (f.existsAsFile())
    {
        // A failed write leaves the list entry as it was.
        if (! write (f))
            return false;

        replaceItem (itemName, createItem (f));
        return true;
    }

    // The same item under another letter case: overwrite that file, then give it the new case.
    const auto existing = findItemFileIgnoringCase (itemName);

    // With "kick" stored and "Kick" requested, the data goes into the old file first and the
    // rename follows, so a failed write does not change the name.
    if (existing == juce::File() || ! write (existing))
        return false;

    // The data is already written here, so a failed rename still succeeds under the old name.
    const auto stored = existing.moveFileTo (f) ? f : existing;
    // The list entry is looked up by the name the file had before the rename.
    replaceItem (ContentFiles::nameFromPath (existing.getFullPathName()), createItem (stored));
    return true;
}

bool DirectoryContent::importItem (const juce::File& file, const juce::String& itemName)
{
    const auto target = getItemFile (itemName);

    if (target == juce::File() || ! file.existsAsFile() || target.exists()
        || findItem (itemName) != nullptr || findItemFileIgnoringCase (itemName) != juce::File())
        return false;

    if (! folder.isDirectory())
        return false;

    // importFile gets both paths and does the conversion or copy; null means failure and adds
    // nothing to the list.
    auto record = importFile (file, target);

    if (record == nullptr)
        return false;

    appendItem (std::move (record));
    return true;
}

juce::String DirectoryContent::readItemText (const juce::String& itemName)
{
    juce::String text;
    ContentFiles::readText (getItemFile (itemName), text);
    return text;
}

juce::String DirectoryContent::exportItem (const juce::String& itemName, const juce::File& destFolder)
{
    // name is this source's own name, used as a subfolder: item "Kick" of source "User" goes to
    // destFolder/User/Kick plus the extension.
    if (destFolder.getFullPathName().isEmpty() || ! ContentFiles::isSafeItemName (name))
        return {};

    const auto dir = destFolder.getChildFile (name);
    const auto source = getItemFile (itemName);
    const auto target = ContentFiles::itemFileIn (dir, itemName, extension);

    if (source == juce::File() || target == juce::File())
        return {};

    // Exporting an item onto itself reports success without writing.
    if (target.getFullPathName().equalsIgnoreCase (source.getFullPathName()))
        return target.getFullPathName();

    juce::MemoryBlock data;

    // Reading comes before creating the folder, so an unreadable item leaves no empty folder
    // behind.
    if (! ContentFiles::readData (source, data))
        return {};

    if (! dir.isDirectory() && ! dir.createDirectory())
        return {};

    if (! ContentFiles::replaceWithDataAtomically (target, data.getData(), data.getSize()))
        return {};

    return target.getFullPathName();
}

bool DirectoryContent::stripAsteriskMarks (const juce::String& itemName)
{
    const auto f = getItemFile (itemName);
    juce::String text;

    if (! f.existsAsFile() || ! ContentFiles::readText (f, text))
        return false;

    // One asterisk directly after the opening quote is dropped: value="*0.5" becomes value="0.5",
    // while value="0*5" stays.
    text = text.replace ("value=\"*", "value=\"").replace ("name=\"*", "name=\"");
    return ContentFiles::replaceWithTextAtomically (f, text);
}
