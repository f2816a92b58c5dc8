/*
 * Strips a fixed set of characters from text on its way into a field, keeping the rest in order,
 * and calls the owner's callback once per input however many characters were dropped.
 */
#include "editor/CharactersInputFilter.h"

CharactersInputFilter::CharactersInputFilter (const juce::String& forbiddenCharacters)
    : forbidden (forbiddenCharacters)
{
}

juce::String CharactersInputFilter::filterNewText (juce::TextEditor&, const juce::String& newInput)
{
    juce::String kept;
    bool dropped = false;

    for (auto p = newInput.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (forbidden.containsChar (c))
            dropped = true;
        else
            kept += juce::String::charToString (c);
    }

    if (dropped && onForbiddenCharacter)
        onForbiddenCharacter();

    return kept;
}
