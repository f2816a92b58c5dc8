#include "content/ContentSource.h"
#include "parameters/SharedIdentifiers.h"
#include "content/ContentFiles.h"
#include "content/Preset.h"
#include "parameters/SafeFiles.h"
#include "parameters/BoundedXml.h"
#include "parameters/CheckedWriter.h"
#include "content/SideFileLock.h"

#include <optional>

namespace
{
juce::StringArray sortedNaturally (juce::StringArray names)
{
    std::sort (names.begin(), names.end(),
               [] (const juce::String& a, const juce::String& b) { return a.compareNatural (b) < 0; });
    return names;
}

// A side file that exists but cannot be read is moved aside, whole, before it is replaced. False
// when that fails: the caller then leaves it in place instead of writing over it.
bool keepUnreadableFile (const juce::File& file, juce::String* whyNot)
{
    // Only a regular file holds anything to keep; a link to a device or a pipe is just replaced.
    if (! SafeFiles::isRegularFile (file)
        || file.moveFileTo (file.getSiblingFile (file.getFileName() + ".unreadable")))
        return true;

    if (whyNot != nullptr)
        *whyNot = "The unreadable file " + file.getFileName() + " could not be kept aside, so it was left as it is.";

    return false;
}

// Held from reading a side file to writing it back, so that the saves of two instances in this
// process (on the message thread, or one on the host's thread as its source goes) never interleave.
juce::CriticalSection& sideFileSaveLock()
{
    static juce::CriticalSection lock;
    return lock;
}

// The side file's folder, made when missing. Another process may be making the same folders at
// the same moment, which makes one step of JUCE's createDirectory fail although the folder then
// exists: it is tried again.
void makeFolderOf (const juce::File& file)
{
    const auto folder = file.getParentDirectory();

    for (int attempt = 0; attempt < 3 && ! folder.isDirectory(); ++attempt)
        folder.createDirectory();
}

// Held by a side file's save from reading the file to writing it back: no other save of a side
// file in this process runs meanwhile, nor a save of this file in another process. The file's
// folder is made first, as the lock file lives beside it.
class SideFileSave
{
public:
    explicit SideFileSave (const juce::File& file) : saving (sideFileSaveLock()), fileLock (withFolderMade (file)) {}

    // False when another process held the file's lock for the whole wait (whyNot, when given,
    // then says so): the save writes nothing.
    bool mayWrite (juce::String* whyNot) const
    {
        if (fileLock.getState() != SideFileLock::State::busy)
            return true;

        if (whyNot != nullptr)
            *whyNot = SideFileLock::describeBusy();

        return false;
    }

private:
    static const juce::File& withFolderMade (const juce::File& file)
    {
        makeFolderOf (file);
        return file;
    }

