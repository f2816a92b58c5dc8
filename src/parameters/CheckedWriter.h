#pragma once

#include <juce_core/juce_core.h>

// The one way this system writes a file. The bytes go into a new file beside the target
// (created exclusively, so no other writer shares it); every write is checked, short writes
// are continued and interrupted calls repeated, the data is synced to the disk and the
// file's size checked against what was asked before it is renamed over the target, and the
// folder is synced after the rename. On any failure the target keeps its previous content,
// the temporary file is removed, and the caller gets false and a reason it can show.
//
// A save changes only the file's content:
// - a target that is a link (or a chain of links) stays a link: the new file is written
//   beside the file it leads to and replaces that one; a link to a missing file in an
//   existing folder makes that file, a link that leads round in a circle is refused, and so
//   is a link another user placed in a folder everyone may write (as /tmp), which the
//   system itself would not follow;
// - a file nobody may write (no write permission for anyone, or none for this user) is
//   refused with "The file is read-only.", also where the system would let root write it;
// - the replaced file keeps its permissions (the creation mask does not apply) and, where
//   this process may give them, its owner and group.
// The temporary file's name is "." + the target's name + ".brumvelt2-unsaved-" + 12 hex digits
// + ".tmp", the target's name shortened on a character boundary when the whole would not fit
// the file system's limit. The mark in the middle is this writer's own: such files that a
// killed save left are removed by the next save in their folder and by the content scans
// (removeStaleTempFiles), and nothing else is, whatever its name looks like (the unmarked
// names of earlier versions, ".name." + 12 hex digits + ".tmp", cannot be told from a user's
// own files and stay).
namespace CheckedWriter
{
// Replaces target with numBytes of data (data may be null when numBytes is 0). When
// whyNot is given, a failure puts a short reason there ("No space left on device").
bool replaceWithData (const juce::File& target, const void* data, size_t numBytes, juce::String* whyNot = nullptr);

// The text as UTF-8, without a byte-order mark.
bool replaceWithText (const juce::File& target, const juce::String& text, juce::String* whyNot = nullptr);

// True for a name this writer gives its temporary files (carrying its mark).
bool isTempFileName (const char* name);

// A temporary file not written to for this long belongs to a save that was killed: every
// save, however large, writes its file within seconds.
constexpr long staleTempFileSeconds = 60 * 60;

// Removes the folder's temporary files of this writer (matching isTempFileName, regular
// files only) that are stale; those of saves in progress, here or in another instance, stay.
void removeStaleTempFiles (const juce::File& folder);

// What to tell the user when a save of file failed for the given reason.
juce::String describeFailure (const juce::File& file, const juce::String& whyNot);

// While one lives, it keeps the reason of the last write on its thread that failed, for
// callers whose own operations answer only yes or no (a preset saved through its source).
class FailureRecord
{
public:
    FailureRecord();
    ~FailureRecord();

    FailureRecord (const FailureRecord&) = delete;
    FailureRecord& operator= (const FailureRecord&) = delete;

    // Empty while no write failed.
    juce::String reason;

private:
    FailureRecord* previous;
};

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
    createFails,            // the temporary file cannot be created (ENOSPC)
    killedBeforeRename      // the save stops as a killed process would, its synced temporary file left behind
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
