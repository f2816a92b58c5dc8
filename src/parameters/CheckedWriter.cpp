#include "parameters/CheckedWriter.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <climits>
 #include <dirent.h>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#else
 #error "CheckedWriter needs POSIX file calls"
#endif

namespace CheckedWriter
{
namespace
{
std::atomic<Fault> activeFault { Fault::none };

juce::String reasonFor (int error)
{
    return juce::String (std::strerror (error));
}

// The innermost FailureRecord of this thread, if any.
thread_local FailureRecord* currentRecord = nullptr;
// The innermost UnchangedSince and ScopedBeforeReplace of this thread, if any.
thread_local UnchangedSince* currentGuard = nullptr;
thread_local ScopedBeforeReplace* currentBeforeReplace = nullptr;

FileStamp stampFrom (const struct stat& info)
{
    FileStamp stamp;
    stamp.exists = true;
    stamp.device = (juce::uint64) info.st_dev;
    stamp.inode = (juce::uint64) info.st_ino;
    stamp.size = (juce::int64) info.st_size;
   #if JUCE_MAC || JUCE_BSD
    stamp.modifiedSeconds = (juce::int64) info.st_mtimespec.tv_sec;
    stamp.modifiedNanoseconds = (juce::int64) info.st_mtimespec.tv_nsec;
   #else
    stamp.modifiedSeconds = (juce::int64) info.st_mtim.tv_sec;
    stamp.modifiedNanoseconds = (juce::int64) info.st_mtim.tv_nsec;
   #endif
    return stamp;
}

FileStamp stampOfPath (const char* path)
{
    struct stat info {};
    return ::stat (path, &info) == 0 ? stampFrom (info) : FileStamp();
}

// Whether the regular file at path holds exactly the expected bytes: read in pieces and
// compared as they come, never more than one byte past the expected size.
bool holdsExactly (const char* path, const juce::MemoryBlock& expected)
{
    int fd;

    do
        fd = ::open (path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);

    if (fd < 0)
        return false;

    struct stat info {};
    bool same = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && (size_t) info.st_size == expected.getSize();
    const auto* want = static_cast<const char*> (expected.getData());
    const size_t size = expected.getSize();
    size_t at = 0;
    char piece[16384];

    while (same)
    {
        // One byte more than is left: a file that grew since its stamp shows.
        const auto ask = juce::jmin (sizeof (piece), size - at + 1);
        const auto got = ::read (fd, piece, ask);

        if (got < 0)
        {
            if (errno == EINTR)
                continue;

            same = false;
            break;
        }

        if (got == 0)
            break;

        if ((size_t) got > size - at || std::memcmp (piece, want + at, (size_t) got) != 0)
            same = false;
        else
            at += (size_t) got;
    }

    ::close (fd);
    return same && at == size;
}

bool fail (juce::String* whyNot, const juce::String& reason)
{
    if (whyNot != nullptr)
        *whyNot = reason;

    if (currentRecord != nullptr)
        currentRecord->reason = reason;

    return false;
}

// write(2) as the tests' faults change it; state is per save.
struct FaultyCalls
{
    Fault fault = activeFault.load();
    int writes = 0;
    bool interrupted = false;

    ssize_t write (int fd, const void* data, size_t numBytes)
    {
        ++writes;

        switch (fault)
        {
            case Fault::writeFails:
                errno = EIO;
                return -1;

            case Fault::shortWriteThenFull:
                if (writes > 1)
                {
                    errno = ENOSPC;
                    return -1;
                }
                return ::write (fd, data, numBytes / 2);

            case Fault::interruptedWrite:
                interrupted = ! interrupted;
                if (interrupted)
                {
                    errno = EINTR;
                    return -1;
                }
                break;

            case Fault::silentlyShort:
            {
                const auto stored = ::write (fd, data, numBytes / 2);
                return stored < 0 ? stored : (ssize_t) numBytes;
            }

            case Fault::none:
            case Fault::syncFails:
            case Fault::renameFails:
            case Fault::createFails:
            case Fault::killedBeforeRename:
                break;
        }

        return ::write (fd, data, numBytes);
    }

    int sync (int fd)
    {
        if (fault == Fault::syncFails)
        {
            errno = EIO;
            return -1;
        }

        return ::fsync (fd);
    }

    int rename (const char* from, const char* to)
    {
        if (fault == Fault::renameFails)
        {
            errno = EXDEV;
            return -1;
        }

        return std::rename (from, to);
    }