    const juce::ScopedLock saving;
    const SideFileLock fileLock;
};

enum class SideFile { missing, unreadable, read };

// What a side file holds now, through the one bounded reader: the root element when it could be
// read (null otherwise).
SideFile readSideFile (const juce::File& file, std::unique_ptr<juce::XmlElement>& xml)
{
    xml.reset();

    if (! file.existsAsFile())
        return SideFile::missing;

    xml = ContentFiles::parseXmlFile (file);
    return xml != nullptr ? SideFile::read : SideFile::unreadable;
}

const juce::String& nameOf (const juce::String& name) { return name; }

template <typename Value>
const juce::String& nameOf (const std::pair<const juce::String, Value>& entry) { return entry.first; }

// What a side file holds, by item name (a set of names or a map from names), cut down to the
// items listed now; listedBefore becomes them. An item this instance listed before and no longer
// lists has gone (deleted or renamed outside): gone is called with each entry of such an item
// that the file holds. Names this instance never listed may be items of another instance (a
// newer one, a kit saved since this folder was scanned): their entries are not this instance's
// to remove. Nothing changes when no items are listed. True when any item had gone.
template <typename Read, typename Gone>
bool pruneToListed (Read& read, const juce::StringArray& itemNames,
                    std::unordered_set<juce::String>& listedBefore, Gone&& gone)
{
    if (itemNames.isEmpty())
        return false;

    std::unordered_set<juce::String> listed (itemNames.begin(), itemNames.end());
    bool anyGone = false;

    for (const auto& n : listedBefore)
    {
        if (listed.count (n) != 0)
            continue;

        const auto entry = read.find (n);

        if (entry == read.end())
            continue;

        gone (*entry);
        anyGone = true;
    }

    for (auto it = read.begin(); it != read.end();)
        it = listed.count (nameOf (*it)) != 0 ? std::next (it) : read.erase (it);

    listedBefore.swap (listed);
    return anyGone;
}

std::map<juce::String, juce::StringArray> tagsOfTagFile (const juce::XmlElement* xml)
{
    std::map<juce::String, juce::StringArray> tags;

    if (xml != nullptr && xml->hasTagName ("UserTagging"))
        for (auto* item : xml->getChildWithTagNameIterator ("item"))
            tags[item->getStringAttribute ("name")] = Preset::readTagAttributes (*item);

    return tags;
}

std::unordered_set<juce::String> membersOfTree (const juce::ValueTree& tree)
{
    std::unordered_set<juce::String> names;

    if (tree.hasType (SharedIdentifiers::userAttributesType()))
        for (const auto& child : tree)
            if (child.hasType ("item"))
                names.insert (child.getProperty ("name").toString());

    return names;
}
} // namespace

//==============================================================================
ContentSource::UserTagging::UserTagging (ContentSource& o) : owner (o) {}

ContentSource::UserTagging::~UserTagging()
{
    cancelPendingUpdate();
    bool unsaved;
    {
        const juce::ScopedLock sl (lock);
        unsaved = ! changes.empty();
    }

    if (unsaved)
        save();
}

void ContentSource::UserTagging::flushPendingSave()
{
    bool unsaved;
    {
        const juce::ScopedLock sl (lock);
        unsaved = ! changes.empty();
    }

    if (unsaved || isUpdatePending())
    {
        cancelPendingUpdate();
        handleAsyncUpdate();
    }
}

void ContentSource::UserTagging::apply (std::map<juce::String, juce::StringArray>& tags, const juce::String& n, const Change& change)
{
    auto it = tags.find (n);
    const auto current = it != tags.end() ? it->second : juce::StringArray();
    juce::StringArray result;

    if (current == change.before)
    {
        result = change.after;
    }
    else
    {
        // Another instance changed this item's tags meanwhile: theirs stay, less what this
        // instance took away, plus what it added.
        const std::unordered_set<juce::String> before (change.before.begin(), change.before.end());
        const std::unordered_set<juce::String> after (change.after.begin(), change.after.end());

        for (const auto& t : current)
            if (before.count (t) == 0 || after.count (t) != 0)
                result.add (t);

        std::unordered_set<juce::String> carried (result.begin(), result.end());

        for (const auto& t : change.after)
            if (before.count (t) == 0 && carried.insert (t).second)
                result.add (t);
    }

    if (result.isEmpty())
        tags.erase (n);
    else
        tags[n] = std::move (result);
}

void ContentSource::UserTagging::load (const juce::StringArray& itemNames)
{
    if (! owner.taggingEnabled)
        return;

    handleUpdateNowIfNeeded();   // a pending change reaches the file before it is read back

    std::unique_ptr<juce::XmlElement> xml;
    readSideFile (file, xml);
    auto read = tagsOfTagFile (xml.get());
    bool removedGone = false;

    {
        const juce::ScopedLock sl (lock);

        // What failed to be written is still this instance's change: it is shown, and the next
        // save carries it.
        for (const auto& [n, change] : changes)
            apply (read, n, change);

        // The entry of an item that has gone goes from the file too.
        removedGone = pruneToListed (read, itemNames, listedBefore, [this] (const auto& entry)
        {
            auto pending = changes.find (entry.first);

            if (pending != changes.end())
                pending->second.after.clear();
            else
                changes[entry.first] = Change { entry.second, {} };
        });

        tagsByName.swap (read);
    }

    if (removedGone)
        triggerAsyncUpdate();
}

