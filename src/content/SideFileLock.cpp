#include "content/SideFileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The lock file opened as a regular file of its own: O_NOFOLLOW refuses a link in its place and
// O_NONBLOCK keeps a pipe put there from holding the open; anything but a regular file is closed
// again. Read-only is enough for flock when the file cannot be opened for writing.
int openLockFile (const juce::File& lockFile)
{
    const auto path = lockFile.getFullPathName();

    if (path.isEmpty())
        return -1;

    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd;

    do { fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | flags, 0666); } while (fd < 0 && errno == EINTR);

    if (fd < 0 && (errno == EACCES || errno == EROFS))
        do { fd = ::open (path.toRawUTF8(), O_RDONLY | flags); } while (fd < 0 && errno == EINTR);

    if (fd < 0)
        return -1;

    struct stat info {};

    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return -1;
    }

    return fd;
}
} // namespace

SideFileLock::SideFileLock (const juce::File& sideFile, int timeoutMs)
{
    fd = openLockFile (lockFileOf (sideFile));

    if (fd < 0)
        return;

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + juce::jmax (0, timeoutMs);
    int pauseMs = 1;

    for (;;)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
        {
            state = State::locked;
            return;
        }

        if (errno == EINTR)
            continue;

        if (errno != EWOULDBLOCK)
            break;   // no locks on this file system: unavailable

        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
        {
            state = State::busy;
            break;
        }

        // Short pauses first: the holder usually lets go within a few milliseconds.
        juce::Thread::sleep (pauseMs);
        pauseMs = juce::jmin (pauseMs * 2, 8);
    }

    ::close (fd);
    fd = -1;
}

SideFileLock::~SideFileLock()
{
    // Closing the only descriptor of this open file lets the lock go.
    if (fd >= 0)
        ::close (fd);
}

juce::String SideFileLock::describeBusy()
{
    return "Another program kept the file busy.";
}
