#pragma once

#include "sequencer/AsyncNotification.h"
#include "content/ContentHost.h"
#include "content/ContentItem.h"

#include <functional>
#include <map>
#include <optional>
#include <unordered_set>

// A tag condition of a search: mode 1 needs every tag, any other mode at least one.
struct TagCondition
{
    juce::StringArray tags;
    int mode = 0;
};

// One browsable collection of content items of one preset type: a folder of
// item files, a signed package, or a pattern source built on these.
//
// The item list is guarded by its own lock for every read and change; records
// are shared pointers, so a record a caller holds stays valid after a rescan
// (it then simply is no longer listed).
class ContentSource
{
public:
    // User tags per exact item name for items of a read-only source (side file name + ".tagging").
    class UserTagging : private juce::AsyncUpdater
    {
    public:
        explicit UserTagging (ContentSource& owner);
        ~UserTagging() override;

        void setFile (const juce::File& f) { file = f; }
        const juce::File& getFile() const noexcept { return file; }

        // Reads the file, with this instance's changes that are not yet written laid over it (they
        // stay pending until a save succeeds). Shown are the entries of listed items (all when
        // itemNames is empty); the entries of names not listed stay in the file as they are, only
        // an item this instance listed before and lists no more has its entry removed.
        void load (const juce::StringArray& itemNames);
        // Writes what the file holds now with this instance's own changes applied (an unreadable
        // file is kept aside and replaced by this instance's tags). False when tagging is off or
        // the write failed (whyNot, when given, then says why); the changes then stay pending.
        bool save (juce::String* whyNot = nullptr);

        juce::StringArray getTags (const juce::String& name) const;
        void setTags (const juce::String& name, const juce::StringArray& tags);
        void removeTags (const juce::String& name);
        juce::StringArray getNames() const;

        // Saves now when a save is due or an earlier one failed.
        void flushPendingSave();

    private:
        void handleAsyncUpdate() override;

        void noteChange (const juce::String& name, const juce::StringArray& tags);

        // One item's change since the last save that succeeded: the tags it had before it (as
        // this instance showed them) and the tags it has now (none: the entry goes). A save
        // applies it to what the file holds then: where the file still has the earlier tags the
        // item gets exactly the new ones; where another instance changed them meanwhile, only
        // the tags this instance added and took away are applied to theirs.
        struct Change
        {
            juce::StringArray before, after;
        };

        static void apply (std::map<juce::String, juce::StringArray>& tags, const juce::String& name, const Change& change);

        ContentSource& owner;
        juce::File file;
        std::map<juce::String, juce::StringArray> tagsByName;
        std::map<juce::String, Change> changes;
        std::unordered_set<juce::String> listedBefore;   // the names of the last load that listed any
        mutable juce::CriticalSection lock;
    };

    // A set of marked item names: "favorites" (side file name + ".favorites") or "pinned" (no file).
    class UserAttributes : private juce::AsyncUpdater
    {
    public:
        UserAttributes (ContentSource& owner, const juce::String& setName);
        ~UserAttributes() override;

        std::function<void()> onChanged;

        void setFile (const juce::File& f) { file = f; }
        const juce::File& getFile() const noexcept { return file; }
        const juce::String& getName() const noexcept { return name; }

        bool contains (const juce::String& itemName) const;
        bool toggle (const juce::String& itemName);
        bool set (const juce::String& itemName, bool on);
        void remove (const juce::String& itemName);
        void rename (const juce::String& oldName, const juce::String& newName);
        // Drops from what this set shows every member that is not among itemNames (exact).
        void prune (const juce::StringArray& itemNames);
        juce::StringArray getMembers() const;   // natural order

        void readFrom (const juce::ValueTree& tree, const juce::StringArray& itemNames);
        // Reads the file, with this instance's additions and removals that are not yet written laid
        // over it (they stay pending until a save succeeds), then prunes to the listed items when
        // itemNames is not empty. Pruning changes only what this set shows: the marks of names
        // this instance does not list stay in the file, only an item this instance listed before
        // and lists no more loses its mark there too.
        void loadFromFile (const juce::StringArray& itemNames);
        juce::ValueTree writeTo() const;
        // Writes what the file holds now with this instance's own additions and removals applied
        // (an unreadable file is kept aside and replaced by this instance's set). False when
        // favourites are off, there is no file, or the write failed (whyNot says why); the
        // changes then stay pending.
        bool saveToFile (juce::String* whyNot = nullptr);