bool ContentSource::UserTagging::save (juce::String* whyNot)
{
    if (! owner.taggingEnabled || file == juce::File())
        return false;

    // What the file holds now: another instance of this source, in this process or another, may
    // have written it since; none writes it between this read and this write.
    const SideFileSave saving (file);

    if (! saving.mayWrite (whyNot))
        return false;

    std::unique_ptr<juce::XmlElement> xml;
    const auto state = readSideFile (file, xml);
    auto merged = tagsOfTagFile (xml.get());
    xml.reset();

    juce::XmlElement root ("UserTagging");
    decltype (changes) applied;

    {
        const juce::ScopedLock sl (lock);

        if (state == SideFile::read)
        {
            for (const auto& [n, change] : changes)
                apply (merged, n, change);
        }
        else
        {
            // Nothing readable to merge with: this instance's tags are written, and an unreadable
            // file is kept aside first.
            if (state == SideFile::unreadable && ! keepUnreadableFile (file, whyNot))
                return false;

            merged = tagsByName;
        }

        tagsByName = merged;
        applied.swap (changes);

        juce::StringArray names;

        for (const auto& [n, t] : tagsByName)
            names.add (n);

        const auto sorted = sortedNaturally (names);

        // Last to first: prepending takes constant time, each append walks the list.
        for (int i = sorted.size(); --i >= 0;)
        {
            const auto& n = sorted[i];
            auto* item = new juce::XmlElement ("item");
            item->setAttribute ("name", n);
            Preset::writeTagAttributes (*item, tagsByName[n]);

            if (! item->hasAttribute ("tags"))
                item->setAttribute ("tags", juce::String());

            root.prependChildElement (item);
        }
    }

    if (ContentFiles::replaceWithTextAtomically (file, ContentFiles::toText (root), whyNot))
        return true;

    // The file keeps what it held: these changes stay pending for the next save. A newer change
    // of the same item made meanwhile keeps its tags, counted from what the item had before both.
    const juce::ScopedLock sl (lock);

    for (auto& [n, change] : applied)
    {
        auto newer = changes.find (n);

        if (newer != changes.end())
            newer->second.before = std::move (change.before);
        else
            changes.emplace (n, std::move (change));
    }

    return false;
}

juce::StringArray ContentSource::UserTagging::getTags (const juce::String& n) const
{
    const juce::ScopedLock sl (lock);
    auto it = tagsByName.find (n);
    return it != tagsByName.end() ? it->second : juce::StringArray();
}

void ContentSource::UserTagging::noteChange (const juce::String& n, const juce::StringArray& tags)
{
    {
        const juce::ScopedLock sl (lock);
        auto shown = tagsByName.find (n);
        const auto before = shown != tagsByName.end() ? shown->second : juce::StringArray();

        if (tags.isEmpty())
            tagsByName.erase (n);
        else
            tagsByName[n] = tags;

        auto pending = changes.find (n);

        if (pending != changes.end())
            pending->second.after = tags;
        else
            changes[n] = Change { before, tags };
    }
    triggerAsyncUpdate();
}

void ContentSource::UserTagging::setTags (const juce::String& n, const juce::StringArray& tags)
{
    noteChange (n, tags);
}

void ContentSource::UserTagging::removeTags (const juce::String& n)
{
    noteChange (n, {});
}

juce::StringArray ContentSource::UserTagging::getNames() const
{
    const juce::ScopedLock sl (lock);
    juce::StringArray names;

    for (const auto& [n, t] : tagsByName)
        names.add (n);

    return names;
}

void ContentSource::UserTagging::handleAsyncUpdate()
{
    juce::String whyNot;

    if (! save (&whyNot) && whyNot.isNotEmpty())
        owner.reportFailedSave (file, whyNot);
}

//==============================================================================
ContentSource::UserAttributes::UserAttributes (ContentSource& o, const juce::String& setName)
    : owner (o), name (setName) {}

