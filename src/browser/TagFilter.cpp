#include "browser/TagFilter.h"
#include "parameters/SharedIdentifiers.h"
#include "parameters/BoundedXml.h"
#include "content/PackageContent.h"

#include <algorithm>

namespace
{
void addUnique (juce::StringArray& list, const juce::String& s)
{
    if (! list.contains (s))
        list.add (s);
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
    return const_cast<TagFilter*> (this)->findGroup (groupName);
}

void TagFilter::addGroup (const TagGroup& group)
{
    if (findGroup (group.name) != nullptr)
        return;

    const auto existing = getAllTags();

    for (const auto& t : group.tags)
        if (existing.contains (t))
            return;

    // No repeats inside the group either.
    TagGroup g;
    g.name = group.name;
    g.all = group.all;
    for (const auto& t : group.tags)
        addUnique (g.tags, t);

    if (! groups.empty() && groups.back().name.isEmpty())
        groups.insert (groups.end() - 1, g);
    else
        groups.push_back (g);
}

void TagFilter::addGroup (const juce::String& groupName, const juce::StringArray& tags, int all)
{
    addGroup (TagGroup { groupName, tags, all });
}

void TagFilter::addGroups (const TagFilter& other)
{
    // A copy: other may be this filter.
    const auto toAdd = other.groups;

    for (const auto& g : toAdd)
        addGroup (g);
}

bool TagFilter::addTagsToGroup (const juce::StringArray& tags, const juce::String& groupName)
{
    if (tags.isEmpty())
        return false;

    for (auto& g : groups)
    {
        if (g.name == groupName)
        {
            for (const auto& t : tags)
                addUnique (g.tags, t);

            return true;
        }
    }

    addGroup (groupName, tags, 0);
    return true;
}

bool TagFilter::assignNewTags (const juce::StringArray& tags, const juce::String& groupName)
{
    const auto existing = getAllTags();
    juce::StringArray newTags;

    for (const auto& t : tags)
        if (! existing.contains (t))
            addUnique (newTags, t);

    if (newTags.isEmpty())
        return false;

    for (auto& g : groups)
    {
        if (g.name == groupName)
        {
            for (const auto& t : newTags)
                addUnique (g.tags, t);

            return true;
        }
    }

    addGroup (groupName, newTags, 0);
    return true;
}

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
    juce::StringArray tags;

    for (const auto& g : groups)
        for (const auto& t : g.tags)
            addUnique (tags, t);

    return tags;
}

void TagFilter::removeEmptyGroups()
{
    groups.erase (std::remove_if (groups.begin(), groups.end(), [] (const TagGroup& g) { return g.tags.isEmpty(); }),
                  groups.end());
}

void TagFilter::keepOnlyTags (const juce::StringArray& list, bool removeEmpty)
{
    for (auto& g : groups)
    {
        if (g.tags.isEmpty())
            continue;

        juce::StringArray kept;

        if (! list.isEmpty())
            for (const auto& t : g.tags)
                if (list.contains (t))
                    addUnique (kept, t);

        g.tags = kept;
    }

    if (removeEmpty)
        removeEmptyGroups();
}

void TagFilter::removeGroupsNamed (const juce::StringArray& names)
{
    groups.erase (std::remove_if (groups.begin(), groups.end(),
                                  [&] (const TagGroup& g) { return names.contains (g.name); }),
                  groups.end());
}

void TagFilter::removeTags (const juce::StringArray& list)
{
    if (list.isEmpty())
        return;

    for (auto& g : groups)
    {
        juce::StringArray kept;

        for (const auto& t : g.tags)
            if (! list.contains (t))
                kept.add (t);

        g.tags = kept;
    }
}

void TagFilter::restrictTo (const TagFilter& other)
{
    const auto tags = other.getAllTags();

    if (tags.isEmpty())
    {
        groups.clear();
        return;
    }

    keepOnlyTags (tags, true);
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
    const int oldIndex = (int) (g - groups.data());
    const int newIndex = juce::jlimit (0, count - 1, oldIndex + delta);

    if (newIndex == oldIndex)
        return false;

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

        if (g.all == 1)
            child.setProperty ("all", true, nullptr);

        tree.appendChild (child, nullptr);
    }

    return tree;
}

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

    for (const auto& child : tree)
    {
        TagGroup g;
        g.all = (bool) child.getProperty ("all", false) ? 1 : 0;
        g.name = child.getProperty ("name").toString();

        // A group or tag name that could not be written back as the same name is refused.
        if (! isStorableTagName (g.name))
            continue;

        for (const auto& t : parseTagList (child.getProperty ("tags").toString()))
            if (t.isNotEmpty() && isStorableTagName (t))
                g.tags.add (t);

        filter.addGroup (g);
    }

    return filter;
}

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

juce::Array<TagCondition> TagFilter::toConditions() const
{
    juce::Array<TagCondition> conditions;

    for (const auto& g : groups)
        conditions.add (TagCondition { g.tags, g.all });

    return conditions;
}

bool TagFilter::matches (const juce::StringArray& itemTags) const
{
    for (const auto& g : groups)
    {
        if (g.tags.isEmpty())
            continue;

        int found = 0;

        for (const auto& t : g.tags)
            if (itemTags.contains (t))
                ++found;

        if (g.all == 1 ? found != g.tags.size() : found == 0)
            return false;
    }

    return true;
}

void intersectStrings (juce::StringArray& a, const juce::StringArray& b)
{
    if (a.isEmpty())
        return;

    if (b.isEmpty())
    {
        a.clear();
        return;
    }

    juce::StringArray kept;

    for (const auto& s : a)
        if (b.contains (s))
            addUnique (kept, s);

    a = kept;
}

juce::StringArray intersectStrings (const juce::StringArray& a, const juce::StringArray& b, bool)
{
    auto copy = a;
    intersectStrings (copy, b);
    return copy;
}

TagFilter readFilterEntry (const PackageContent& package)
{
    if (! package.getPackage().isValid())
        return {};

    auto stream = package.getPackage().createStreamForEntry (".filter");

    if (stream == nullptr)
        return {};

    juce::MemoryBlock data;

    if (! BoundedXml::readData (*stream, data, BoundedXml::maxSettingsBytes))
        return {};

    return TagFilter::fromXmlText (BoundedXml::decodeText (data.getData(), data.getSize()));
}