    int create (const char* path, mode_t mode)
    {
        if (fault == Fault::createFails)
        {
            errno = ENOSPC;
            return -1;
        }

        int fd;

        do
            fd = ::open (path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        while (fd < 0 && errno == EINTR);

        return fd;
    }
};

void closeDescriptor (int fd)
{
    // close is not repeated after EINTR: on Linux the descriptor is gone either way.
    ::close (fd);
}

void syncFolder (const std::string& folder)
{
    // The rename is in place; a folder that cannot be synced (some file systems refuse
    // fsync on folders) leaves the new name durable as soon as the system writes it back.
    const int fd = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd >= 0)
    {
        ::fsync (fd);
        closeDescriptor (fd);
    }
}

// Paths are handled as the bytes the system gives: a link's text need not be UTF-8.
std::string folderOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');

    if (slash == std::string::npos)
        return ".";

    return slash == 0 ? std::string ("/") : path.substr (0, slash);
}

std::string nameOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

// The system's own limit on the links followed in one path.
constexpr int maxLinksFollowed = 40;

struct Destination
{
    std::string path;          // the file the new content goes to: the path given, or where its links lead
    bool exists = false;
    struct stat info {};
};

// Follows the links the path names, one by one, to the file they lead to, so that the new
// file is written beside that one and the links stay links. A link to a missing file leads
// to a new file there (as an ordinary write through the link would make it).
bool findDestination (const std::string& given, Destination& result, juce::String* whyNot)
{
    std::string path = given;

    for (int followed = 0;; ++followed)
    {
        struct stat info {};

        if (::lstat (path.c_str(), &info) != 0)
        {
            if (errno != ENOENT)
                return fail (whyNot, reasonFor (errno));

            result.path = path;
            result.exists = false;
            return true;
        }

        if (! S_ISLNK (info.st_mode))
        {
            result.path = path;
            result.exists = true;
            result.info = info;
            return true;
        }

        // As the system guards shared folders such as /tmp: a link in a folder that everyone
        // may write (and only remove their own from) is followed only when this user or the
        // folder's owner placed it, so that no other user's link leads a save to our files.
        struct stat folderInfo {};

        if (::stat (folderOf (path).c_str(), &folderInfo) == 0
            && (folderInfo.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH)
            && info.st_uid != ::geteuid() && info.st_uid != folderInfo.st_uid)
            return fail (whyNot, "The file is a link that another user placed in a shared folder.");

        if (followed == maxLinksFollowed)
            return fail (whyNot, "The file is a link that leads round in a circle or through too many links.");

        // The size lstat gives may be 0 (some file systems) or change: grow until it fits.
        std::string text (juce::jmax ((size_t) 256, (size_t) info.st_size + 1), '\0');

        for (;;)
        {
            const auto length = ::readlink (path.c_str(), text.data(), text.size());

            if (length < 0)
                return fail (whyNot, reasonFor (errno));

            if ((size_t) length < text.size())
            {
                text.resize ((size_t) length);
                break;
            }

            if (text.size() >= 65536)
                return fail (whyNot, reasonFor (ENAMETOOLONG));

            text.resize (text.size() * 2);
        }

        if (text.empty())
            return fail (whyNot, "The file is a link that leads nowhere.");

        path = text[0] == '/' ? text : folderOf (path) + "/" + text;
    }
}

// The text as long as it fits the limit in bytes, cut before a character that would not fit.
std::string cutToBytes (const std::string& text, size_t limit)
{
    if (text.size() <= limit)
        return text;

    size_t cut = limit;

    // A byte of the form 10xxxxxx continues the character before it.
    while (cut > 0 && (static_cast<unsigned char> (text[cut]) & 0xc0) == 0x80)
        --cut;

    return text.substr (0, cut);
}

// The temporary name's own part: "." + this writer's mark + 12 hex digits + ".tmp", after "."
// and the target's name. The mark is what tells our temporary files from anyone else's: a
// user's ".notes.202612161030.tmp" (a date stamp is 12 hex digits too) is never ours.
constexpr size_t uniqueDigits = 12;
const char* const temporaryMark = ".brumvelt2-unsaved-";
const char* const temporaryEnding = ".tmp";

std::string temporaryNameFor (const std::string& folder, const std::string& name)
{
    const std::string unique = temporaryMark + juce::Uuid().toString().substring (0, (int) uniqueDigits).toStdString() + temporaryEnding;

    // The temporary name must fit where the target's does: a long name is shortened, on a
    // character boundary, so that the mark and the unique part always fit.
    auto limit = ::pathconf (folder.c_str(), _PC_NAME_MAX);

    if (limit <= 0)
        limit = NAME_MAX;

    const auto overhead = 1 + unique.size();
    const auto room = (size_t) limit > overhead ? (size_t) limit - overhead : (size_t) 0;
    return "." + cutToBytes (name, room) + unique;
}

bool isHexDigit (char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}
} // namespace

