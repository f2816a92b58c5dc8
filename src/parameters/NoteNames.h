#pragma once

#include <juce_core/juce_core.h>

// Three-character names of MIDI notes: letter, "-" or "#", octave "0" to "9" or "H".
namespace NoteNames
{
juce::String noteNumberToName (int note);
int parseNoteName (const juce::String& text);
juce::String noteLetterName (int note);
bool isNaturalNote (int note);
} // namespace NoteNames
