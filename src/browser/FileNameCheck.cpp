/*
 * Tests a proposed item name against a sequence of rules and reports the first one it breaks,
 * turns that result into a sentence for the user, and builds a file path from an accepted name.
 * makeItemFile relies on check for the name and the extension, then on isDirectlyInside for the
 * finished path, and answers with an empty File when either refuses. The functions share no state.
 */
#include "browser/FileNameCheck.h"

namespace FileNameCheck
{
// The order decides which problem is reported: "a/.." gives separator, because the characters are
// walked before ".." is searched for, and "a.." gives doubleDot, not trailingDotOrSpace. Leading
// spaces pass, so a caller that does not want them trims first.
Problem check (const juce::String& name)
{
    if (name.trim().isEmpty())
        return Problem::empty;

    if (name == "." || name == "..")
        return Problem::dotName;

    if (name.length() > maxNameLength)
        return Problem::tooLong;

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c == '/' || c == '\\')
            return Problem::separator;

        if (c < 0x20 || c == 0x7f)
            return Problem::controlCharacter;

        if (juce::String (":*?\"<>|").containsChar (c))
            return Problem::forbiddenCharacter;
    }

    if (name.contains (".."))
        return Problem::doubleDot;

    if (name.endsWithChar ('.') || name.endsWithChar (' '))
        return Problem::trailingDotOrSpace;

    return Problem::none;
}

juce::String describe (Problem problem)
{
    switch (problem)
    {
        case Problem::none:               return {};
        case Problem::empty:              return "The name is empty.";
        case Problem::dotName:            return "The name cannot be \".\" or \"..\".";
        case Problem::doubleDot:          return "The name cannot hold \"..\".";
        case Problem::separator:          return "The name cannot hold \"/\" or \"\\\".";
        case Problem::forbiddenCharacter: return "The name holds a character that is not allowed in file names.";
        case Problem::controlCharacter:   return "The name holds a control character.";
        case Problem::trailingDotOrSpace: return "The name cannot end with a dot or a space.";
        case Problem::tooLong:            return "The name is too long.";
    }

    return {};
}

bool isDirectlyInside (const juce::File& folder, const juce::File& file)
{
    if (folder == juce::File() || file == juce::File())
        return false;

    // juce::File resolves "." and ".." in full paths, so the parent comparison sees the real place.
    const juce::File resolved (file.getFullPathName());
    return resolved.getParentDirectory() == juce::File (folder.getFullPathName());
}

juce::File makeItemFile (const juce::File& folder, const juce::String& name, const juce::String& extension)
{
    if (! isValidName (name) || folder == juce::File())
        return {};

    // The part after the dot must pass the same check as a name, so a lone "." is refused as
    // empty.
    if (extension.isNotEmpty() && (! extension.startsWithChar ('.') || ! isValidName (extension.substring (1))))
        return {};

    const auto file = folder.getChildFile (name + extension);
    return isDirectlyInside (folder, file) ? file : juce::File();
}
} // namespace FileNameCheck
