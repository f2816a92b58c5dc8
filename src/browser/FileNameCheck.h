#pragma once

#include <juce_core/juce_core.h>

// The one check every name that becomes a file goes through (save, rename, import, export,
// drag-out, legacy import): a name from a dialog, a dropped file or a package must never
// reach outside its folder or make a file the system cannot handle.
namespace FileNameCheck
{
enum class Problem
{
    none,
    empty,              // nothing but white space
    dotName,            // "." or ".."
    doubleDot,          // ".." anywhere: the content folders refuse such names
    separator,          // "/" or "\"
    forbiddenCharacter, // : * ? " < > |
    controlCharacter,   // below 0x20 or 0x7f
    trailingDotOrSpace, // the file systems that drop them would give another name
    tooLong             // more than maxNameLength characters
};

// Characters of a name, the extension not included.
constexpr int maxNameLength = 200;

// What is wrong with the item name (without extension); Problem::none when it can be used.
Problem check (const juce::String& name);
inline bool isValidName (const juce::String& name) { return check (name) == Problem::none; }

// A short text for the user; empty for Problem::none.
juce::String describe (Problem problem);

// True when the file lies directly in the folder (after resolving "." and "..").
bool isDirectlyInside (const juce::File& folder, const juce::File& file);

// folder / (name + extension) when the name passes the check and the result lies directly in
// the folder; an empty File otherwise. The extension is given with its dot (".bvkit") or empty.
juce::File makeItemFile (const juce::File& folder, const juce::String& name, const juce::String& extension);
} // namespace FileNameCheck
