#include "widgets/Skin.h"
#include "parameters/SharedIdentifiers.h"
#include "widgets/AttributeReaders.h"
#include "widgets/SkinElementTypes.h"
#include "widgets/SkinLimits.h"

#include <cstring>
#include <ft2build.h>
#include FT_FREETYPE_H

const char* const Skin::notCompatibleText = "Skin is not compatible. ";
const char* const Skin::skinOlderText = "Skin is older than current code.";
const char* const Skin::codeOlderText = "Current code is older than skin.";
const char* const Skin::descriptionTooLargeText = "Skin description is too large.";

namespace
{
// JUCE's typeface from memory dereferences the face without checking that the font engine
// could open it, so bytes that are not a font would crash; they are tried here first. JUCE
// then selects the Unicode character map or, failing that, the font's first one, and reads a
// null map when the font has none: a font is usable when FreeType selects a character map for
// it the same way (a font whose only map is Mac Roman or Symbol draws with that one).
bool isUsableFont (const void* data, size_t size)
{
    FT_Library library = nullptr;

    if (FT_Init_FreeType (&library) != 0)
        return false;

    FT_Face face = nullptr;
    bool usable = FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) == 0
                  && face != nullptr && face->num_glyphs > 0 && face->ascender != face->descender;

    if (usable && FT_Select_Charmap (face, FT_ENCODING_UNICODE) != 0)
        usable = face->num_charmaps > 0 && face->charmaps != nullptr && FT_Set_Charmap (face, face->charmaps[0]) == 0;

    usable = usable && face->charmap != nullptr;

    if (face != nullptr)
        FT_Done_Face (face);

    FT_Done_FreeType (library);
    return usable;
}

// Moves p past the next occurrence of the terminator; false when there is none.
bool skipPast (const char*& p, const char* end, const char* terminator)
{
    const auto length = std::strlen (terminator);

    for (; p + length <= end; ++p)
    {
        if (std::memcmp (p, terminator, length) == 0)
        {
            p += length;
            return true;
        }
    }

    return false;
}

bool startsWith (const char* p, const char* end, const char* prefix)
{
    const auto length = std::strlen (prefix);
    return p + length <= end && std::memcmp (p, prefix, length) == 0;
}
} // namespace

Skin::Skin (ParameterManager* manager) : parameterManager (manager)
{
}

Skin::~Skin()
{
    // The components belong to the tree under the root panel, never to the skin.
    components.clear();
    typefaces.clear();
}

int Skin::getCodeVersion()
{
    return parseVersionNumber (SharedIdentifiers::guiVersion().toString());
}

juce::ValueTree Skin::loadGuiDescription (const juce::String& descriptionName)
{
    components.clear();
    registered.clear();
    descriptionsBeingBuilt.clear();
    numComponentsBuilt = 0;

    auto description = loadDescriptionTree (descriptionName);

    if (! description.isValid())
        return description;

    readDescriptionHeader (description);

    const int codeVersion = getCodeVersion();

    if (guiVersion != codeVersion)
    {
        errorText = juce::String (notCompatibleText) + (guiVersion < codeVersion ? skinOlderText : codeOlderText);
        return {};
    }

    descriptionsBeingBuilt.add (loadedDescriptionName);
    return description;
}

void Skin::readDescriptionHeader (const juce::ValueTree& description)
{
    id = parseGuidString (readText (description, SkinAttributes::id));
    guiVersion = parseHexValue (readText (description, SkinAttributes::guiVer));
    application = readText (description, SkinAttributes::application);
}

juce::ValueTree Skin::getRootPanelElement (const juce::ValueTree& description)
{
    return description.getChildWithName (SkinElementTypes::Panel);
}

juce::Font Skin::getTypeface (const juce::String& entryName)
{
    if (! hasEntry (entryName))
        return {};

    for (const auto& [name, typeface] : typefaces)
        if (name == entryName)
            return typeface != nullptr ? juce::Font (typeface) : juce::Font();

    // Made on first use; an entry that is empty, too large or not a font is remembered as
    // unusable and draws with the default font.
    juce::MemoryBlock data;
    readEntry (entryName, data);

    juce::Typeface::Ptr typeface;

    if (data.getSize() > 0 && (juce::int64) data.getSize() <= SkinLimits::maxFontBytes && isUsableFont (data.getData(), data.getSize()))
        typeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());

    typefaces.emplace_back (entryName, typeface);
    return typeface != nullptr ? juce::Font (typeface) : juce::Font();
}

bool Skin::isWithinDescriptionLimits (const juce::String& text)
{
    if ((juce::int64) text.getNumBytesAsUTF8() > SkinLimits::maxDescriptionBytes)
        return false;

    const char* p = text.toRawUTF8();
    const char* const end = p + text.getNumBytesAsUTF8();
    int elements = 0, depth = 0;

    while (p < end)
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (startsWith (p, end, "<!--"))
        {
            p += 4;
            if (! skipPast (p, end, "-->"))
                return false;
            continue;
        }

        if (startsWith (p, end, "<![CDATA["))
        {
            p += 9;
            if (! skipPast (p, end, "]]>"))
                return false;
            continue;
        }

        if (startsWith (p, end, "<?"))
        {
            p += 2;
            if (! skipPast (p, end, "?>"))
                return false;
            continue;
        }

        // Document types may define entities that expand while parsing; a GUI needs none.
        if (startsWith (p, end, "<!"))
            return false;

        if (startsWith (p, end, "</"))
        {
            --depth;
            if (! skipPast (p, end, ">"))
                return false;
            continue;
        }

        if (++elements > SkinLimits::maxElements)
            return false;

        // To the end of the start tag; quoted attribute values may hold '>'.
        char quote = 0;
        const char* tagEnd = nullptr;

        for (++p; p < end; ++p)
        {
            if (quote != 0)
            {
                if (*p == quote)
                    quote = 0;
            }
            else if (*p == '"' || *p == '\'')
            {
                quote = *p;
            }
            else if (*p == '>')
            {
                tagEnd = p;
                break;
            }
        }

        if (tagEnd == nullptr)
            return false;

        p = tagEnd + 1;

        if (tagEnd[-1] != '/' && ++depth > SkinLimits::maxElementDepth)
            return false;
    }

    return true;
}

juce::Component* Skin::findComponent (const juce::String& name) const
{
    return components.contains (name) ? components[name] : nullptr;
}

bool Skin::enterDescription (const juce::String& descriptionName)
{
    if (descriptionsBeingBuilt.contains (descriptionName))
        return false;

    // The outermost description does not count as an include.
    if (descriptionsBeingBuilt.size() > SkinLimits::maxIncludeNesting)
        return false;

    descriptionsBeingBuilt.add (descriptionName);
    return true;
}

void Skin::leaveDescription (const juce::String& descriptionName)
{
    for (int i = descriptionsBeingBuilt.size(); --i >= 0;)
    {
        if (descriptionsBeingBuilt[i] == descriptionName)
        {
            descriptionsBeingBuilt.remove (i);
            return;
        }
    }
}

void Skin::registerComponent (const juce::String& name, juce::Component* component)
{
    // The first component registered under a name keeps it; a component keeps its first name.
    if (components.contains (name) || registered.count (component) != 0)
        return;

    components.set (name, component);
    registered.insert (component);
    component->setComponentID (name);
}
