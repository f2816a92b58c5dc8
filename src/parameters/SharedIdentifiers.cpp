/*
 * Builds the plug-in's fixed names, type lists and typefaces on demand. Each value is a static
 * inside the function that returns it, so the first call constructs it and later calls share it.
 * That also settles the order between dependent values: a wildcard calls its extension's function
 * while it is being built, and a font helper goes through its typeface function. Callers need no
 * set-up call first.
 */
#include "parameters/SharedIdentifiers.h"
#include "BrumveltBinaryData.h"

namespace SharedIdentifiers
{
// The language lets one thread run a local static's initialiser while others wait, so the
// reference returned is to a finished string.
#define BV_TEXT(fn, value)                      \
    const juce::String& fn()                    \
    {                                           \
        static const juce::String v (value);    \
        return v;                               \
    }
#define BV_ID(fn, value)                        \
    const juce::Identifier& fn()                \
    {                                           \
        static const juce::Identifier v (value); \
        return v;                               \
    }

BV_TEXT (packageDescriptorEntry, "__desc__")
BV_TEXT (contentSourceType, "ContentSource")
BV_TEXT (taggingExtension, ".tagging")
BV_TEXT (userAttributesType, "UserAttributes")

BV_TEXT (pluginEditorTag, "PluginEditor")
BV_TEXT (guiExtension, ".k48gui")
BV_TEXT (guiWildcard, "*" + guiExtension())
BV_TEXT (skinExtension, ".k48skin")
BV_TEXT (skinWildcard, "*" + skinExtension())
BV_ID (guiVersionProperty, "gui_ver")
BV_ID (guiVersion, "1.1.1")

BV_TEXT (contentBrowserType, "ContentBrowser")
BV_TEXT (filterType, "Filter")
BV_TEXT (filtersEditorType, "FiltersEditor")
BV_TEXT (sourcesManagerType, "SourcesManager")

BV_ID (drumMapType, "DrumMap")
BV_TEXT (drumMapExtension, ".k48dmmap")
BV_TEXT (legacyPatternDescription,
         "Pattern from imported legacy version's bank. It works in read-only mode.\n\n"
         "You can load it, edit and save in new format.")

// A check mark in a 0..470 box: short stroke down to the right, long stroke up to the right.
BV_TEXT (checkMarkPath, "M 20 250 L 86 184 L 170 268 L 384 54 L 450 120 L 170 400 Z")

#undef BV_TEXT
#undef BV_ID

int guiVersionNumber()
{
    // "1.1.1" read as one byte per field
    auto parts = juce::StringArray::fromTokens (guiVersion().toString(), ".", {});
    // "1.1.1" gives 0x10000 | 0x100 | 1 = 0x010101. Numbers compare in version order only while
    // each field stays within 0 to 255; a larger one would spill into the field above.
    return (parts[0].getIntValue() << 16) | (parts[1].getIntValue() << 8) | parts[2].getIntValue();
}

const juce::Array<juce::Identifier>& skinElementTypes()
{
    using namespace ElementType;
    static const juce::Array<juce::Identifier> types {
        CheckBox, ColourEditor, ComboBox, Label, ListBox, TextButton, TextEditor, Table,
        TreeView, EnumDisplay, ImgAnim, ImgButton, ImgKeyboard, ImgKnob, ImgMixer,
        ImgPictureDisplay, ImgSlider, ImgSwitch, Include, NumericDisplay, Panel,
        PresetNameDisplay, RoomVisualizer, TextDisplay
    };
    return types;
}

// The using directive sits inside the function because both namespaces declare a Label; at file
// scope the bare name would be ambiguous. The two Labels hold the same text, so they compare
// equal.
const juce::Array<juce::Identifier>& frameContainerTypes()
{
    using namespace FrameContainerType;
    static const juce::Array<juce::Identifier> types { Frame, Container, LinearScale, CircularScale, Label };
    return types;
}

namespace
{
juce::Typeface::Ptr makeTypeface (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}
} // namespace

// The static pointer keeps its own reference, so the typeface outlives the fonts made from it and
// the font data is loaded once.
juce::Typeface::Ptr regularTypeface()
{
    static juce::Typeface::Ptr t = makeTypeface (BrumveltData::FontRegular_ttf, BrumveltData::FontRegular_ttfSize);
    return t;
}

juce::Typeface::Ptr boldTypeface()
{
    static juce::Typeface::Ptr t = makeTypeface (BrumveltData::FontBold_ttf, BrumveltData::FontBold_ttfSize);
    return t;
}

juce::Typeface::Ptr makerTypeface()
{
    static juce::Typeface::Ptr t = makeTypeface (BrumveltData::FontMaker_ttf, BrumveltData::FontMaker_ttfSize);
    return t;
}

// withHeight returns a resized copy, so differing heights still share one typeface.
juce::Font regularFont (float height) { return juce::Font (regularTypeface()).withHeight (height); }
juce::Font boldFont (float height) { return juce::Font (boldTypeface()).withHeight (height); }
juce::Font makerFont (float height) { return juce::Font (makerTypeface()).withHeight (height); }
} // namespace SharedIdentifiers
