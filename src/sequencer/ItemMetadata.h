#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <unordered_set>

// Descriptive record carried by content items, presets and patterns.
struct ItemMetadata
{
    juce::StringArray tags;
    juce::String author;
    juce::String desc;
    juce::String location; // source name + "/" + item name; run time only, never written

    // Writes "author", "desc" and "tags" (joined with "|"), each only when not empty.
    void writeTo (juce::ValueTree& tree) const;

    // Reads the properties the tree has; absent ones leave the field unchanged.
    void readFrom (const juce::ValueTree& tree);

    bool operator== (const ItemMetadata& other) const
    {
        return tags == other.tags && author == other.author && desc == other.desc && location == other.location;
    }
    bool operator!= (const ItemMetadata& other) const { return ! operator== (other); }
};

// What a person may give one item when tagging it: more tags, or a longer tag, are refused
// where they are entered, with a message. Readers never apply these bounds: a file, a tag
// design or a tag side file keeps every tag it holds when it is read and written back.
namespace TagLimits
{
constexpr int maxTagsPerItem = 100;
constexpr int maxTagLength = 100;
} // namespace TagLimits

// Reads a tag list: plain "a|b|c", or the older grouped "group:a|b;other:c" form. Every tag is
// kept, however many and however long: one pass over the text, whose size the file reader bounds.
juce::StringArray parseTagList (const juce::String& text);

// Distinct texts in the order they were first added (exact comparison); adding and
// looking up take constant time, so merging many tag lists stays linear.
class DistinctStrings
{
public:
    DistinctStrings() = default;
    explicit DistinctStrings (const juce::StringArray& start)
    {
        seen.reserve ((size_t) start.size());
        addAll (start);
    }

    // True when the text was not there yet (it is then appended).
    bool add (const juce::String& text)
    {
        if (! seen.insert (text).second)
            return false;

        list.add (text);
        return true;
    }

    void addAll (const juce::StringArray& texts)
    {
        for (const auto& t : texts)
            add (t);
    }

    bool contains (const juce::String& text) const { return seen.count (text) != 0; }
    int size() const noexcept { return list.size(); }
    const juce::StringArray& getArray() const noexcept { return list; }

private:
    juce::StringArray list;
    std::unordered_set<juce::String> seen;
};
