#include "parameters/SafeFiles.h"
#include "parameters/SafeNames.h"

#include <cerrno>
#include <cstring>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <dirent.h>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
 #define BRUMVELT_POSIX_FILES 1
#else
 #define BRUMVELT_POSIX_FILES 0
#endif

namespace SafeFiles
{
#if BRUMVELT_POSIX_FILES
namespace
{
// Reads the descriptor it was given with pread, so positions are its own.
class DescriptorStream final : public juce::InputStream
{
public:
    DescriptorStream (int descriptor, juce::int64 size) : fd (descriptor), length (size) {}
    ~DescriptorStream() override { ::close (fd); }

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = juce::jmax ((juce::int64) 0, newPosition);
        return true;
    }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        if (maxBytesToRead <= 0)
            return 0;

        for (;;)
        {
            const auto got = ::pread (fd, destBuffer, (size_t) maxBytesToRead, (off_t) position);

            if (got < 0 && errno == EINTR)
                continue;

            if (got < 0)
                failed = true;

            if (got <= 0)
                return 0;

            position += got;
            return (int) got;
        }
    }

    bool readFailed() const noexcept { return failed; }

private:
    const int fd;
    const juce::int64 length;
    juce::int64 position = 0;
    bool failed = false;
};
} // namespace

std::unique_ptr<juce::InputStream> openRegular (const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return nullptr;

    // O_NONBLOCK: opening a pipe for reading must not wait for a writer.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return nullptr;

    struct stat info {};

    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size < 0)
    {
        ::close (fd);
        return nullptr;
    }

    // Regular files never block; plain reads from here on.
    const int flags = ::fcntl (fd, F_GETFL);

    if (flags != -1)
        ::fcntl (fd, F_SETFL, flags & ~O_NONBLOCK);

    return std::make_unique<DescriptorStream> (fd, (juce::int64) info.st_size);
}

bool isRegularFile (const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat info {};
    return path.isNotEmpty() && ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

juce::Array<juce::File> listFolder (const juce::File& folder, Entries kind, const juce::String& wildcard)
{
    juce::Array<juce::File> found;
    const auto folderPath = folder.getFullPathName();

    if (folderPath.isEmpty())
        return found;

    auto* dir = ::opendir (folderPath.toRawUTF8());

    if (dir == nullptr)
        return found;

    const auto prefix = folderPath.endsWithChar ('/') ? folderPath : folderPath + "/";

    while (auto* entry = ::readdir (dir))
    {
        const char* raw = entry->d_name;

        // ".", ".." and any other name made only of dots are never listed.
        if (raw[std::strspn (raw, ".")] == 0)
            continue;

        // The check comes before any String is made of the name.
        const auto name = SafeNames::fromBytes (raw);

        // Wildcards match whatever the letter case, as everywhere on this system's folders.
        if (! name.has_value() || ! name->matchesWildcard (wildcard, true))
            continue;

        struct stat info {};

        if (::fstatat (::dirfd (dir), raw, &info, 0) != 0)
            continue;

        const bool wanted = kind == Entries::files ? S_ISREG (info.st_mode) : S_ISDIR (info.st_mode);

        if (wanted)
            found.add (juce::File (prefix + *name));
    }

    ::closedir (dir);
    return found;
}
#else
std::unique_ptr<juce::InputStream> openRegular (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return nullptr;

    auto stream = std::make_unique<juce::FileInputStream> (file);
    return stream->openedOk() ? std::move (stream) : nullptr;
}

bool isRegularFile (const juce::File& file)
{
    return file.getFullPathName().isNotEmpty() && file.existsAsFile();
}

juce::Array<juce::File> listFolder (const juce::File& folder, Entries kind, const juce::String& wildcard)
{
    if (! folder.isDirectory())
        return {};

    return folder.findChildFiles (kind == Entries::files ? juce::File::findFiles : juce::File::findDirectories, false, wildcard);
}
#endif

bool readRegular (const juce::File& file, juce::MemoryBlock& data, juce::int64 maxBytes)
{
    auto in = openRegular (file);

    if (in == nullptr || in->getTotalLength() > maxBytes)
        return false;

    // Reads the opened file to its end, with room for the size it had when opened.
    data.ensureSize ((size_t) in->getTotalLength() + 1);
    juce::MemoryOutputStream out (data, false);
    juce::HeapBlock<char> buffer (65536);

    for (;;)
    {
        const int n = in->read (buffer, 65536);

        if (n <= 0)
            break;

        out.write (buffer, (size_t) n);

        if ((juce::int64) out.getDataSize() > maxBytes)
            return false;
    }

    out.flush();

   #if BRUMVELT_POSIX_FILES
    return ! static_cast<DescriptorStream&> (*in).readFailed();
   #else
    return ! static_cast<juce::FileInputStream&> (*in).getStatus().failed();
   #endif
}

bool isPlausibleDroppedPath (const juce::String& path)
{
    // JUCE keeps the bytes of the decoded URI as they were: the String's raw bytes are the
    // dropped name's bytes. Counted raw: JUCE's own count stops at an overlong NUL. Control
    // characters (a tab, U+0085) are well-formed text and may be part of a real name.
    const char* raw = path.toRawUTF8();
    return path.isNotEmpty() && SafeNames::isWellFormedUtf8 (raw, std::strlen (raw));
}

juce::String describeUnreadableName()
{
    return "The file's name is not valid UTF-8 text, so it cannot be read. Rename the file and try again.";
}
} // namespace SafeFiles
