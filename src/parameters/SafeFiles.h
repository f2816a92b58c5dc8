#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Reading and listing files from folders and drops we do not control.
// - Only regular files are read, checked on the opened descriptor: opening a named pipe
//   waits for a writer and a device may never end, so those are refused at once.
// - Folders are listed with our own loop: JUCE's directory iteration builds a String from
//   each raw name, which writes past its block for names holding overlong forms. Every name
//   is checked as UTF-8 first; a name that fails is skipped and the rest still listed.
namespace SafeFiles
{
// A stream over the opened file, or null when the path is empty, missing, or does not open
// as a regular file (folder, pipe, device, socket). The stream reads the file that was
// opened, whatever happens to its path later.
std::unique_ptr<juce::InputStream> openRegular (const juce::File& file);

// The whole file (at most maxBytes) as opened by openRegular; false for anything else.
bool readRegular (const juce::File& file, juce::MemoryBlock& data, juce::int64 maxBytes);

// The path names a regular file now (links followed). For listing; readers use openRegular.
bool isRegularFile (const juce::File& file);

enum class Entries
{
    files,      // regular files (links to them included)
    folders
};

// The direct children of a folder of one kind whose names match the wildcard ignoring letter
// case ("*.k48skin" finds "Big.K48SKIN"), in the order the file system gives them. Names made
// only of dots and names that are not well-formed UTF-8 are left out. A missing folder gives
// an empty list.
juce::Array<juce::File> listFolder (const juce::File& folder, Entries kind, const juce::String& wildcard = "*");

// A path as JUCE hands over a drop: the URI's bytes, percent-decoded, kept in a String without
// a check. False when those bytes are not well-formed UTF-8; such a path must not be used
// further (Strings rebuilt from its bytes can write past their block). Names holding control
// characters (a tab, U+0085) are well-formed and pass, as they do in folder listings.
bool isPlausibleDroppedPath (const juce::String& path);

// What to tell a user whose dropped file's name failed isPlausibleDroppedPath.
juce::String describeUnreadableName();
} // namespace SafeFiles
