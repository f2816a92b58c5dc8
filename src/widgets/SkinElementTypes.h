#pragma once

#include <juce_core/juce_core.h>

#include "parameters/SharedIdentifiers.h"

// Element types of a GUI description: the XML tags the factory knows, the process-wide shared
// identifiers (a type test compares pooled strings).
namespace SkinElementTypes
{
using namespace SharedIdentifiers::ElementType;

// Root of a description.
inline const juce::Identifier PluginEditor { SharedIdentifiers::pluginEditorTag() };
// Decoration child of a widget element.
inline const juce::Identifier& Container = SharedIdentifiers::FrameContainerType::Container;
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
inline const juce::Identifier& guiVer = SharedIdentifiers::guiVersionProperty();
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
