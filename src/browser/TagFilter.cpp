/*
 * Keeps an ordered list of named tag groups, edits it, matches items against it and converts it to
 * and from a value tree or XML text. Added groups go through addGroupsInTurn, which refuses taken
 * names and tags, and then placeGroup, which keeps a nameless last group at the end. Stored text
 * takes the same route after a size-bounded parse, so a loaded filter obeys the same rules as one
 * built by hand. Bulk operations look tags up in DistinctStrings sets instead of scanning arrays.
 * The find methods return pointers into the group vector, which adding, removing or moving groups
 * can invalidate.
 */
#include "browser/TagFilter.h"
#include "parameters/SharedIdentifiers.h"
#include "parameters/BoundedXml.h"
#include "content/PackageContent.h"

#include <algorithm>
#include <unordered_set>

namespace
{
// The texts of list, without repeats, in first-seen order.
juce::StringArray withoutRepeats (const juce::StringArray& list)
{
    return DistinctStrings (list).getArray();
}

// The tags of every group, for constant-time lookups.
DistinctStrings tagsOf (const std::vector<TagGroup>& groups)
{
    DistinctStrings all;

    for (const auto& g : groups)
        all.addAll (g.tags);

    return all;
}

// Appends to list each of tags it does not hold yet.
void addAllUnique (juce::StringArray& list, const juce::StringArray& tags)
{
    // The set mirrors list, so repeats within tags are dropped as well as texts list already
    // holds.
    DistinctStrings merged (list);

    for (const auto& t : tags)
        if (merged.add (t))
            list.add (t);
}
} // namespace

TagGroup* TagFilter::findGroup (const juce::String& groupName)
{
    for (auto& g : groups)
        if (g.name.equalsIgnoreCase (groupName))
            return &g;

    return nullptr;
}

const TagGroup* TagFilter::findGroup (const juce::String& groupName) const
{
    // The cast lets both overloads share one search, which itself changes nothing.
    return const_cast<TagFilter*> (this)->findGroup (groupName);
}

void TagFilter::addGroup (const TagGroup& group)
{
    addGroupsInTurn ({ group });
}

// A nameless group in last place stays last: adding B to (A, nameless) gives (A, B, nameless).
void TagFilter::placeGroup (TagGroup g)
{
    if (! groups.empty() && groups.back().name.isEmpty())
        groups.insert (groups.end() - 1, std::move (g));
    else
        groups.push_back (std::move (g));
}

void TagFilter::addGroup (const juce::String& groupName, const juce::StringArray& tags, int all)
{
    addGroup (TagGroup { groupName, tags, all });
}

void TagFilter::addGroups (const TagFilter& other)
{
    addGroupsInTurn (std::vector<TagGroup> (other.groups));   // a copy: other may be this filter
}

void TagFilter::addGroupsInTurn (std::vector<TagGroup> toAdd)
{
    // A group whose name is taken (ignoring case) or that holds a tag already held is left out;
    // the others go in without repeats. The names (by their upper-case form, as equalsIgnoreCase
    // compares them character by character) and the tags held so far are each kept in one set,
    // so that many groups take linear time.
    std::unordered_set<juce::String> names;
    auto existing = tagsOf (groups);

    for (const auto& g : groups)
        names.insert (g.name.toUpperCase());

    for (auto& group : toAdd)
    {
        // Taken before the name is moved out of group further down.
        auto key = group.name.toUpperCase();

        // One clash refuses the whole group: with kick and snare held, a new group of snare and
        // hat is left out and hat is not added either.
        if (names.count (key) != 0
            || std::any_of (group.tags.begin(), group.tags.end(), [&] (const juce::String& t) { return existing.contains (t); }))
            continue;

        TagGroup g { std::move (group.name), withoutRepeats (group.tags), group.all };
        // The sets grow with each accepted group, so clashes within toAdd are caught too and the
        // earlier group wins.
        existing.addAll (g.tags);
        names.insert (std::move (key));
        placeGroup (std::move (g));
    }
}

