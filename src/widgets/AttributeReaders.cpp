/*
 * Turns the texts stored in a GUI description's attributes into numbers, flags, colours and
 * geometry. The read functions fetch a property as text through readText and hand it to a parse
 * function, so a property stored as a number takes the same path as one stored as a string.
 * Decimal numbers go through parseLeadingInteger, which makes its tolerance of trailing characters
 * the rule for borders, ranges, versions, positions and sizes alike. Positions and sizes are
 * clamped last, after parsing.
 */
#include "widgets/AttributeReaders.h"
#include "widgets/SkinLimits.h"

#include <cstring>
#include <limits>

int parseLeadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    bool negative = false;

    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    // Accumulate in 64 bits and stop growing once past the int range, so long digit runs
    // saturate instead of wrapping.
    constexpr juce::int64 limit = (juce::int64) std::numeric_limits<int>::max() + 1;
    // The cap is one above the int maximum because the negative side reaches one further:
    // "-2147483648" must survive until the sign is applied. At the cap, one more step of times ten
    // plus a digit still fits easily in 64 bits.
    juce::int64 value = 0;

    for (;;)
    {
        // The terminating null is no digit either, so the end of the text leaves the loop through
        // the same test.
        const auto c = p.getAndAdvance();

        if (c < '0' || c > '9')
            break;

        value = juce::jmin (limit, value * 10 + (juce::int64) (c - '0'));
    }

    if (negative)
        return (int) -value;

    // A positive value may still sit at the cap, one too many for int, so "2147483648" comes out
    // as 2147483647.
    return (int) juce::jmin (value, (juce::int64) std::numeric_limits<int>::max());
}

int parseJustification (const juce::String& text)
{
    static const std::pair<const char*, int> names[] = {
        { "left", juce::Justification::left },
        { "right", juce::Justification::right },
        { "horizontallyCentred", juce::Justification::horizontallyCentred },
        { "top", juce::Justification::top },
        { "bottom", juce::Justification::bottom },
        { "verticallyCentred", juce::Justification::verticallyCentred },
        { "horizontallyJustified", juce::Justification::horizontallyJustified },
        { "centred", juce::Justification::centred },
        { "centredLeft", juce::Justification::centredLeft },
        { "centredRight", juce::Justification::centredRight },
        { "centredTop", juce::Justification::centredTop },
        { "centredBottom", juce::Justification::centredBottom },
        { "topLeft", juce::Justification::topLeft },
        { "topRight", juce::Justification::topRight },
        { "bottomLeft", juce::Justification::bottomLeft },
        { "bottomRight", juce::Justification::bottomRight },
    };

    // The whole text has to match, without trimming, so " left" falls through to the default.
    for (const auto& [name, value] : names)
        if (text == name)
            return value;

    return juce::Justification::topLeft;
}

BorderSizeValues parseBorderSize (const juce::String& text)
{
    BorderSizeValues result;

    if (text.isEmpty())
        return result;

    // One semicolon is enough to switch to separate fields: "5" gives 5, 5, 5, 5 but "5;" gives 5,
    // 0, 0, 0.
    if (! text.containsChar (';'))
    {
        const int v = parseLeadingInteger (text);
        for (auto& value : result.values)
            value = v;
        return result;
    }

    // Empty fields keep their place, so "1;;3" gives 1, 0, 3, 0. Fields after the fourth are
    // ignored.
    const auto fields = juce::StringArray::fromTokens (text, ";", "");

    for (int i = 0; i < 4 && i < fields.size(); ++i)
        result.values[i] = parseLeadingInteger (fields[i]);

    return result;
}

juce::Range<int> parseIntRange (const juce::String& text)
{
    if (text.isEmpty())
        return {};

    const int separator = text.indexOfChar (';');

    if (separator < 0)
    {
        const int v = parseLeadingInteger (text);
        return { v, v };
    }

    // Only the first two fields count, in either order: "10;3;7" reads 10 and 3 and gives (3, 10).
    const int a = parseLeadingInteger (text.substring (0, separator));
    const int next = text.indexOfChar (separator + 1, ';');
    const int b = parseLeadingInteger (next < 0 ? text.substring (separator + 1) : text.substring (separator + 1, next));

    return { juce::jmin (a, b), juce::jmax (a, b) };
}

