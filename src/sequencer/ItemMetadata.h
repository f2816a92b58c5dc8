#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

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

// Reads a tag list: plain "a|b|c", or the older grouped "group:a|b;other:c" form.
juce::StringArray parseTagList (const juce::String& text);
