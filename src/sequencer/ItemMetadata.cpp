#include "sequencer/ItemMetadata.h"

namespace
{
void addBarSeparated (juce::StringArray& out, const juce::String& text)
{
    // No trimming and empty pieces kept, so a|b|a stays three tags.
    out.addTokens (text, "|", "");
}
} // namespace

juce::StringArray parseTagList (const juce::String& text)
{
    juce::StringArray result;

    if (! text.containsChar (':'))
    {
        addBarSeparated (result, text);
        return result;
    }

    juce::StringArray groups;
    groups.addTokens (text, ";", "");

    for (const auto& group : groups)
    {
        juce::StringArray parts;
        parts.addTokens (group, ":", "");
        const juce::String tagText = parts.size() > 1 ? parts[1] : juce::String();
        addBarSeparated (result, tagText);
    }

    return result;
}

void ItemMetadata::writeTo (juce::ValueTree& tree) const
{
    if (author.isNotEmpty())
        tree.setProperty ("author", author, nullptr);

    if (desc.isNotEmpty())
        tree.setProperty ("desc", desc, nullptr);

    if (! tags.isEmpty())
        tree.setProperty ("tags", tags.joinIntoString ("|"), nullptr);
}

void ItemMetadata::readFrom (const juce::ValueTree& tree)
{
    if (tree.hasProperty ("author"))
        author = tree.getProperty ("author").toString();

    if (tree.hasProperty ("desc"))
        desc = tree.getProperty ("desc").toString();

    if (tree.hasProperty ("tags"))
        tags = parseTagList (tree.getProperty ("tags").toString());
}
