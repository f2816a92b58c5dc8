#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The one reader of XML text from outside: files, drops, the clipboard, package entries
// and the state. JUCE's parser recurses once per nested element and expands entities a
// document type declares, so text is refused before the parser sees it when it is larger
// than its kind allows, declares a document type or entity, nests deeper than any document
// of ours, or is not a whole document. The check is one pass over the text with no recursion.
namespace BoundedXml
{
// No format of ours nests half as deep.
constexpr int maxDepth = 64;

// Size caps by kind.
constexpr juce::int64 maxSettingsBytes = 1024 * 1024;        // maps, filters, setups, one pattern
constexpr juce::int64 maxItemBytes = 32 * 1024 * 1024;       // a preset, scene or side file
constexpr juce::int64 maxStateBytes = 64 * 1024 * 1024;      // a state chunk or settings state

enum class Refusal
{
    none,
    unreadable,      // missing, a folder, or a read error
    tooLarge,
    documentType,    // <!DOCTYPE, <!ENTITY or any other markup declaration
    tooDeep,
    malformed        // cut off, unbalanced, or markup the parser would read differently
};

// What the refusal says to a user, for callers that show a reason.
juce::String describe (Refusal refusal);

// Text from bytes: UTF-16 or UTF-8 (byte-order marks honoured; UTF-8 text ends at a NUL);
// bytes that are not well-formed UTF-8 (overlong forms, surrogates included) read as Latin-1.
// Linear in the size.
juce::String decodeText (const void* data, size_t numBytes);

// The whole file's bytes, read to the end of the opened file; fails for missing files,
// anything but a regular file (checked on the opened file), read errors and more than maxBytes.
bool readData (const juce::File& file, juce::MemoryBlock& data, juce::int64 maxBytes);

// Called on the reading thread with each file readData has read whole, before its text is
// decoded or parsed: tests hold a reader there to see what waits for it. None by default.
using ReadObserver = void (*) (const juce::File& file);
void setReadObserver (ReadObserver observer) noexcept;

// While one lives, its thread keeps the bytes that readData reads whole of the file it names:
// what a reader parsed, for a writer that may replace the file only while it still holds them.
// A second read of the file that finds other bytes leaves no copy (the file changed between).
class ScopedReadCopy
{
public:
    explicit ScopedReadCopy (const juce::File& file);
    ~ScopedReadCopy();

    ScopedReadCopy (const ScopedReadCopy&) = delete;
    ScopedReadCopy& operator= (const ScopedReadCopy&) = delete;

    // The bytes read; null when the file was not read whole on this thread, or read twice
    // with different bytes.
    const juce::MemoryBlock* getBytes() const noexcept { return read && ! differed ? &bytes : nullptr; }
    bool readDifferently() const noexcept { return differed; }

private:
    friend bool readData (const juce::File&, juce::MemoryBlock&, juce::int64);

    const juce::String path;
    juce::MemoryBlock bytes;
    bool read = false, differed = false;
    ScopedReadCopy* previous;
};

// At most maxBytes from the stream; fails when there is more.
bool readData (juce::InputStream& stream, juce::MemoryBlock& data, juce::int64 maxBytes);

// The checks alone, without parsing.
Refusal check (const juce::String& text, juce::int64 maxBytes, int depthLimit = maxDepth);

// Parses the text when it passes the checks; null for a refusal or text the parser refuses.
std::unique_ptr<juce::XmlElement> parse (const juce::String& text, juce::int64 maxBytes,
                                         bool outerElementOnly = false, Refusal* refusal = nullptr);

// decodeText + parse.
std::unique_ptr<juce::XmlElement> parseData (const void* data, size_t numBytes, juce::int64 maxBytes,
                                             bool outerElementOnly = false, Refusal* refusal = nullptr);

// readData + decodeText + parse.
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, juce::int64 maxBytes,
                                             bool outerElementOnly = false, Refusal* refusal = nullptr);
std::unique_ptr<juce::XmlElement> parseStream (juce::InputStream& stream, juce::int64 maxBytes,
                                               bool outerElementOnly = false, Refusal* refusal = nullptr);
} // namespace BoundedXml
