#pragma once

// Another program's write over a file in place, as a test plays it: the same inode and size, new
// bytes from the file's start, and then the modification time the file had before, as a write
// within the same second leaves it on a file system that keeps whole seconds (ext2, FAT). Only
// the content can tell such a write.
#include "parameters/CheckedWriter.h"

#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support
{
// Writes text over the file's start; true when it was written and the stamp is as it was.
inline bool writeInPlaceKeepingTheStamp (const juce::File& file, const std::string& text)
{
    const auto before = CheckedWriter::stampOf (file);
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);

    if (fd < 0)
        return false;

    const bool wrote = ::pwrite (fd, text.data(), text.size(), 0) == (ssize_t) text.size();
    ::close (fd);

    const struct timespec times[2] = { { 0, UTIME_OMIT }, { (time_t) before.modifiedSeconds, (long) before.modifiedNanoseconds } };
    return wrote && ::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0) == 0 && CheckedWriter::stampOf (file) == before;
}

// The same with the bytes where from stands replaced by to (of its length); false when from is
// not in the file.
inline bool replaceInPlaceKeepingTheStamp (const juce::File& file, const std::string& from, const std::string& to)
{
    auto text = file.loadFileAsString().toStdString();
    const auto at = text.find (from);

    if (from.size() != to.size() || at == std::string::npos)
        return false;

    text.replace (at, from.size(), to);
    return writeInPlaceKeepingTheStamp (file, text);
}
} // namespace testing_support
