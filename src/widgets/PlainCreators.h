#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Creators of the plain components a GUI description may hold. Each takes the element,
// names the component after its "name", places it at "x", "y" and sizes it to "w", "h".
// None binds a parameter or adds a decoration.
std::unique_ptr<juce::Component> createCheckBox (const juce::ValueTree& element);
std::unique_ptr<juce::Component> createColourEditor (const juce::ValueTree& element);
std::unique_ptr<juce::Component> createComboBox (const juce::ValueTree& element);
std::unique_ptr<juce::Component> createLabel (const juce::ValueTree& element);
std::unique_ptr<juce::Component> createListBox (const juce::ValueTree& element);
std::unique_ptr<juce::Component> createTableListBox (const juce::ValueTree& element);
std::unique_ptr<juce::Component> createTextButton (const juce::ValueTree& element);
std::unique_ptr<juce::Component> createTextEditor (const juce::ValueTree& element);
std::unique_ptr<juce::Component> createTreeView (const juce::ValueTree& element);
