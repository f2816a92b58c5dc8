#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include "content/ContentSource.h"

#include <vector>

class PackageContent;

// A named group of tags. The empty name is the group of the tags no named group holds.
struct TagGroup
{
    juce::String name;
    juce::StringArray tags;
    int all = 0;   // 1: an item needs every tag ("All"); 0: at least one ("Any")
};

// Tag groups in display order: the design of the groups, a tag selection, or saved filter data.
// Groups are found by name ignoring case, tags compare exactly. Nothing here reports errors:
// refused or unknown names leave the filter as it was, and the boolean results say whether
// anything changed.
//
// Kept by the operations: no two group names equal ignoring case, a tag in at most one group,
// the unnamed group (when there is one) last.
struct TagFilter
{
    juce::String name;
    std::vector<TagGroup> groups;

    TagGroup* findGroup (const juce::String& groupName);
    const TagGroup* findGroup (const juce::String& groupName) const;

    void addGroup (const TagGroup& group);
    void addGroup (const juce::String& groupName, const juce::StringArray& tags, int all);
    // addGroup for each group of other in turn (taking linear time in the groups and tags).
    void addGroups (const TagFilter& other);

    bool addTagsToGroup (const juce::StringArray& tags, const juce::String& groupName);
    bool assignNewTags (const juce::StringArray& tags, const juce::String& groupName);

    // The groups (names, tags in order, all flags); the filters' own names are not compared.
    bool equals (const TagFilter& other) const;

    juce::StringArray getGroupNames() const;
    // Every tag of every group, in order, without repeats.
    juce::StringArray getAllTags() const;

    void removeEmptyGroups();
    void keepOnlyTags (const juce::StringArray& list, bool removeEmpty);
    void removeGroupsNamed (const juce::StringArray& names);
    void removeTags (const juce::StringArray& list);
    void restrictTo (const TagFilter& other);
    TagFilter restrictedCopy (const TagFilter& other) const;

    TagGroup* findGroupOfTag (const juce::String& tag);
    const TagGroup* findGroupOfTag (const juce::String& tag) const;
    bool moveTag (const juce::String& tag, TagGroup* target);
    bool moveGroup (const juce::String& groupName, int delta);

    // The "Filter" tree: "name" (when set), one "group" child per group with "name", "tags"
    // ("|"-joined) and "all" = true for All groups only.
    juce::ValueTree toValueTree() const;
    // Reads a "Filter" tree; anything else gives an empty filter. Group names and tags holding
    // "|" or ";" are refused: they could not be written back as the same names.
    static TagFilter fromValueTree (const juce::ValueTree& tree);
    // Parses XML text, then fromValueTree; text that does not parse gives an empty filter.
    static TagFilter fromXmlText (const juce::String& text);
    // XML text of toValueTree with JUCE's default format (declaration, wrap 60, CR LF).
    juce::String toXmlText() const;

    // addGroup for each of the groups in turn.
    void addGroupsInTurn (std::vector<TagGroup> toAdd);
    // Appends a group, before the unnamed group where that is last (it stays last).
    void placeGroup (TagGroup group);

    // The search form of the filter for ContentSource::searchItems.
    juce::Array<TagCondition> toConditions() const;

    // Whether a tag list satisfies every group that has tags (groups without tags are ignored).
    bool matches (const juce::StringArray& itemTags) const;
};

// Keeps, in a's order and without repeats, the strings b holds exactly; empty b clears a.
void intersectStrings (juce::StringArray& a, const juce::StringArray& b);
juce::StringArray intersectStrings (const juce::StringArray& a, const juce::StringArray& b, bool copying);

// The entry bound on a tag's length, the same wherever a person types or renames a tag: the text
// telling why, when one of the tags is longer than TagLimits::maxTagLength ("so it was not added"
// when adding, "so the tag keeps its name" when renaming); empty when they may be kept.
juce::String refuseLongTags (const juce::StringArray& tags, bool adding);

// True for a tag or group name read from a file that can be kept ("|" and ";" are refused).
bool isStorableTagName (const juce::String& name);

// The tag-group design a factory package carries in its ".filter" entry; empty when there is
// none or the package did not open. ("__desc__" is never read this way.)
TagFilter readFilterEntry (const PackageContent& package);