bool isTempFileName (const char* name)
{
    // "." + (part of) the target's name + the mark + 12 lowercase hex digits + ".tmp"
    const auto length = std::strlen (name);
    const auto markLength = std::strlen (temporaryMark);
    const auto endingLength = std::strlen (temporaryEnding);
    const auto minimum = 1 + markLength + uniqueDigits + endingLength;

    if (length < minimum || name[0] != '.' || std::strcmp (name + length - endingLength, temporaryEnding) != 0)
        return false;

    const auto* digits = name + length - endingLength - uniqueDigits;

    if (std::strncmp (digits - markLength, temporaryMark, markLength) != 0)
        return false;

    for (size_t i = 0; i < uniqueDigits; ++i)
        if (! isHexDigit (digits[i]))
            return false;

    return true;
}

namespace
{
// By the folder's bytes: a folder reached through a link need not have a UTF-8 name.
void removeStaleTempFilesIn (const char* folder)
{
    auto* dir = ::opendir (folder);

    if (dir == nullptr)
        return;

    const auto now = std::time (nullptr);

    while (auto* entry = ::readdir (dir))
    {
        if (! isTempFileName (entry->d_name))
            continue;

        // Only a regular file (never what a link leads to) that nobody has written to for
        // long: a save in progress, here or in another instance, writes its file within
        // seconds. Should one ever stall for longer, its rename fails and the save reports
        // it; the target stays as it was.
        struct stat info {};

        if (::fstatat (::dirfd (dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (info.st_mode))
            continue;

        if (now - info.st_mtime > staleTempFileSeconds)
            ::unlinkat (::dirfd (dir), entry->d_name, 0);
    }

    ::closedir (dir);
}
} // namespace

void removeStaleTempFiles (const juce::File& folder)
{
    if (folder.getFullPathName().isNotEmpty())
        removeStaleTempFilesIn (folder.getFullPathName().toRawUTF8());
}

bool replaceWithData (const juce::File& target, const void* data, size_t numBytes, juce::String* whyNot)
{
    if (target.getFullPathName().isEmpty())
        return fail (whyNot, "No file was named.");

    if (data == nullptr && numBytes > 0)
        return fail (whyNot, "Nothing to write.");

    Destination destination;

    if (! findDestination (target.getFullPathName().toStdString(), destination, whyNot))
        return false;

    const auto name = nameOf (destination.path);

    if (name.empty() || name == "." || name == "..")
        return fail (whyNot, destination.exists ? "A folder has that name." : "The file is a link that leads nowhere.");

    if (destination.exists)
    {
        const auto& info = destination.info;

        if (S_ISDIR (info.st_mode))
            return fail (whyNot, "A folder has that name.");

        if (! S_ISREG (info.st_mode))
            return fail (whyNot, "Something other than a file has that name.");

        // A file nobody may write stays as it is, also for a user (root) whom the system
        // would let write it: its owner made it read-only.
        if ((info.st_mode & 0222) == 0)
            return fail (whyNot, "The file is read-only.");

        if (::access (destination.path.c_str(), W_OK) != 0)
            return fail (whyNot, errno == EACCES || errno == EPERM ? juce::String ("The file is read-only.") : reasonFor (errno));
    }

    const auto folder = folderOf (destination.path);
    struct stat folderInfo {};

    if (::stat (folder.c_str(), &folderInfo) != 0 || ! S_ISDIR (folderInfo.st_mode))
        return fail (whyNot, "The folder does not exist.");

    // What an earlier save that was killed left here goes now.
    removeStaleTempFilesIn (folder.c_str());

    FaultyCalls calls;

    // A random name, so that two instances writing the same file never share a temporary
    // one; the exclusive open refuses a name that exists already (or is a link).
    const auto temp = folder + "/" + temporaryNameFor (folder, name);
    const int fd = calls.create (temp.c_str(), 0666);

    if (fd < 0)
        return fail (whyNot, reasonFor (errno));

    const auto discard = [&] (int error)
    {
        closeDescriptor (fd);
        ::unlink (temp.c_str());
        return fail (whyNot, reasonFor (error));
    };

    // The file being replaced keeps its owner and group where this process may give them
    // (a member of the file's group keeps the group), and its permissions in any case: the
    // creation mask does not apply to them. A new file gets the usual permissions.
    if (destination.exists)
    {
        const auto& info = destination.info;
        struct stat tempInfo {};

        if (::fstat (fd, &tempInfo) == 0 && (tempInfo.st_uid != info.st_uid || tempInfo.st_gid != info.st_gid))
            if (::fchown (fd, info.st_uid, info.st_gid) != 0)
                (void) ::fchown (fd, (uid_t) -1, info.st_gid);

        if (::fchmod (fd, info.st_mode & 0777) != 0)
            return discard (errno);
    }

    const auto* bytes = static_cast<const char*> (data);
    size_t written = 0;

    while (written < numBytes)
    {
        // Large blocks in pieces a single call is sure to take.
        const auto piece = juce::jmin (numBytes - written, (size_t) (1 << 30));
        const auto result = calls.write (fd, bytes + written, piece);

        if (result < 0)
        {
            if (errno == EINTR)
                continue;

            return discard (errno);
        }

        if (result == 0)
            return discard (ENOSPC);   // no progress: the disk takes nothing more

        written += (size_t) result;
    }

    if (calls.sync (fd) != 0)
        return discard (errno);

    struct stat info {};

    if (::fstat (fd, &info) != 0)
        return discard (errno);

    if (info.st_size != (off_t) numBytes)
    {
        closeDescriptor (fd);
        ::unlink (temp.c_str());
        return fail (whyNot, "The file was not written completely.");
    }

    if (::close (fd) != 0 && errno != EINTR)
    {
        const auto error = errno;
        ::unlink (temp.c_str());
        return fail (whyNot, reasonFor (error));
    }

    if (calls.fault == Fault::killedBeforeRename)
        return fail (whyNot, "The save was stopped.");

    if (currentBeforeReplace != nullptr && currentBeforeReplace->call)
        currentBeforeReplace->call (target);

    // A file this thread may replace only as it read it: checked at the last moment, after the
    // new file is complete, so a save another instance made at any time since the read shows.
    if (auto* guard = currentGuard)
    {
        if (target.getFullPathName() != guard->path || ! guard->expected.exists
            || stampOfPath (destination.path.c_str()) != guard->expected
            || (guard->checksContent && ! holdsExactly (destination.path.c_str(), guard->expectedContent)))
        {
            guard->refused = true;
            ::unlink (temp.c_str());
            return fail (whyNot, "The file was changed by another save since it was read.");
        }
    }

    // rename() replaces an existing file in one step; the links that lead here stay.
    if (calls.rename (temp.c_str(), destination.path.c_str()) != 0)
    {
        const auto error = errno;
        ::unlink (temp.c_str());
        return fail (whyNot, reasonFor (error));
    }

    syncFolder (folder);

    // The renamed file keeps its inode, size and modification time, and holds what was written.
    if (auto* guard = currentGuard)
    {
        guard->expected = stampFrom (info);

        if (guard->checksContent)
            guard->expectedContent.replaceAll (data, numBytes);
    }

    return true;
}

bool replaceWithText (const juce::File& target, const juce::String& text, juce::String* whyNot)
{
    const auto* utf8 = text.toRawUTF8();
    return replaceWithData (target, utf8, text.getNumBytesAsUTF8(), whyNot);
}

juce::String describeFailure (const juce::File& file, const juce::String& whyNot)
{
    return "Could not save \"" + file.getFileName() + "\": " + (whyNot.isNotEmpty() ? whyNot : juce::String ("unknown error"));
}

FailureRecord::FailureRecord() : previous (currentRecord)
{
    currentRecord = this;
}

FailureRecord::~FailureRecord()
{
    currentRecord = previous;
}

bool FileStamp::operator== (const FileStamp& other) const noexcept
{
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size
        && modifiedSeconds == other.modifiedSeconds && modifiedNanoseconds == other.modifiedNanoseconds;
}

FileStamp stampOf (const juce::File& file)
{
    const auto path = file.getFullPathName();
    return path.isEmpty() ? FileStamp() : stampOfPath (path.toRawUTF8());
}

UnchangedSince::UnchangedSince (const juce::File& file, const FileStamp& stamp)
    : path (file.getFullPathName()), expected (stamp), checksContent (false), previous (currentGuard)
{
    currentGuard = this;
}

UnchangedSince::UnchangedSince (const juce::File& file, const FileStamp& stamp, const juce::MemoryBlock& content)
    : path (file.getFullPathName()), expected (stamp), checksContent (true), expectedContent (content), previous (currentGuard)
{
    currentGuard = this;
}

UnchangedSince::~UnchangedSince()
{
    currentGuard = previous;
}

ScopedBeforeReplace::ScopedBeforeReplace (std::function<void (const juce::File&)> c)
    : call (std::move (c)), previous (currentBeforeReplace)
{
    currentBeforeReplace = this;
}

ScopedBeforeReplace::~ScopedBeforeReplace()
{
    currentBeforeReplace = previous;
}

ScopedFault::ScopedFault (Fault fault) : previous (activeFault.exchange (fault)) {}

ScopedFault::~ScopedFault()
{
    activeFault.store (previous);
}
} // namespace CheckedWriter