int parseVersionNumber (const juce::String& text)
{
    const int d1 = text.indexOfChar ('.');
    const int d2 = d1 >= 0 ? text.indexOfChar (d1 + 1, '.') : -1;

    const int major = d1 > 0 ? parseLeadingInteger (text.substring (0, d1)) : 0;
    const int minor = d2 >= 0 ? parseLeadingInteger (text.substring (d1 + 1, d2)) : 0;
    const int patch = d2 >= 0 ? parseLeadingInteger (text.substring (d2 + 1)) : parseLeadingInteger (text);

    // "1.2.3" gives 0x010203. The masks stop a part above 255 from spilling into its neighbour:
    // 300 is stored as 44. A text without dots goes to the lowest byte, so "7" gives 0x000007.
    return ((major & 255) << 16) | ((minor & 255) << 8) | (patch & 255);
}

juce::Uuid parseGuidString (const juce::String& text)
{
    // The four characters at 8, 13, 18 and 23 are the dashes of the usual form, skipped
    // whatever they are.
    const auto digits = text.substring (0, 8) + text.substring (9, 13) + text.substring (14, 18)
                        + text.substring (19, 23) + text.substring (24, 36);

    juce::MemoryBlock bytes;
    bytes.loadFromHexString (digits);

    // Zeroed first, because a short text fills only the leading bytes. The five groups hold at
    // most 32 digits, which are the 16 bytes.
    juce::uint8 raw[16] {};

    if (bytes.getSize() > 0)
        std::memcpy (raw, bytes.getData(), juce::jmin ((size_t) 16, bytes.getSize()));

    return juce::Uuid (raw);
}

juce::Colour parseColour (const juce::String& text)
{
    // Digits fill from the low end, so the six-digit "ff0000" has alpha 0; opaque red needs
    // "ffff0000".
    return juce::Colour ((juce::uint32) text.getHexValue32());
}

int parseHexValue (const juce::String& text)
{
    // The result is signed: "1a" gives 26, while "ffffffff" gives -1.
    return text.getHexValue32();
}

juce::String readText (const juce::ValueTree& element, const juce::Identifier& attribute)
{
    // A missing property is a void var, whose text is empty; the defaults of the other readers
    // follow from that.
    return element.getProperty (attribute).toString();
}

int readInt (const juce::ValueTree& element, const juce::Identifier& attribute)
{
    return parseLeadingInteger (readText (element, attribute));
}

bool readBool (const juce::ValueTree& element, const juce::Identifier& attribute)
{
    // As a var reads a text: a non-zero number, "true" or "yes".
    const auto text = readText (element, attribute);
    // Only the leading integer counts as the number, so "2" is true but "0.5" reads as 0 and is
    // false.
    return parseLeadingInteger (text) != 0 || text.trim().equalsIgnoreCase ("true") || text.trim().equalsIgnoreCase ("yes");
}

juce::Point<int> readPosition (const juce::ValueTree& element)
{
    constexpr int limit = SkinLimits::maxCoordinate;
    // Parsing has already saturated, so an overlong digit run lands on the limit of its own sign
    // instead of wrapping to the other side.
    return { juce::jlimit (-limit, limit, readInt (element, "x")), juce::jlimit (-limit, limit, readInt (element, "y")) };
}

int clampComponentSize (int size) noexcept
{
    return juce::jlimit (0, SkinLimits::maxComponentSize, size);
}

int readSize (const juce::ValueTree& element, const juce::Identifier& attribute)
{
    return clampComponentSize (readInt (element, attribute));
}

juce::Point<int> readSizeWH (const juce::ValueTree& element)
{
    // The point carries the width in x and the height in y.
    return { readSize (element, "w"), readSize (element, "h") };
}
