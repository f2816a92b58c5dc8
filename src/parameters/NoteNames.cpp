/*
 * Converts MIDI note numbers to three-character names and back. Each part takes one character,
 * which is why octave 10 is "H" and why parsing can read fixed positions. Octaves count from 0:
 * note 0 is "C-0", 60 is "C-5" and 127 is "G-H".
 */
#include "parameters/NoteNames.h"

namespace NoteNames
{
juce::String noteLetterName (int note)
{
    static const char* const letters[] = { "C", "C", "D", "D", "E", "F", "F", "G", "G", "A", "A", "B" };
    // Adding 12 keeps the index in range for negative notes: -1 % 12 is -1, which becomes 11, "B".
    return letters[((note % 12) + 12) % 12];
}

bool isNaturalNote (int note)
{
    switch (((note % 12) + 12) % 12)
    {
        case 1: case 3: case 6: case 8: case 10: return false;
        default: return true;
    }
}

juce::String noteNumberToName (int note)
{
    if (note < 0 || note > 127)
        return {};

    const int octave = note / 12;
    const juce::String octaveText = octave == 10 ? juce::String ("H") : juce::String (octave);
    return noteLetterName (note) + (isNaturalNote (note) ? "-" : "#") + octaveText;
}

int parseNoteName (const juce::String& text)
{
    if (text.length() != 3)
        return -1;

    const auto accidental = text[1];
    if (accidental != '-' && accidental != '#')
        return -1;

    int pitch = 0;
    switch (text[0])
    {
        case 'C': pitch = 0; break;
        case 'D': pitch = 2; break;
        case 'E': pitch = 4; break;
        case 'F': pitch = 5; break;
        case 'G': pitch = 7; break;
        case 'A': pitch = 9; break;
        case 'B': pitch = 11; break;
        default: return -1;
    }

    // E and B have no sharp, so the sign is ignored there: "E#4" gives 52, the same as "E-4".
    if (accidental == '#' && pitch != 4 && pitch != 11)
        ++pitch;

    const auto o = text[2];
    int octave = 0;
    if (o >= '0' && o <= '9')
        octave = (int) (o - '0');
    else if (o == 'H')
        octave = 10;
    else
        return -1;

    // Names above the MIDI range are held at its top: "B-H" would be 131.
    return juce::jmin (127, pitch + 12 * octave);
}
} // namespace NoteNames
