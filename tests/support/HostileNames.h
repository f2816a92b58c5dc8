#pragma once

// Files whose names are raw bytes (not UTF-8), named pipes and other special files, made
// without JUCE: juce::File cannot name them, and JUCE's own listing is what such a name
// breaks. Also removes them again without listing through JUCE.
#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace hostile_names
{
struct BadName
{
    const char* what;
    std::string bytes;   // the name's bytes before the extension
};

// Names that are not well-formed UTF-8. The overlong NUL is followed by a long tail: JUCE
// sizes a String from such bytes up to the decoded NUL and copies all of them.
inline std::vector<BadName> badNames()
{
    return {
        { "overlong NUL then a long tail", "Kick\xc0\x80" + std::string (200, 'x') },
        { "overlong NUL alone", "\xc0\x80" },
        { "overlong slash", "a\xc0\xaf" "b" },
        { "three-byte overlong NUL", "Snare\xe0\x80\x80tail" },
        { "lone continuation byte", "\x80\x81\x82" },
        { "byte FF", "Hat\xff" },
        { "surrogate", "x\xed\xa0\x80y" },
        { "cut-off sequence", "Tom\xe2\x82" },
        { "above U+10FFFF", "q\xf4\x90\x80\x80" },
    };
}

inline std::string pathOf (const juce::File& folder, const std::string& name)
{
    return std::string (folder.getFullPathName().toRawUTF8()) + "/" + name;
}

// A regular file holding the text, named by raw bytes.
inline bool writeRaw (const juce::File& folder, const std::string& name, const std::string& content = "x")
{
    folder.createDirectory();
    const int fd = ::open (pathOf (folder, name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

    if (fd < 0)
        return false;

    const bool ok = ::write (fd, content.data(), content.size()) == (ssize_t) content.size();
    ::close (fd);
    return ok;
}

inline bool makeRawFolder (const juce::File& folder, const std::string& name)
{
    folder.createDirectory();
    return ::mkdir (pathOf (folder, name).c_str(), 0700) == 0;
}

// A named pipe nobody writes to: opening it for reading the ordinary way waits for ever.
inline bool makeFifo (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    return ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
}

// Everything below and including root, by raw names (no JUCE listing).
inline void removeTree (const juce::File& root)
{
    const auto path = root.getFullPathName();

    if (path.isEmpty() || ! root.exists())
        return;

    ::nftw (path.toRawUTF8(), [] (const char* p, const struct stat*, int, struct FTW*) { return std::remove (p) == 0 ? 0 : 0; },
            16, FTW_DEPTH | FTW_PHYS);
}
} // namespace hostile_names