ContentSource::UserAttributes::~UserAttributes()
{
    const bool due = isUpdatePending() || hasUnsavedChanges();
    cancelPendingUpdate();

    if (due && file != juce::File())
        saveToFile();
}

bool ContentSource::UserAttributes::hasUnsavedChanges() const
{
    // The pinned set has no file: its changes are never written, so none is ever unsaved.
    const juce::ScopedLock sl (lock);
    return file != juce::File() && ! (added.empty() && removed.empty());
}

void ContentSource::UserAttributes::flushPendingUpdate()
{
    if (isUpdatePending() || hasUnsavedChanges())
    {
        cancelPendingUpdate();
        handleAsyncUpdate();
    }
}

bool ContentSource::UserAttributes::contains (const juce::String& itemName) const
{
    const juce::ScopedLock sl (lock);
    return members.count (itemName) != 0;
}

void ContentSource::UserAttributes::noteChange (const juce::String& itemName, bool nowMember)
{
    // Called with the lock held.
    if (nowMember)
    {
        members.insert (itemName);
        removed.erase (itemName);
        added.insert (itemName);
    }
    else
    {
        members.erase (itemName);
        added.erase (itemName);
        removed.insert (itemName);
    }
}

bool ContentSource::UserAttributes::toggle (const juce::String& itemName)
{
    bool nowMember;
    {
        const juce::ScopedLock sl (lock);
        nowMember = members.count (itemName) == 0;
        noteChange (itemName, nowMember);
    }
    schedule();
    return nowMember;
}

bool ContentSource::UserAttributes::set (const juce::String& itemName, bool on)
{
    {
        const juce::ScopedLock sl (lock);
        noteChange (itemName, on);
    }
    schedule();
    return on;
}

void ContentSource::UserAttributes::remove (const juce::String& itemName)
{
    const juce::ScopedLock sl (lock);
    noteChange (itemName, false);
}

void ContentSource::UserAttributes::rename (const juce::String& oldName, const juce::String& newName)
{
    if (! owner.favouritesEnabled)
        return;

    {
        const juce::ScopedLock sl (lock);

        if (members.count (oldName) == 0)
            return;

        noteChange (oldName, false);
        noteChange (newName, true);
    }
    schedule();
}

void ContentSource::UserAttributes::prune (const juce::StringArray& itemNames)
{
    if (! owner.favouritesEnabled)
        return;

    const std::unordered_set<juce::String> listed (itemNames.begin(), itemNames.end());
    const juce::ScopedLock sl (lock);

    for (auto it = members.begin(); it != members.end();)
        it = listed.count (*it) != 0 ? std::next (it) : members.erase (it);
}

juce::StringArray ContentSource::UserAttributes::getMembers() const
{
    const juce::ScopedLock sl (lock);
    juce::StringArray names;
    names.ensureStorageAllocated ((int) members.size());

    for (const auto& m : members)
        names.add (m);

    return sortedNaturally (names);
}

void ContentSource::UserAttributes::readFrom (const juce::ValueTree& tree, const juce::StringArray& itemNames)
{
    if (! owner.favouritesEnabled)
        return;

    {
        auto read = membersOfTree (tree);
        const juce::ScopedLock sl (lock);
        members.swap (read);
        added.clear();
        removed.clear();
    }

    if (! itemNames.isEmpty())
        prune (itemNames);
}

void ContentSource::UserAttributes::loadFromFile (const juce::StringArray& itemNames)
{
    if (! owner.favouritesEnabled || file == juce::File())
        return;

    handleUpdateNowIfNeeded();   // a pending change reaches the file before it is read back

    std::unique_ptr<juce::XmlElement> xml;
    readSideFile (file, xml);
    auto read = membersOfTree (xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree());
    xml.reset();
    bool removedGone = false;

    {
        const juce::ScopedLock sl (lock);

        // What failed to be written is still this instance's change: it is shown, and the next
        // save carries it.
        for (const auto& n : removed)
            read.erase (n);

        read.insert (added.begin(), added.end());

        // The mark of an item that has gone goes from the file too.
        removedGone = pruneToListed (read, itemNames, listedBefore, [this] (const juce::String& n)
        {
            added.erase (n);
            removed.insert (n);
        });

        members.swap (read);
    }

    if (removedGone)
        schedule();
}

