/*
 * Runs a table of byte strings through the yes/no UTF-8 check and through the conversion to an
 * optional String, where one flag per row is the answer expected from both. Accepted rows must
 * also come back byte for byte. The last checks use the C-string form, null included.
 */
#include "parameters/SafeNames.h"

#include <gtest/gtest.h>

#include <string>

// Bytes that name a file: well-formed UTF-8 becomes a String, anything else is refused whole,
// overlong NULs first of all (JUCE's own check lets them through and then writes past its block).
TEST (SafeNames, AcceptsWellFormedAndRefusesEverythingElse)
{
    struct Row
    {
        const char* what;
        std::string bytes;
        bool ok;
    };

    // The embedded-NUL row passes its length, 3, because a plain literal would end at the NUL and
    // leave just "a". Split literals such as "a\x80" "b" keep the b from being read as another hex
    // digit.
    const Row rows[] = {
        { "ascii", "Kick 01.bv2dmk", true },
        { "empty", "", true },
        { "two-byte", "Caf\xc3\xa9", true },
        { "three-byte", "\xe2\x96\xb6 Play", true },
        { "four-byte", "\xf0\x9f\xa5\x81", true },
        { "highest code point", "\xf4\x8f\xbf\xbf", true },
        { "overlong NUL then more", std::string ("a\xc0\x80" "bcdefghijklmnop", 18), false },
        { "overlong slash", "\xc0\xaf", false },
        { "overlong three-byte", "\xe0\x80\xaf", false },
        { "overlong four-byte", "\xf0\x80\x80\xaf", false },
        { "surrogate", "\xed\xa0\x80", false },
        { "above U+10FFFF", "\xf4\x90\x80\x80", false },
        { "F5 lead", "\xf5\x80\x80\x80", false },
        { "lone continuation", "a\x80" "b", false },
        { "cut-off sequence", "ab\xe2\x96", false },
        { "byte FF at the end", "name\xff", false },
        { "embedded NUL", std::string ("a\0b", 3), false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        EXPECT_EQ (SafeNames::isWellFormedUtf8 (row.bytes.data(), row.bytes.size()), row.ok);
        const auto name = SafeNames::fromBytes (row.bytes.data(), row.bytes.size());
        // Must be an ASSERT: the next step dereferences the optional.
        ASSERT_EQ (name.has_value(), row.ok);

        if (row.ok)
            EXPECT_EQ (name->toStdString(), row.bytes);
    }

    EXPECT_FALSE (SafeNames::fromBytes (nullptr).has_value());
    EXPECT_EQ (SafeNames::fromBytes ("Snare")->toStdString(), "Snare");
}