// Adds to the group whose name matches exactly, even when a tag is already in another group;
// otherwise a new group is tried under addGroup's rules. The result says only whether tags held
// anything, not whether the filter changed.
bool TagFilter::addTagsToGroup (const juce::StringArray& tags, const juce::String& groupName)
{
    if (tags.isEmpty())
        return false;

    for (auto& g : groups)
    {
        if (g.name == groupName)
        {
            addAllUnique (g.tags, tags);
            return true;
        }
    }

    addGroup (groupName, tags, 0);
    return true;
}

// Places only tags that no group holds yet and returns false when there are none.
bool TagFilter::assignNewTags (const juce::StringArray& tags, const juce::String& groupName)
{
    auto known = tagsOf (groups);
    juce::StringArray newTags;

    // Adding to known as it goes drops held tags and repeats in one pass: with kick held, the list
    // kick, hat, hat leaves just hat.
    for (const auto& t : tags)
        if (known.add (t))
            newTags.add (t);

    if (newTags.isEmpty())
        return false;

    // The new tags are in no group and hold no repeats: they go in as they are.
    for (auto& g : groups)
    {
        if (g.name == groupName)
        {
            g.tags.addArray (newTags);
            return true;
        }
    }

    // addGroup's rules: a name taken ignoring case refuses the group.
    if (findGroup (groupName) == nullptr)
        placeGroup ({ groupName, std::move (newTags), 0 });

    return true;
}

// The order of groups and of their tags counts, as does case. The filter's own name is not
// compared.
bool TagFilter::equals (const TagFilter& other) const
{
    if (groups.size() != other.groups.size())
        return false;

    for (size_t i = 0; i < groups.size(); ++i)
    {
        const auto& a = groups[i];
        const auto& b = other.groups[i];

        if (a.name != b.name || a.all != b.all || a.tags != b.tags)
            return false;
    }

    return true;
}

juce::StringArray TagFilter::getGroupNames() const
{
    juce::StringArray names;

    for (const auto& g : groups)
        names.add (g.name);

    return names;
}

juce::StringArray TagFilter::getAllTags() const
{
    return tagsOf (groups).getArray();
}

void TagFilter::removeEmptyGroups()
{
    groups.erase (std::remove_if (groups.begin(), groups.end(), [] (const TagGroup& g) { return g.tags.isEmpty(); }),
                  groups.end());
}

// Kept tags stay in their group's order, not the order of list. An empty list empties every group,
// and removeEmpty then decides whether the groups themselves go.
void TagFilter::keepOnlyTags (const juce::StringArray& list, bool removeEmpty)
{
    const DistinctStrings wanted (list);

    for (auto& g : groups)
    {
        if (g.tags.isEmpty())
            continue;

        DistinctStrings kept;

        if (! list.isEmpty())
            for (const auto& t : g.tags)
                if (wanted.contains (t))
                    kept.add (t);

        g.tags = kept.getArray();
    }

    if (removeEmpty)
        removeEmptyGroups();
}

// Names are compared with case here, unlike in findGroup.
void TagFilter::removeGroupsNamed (const juce::StringArray& names)
{
    groups.erase (std::remove_if (groups.begin(), groups.end(),
                                  [&] (const TagGroup& g) { return names.contains (g.name); }),
                  groups.end());
}

// A group that loses all its tags stays in the filter, where matches passes over it;
// removeEmptyGroups takes it out.
void TagFilter::removeTags (const juce::StringArray& list)
{
    if (list.isEmpty())
        return;

    const DistinctStrings removed (list);

    for (auto& g : groups)
    {
        juce::StringArray kept;

        for (const auto& t : g.tags)
            if (! removed.contains (t))
                kept.add (t);

        g.tags = kept;
    }
}