juce::ValueTree ContentSource::UserAttributes::writeTo() const
{
    juce::ValueTree tree (SharedIdentifiers::userAttributesType());
    tree.setProperty ("name", name, nullptr);

    for (const auto& m : getMembers())
    {
        juce::ValueTree item ("item");
        item.setProperty ("name", m, nullptr);
        tree.appendChild (item, nullptr);
    }

    return tree;
}

bool ContentSource::UserAttributes::saveToFile (juce::String* whyNot)
{
    if (! owner.favouritesEnabled || file == juce::File())
        return false;

    // What the file holds now: another instance of this source, in this process or another, may
    // have written it since; none writes it between this read and this write.
    const SideFileSave saving (file);

    if (! saving.mayWrite (whyNot))
        return false;

    std::unique_ptr<juce::XmlElement> xml;
    const auto state = readSideFile (file, xml);
    auto merged = membersOfTree (xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree());
    xml.reset();

    std::unordered_set<juce::String> appliedAdded, appliedRemoved;

    {
        const juce::ScopedLock sl (lock);

        if (state == SideFile::read)
        {
            for (const auto& n : removed)
                merged.erase (n);

            merged.insert (added.begin(), added.end());
        }
        else
        {
            // Nothing readable to merge with: this instance's set is written, and an unreadable
            // file is kept aside first.
            if (state == SideFile::unreadable && ! keepUnreadableFile (file, whyNot))
                return false;

            merged = members;
        }

        members.swap (merged);
        appliedAdded.swap (added);
        appliedRemoved.swap (removed);
    }

    if (const auto text = writeTo().createXml())
        if (ContentFiles::replaceWithTextAtomically (file, ContentFiles::toText (*text), whyNot))
            return true;

    // The file keeps what it held: these changes stay pending for the next save, unless a newer
    // change of the same name came meanwhile.
    const juce::ScopedLock sl (lock);

    for (const auto& n : appliedAdded)
        if (removed.count (n) == 0)
            added.insert (n);

    for (const auto& n : appliedRemoved)
        if (added.count (n) == 0)
            removed.insert (n);

    return false;
}

void ContentSource::UserAttributes::handleAsyncUpdate()
{
    juce::String whyNot;

    if (file != juce::File() && ! saveToFile (&whyNot) && whyNot.isNotEmpty())
        owner.reportFailedSave (file, whyNot);

    if (onChanged)
        onChanged();
}

//==============================================================================
ContentSource::ContentSource (ContentHost* o, const juce::String& n, int t,
                              bool ro, bool tags, bool favs)
    : owner (o), name (n), type (t), readOnly (ro), taggingEnabled (tags), favouritesEnabled (favs)
{
    const auto settings = owner != nullptr ? owner->getPresetSettingsFolder (type) : juce::File();
    const bool haveSettings = settings != juce::File() && ContentFiles::isSafeItemName (name);

    if (taggingEnabled && haveSettings)
        tagging.setFile (settings.getChildFile (name + SharedIdentifiers::taggingExtension()));

    if (favouritesEnabled && haveSettings)
        favourites.setFile (settings.getChildFile (name + ".favorites"));

    pinned.onChanged = [this] { updatePinnedFlags(); };
    refresher.callback = [this] { refresh (false); };
}

ContentSource::~ContentSource()
{
    refresher.cancelPendingUpdate();

    // Saved only when something changed: an unchanged or unreadable file is never replaced by an empty one.
    tagging.flushPendingSave();
    favourites.flushPendingUpdate();
    pinned.onChanged = nullptr;
}

//==============================================================================
void ContentSource::clearItems()
{
    const juce::ScopedLock sl (itemLock);
    items.clear();
}

void ContentSource::appendItem (ContentItem::Ptr item)
{
    if (item == nullptr)
        return;

    prepareItem (*item);
    const juce::ScopedLock sl (itemLock);
    items.add (std::move (item));
}

