#pragma once

#include <juce_graphics/juce_graphics.h>

// Process-wide fixed names, extensions, tree types, fonts and look-and-feel constants.
// Each is created on first use and never changes, so readers need no lock.
namespace SharedIdentifiers
{
// Content library and packages
const juce::String& packageDescriptorEntry();   // "__desc__"
const juce::String& contentSourceType();        // "ContentSource"
const juce::String& taggingExtension();         // ".tagging"
const juce::String& userAttributesType();       // "UserAttributes"

// Skins and GUI descriptions
const juce::String& pluginEditorTag();          // "PluginEditor", compared without case
const juce::String& guiExtension();             // ".k48gui"
const juce::String& guiWildcard();              // "*.k48gui"
const juce::String& skinExtension();            // ".k48skin"
const juce::String& skinWildcard();             // "*.k48skin"
const juce::Identifier& guiVersionProperty();   // "gui_ver"
const juce::Identifier& guiVersion();           // "1.1.1"
int guiVersionNumber();                         // 0x010101

// Skin element types: each names what the widget factory builds for a GUI element of that type.
namespace ElementType
{
inline const juce::Identifier CheckBox { "CheckBox" }, ColourEditor { "ColourEditor" }, ComboBox { "ComboBox" },
    Label { "Label" }, ListBox { "ListBox" }, TextButton { "TextButton" }, TextEditor { "TextEditor" }, Table { "Table" },
    TreeView { "TreeView" }, EnumDisplay { "EnumDisplay" }, ImgAnim { "ImgAnim" }, ImgButton { "ImgButton" },
    ImgKeyboard { "ImgKeyboard" }, ImgKnob { "ImgKnob" }, ImgMixer { "ImgMixer" }, ImgPictureDisplay { "ImgPictureDisplay" },
    ImgSlider { "ImgSlider" }, ImgSwitch { "ImgSwitch" }, Include { "Include" }, NumericDisplay { "NumericDisplay" },
    Panel { "Panel" }, PresetNameDisplay { "PresetNameDisplay" }, RoomVisualizer { "RoomVisualizer" },
    TextDisplay { "TextDisplay" };
} // namespace ElementType

// Frame containers: the decorations the toolkit's container factory builds ("Label" is both).
namespace FrameContainerType
{
inline const juce::Identifier Frame { "Frame" }, Container { "Container" }, LinearScale { "LinearScale" },
    CircularScale { "CircularScale" }, Label { "Label" };
} // namespace FrameContainerType

// The two lists, in the order above.
const juce::Array<juce::Identifier>& skinElementTypes();
const juce::Array<juce::Identifier>& frameContainerTypes();

// Content browser tree types
const juce::String& contentBrowserType();
const juce::String& filterType();
const juce::String& filtersEditorType();
const juce::String& sourcesManagerType();

// Drum map and patterns
const juce::Identifier& drumMapType();          // "DrumMap"
const juce::String& drumMapExtension();         // ".k48dmmap"
const juce::String& legacyPatternDescription();

// Fonts made from the embedded font files
juce::Typeface::Ptr regularTypeface();
juce::Typeface::Ptr boldTypeface();
juce::Typeface::Ptr makerTypeface();
juce::Font regularFont (float height = 14.0f);
juce::Font boldFont (float height = 14.0f);
juce::Font makerFont (float height = 14.0f);

// Look-and-feel and layout constants
const juce::String& checkMarkPath();
constexpr int popupSeparatorHeight = 5 + 5 + 1;
constexpr int parameterPopupLayoutWidth = 190 + 8 + 2 * 8;
inline juce::Colour parameterPopupColour() { return juce::Colours::black; }
inline juce::BorderSize<int> patternEditorBorder() { return { 5, 0, 5, 0 }; }
inline juce::BorderSize<int> patternImportSetupBorder() { return { 15, 15, 15, 15 }; }
inline juce::Colour colourPickerWhite() { return juce::Colours::white; }
inline juce::Colour colourPickerBlack() { return juce::Colours::black; }
} // namespace SharedIdentifiers
