#pragma once

#include <juce_core/juce_core.h>

// Bounded, careful reading and atomic writing of content files (presets,
// side files, item texts). Outside files are never trusted: XML goes through
// BoundedXml, which checks size, document types and nesting before parsing.
namespace ContentFiles
{
constexpr juce::int64 maxItemBytes = 32 * 1024 * 1024;     // a preset, pattern or side file
constexpr juce::int64 maxDescriptorBytes = 1024 * 1024;     // a package descriptor

// Text from bytes: UTF-16 or UTF-8 (byte-order marks honoured); bytes that are not UTF-8 read as Latin-1.
juce::String decodeText (const void* data, size_t numBytes);

// Reads the whole file as text (byte-order marks honoured). Fails for missing
// files, folders, files larger than maxBytes and read errors.
bool readText (const juce::File& file, juce::String& text, juce::int64 maxBytes = maxItemBytes);

// The whole file's bytes, read to the end of the opened file, under the same checks.
bool readData (const juce::File& file, juce::MemoryBlock& data, juce::int64 maxBytes = maxItemBytes);

// Reads at most maxBytes from the stream; fails when there is more.
bool readText (juce::InputStream& stream, juce::String& text, juce::int64 maxBytes = maxItemBytes);

// Parses XML text through BoundedXml (item size cap); null for malformed, cut-off or
// too deeply nested text and for documents with a DTD.
std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text, bool outerElementOnly = false);

// readText + parseXml.
std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file, bool outerElementOnly = false);

// The writer settings of every content file: JUCE's default header, line wrap 60, CR LF.
juce::String toText (const juce::XmlElement& element);

// Writes the text through CheckedWriter: into a new file beside the target, checked,
// synced and renamed over the target, so readers see either the old or the new file,
// never a torn one. On failure the target keeps its previous content and whyNot, when
// given, says why.
bool replaceWithTextAtomically (const juce::File& target, const juce::String& text, juce::String* whyNot = nullptr);

// Same for binary content.
bool replaceWithDataAtomically (const juce::File& target, const void* data, size_t numBytes, juce::String* whyNot = nullptr);

// The text between the last "\" or "/" and the last "." when that dot comes after it,
// otherwise all text after the last separator.
juce::String nameFromPath (const juce::String& path);

// True when a user-given name can become a single file name in its folder: not
// empty, no path separators, no "..", no control or reserved characters, no
// leading or trailing blanks or dots.
bool isSafeItemName (const juce::String& name);

// folder / (name + extension) when the name is safe and the result stays directly
// inside the folder; otherwise an empty File.
juce::File itemFileIn (const juce::File& folder, const juce::String& name, const juce::String& extension);
} // namespace ContentFiles
