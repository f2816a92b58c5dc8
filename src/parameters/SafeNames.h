#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Names that reach us as bytes (file and folder names, dropped paths, archive entry names,
// names a host hands over) become juce::String only through here. JUCE's UTF-8 check accepts
// overlong forms such as C0 80 (a NUL), and building a String from such bytes sizes the text
// by decoding it but copies every byte, writing past the block. Only well-formed UTF-8 passes.
namespace SafeNames
{
// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no NUL.
bool isWellFormedUtf8 (const char* bytes, size_t numBytes) noexcept;

// The name as a String, or nothing when the bytes are not well-formed UTF-8.
std::optional<juce::String> fromBytes (const char* bytes, size_t numBytes);
std::optional<juce::String> fromBytes (const char* nulTerminated);
} // namespace SafeNames