        // Runs the deferred update now when one is due, or an earlier save of the file failed.
        void flushPendingUpdate();

    private:
        void handleAsyncUpdate() override;
        void schedule() { triggerAsyncUpdate(); }

        void noteChange (const juce::String& itemName, bool nowMember);
        bool hasUnsavedChanges() const;

        ContentSource& owner;
        juce::String name;
        juce::File file;
        std::unordered_set<juce::String> members;
        // This instance's own additions and removals since the last save that succeeded. A save
        // applies them to what the file holds then, so another instance's marks stay.
        std::unordered_set<juce::String> added, removed;
        std::unordered_set<juce::String> listedBefore;   // the names of the last load that listed any
        mutable juce::CriticalSection lock;
    };

    ContentSource (ContentHost* owner, const juce::String& name, int type,
                   bool readOnly, bool taggingEnabled, bool favouritesEnabled);
    virtual ~ContentSource();

    //==============================================================================
    virtual bool isRemovable() const                          { return false; }
    virtual bool isDirectorySource() const                    { return false; }
    virtual juce::String getFileExtensions() const            { return {}; }
    virtual juce::String getDefaultDescription() const        { return {}; }
    virtual bool isUserContent() const                        { return ! readOnly; }
    virtual juce::StringArray getPackageTags() const          { return {}; }
    virtual void scan (bool force) = 0;
    // Read and apply: what readItem and readStateText give, applied at once.
    bool loadItemData (const ContentItem& item);
    bool loadItemFromXmlText (const juce::String& text);
    virtual bool writeItemTags (const juce::String&, const juce::StringArray&)  { return false; }
    virtual bool writeItemAuthor (const juce::String&, const juce::String&)     { return false; }
    virtual bool writeItemDescription (const juce::String&, const juce::String&) { return false; }
    virtual bool renameItem (const juce::String&, const juce::String&)          { return false; }
    virtual bool deleteItemFile (const ContentItem&)          { return false; }
    virtual bool saveCurrentAsNewItem (const juce::String&)   { return false; }
    virtual bool overwriteItemWithCurrent (const juce::String&) { return false; }
    virtual bool importItem (const juce::File&, const juce::String&) { return false; }
    virtual juce::String readItemText (const juce::String&)   { return {}; }
    virtual juce::String exportItem (const juce::String&, const juce::File&) { return {}; }
    virtual juce::String currentStateAsText()                 { return {}; }
    virtual bool stripAsteriskMarks (const juce::String&)     { return false; }

    // A load in two parts, so that no lock is held while a file is read: reading and parsing
    // (any thread, the engine untouched), then the returned call, which applies what was read
    // to the engine in one piece (within the caller's preset work, or taking it itself).
    // Empty when the item or text does not read.
    using ReadItem = std::function<bool()>;
    virtual ReadItem readItem (const ContentItem&)             { return {}; }
    virtual ReadItem readStateText (const juce::String&)       { return {}; }

    // An overwrite in two parts: the current state captured now (within the caller's preset
    // work), then the returned call, which writes it over the item's file (outside the lock).
    // Empty when the source stores nothing.
    virtual std::function<bool()> captureForOverwrite (const juce::String&) { return {}; }

    // The instance's state as a load of this source's items changes it, kept now (within the
    // caller's preset work); the returned call puts it back. Preset sources keep who the
    // instance is (values, names and marks, places, what Reload brings back); by default the
    // state text is kept. Empty when nothing can be kept.
    virtual std::function<void()> keepCurrentState();

    // The file an item is stored in, for a kind that keeps each item in a file of its own;
    // otherwise an empty File.
    virtual juce::File getStoredFile (const ContentItem&) const { return {}; }

    enum class Rewrite
    {
        written,
        unreadable,         // left as it is: it does not read
        changedMeanwhile,   // left as it is: another save or program changed its file after it was read
        failed              // not written (a read-only source, a failed write)
    };

