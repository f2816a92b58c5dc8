#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Readers that turn the attribute texts of a GUI description into values. All are pure and
// never fail: a missing or malformed text gives the reader's default.

// The integer at the start of a text: leading white space and one sign accepted, stops at
// the first non-digit, 0 without digits. Saturates at the int range instead of wrapping.
int parseLeadingInteger (const juce::String& text);

// Justification name (exact case) to juce::Justification flags; 9 (top-left) otherwise.
int parseJustification (const juce::String& text);

// "v" gives v four times; "a;b;c;d" gives the first four fields (missing fields 0), in the
// order written. Callers store them as top, left, bottom, right.
struct BorderSizeValues
{
    int values[4] {};
    int operator[] (int i) const noexcept { return values[i]; }
};
BorderSizeValues parseBorderSize (const juce::String& text);

// "v" gives (v, v); "a;b" gives (min, max) of the two; empty gives (0, 0).
juce::Range<int> parseIntRange (const juce::String& text);

// "major.minor.patch" packed into 0xMMmmpp (each part masked to 8 bits).
int parseVersionNumber (const juce::String& text);

// A GUID in 8-4-4-4-12 form to its 16 bytes in text order; zero-padded when short.
juce::Uuid parseGuidString (const juce::String& text);

// Hexadecimal digits collected left to right, other characters skipped (AARRGGBB).
juce::Colour parseColour (const juce::String& text);

// Hexadecimal value of a text with non-hexadecimal characters skipped ("gui_ver").
int parseHexValue (const juce::String& text);

// Attribute access on an element. Integers use parseLeadingInteger; missing means 0, empty
// text or false.
juce::String readText (const juce::ValueTree& element, const juce::Identifier& attribute);
int readInt (const juce::ValueTree& element, const juce::Identifier& attribute);
bool readBool (const juce::ValueTree& element, const juce::Identifier& attribute);

// "x" and "y", clamped to +-SkinLimits::maxCoordinate.
juce::Point<int> readPosition (const juce::ValueTree& element);

// A size attribute ("w", "h" or another), clamped to [0, SkinLimits::maxComponentSize].
int readSize (const juce::ValueTree& element, const juce::Identifier& attribute);

// "w" and "h" as readSize reads them.
juce::Point<int> readSizeWH (const juce::ValueTree& element);

// Clamps a size computed from skin numbers (an image's frame size, a sum of margins).
int clampComponentSize (int size) noexcept;