void ContentSource::setItems (juce::Array<ContentItem::Ptr> newItems)
{
    for (auto& item : newItems)
        prepareItem (*item);

    const juce::ScopedLock sl (itemLock);
    items.swapWith (newItems);
}

bool ContentSource::replaceItem (const juce::String& itemName, ContentItem::Ptr item)
{
    if (item == nullptr)
        return false;

    prepareItem (*item);
    const juce::ScopedLock sl (itemLock);

    // The record of exactly that name first; only then one that differs in letter case.
    for (const bool ignoringCase : { false, true })
    {
        for (auto& existing : items)
        {
            if (ignoringCase ? existing->name.equalsIgnoreCase (itemName) : existing->name == itemName)
            {
                item->pinned = existing->pinned;
                item->favourite = existing->favourite;
                existing = std::move (item);
                return true;
            }
        }
    }

    return false;
}

bool ContentSource::removeItem (const juce::String& itemName)
{
    const juce::ScopedLock sl (itemLock);

    for (const bool ignoringCase : { false, true })
    {
        for (int i = 0; i < items.size(); ++i)
        {
            const auto& n = items.getReference (i)->name;

            if (ignoringCase ? n.equalsIgnoreCase (itemName) : n == itemName)
            {
                items.remove (i);
                return true;
            }
        }
    }

    return false;
}

bool ContentSource::listsRecord (const ContentItem& item) const
{
    const juce::ScopedLock sl (itemLock);

    for (const auto& r : items)
        if (r.get() == &item)
            return true;

    return false;
}

ContentItem::Ptr ContentSource::findItemExactly (const juce::String& itemName) const
{
    const juce::ScopedLock sl (itemLock);

    for (const auto& r : items)
        if (r->name == itemName)
            return r;

    return nullptr;
}

juce::Array<ContentItem::Ptr> ContentSource::getItems() const
{
    const juce::ScopedLock sl (itemLock);
    return items;
}

int ContentSource::getNumItems() const
{
    const juce::ScopedLock sl (itemLock);
    return items.size();
}

juce::StringArray ContentSource::getItemNames() const
{
    const juce::ScopedLock sl (itemLock);
    juce::StringArray names;

    for (const auto& r : items)
        names.add (r->name);

    return names;
}

ContentItem::Ptr ContentSource::findItem (const juce::String& itemName) const
{
    if (itemName.isEmpty())
        return nullptr;

    const juce::ScopedLock sl (itemLock);

    for (const auto& r : items)
        if (r->name.equalsIgnoreCase (itemName))
            return r;

    return nullptr;
}

//==============================================================================
void ContentSource::refresh (bool force)
{
    scan (force);
    const auto names = getItemNames();

    if (readOnly && taggingEnabled)
        tagging.load (names);

    favourites.loadFromFile (names);

    {
        const juce::ScopedLock sl (itemLock);
        DistinctStrings itemTags;

        for (const auto& r : items)
            itemTags.addAll (readOnly ? r->ownTags : r->metadata.tags);

        allTags = itemTags.getArray();

        if (readOnly && taggingEnabled)
        {
            DistinctStrings added;

            for (auto& r : items)
            {
                auto tags = r->ownTags;
                const auto extra = tagging.getTags (r->name);

                if (! extra.isEmpty())
                {
                    // The item's own tags keep their order and repeats; each user tag follows once.
                    std::unordered_set<juce::String> carried (tags.begin(), tags.end());

                    for (const auto& t : extra)
                    {
                        if (carried.insert (t).second)
                            tags.add (t);

                        added.add (t);
                    }
                }

                r->metadata.tags = tags;
            }

            userTags = added.getArray();
        }

        for (auto& r : items)
            r->favourite = favourites.contains (r->name);
    }

    updatePinnedFlags();

    if (onRefreshed)
        onRefreshed();
}

void ContentSource::reportFailedSave (const juce::File& file, const juce::String& whyNot)
{
    if (onSaveFailed)
        onSaveFailed (CheckedWriter::describeFailure (file, whyNot));
}

