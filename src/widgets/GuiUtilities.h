#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The name itself when it is free, else the name followed by " (n)" for the smallest n from 1
// that is free; names compare case-sensitively.
juce::String makeUniqueName (const juce::String& name, const juce::StringArray& taken);

// Sets a caption whose lines are separated by ";" in the text, without notification;
// returns the number of lines.
int setCaptionText (juce::Label& label, const juce::String& text);

// As setCaptionText; also gives the width of the widest line in the font (0 without lines).
int setCaptionTextMeasured (juce::Label& label, const juce::String& text, const juce::Font& font, float& widestLine);

// Sizes the label to the width (0: its current width) and to the height its word-wrapped
// text needs, borders included.
void getLabelTextHeight (juce::Label& label, int width);

// Makes the items of this id (at any depth) act the moment the user chooses them, inside the
// event that chose them, instead of when the menu hands its result over on a later turn: a
// window the action opens is there, with the keys, before any key typed straight after the
// click is read. The menu's result for such an item is 0. Returns whether an item was found.
bool actWhenChosen (juce::PopupMenu& menu, int itemId, std::function<void()> action);