void TagFilter::restrictTo (const TagFilter& other)
{
    // The tags of this filter that other holds, found by looking other's tags up among this
    // filter's (a small selection restricted to a huge design makes no huge set). When other
    // has none of them, or no tags at all, every group goes.
    const auto mine = tagsOf (groups);
    DistinctStrings present;

    if (mine.size() > 0)
        for (const auto& g : other.groups)
            for (const auto& t : g.tags)
                if (mine.contains (t))
                    present.add (t);

    // The names of other's groups play no part. With A holding kick and snare and B holding hat,
    // an other that holds just snare leaves A with snare and drops B.
    keepOnlyTags (present.getArray(), true);
}

TagFilter TagFilter::restrictedCopy (const TagFilter& other) const
{
    auto copy = *this;
    copy.restrictTo (other);
    return copy;
}

TagGroup* TagFilter::findGroupOfTag (const juce::String& tag)
{
    for (auto& g : groups)
        if (g.tags.contains (tag))
            return &g;

    return nullptr;
}

const TagGroup* TagFilter::findGroupOfTag (const juce::String& tag) const
{
    return const_cast<TagFilter*> (this)->findGroupOfTag (tag);
}

// Takes the tag from the first group that holds it; a null target simply removes it. No group is
// added or removed, so a target pointing into this filter stays valid throughout. Moving a tag to
// its own group puts it last.
bool TagFilter::moveTag (const juce::String& tag, TagGroup* target)
{
    auto* from = findGroupOfTag (tag);

    if (from == nullptr)
        return false;

    from->tags.removeString (tag, true);

    if (target != nullptr && ! target->tags.contains (tag))
        target->tags.add (tag);

    return true;
}

bool TagFilter::moveGroup (const juce::String& groupName, int delta)
{
    auto* g = findGroup (groupName);

    if (g == nullptr)
        return false;

    const int count = (int) groups.size();
    // The groups lie contiguously in the vector, so the pointer difference is the index.
    const int oldIndex = (int) (g - groups.data());
    // Steps past either end are clamped: of three groups, the first moved by 5 lands at index 2,
    // and moved by -1 it stays put and the call returns false.
    const int newIndex = juce::jlimit (0, count - 1, oldIndex + delta);

    if (newIndex == oldIndex)
        return false;

    // Copied before the erase, which overwrites or destroys the original. newIndex counts
    // positions after the erase: moving A by 1 in A, B, C leaves B, C and then gives B, A, C.
    auto moved = groups[(size_t) oldIndex];
    groups.erase (groups.begin() + oldIndex);
    groups.insert (groups.begin() + newIndex, moved);
    return true;
}

juce::ValueTree TagFilter::toValueTree() const
{
    juce::ValueTree tree (SharedIdentifiers::filterType());

    if (name.isNotEmpty())
        tree.setProperty ("name", name, nullptr);

    for (const auto& g : groups)
    {
        juce::ValueTree child ("group");
        child.setProperty ("name", g.name, nullptr);
        child.setProperty ("tags", g.tags.joinIntoString ("|"), nullptr);

        // Written only for 1, since fromValueTree reads a missing property as 0.
        if (g.all == 1)
            child.setProperty ("all", true, nullptr);

        tree.appendChild (child, nullptr);
    }

    return tree;
}

// Returns the message for the first tag over the limit, or an empty string when all fit; a tag of
// exactly the maximum length passes.
juce::String refuseLongTags (const juce::StringArray& tags, bool adding)
{
    for (const auto& t : tags)
        if (t.length() > TagLimits::maxTagLength)
            return "A tag can have at most " + juce::String (TagLimits::maxTagLength) + " characters. This one has "
                   + juce::String (t.length()) + (adding ? ", so it was not added." : ", so the tag keeps its name.");

    return {};
}

// Tags are joined with "|" when written, so a tag holding that character would not come back as
// one tag.
bool isStorableTagName (const juce::String& text)
{
    return ! text.containsAnyOf ("|;");
}

