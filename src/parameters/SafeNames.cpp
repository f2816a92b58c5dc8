/*
 * Turns raw name bytes into a String only after checking them as strict UTF-8. Both fromBytes
 * forms go through isWellFormedUtf8, and a failed check gives nullopt before a String is built.
 */
#include "parameters/SafeNames.h"

#include <cstring>

namespace SafeNames
{
bool isWellFormedUtf8 (const char* bytes, size_t numBytes) noexcept
{
    const auto* s = reinterpret_cast<const unsigned char*> (bytes);
    size_t i = 0;

    // The bound is tested first, so a sequence cut off at the end fails without reading past
    // numBytes.
    auto continuation = [&] (size_t at, unsigned char lo = 0x80, unsigned char hi = 0xbf)
    {
        return at < numBytes && s[at] >= lo && s[at] <= hi;
    };

    while (i < numBytes)
    {
        const auto c = s[i];

        // A zero byte within the counted length is refused, since a String would end there.
        if (c == 0)
            return false;

        if (c < 0x80)
        {
            ++i;
            continue;
        }

        size_t extra = 0;

        // Two-byte leads start at C2 because C0 and C1 could only encode values below 0x80.
        if (c >= 0xc2 && c <= 0xdf)
        {
            if (! continuation (i + 1)) return false;
            extra = 1;
        }
        else if (c >= 0xe0 && c <= 0xef)
        {
            // E0 needs A0-BF (no overlong forms), ED needs 80-9F (no surrogates).
            const unsigned char lo = c == 0xe0 ? 0xa0 : 0x80;
            const unsigned char hi = c == 0xed ? 0x9f : 0xbf;
            if (! continuation (i + 1, lo, hi) || ! continuation (i + 2)) return false;
            extra = 2;
        }
        else if (c >= 0xf0 && c <= 0xf4)
        {
            // F0 needs 90-BF (no overlong forms), F4 needs 80-8F (nothing above U+10FFFF).
            const unsigned char lo = c == 0xf0 ? 0x90 : 0x80;
            const unsigned char hi = c == 0xf4 ? 0x8f : 0xbf;
            if (! continuation (i + 1, lo, hi) || ! continuation (i + 2) || ! continuation (i + 3)) return false;
            extra = 3;
        }
        else
        {
            return false;   // a stray continuation byte, C0, C1 or F5-FF
        }

        // Steps over the lead and its continuations: for E2 82 AC extra is 2, so i advances by 3.
        i += extra + 1;
    }

    // Empty input never enters the loop and counts as well formed.
    return true;
}

std::optional<juce::String> fromBytes (const char* bytes, size_t numBytes)
{
    if (bytes == nullptr || ! isWellFormedUtf8 (bytes, numBytes))
        return std::nullopt;

    return juce::String::fromUTF8 (bytes, (int) numBytes);
}

std::optional<juce::String> fromBytes (const char* nulTerminated)
{
    if (nulTerminated == nullptr)
        return std::nullopt;

    return fromBytes (nulTerminated, std::strlen (nulTerminated));
}
} // namespace SafeNames
