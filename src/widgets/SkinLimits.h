#pragma once

#include <juce_core/juce_core.h>
#include <limits>

// Skins are files the user can replace: every number taken from one is bounded before it
// sizes memory, recursion or a component. A limit reached makes that part of the skin
// fail like a missing part (null image, no description, placeholder), never the program.
namespace SkinLimits
{
// Bytes of any one entry read from a skin; checked against the archive's declared size
// before reading (the package reader enforces the same bound).
constexpr juce::int64 maxEntryBytes = 64 * 1024 * 1024;

// Bytes of one GUI description. The parser holds the text, the element tree and the value
// tree at once, so a few megabytes of XML already cost tens of megabytes.
constexpr juce::int64 maxDescriptionBytes = 4 * 1024 * 1024;

// Bytes of one font entry.
constexpr juce::int64 maxFontBytes = 16 * 1024 * 1024;

// Elements in one description, and components built in one load (includes repeat
// descriptions, so the build has its own budget). A full product GUI has a few thousand.
constexpr int maxElements = 20000;

// Nesting of elements in one description; the XML parser and the factory recurse per level.
constexpr int maxElementDepth = 64;

// Includes inside includes.
constexpr int maxIncludeNesting = 8;

// Components being built inside each other at once (elements nested within descriptions,
// descriptions nested through includes); each level costs stack.
constexpr int maxBuildDepth = 256;

// Image dimensions, read from the file's header before anything is decoded. Film strips
// are tall (frames stacked), so the side limit is generous and the pixel budget is what
// bounds memory (4 bytes a pixel once decoded).
constexpr int maxImageSide = 32768;
constexpr juce::int64 maxImagePixels = 16 * 1024 * 1024;
// All images of one skin together.
constexpr juce::int64 maxTotalImagePixels = 128 * 1024 * 1024;

// Positions and sizes read from a skin; far beyond any screen, small enough that sums and
// products in layout code stay within int.
constexpr int maxComponentSize = 16384;
constexpr int maxCoordinate = 32768;

// a / b for numbers that came from a skin: 0 when b is 0.
constexpr int divideOrZero (int a, int b) noexcept
{
    return (b == 0 || (b == -1 && a == std::numeric_limits<int>::min())) ? 0 : a / b;
}
constexpr double divideOrZero (double a, double b) noexcept { return b == 0.0 ? 0.0 : a / b; }
} // namespace SkinLimits