TagFilter TagFilter::fromValueTree (const juce::ValueTree& tree)
{
    TagFilter filter;

    if (! tree.hasType (SharedIdentifiers::filterType()))
        return filter;

    filter.name = tree.getProperty ("name").toString();
    std::vector<TagGroup> read;

    for (const auto& child : tree)
    {
        TagGroup g;
        g.all = (bool) child.getProperty ("all", false) ? 1 : 0;
        g.name = child.getProperty ("name").toString();

        // A group or tag name that could not be written back as the same name is refused.
        if (! isStorableTagName (g.name))
            continue;

        // An unstorable tag is dropped on its own, while an unstorable group name drops the whole
        // group. A group left without tags is still read.
        for (const auto& t : parseTagList (child.getProperty ("tags").toString()))
            if (t.isNotEmpty() && isStorableTagName (t))
                g.tags.add (t);

        read.push_back (std::move (g));
    }

    // As addGroup one after another, in linear time.
    filter.addGroupsInTurn (std::move (read));
    return filter;
}

// Text that cannot be parsed gives an empty filter, which the caller cannot tell from a stored
// filter without groups.
TagFilter TagFilter::fromXmlText (const juce::String& text)
{
    auto xml = BoundedXml::parse (text, BoundedXml::maxSettingsBytes);

    if (xml == nullptr)
        return {};

    return fromValueTree (juce::ValueTree::fromXml (*xml));
}

juce::String TagFilter::toXmlText() const
{
    return toValueTree().toXmlString();
}

// Groups without tags give conditions too, so conditions and groups share the same indices.
juce::Array<TagCondition> TagFilter::toConditions() const
{
    juce::Array<TagCondition> conditions;

    for (const auto& g : groups)
        conditions.add (TagCondition { g.tags, g.all });

    return conditions;
}

// Every group with tags must be satisfied, so a filter with no groups, or only empty ones, matches
// any item.
bool TagFilter::matches (const juce::StringArray& itemTags) const
{
    // A short list is searched directly; a long one once put into a set.
    const bool longList = itemTags.size() > 16;
    const DistinctStrings carriedSet (longList ? itemTags : juce::StringArray());
    const auto carries = [&] (const juce::String& t) { return longList ? carriedSet.contains (t) : itemTags.contains (t); };

    for (const auto& g : groups)
    {
        if (g.tags.isEmpty())
            continue;

        int found = 0;

        for (const auto& t : g.tags)
            if (carries (t))
                ++found;

        // For a group of kick and snare, an item carrying just kick gives found = 1: enough when
        // all is 0, but not when all is 1, which needs 2.
        if (g.all == 1 ? found != g.tags.size() : found == 0)
            return false;
    }

    return true;
}

// Keeps a's order and drops its repeats: x, y, x against x leaves a single x.
void intersectStrings (juce::StringArray& a, const juce::StringArray& b)
{
    if (a.isEmpty())
        return;

    if (b.isEmpty())
    {
        a.clear();
        return;
    }

    const DistinctStrings inB (b);
    DistinctStrings kept;

    for (const auto& s : a)
        if (inB.contains (s))
            kept.add (s);

    a = kept.getArray();
}

// Leaves a untouched and returns the result. The unnamed bool has no effect on it; it sets this
// overload apart from the one that changes a.
juce::StringArray intersectStrings (const juce::StringArray& a, const juce::StringArray& b, bool)
{
    auto copy = a;
    intersectStrings (copy, b);
    return copy;
}

// An invalid package, a missing entry and a failed read all give an empty filter, so callers need
// no error handling of their own.
TagFilter readFilterEntry (const PackageContent& package)
{
    if (! package.getPackage().isValid())
        return {};

    auto stream = package.getPackage().createStreamForEntry (".filter");

    if (stream == nullptr)
        return {};

    juce::MemoryBlock data;

    // The size limit is applied while reading, before the data is decoded to text, and fromXmlText
    // passes the same limit to the parser.
    if (! BoundedXml::readData (*stream, data, BoundedXml::maxSettingsBytes))
        return {};

    return TagFilter::fromXmlText (BoundedXml::decodeText (data.getData(), data.getSize()));
}
