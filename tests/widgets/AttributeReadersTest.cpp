/*
 * Checks how the text attributes of a skin are turned into numbers, flags, borders, ranges,
 * identifiers and colours. Each test runs a table of texts against the expected value, and
 * malformed text has a defined result too: mostly 0, or a default. The final test reads the same
 * kinds of value through named properties of a ValueTree, where a missing property gives false, 0
 * or empty text.
 */
#include "widgets/AttributeReaders.h"
#include "widgets/Skin.h"
#include <gtest/gtest.h>

TEST (AttributeReaders, LeadingInteger)
{
    // Leading spaces and one sign are accepted, then digits up to the first other character, so "-
    // 5" stops at the space and gives 0. Values too large for an int stick at its limits. The
    // lowest int is written as a subtraction because 2147483648 is not an int literal.
    const std::pair<const char*, int> cases[] {
        { "", 0 }, { "42", 42 }, { "  42", 42 }, { "-7", -7 }, { "+7", 7 }, { "--7", 0 }, { "12px", 12 },
        { "3.9", 3 }, { "abc", 0 }, { "- 5", 0 }, { "2147483647", 2147483647 },
        { "99999999999999999999", 2147483647 }, { "-99999999999999999999", -2147483647 - 1 },
        { "-2147483648", -2147483647 - 1 },
    };

    for (const auto& [text, value] : cases)
        EXPECT_EQ (parseLeadingInteger (text), value) << text;
}

TEST (AttributeReaders, Justification)
{
    // The values are bit flags that add up: "centred" is 4 + 32 = 36 and "topRight" is 8 + 2 = 10.
    // Names must match exactly, including case; anything else falls back to 9, the same as
    // "topLeft".
    const std::pair<const char*, int> cases[] {
        { "", 9 }, { "left", 1 }, { "right", 2 }, { "horizontallyCentred", 4 }, { "top", 8 }, { "bottom", 16 },
        { "verticallyCentred", 32 }, { "horizontallyJustified", 64 }, { "centred", 36 }, { "centredLeft", 33 },
        { "centredRight", 34 }, { "centredTop", 12 }, { "centredBottom", 20 }, { "topLeft", 9 }, { "topRight", 10 },
        { "bottomLeft", 17 }, { "bottomRight", 18 }, { "Left", 9 }, { "centered", 9 }, { " left", 9 },
    };

    for (const auto& [text, value] : cases)
        EXPECT_EQ (parseJustification (text), value) << text;
}

TEST (AttributeReaders, BorderSize)
{
    struct Case
    {
        const char* text;
        int values[4];
    };

    // A text without a semicolon sets all four sides. Once there is one, each field counts for its
    // own position, empty or missing fields are 0 and a fifth is ignored.
    const Case cases[] {
        { "", { 0, 0, 0, 0 } },
        { "3", { 3, 3, 3, 3 } },
        { "-2x", { -2, -2, -2, -2 } },
        { "1;2", { 1, 2, 0, 0 } },
        { "1;;3;4;5", { 1, 0, 3, 4 } },
        { ";", { 0, 0, 0, 0 } },
        { " 4 ; 5;six;7", { 4, 5, 0, 7 } },
    };

    for (const auto& c : cases)
    {
        const auto border = parseBorderSize (c.text);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (border[i], c.values[i]) << c.text << " field " << i;
    }
}

TEST (AttributeReaders, IntRange)
{
    struct Case
    {
        const char* text;
        int start, end;
    };

    // A single number is both start and end. With two fields an empty one counts as 0 and the pair
    // is then put in order, so "4;" becomes 0 to 4.
    const Case cases[] {
        { "", 0, 0 }, { "7", 7, 7 }, { "5;2", 2, 5 }, { "2;5", 2, 5 }, { "-3;4", -3, 4 }, { "4;", 0, 4 },
        { ";9", 0, 9 }, { "1;2;3", 1, 2 }, { "x", 0, 0 },
    };

    for (const auto& c : cases)
    {
        const auto range = parseIntRange (c.text);
        EXPECT_EQ (range.getStart(), c.start) << c.text;
        EXPECT_EQ (range.getEnd(), c.end) << c.text;
    }
}

