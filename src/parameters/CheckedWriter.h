#pragma once

#include <juce_core/juce_core.h>

// The one way this system writes a file. The bytes go into a new file beside the target
// (created exclusively, so no other writer shares it); every write is checked, short writes
// are continued and interrupted calls repeated, the data is synced to the disk and the
// file's size checked against what was asked before it is renamed over the target, and the
// folder is synced after the rename. On any failure the target keeps its previous content,
// the temporary file is removed, and the caller gets false and a reason it can show.
namespace CheckedWriter
{
// Replaces target with numBytes of data (data may be null when numBytes is 0). When
// whyNot is given, a failure puts a short reason there ("No space left on device").
bool replaceWithData (const juce::File& target, const void* data, size_t numBytes, juce::String* whyNot = nullptr);

// The text as UTF-8, without a byte-order mark.
bool replaceWithText (const juce::File& target, const juce::String& text, juce::String* whyNot = nullptr);

// What to tell the user when a save of file failed for the given reason.
juce::String describeFailure (const juce::File& file, const juce::String& whyNot);

// Faults the tests make the writer meet, as a full or failing disk would.
enum class Fault
{
    none,
    shortWriteThenFull,     // a write stores half of what it was given, the next one fails with ENOSPC
    writeFails,             // the first write fails with EIO
    interruptedWrite,       // each write is first interrupted (EINTR) once; the save still succeeds
    silentlyShort,          // a write reports all bytes written but stores half (the size check finds it)
    syncFails,              // fsync of the data fails with EIO
    renameFails,            // the rename fails with EXDEV
    createFails             // the temporary file cannot be created (ENOSPC)
};

// While one lives, every write of this process meets the fault (tests only).
class ScopedFault
{
public:
    explicit ScopedFault (Fault fault);
    ~ScopedFault();

    ScopedFault (const ScopedFault&) = delete;
    ScopedFault& operator= (const ScopedFault&) = delete;

private:
    Fault previous;
};
} // namespace CheckedWriter
