#include "parameters/CheckedWriter.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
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

bool fail (juce::String* whyNot, const juce::String& reason)
{
    if (whyNot != nullptr)
        *whyNot = reason;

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

void syncFolder (const juce::File& folder)
{
    // The rename is in place; a folder that cannot be synced (some file systems refuse
    // fsync on folders) leaves the new name durable as soon as the system writes it back.
    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd >= 0)
    {
        ::fsync (fd);
        closeDescriptor (fd);
    }
}
} // namespace

bool replaceWithData (const juce::File& target, const void* data, size_t numBytes, juce::String* whyNot)
{
    if (target.getFullPathName().isEmpty())
        return fail (whyNot, "No file was named.");

    if (target.isDirectory())
        return fail (whyNot, "A folder has that name.");

    if (data == nullptr && numBytes > 0)
        return fail (whyNot, "Nothing to write.");

    const auto folder = target.getParentDirectory();

    if (! folder.isDirectory())
        return fail (whyNot, "The folder does not exist.");

    FaultyCalls calls;

    // A random name, so that two instances writing the same file never share a temporary
    // one; the exclusive open refuses a name that exists already (or is a link).
    const auto temp = folder.getChildFile ("." + target.getFileName() + "." + juce::Uuid().toString().substring (0, 12) + ".tmp");

    // Keep the permissions of the file being replaced; a new file gets the usual ones.
    mode_t mode = 0666;
    struct stat targetInfo {};

    if (::stat (target.getFullPathName().toRawUTF8(), &targetInfo) == 0 && S_ISREG (targetInfo.st_mode))
        mode = targetInfo.st_mode & 0777;

    const int fd = calls.create (temp.getFullPathName().toRawUTF8(), mode);

    if (fd < 0)
        return fail (whyNot, reasonFor (errno));

    const auto discard = [&] (int error)
    {
        closeDescriptor (fd);
        ::unlink (temp.getFullPathName().toRawUTF8());
        return fail (whyNot, reasonFor (error));
    };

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
        ::unlink (temp.getFullPathName().toRawUTF8());
        return fail (whyNot, "The file was not written completely.");
    }

    if (::close (fd) != 0 && errno != EINTR)
    {
        const auto error = errno;
        ::unlink (temp.getFullPathName().toRawUTF8());
        return fail (whyNot, reasonFor (error));
    }

    // rename() replaces an existing target in one step.
    if (calls.rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        const auto error = errno;
        ::unlink (temp.getFullPathName().toRawUTF8());
        return fail (whyNot, reasonFor (error));
    }

    syncFolder (folder);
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

ScopedFault::ScopedFault (Fault fault) : previous (activeFault.exchange (fault)) {}

ScopedFault::~ScopedFault()
{
    activeFault.store (previous);
}
} // namespace CheckedWriter