void ContentSource::updatePinnedFlags()
{
    const juce::ScopedLock sl (itemLock);

    for (auto& r : items)
        r->pinned = pinned.contains (r->name);
}

juce::Array<ContentItem::Ptr> ContentSource::searchItems (const juce::Array<TagCondition>& groups, const juce::String& text,
                                                          bool favouritesOnly, bool pinnedOnly) const
{
    juce::Array<ContentItem::Ptr> result;

    if (! enabled.load())
        return result;

    const juce::ScopedLock sl (itemLock);

    for (const auto& r : items)
    {
        if (pinnedOnly && ! r->pinned)
            continue;

        if (favouritesOnly && ! r->favourite)
            continue;

        if (text.isNotEmpty() && ! r->name.containsIgnoreCase (text))
            continue;

        bool passes = true;

        for (const auto& g : groups)
        {
            if (g.tags.isEmpty())
                continue;

            int found = 0;

            for (const auto& t : g.tags)
                if (r->metadata.tags.contains (t))
                    ++found;

            if (g.mode == 1 ? found != g.tags.size() : found == 0)
            {
                passes = false;
                break;
            }
        }

        if (passes)
            result.add (r);
    }

    return result;
}

ContentItem::Ptr ContentSource::findItemPreferringExactName (const juce::String& itemName) const
{
    auto record = findItemExactly (itemName);
    return record != nullptr ? record : findItem (itemName);
}

bool ContentSource::loadItemData (const ContentItem& item)
{
    const auto apply = readItem (item);
    return apply && apply();
}

bool ContentSource::loadItemFromXmlText (const juce::String& text)
{
    const auto apply = readStateText (text);
    return apply && apply();
}

std::function<void()> ContentSource::keepCurrentState()
{
    const auto back = readStateText (currentStateAsText());

    if (! back)
        return {};

    return [back] { back(); };
}

ContentSource::Rewrite ContentSource::rewriteItem (const ContentItem& item)
{
    if (owner == nullptr || readOnly)
        return Rewrite::failed;

    // What the file is before it is read: another instance's save after this moment, whether
    // or not the read below saw it, keeps the file from being written.
    const auto file = getStoredFile (item);
    const auto read = CheckedWriter::stampOf (file);

    // The item's file is read and parsed before the preset work is taken, and the bytes it was
    // parsed from are kept: a program that writes the file in place (its inode, size and, on a
    // file system of whole seconds, its time as they were) changes them all the same.
    std::optional<juce::MemoryBlock> readBytes;
    bool readDifferently = false;
    ReadItem load;

    {
        std::optional<BoundedXml::ScopedReadCopy> copy;

        if (file != juce::File())
            copy.emplace (file);

        load = readItem (item);

        if (copy.has_value())
        {
            readDifferently = copy->readDifferently();

            if (const auto* bytes = copy->getBytes())
                readBytes = *bytes;
        }
    }

    // An item that does not read keeps its file: writing the state over it would lose it.
    if (! load)
        return Rewrite::unreadable;

    // The file changed while it was read (two reads found different bytes): what was parsed
    // may be neither version, and the file is left as another writer left it.
    if (readDifferently)
        return Rewrite::changedMeanwhile;

    std::function<bool()> write;

    owner->runExclusively ([&]
    {
        // Kept here, not before the rewrite began: what a host restored between two items stays.
        const auto putBack = keepCurrentState();

        // A state that cannot be put back is not given up for an item.
        if (! putBack)
            return;

        if (load())
            write = captureForOverwrite (item.name);

        putBack();
    });

    if (! write)
        return Rewrite::failed;

    // Its own write and the marks' strip replace the file only as the rewrite last saw it.
    std::optional<CheckedWriter::UnchangedSince> unchanged;

    if (file != juce::File())
    {
        if (readBytes.has_value())
            unchanged.emplace (file, read, *readBytes);
        else
            unchanged.emplace (file, read);
    }

    if (! write())
        return unchanged.has_value() && unchanged->changed() ? Rewrite::changedMeanwhile : Rewrite::failed;

    stripAsteriskMarks (item.name);
    return Rewrite::written;
}