    // One item of a rewrite of the whole source, whole: the item read (no lock held); then in
    // one piece of preset work the instance's state kept, the item applied, the state captured
    // for its file and the kept state put back; then the file written and its modified marks
    // stripped (no lock held). A host's restore or save comes before or after that piece, never
    // inside it, and what it restored stays. An item that does not read is left as it is, and
    // so is one whose file another instance saved or another program wrote after the read: each
    // write goes ahead only while the file is still the one that was read (or the one the rewrite
    // wrote) and holds exactly the bytes that were read (or written).
    Rewrite rewriteItem (const ContentItem& item);

    // A save of the browser, whole: saveCurrentAs, then the instance takes the saved item as its
    // loaded one (see keepForSavedItem) unless something changed it since its state was captured
    // (a host's restore on its own thread): then it keeps what it has, and the file holds what
    // was captured. False when the save failed.
    bool saveCurrentAsLoaded (const juce::String& name);

    //==============================================================================
    void refresh (bool force);
    void scheduleRefresh()                                    { refresher.triggerAsyncUpdate(); }
    // A scheduled refresh scans through the derived source: its owner stops it before the
    // source goes (any thread; waits for a refresh running on the message thread).
    void stopScheduledRefresh()                               { refresher.stop(); }
    void updatePinnedFlags();
    void reportFailedSave (const juce::File& file, const juce::String& whyNot);

    juce::Array<ContentItem::Ptr> searchItems (const juce::Array<TagCondition>& groups, const juce::String& text,
                                               bool favouritesOnly, bool pinnedOnly) const;
    ContentItem::Ptr findItem (const juce::String& name) const;
    ContentItem::Ptr findItemExactly (const juce::String& name) const;
    ContentItem::Ptr findItemPreferringExactName (const juce::String& name) const;
    juce::StringArray getItemNames() const;
    juce::Array<ContentItem::Ptr> getItems() const;
    int getNumItems() const;

    bool loadItem (const ContentItem& item);
    // loadItem's first part: the listed record of the item read (see readItem); empty when the
    // source lists no such item or it does not read.
    ReadItem readListedItem (const ContentItem& item);
    bool saveCurrentAs (const juce::String& name);
    juce::String importItemFile (const juce::File& file);
    bool deleteItem (const juce::String& name);
    bool setItemTags (const juce::String& name, const juce::StringArray& tags);

    juce::ValueTree createPinnedStateTree() const;
    void restorePinnedState (const juce::ValueTree& tree);

    // The first of base, base (1), base (2) ... that no item has (exact comparison).
    static juce::String makeUniqueName (const juce::String& base, const juce::StringArray& taken);

    //==============================================================================
    std::function<void()> onRefreshed;
    // Called with what to tell the user when a deferred save of the tag or favourites file
    // failed (on the thread that ran the save; the file keeps what it held).
    std::function<void (const juce::String&)> onSaveFailed;
    ContentHost* const owner;
    juce::StringArray allTags;
    juce::StringArray userTags;
    const juce::String name;
    const int type;
    std::atomic<bool> enabled { true };
    const bool readOnly;
    const bool taggingEnabled;
    const bool favouritesEnabled;

    UserTagging tagging { *this };
    UserAttributes favourites { *this, "favorites" };
    UserAttributes pinned { *this, "pinned" };

protected:
    // List changes for derived kinds; each takes the lock.
    void clearItems();
    void appendItem (ContentItem::Ptr item);
    void setItems (juce::Array<ContentItem::Ptr> newItems);   // a rescan's result, swapped in at once
    void prepareItem (ContentItem& item) { item.source = this; item.ownTags = item.metadata.tags; }
    bool replaceItem (const juce::String& name, ContentItem::Ptr item);
    bool removeItem (const juce::String& name);
    bool listsRecord (const ContentItem& item) const;

    // The instance's state kept now for a save as itemName; the returned call, once the item is
    // saved, makes it the loaded item while the instance still holds what was kept (true), and
    // otherwise changes nothing. Empty for a kind that has none.
    virtual std::function<bool()> keepForSavedItem (const juce::String&) { return {}; }
    // The save that keepForSavedItem began has written its file (or failed).
    virtual void savedAsLoaded() {}

    PresetParameterNames* getParameterNames() const { return owner != nullptr ? owner->getPresetParameterNames() : nullptr; }

    mutable juce::CriticalSection itemLock;

private:
    juce::Array<ContentItem::Ptr> items;
    AsyncNotification refresher;

    JUCE_DECLARE_NON_COPYABLE (ContentSource)
};
