#pragma once

#include <juce_core/juce_core.h>

// Held from reading a side file (favourites, user tags) to writing it back, so that the saves of
// instances in other processes (a second host, a host that runs each plug-in in a process of its
// own) never interleave: without it each would merge with what the file held before the other's
// write and put back a file without the other's marks.
//
// An advisory lock (flock) on the lock file beside the side file: its name + ".lock". The lock
// file is created when missing and then left in place for good (removing it could let two
// processes lock two different files). It is opened only as a regular file of its own: never
// through a link, never a pipe or a device. Where it cannot be opened or locked at all (a link
// in its place, a folder that cannot be written, a file system without locks) the save goes on
// without it, as it would have before; only while another process holds the lock does it wait,
// and for a bounded time.
class SideFileLock
{
public:
    enum class State
    {
        locked,         // this object holds the lock
        busy,           // another process held it for the whole wait
        unavailable     // no lock can be had here; the caller goes on without one
    };

    // Takes the lock of sideFile, waiting at most timeoutMs while another process holds it.
    explicit SideFileLock (const juce::File& sideFile, int timeoutMs = defaultTimeoutMs);
    ~SideFileLock();

    SideFileLock (const SideFileLock&) = delete;
    SideFileLock& operator= (const SideFileLock&) = delete;

    State getState() const noexcept { return state; }

    // What to tell the user when the lock stayed busy.
    static juce::String describeBusy();

    static juce::File lockFileOf (const juce::File& sideFile) { return sideFile.getSiblingFile (sideFile.getFileName() + ".lock"); }

    // Another process holds a side file's lock for milliseconds while it merges and writes; a
    // wait this long means it hangs, and the save fails rather than freeze the caller.
    static constexpr int defaultTimeoutMs = 5000;

private:
    int fd = -1;
    State state = State::unavailable;
};