bool ContentSource::loadItem (const ContentItem& item)
{
    const auto apply = readListedItem (item);
    return apply && apply();
}

ContentSource::ReadItem ContentSource::readListedItem (const ContentItem& item)
{
    const auto record = findItemPreferringExactName (item.name);

    if (record == nullptr || record->source != this)
        return {};

    return readItem (*record);
}

bool ContentSource::saveCurrentAs (const juce::String& itemName)
{
    if (readOnly)
        return false;

    const auto existing = findItemPreferringExactName (itemName);

    const bool ok = existing != nullptr ? overwriteItemWithCurrent (itemName) : saveCurrentAsNewItem (itemName);

    if (ok && existing != nullptr && existing->name != itemName)
    {
        pinned.rename (existing->name, itemName);
        favourites.rename (existing->name, itemName);
    }

    if (ok)
        scheduleRefresh();

    return ok;
}

bool ContentSource::saveCurrentAsLoaded (const juce::String& itemName)
{
    if (readOnly)
        return false;

    // Kept before the file's own capture: when a restore lands between the two, the file holds
    // the restored state and the instance, no longer what was kept, keeps it as restored.
    const auto adopt = keepForSavedItem (itemName);
    const bool saved = saveCurrentAs (itemName);
    savedAsLoaded();

    if (! saved)
        return false;

    if (adopt)
        adopt();

    return true;
}

juce::String ContentSource::makeUniqueName (const juce::String& base, const juce::StringArray& taken)
{
    if (! taken.contains (base))
        return base;

    // Many copies of one name: the names are looked up in a set, not searched once per number.
    const std::unordered_set<juce::String> names (taken.begin(), taken.end());

    for (int n = 1;; ++n)
    {
        const auto candidate = base + " (" + juce::String (n) + ")";

        if (names.count (candidate) == 0)
            return candidate;
    }
}

juce::String ContentSource::importItemFile (const juce::File& file)
{
    if (readOnly)
        return {};

    const auto newName = makeUniqueName (ContentFiles::nameFromPath (file.getFullPathName()), getItemNames());

    if (! importItem (file, newName))
        return {};

    scheduleRefresh();
    return newName;
}

bool ContentSource::deleteItem (const juce::String& itemName)
{
    if (readOnly)
        return false;

    const auto record = findItemPreferringExactName (itemName);

    if (record == nullptr || ! deleteItemFile (*record))
        return false;

    removeItem (record->name);
    pinned.set (record->name, false);
    favourites.set (record->name, false);
    scheduleRefresh();
    return true;
}

bool ContentSource::setItemTags (const juce::String& itemName, const juce::StringArray& tags)
{
    if (! taggingEnabled)
        return false;

    if (readOnly)
    {
        const DistinctStrings packageTags (getPackageTags());
        DistinctStrings distinct;
        juce::StringArray own;

        for (const auto& t : tags)
            if (! packageTags.contains (t) && distinct.add (t))
                own.add (t);

        if (own.isEmpty())
            tagging.removeTags (itemName);
        else
            tagging.setTags (itemName, own);

        scheduleRefresh();
        return true;
    }

    const bool ok = writeItemTags (itemName, tags);

    if (ok)
        scheduleRefresh();

    return ok;
}

juce::ValueTree ContentSource::createPinnedStateTree() const
{
    juce::ValueTree tree (SharedIdentifiers::contentSourceType());
    tree.appendChild (pinned.writeTo(), nullptr);
    tree.setProperty ("name", name, nullptr);
    return tree;
}

void ContentSource::restorePinnedState (const juce::ValueTree& tree)
{
    if (! tree.hasType (SharedIdentifiers::contentSourceType()) || tree.getProperty ("name").toString() != name)
        return;

    pinned.readFrom (tree.getChildWithName (SharedIdentifiers::userAttributesType()), getItemNames());
    updatePinnedFlags();
}