TEST (AttributeReaders, VersionNumber)
{
    // Three fields are packed one byte each, and each keeps only its low 8 bits: 256.257.258
    // becomes 0, 1, 2.
    const std::pair<const char*, int> cases[] {
        { "1.1.1", 0x010101 }, { "2.0.2", 0x020002 }, { "", 0 }, { "5", 5 }, { "1.2", 0x010001 },
        { ".1.2", 0x000102 }, { "256.257.258", 0x000102 }, { "1.2.3.4", 0x010203 }, { "a.b.c", 0 },
    };

    for (const auto& [text, value] : cases)
        EXPECT_EQ (parseVersionNumber (text), value) << text;

    EXPECT_EQ (Skin::getCodeVersion(), 0x010101);
}

TEST (AttributeReaders, Guid)
{
    struct Case
    {
        const char* text;
        const char* bytes;   // the 16 bytes as hex
    };

    // Bytes fill from the left: a short text leaves the rest at zero, and digits beyond the
    // sixteenth byte are dropped.
    const Case cases[] {
        { "0123abcd-4567-89ef-fedc-ba9876543210", "0123abcd456789effedcba9876543210" },
        { "0123ABCD-4567-89EF-FEDC-BA9876543210", "0123abcd456789effedcba9876543210" },
        { "0123abcdX4567Y89efZfedcWba9876543210", "0123abcd456789effedcba9876543210" },   // separators are skipped whatever they are
        { "0123abcd-4567", "0123abcd456700000000000000000000" },
        { "", "00000000000000000000000000000000" },
        { "0123abcd-4567-89ef-fedc-ba9876543210ffff", "0123abcd456789effedcba9876543210" },
    };

    for (const auto& c : cases)
    {
        const auto id = parseGuidString (c.text);
        EXPECT_EQ (juce::String::toHexString (id.getRawData(), 16, 0), c.bytes) << c.text;
    }
}

TEST (AttributeReaders, ColoursAndHex)
{
    // Six digits leave the alpha byte at 0, so "102030" is fully transparent. Characters that are
    // not hex digits, such as # or x, are skipped.
    const std::pair<const char*, juce::uint32> colours[] {
        { "ff102030", 0xff102030 }, { "102030", 0x00102030 }, { "#80FFFFFF", 0x80ffffff }, { "0xff000000", 0xff000000 },
        { "", 0 }, { "zz", 0 },
    };

    for (const auto& [text, argb] : colours)
        EXPECT_EQ (parseColour (text).getARGB(), argb) << text;

    const std::pair<const char*, int> hex[] {
        { "10101", 0x10101 }, { "010101", 0x10101 }, { "0x010101", 0x10101 }, { "1.1.1", 0x111 }, { "", 0 }, { "20000", 0x20000 },
    };

    for (const auto& [text, value] : hex)
        EXPECT_EQ (parseHexValue (text), value) << text;
}

TEST (AttributeReaders, ElementAttributes)
{
    juce::ValueTree e ("Label");
    // Case and trailing spaces do not matter for a true value, but "on" is not one. The -12 in n
    // also shows that readSize raises negative numbers to 0.
    e.setProperty ("t", "yes", nullptr).setProperty ("one", "1", nullptr).setProperty ("word", "TRUE ", nullptr)
        .setProperty ("zero", "0", nullptr).setProperty ("other", "on", nullptr).setProperty ("n", " -12abc", nullptr);

    EXPECT_TRUE (readBool (e, "t"));
    EXPECT_TRUE (readBool (e, "one"));
    EXPECT_TRUE (readBool (e, "word"));
    EXPECT_FALSE (readBool (e, "zero"));
    EXPECT_FALSE (readBool (e, "other"));
    EXPECT_FALSE (readBool (e, "missing"));

    EXPECT_EQ (readInt (e, "n"), -12);
    EXPECT_EQ (readInt (e, "missing"), 0);
    EXPECT_EQ (readText (e, "missing"), "");
    EXPECT_EQ (readSize (e, "n"), 0);
}
