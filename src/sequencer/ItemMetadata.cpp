#include "sequencer/ItemMetadata.h"

namespace
{
// Calls add for each piece of [start, end) between separators, empty pieces included.
template <typename Add>
void forEachPiece (juce::CharPointer_UTF8 start, juce::CharPointer_UTF8 end, juce::juce_wchar separator, Add&& add)
{
    auto pieceStart = start;

    for (auto p = start;; )
    {
        if (p == end || *p == separator)
        {
            add (pieceStart, p);

            if (p == end)
                return;

            ++p;
            pieceStart = p;
        }
        else
        {
            ++p;
        }
    }
}

// Appends the "|"-separated tags of [start, end): no trimming and empty pieces kept, so
// a|b|a stays three tags.
void addBarSeparated (juce::StringArray& out, juce::CharPointer_UTF8 start, juce::CharPointer_UTF8 end)
{
    forEachPiece (start, end, '|', [&out] (juce::CharPointer_UTF8 from, juce::CharPointer_UTF8 to)
    {
        out.add (juce::String (from, to));
    });
}
} // namespace

juce::StringArray parseTagList (const juce::String& text)
{
    juce::StringArray result;
    const auto start = text.getCharPointer();
    const auto end = start.findTerminatingNull();

    if (! text.containsChar (':'))
    {
        if (text.isNotEmpty())
            addBarSeparated (result, start, end);

        return result;
    }

    // Groups at ";", each "name:tags"; the tags are the text between the first ":" and the
    // next one (or the group's end).
    forEachPiece (start, end, ';', [&result] (juce::CharPointer_UTF8 from, juce::CharPointer_UTF8 to)
    {
        auto colon = from;

        while (colon != to && *colon != ':')
            ++colon;

        if (colon == to)
            return;

        auto tagsEnd = colon + 1;

        while (tagsEnd != to && *tagsEnd != ':')
            ++tagsEnd;

        if (colon + 1 != tagsEnd)
            addBarSeparated (result, colon + 1, tagsEnd);
    });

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
