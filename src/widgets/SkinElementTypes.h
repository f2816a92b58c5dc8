#pragma once

#include <juce_core/juce_core.h>

// Element types of a GUI description: the XML tags the factory knows. Held as
// identifiers so a type test compares pooled strings.
namespace SkinElementTypes
{
inline const juce::Identifier Panel { "Panel" };
inline const juce::Identifier EnumDisplay { "EnumDisplay" };
inline const juce::Identifier ImgAnim { "ImgAnim" };
inline const juce::Identifier ImgButton { "ImgButton" };
inline const juce::Identifier ImgKeyboard { "ImgKeyboard" };
inline const juce::Identifier ImgKnob { "ImgKnob" };
inline const juce::Identifier ImgMixer { "ImgMixer" };
inline const juce::Identifier ImgPictureDisplay { "ImgPictureDisplay" };
inline const juce::Identifier ImgSwitch { "ImgSwitch" };
inline const juce::Identifier ImgSlider { "ImgSlider" };
inline const juce::Identifier NumericDisplay { "NumericDisplay" };
inline const juce::Identifier PresetNameDisplay { "PresetNameDisplay" };
inline const juce::Identifier TextDisplay { "TextDisplay" };
inline const juce::Identifier Include { "Include" };
inline const juce::Identifier RoomVisualizer { "RoomVisualizer" };
inline const juce::Identifier CheckBox { "CheckBox" };
inline const juce::Identifier ColourEditor { "ColourEditor" };
inline const juce::Identifier ComboBox { "ComboBox" };
inline const juce::Identifier Label { "Label" };
inline const juce::Identifier ListBox { "ListBox" };
inline const juce::Identifier Table { "Table" };
inline const juce::Identifier TextButton { "TextButton" };
inline const juce::Identifier TextEditor { "TextEditor" };
inline const juce::Identifier TreeView { "TreeView" };

// Root of a description.
inline const juce::Identifier PluginEditor { "PluginEditor" };
// Decoration child of a widget element.
inline const juce::Identifier Container { "Container" };
} // namespace SkinElementTypes

// Attribute names shared by the elements (compared exactly).
namespace SkinAttributes
{
inline const juce::Identifier name { "name" };
inline const juce::Identifier x { "x" };
inline const juce::Identifier y { "y" };
inline const juce::Identifier w { "w" };
inline const juce::Identifier h { "h" };
inline const juce::Identifier param { "param" };
inline const juce::Identifier img { "img" };
inline const juce::Identifier text { "text" };
inline const juce::Identifier font { "font" };

// Description root.
inline const juce::Identifier id { "id" };
inline const juce::Identifier guiVer { "gui_ver" };
inline const juce::Identifier application { "application" };

// Plain creators.
inline const juce::Identifier justification { "justification" };
inline const juce::Identifier txtCol { "txtCol" };
inline const juce::Identifier bkgCol { "bkgCol" };
inline const juce::Identifier bold { "bold" };
inline const juce::Identifier underline { "underline" };
inline const juce::Identifier italic { "italic" };
inline const juce::Identifier toggleState { "toggleState" };
inline const juce::Identifier keyboardFocus { "keyboardFocus" };
inline const juce::Identifier placeholder { "placeholder" };
inline const juce::Identifier readOnly { "readOnly" };
inline const juce::Identifier multiline { "multiline" };
inline const juce::Identifier inputChars { "inputChars" };
inline const juce::Identifier inputLen { "inputLen" };
inline const juce::Identifier selectAll { "selectAll" };
} // namespace SkinAttributes
