#pragma once

#include <juce_core/juce_core.h>

#include <functional>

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

// What a file is now (the file a link leads to): its device, inode, size and modification
// time. Every save of this writer puts a new file in place, so a save made since shows as
// another stamp. A missing file (or an empty path) gives a stamp whose exists is false.
struct FileStamp
{
    bool exists = false;
    juce::uint64 device = 0, inode = 0;
    juce::int64 size = 0, modifiedSeconds = 0, modifiedNanoseconds = 0;

    bool operator== (const FileStamp& other) const noexcept;
    bool operator!= (const FileStamp& other) const noexcept { return ! operator== (other); }
};

FileStamp stampOf (const juce::File& file);

// While one lives, its thread replaces only its file, and that only while the file is still
// what the stamp describes, checked just before the new file is renamed over it: a file that
// another instance or program saved since (or removed) keeps what it holds, the new file is
// removed and the replace fails with "The file was changed by another save since it was read."
// (changed() is then true). A replace that succeeds moves the stamp on to the file it wrote,
// so the next one within the same operation checks against that. A default stamp (no file
// to check against) refuses every replace.
// Given the bytes that were read, it also replaces the file only while it holds exactly those
// bytes (read again at that moment, at most one byte more than they are): a program that wrote
// the file in place, keeping its inode and size, within the same second on a file system that
// keeps whole seconds (ext2, FAT, HFS+) leaves the stamp as it was, but not its content. A
// replace that succeeds moves the bytes on to those it wrote.
class UnchangedSince
{
public:
    UnchangedSince (const juce::File& file, const FileStamp& stamp);
    UnchangedSince (const juce::File& file, const FileStamp& stamp, const juce::MemoryBlock& content);
    ~UnchangedSince();

    UnchangedSince (const UnchangedSince&) = delete;
    UnchangedSince& operator= (const UnchangedSince&) = delete;

    bool changed() const noexcept { return refused; }

private:
    friend bool replaceWithData (const juce::File&, const void*, size_t, juce::String*);

    const juce::String path;
    FileStamp expected;
    const bool checksContent;
    juce::MemoryBlock expectedContent;
    bool refused = false;
    UnchangedSince* previous;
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

// While one lives, every replace on its thread calls it with the target just before the new
// file is put in place (tests only: another writer's save comes there, at the last moment).
class ScopedBeforeReplace
{
public:
    explicit ScopedBeforeReplace (std::function<void (const juce::File&)> call);
    ~ScopedBeforeReplace();

    ScopedBeforeReplace (const ScopedBeforeReplace&) = delete;
    ScopedBeforeReplace& operator= (const ScopedBeforeReplace&) = delete;

private:
    friend bool replaceWithData (const juce::File&, const void*, size_t, juce::String*);

    std::function<void (const juce::File&)> call;
    ScopedBeforeReplace* previous;
};
} // namespace CheckedWriter
