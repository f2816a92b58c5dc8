#include "widgets/Skin.h"
#include "widgets/AttributeReaders.h"
#include "widgets/SkinElementTypes.h"
#include "widgets/SkinLimits.h"

#include <cstring>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include <vector>

const char* const Skin::codeVersionText = "1.1.1";
const char* const Skin::notCompatibleText = "Skin is not compatible. ";
const char* const Skin::skinOlderText = "Skin is older than current code.";
const char* const Skin::codeOlderText = "Current code is older than skin.";
const char* const Skin::descriptionTooLargeText = "Skin description is too large.";

namespace
{
// True when the font's own character map table ("cmap") has a Unicode subtable (platform 0,
// or Windows with encoding 1 or 10) that lies inside the table.
bool hasUnicodeCharacterMap (FT_Face face)
{
    if (! FT_IS_SFNT (face))
        return false;

    FT_ULong length = 0;

    if (FT_Load_Sfnt_Table (face, TTAG_cmap, 0, nullptr, &length) != 0 || length < 4 || length > (FT_ULong) SkinLimits::maxFontBytes)
        return false;

    std::vector<FT_Byte> table ((size_t) length);

    if (FT_Load_Sfnt_Table (face, TTAG_cmap, 0, table.data(), &length) != 0)
        return false;

    auto read16 = [&] (size_t at) { return (unsigned) ((table[at] << 8) | table[at + 1]); };
    const auto numSubtables = (size_t) read16 (2);

    for (size_t i = 0; i < numSubtables && 4 + 8 * i + 8 <= table.size(); ++i)
    {
        const auto at = 4 + 8 * i;
        const auto platform = read16 (at), encoding = read16 (at + 2);
        const auto offset = ((size_t) read16 (at + 4) << 16) | read16 (at + 6);
        const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));

        if (unicode && offset >= 4 + 8 * numSubtables && offset + 4 <= table.size())
            return true;
    }

    return false;
}

// JUCE's typeface from memory dereferences the face without checking that the font engine
// could open it, so bytes that are not a font would crash; they are tried here first. It
// also uses the first character map when there is no Unicode one, and a font without any
// has none to use: only fonts with a Unicode character map are usable.
bool isUsableFont (const void* data, size_t size)
{
    FT_Library library = nullptr;

    if (FT_Init_FreeType (&library) != 0)
        return false;

    FT_Face face = nullptr;
    const bool usable = FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) == 0
                        && face != nullptr && face->num_glyphs > 0 && face->ascender != face->descender
                        && hasUnicodeCharacterMap (face)
                        && FT_Select_Charmap (face, FT_ENCODING_UNICODE) == 0 && face->charmap != nullptr;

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
    return parseVersionNumber (codeVersionText);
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
