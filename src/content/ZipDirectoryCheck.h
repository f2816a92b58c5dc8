#pragma once

#include <juce_core/juce_core.h>

// juce::ZipFile turns every entry name of an archive's directory into a String as it opens the
// archive, and reads an entry's data wherever the directory points, so a name that is not
// UTF-8 (read past its end later) or entries sharing one deflated block (inflated again for
// each) are past stopping once it has opened. This reads the directory exactly as
// juce::ZipFile will, before it does, and refuses such archives.
namespace ZipDirectoryCheck
{
// True when every entry juce::ZipFile would list from this stream has a well-formed UTF-8
// name, no two entries' headers and data overlap, and (for maxDeclaredTotal >= 0) the
// uncompressed sizes the readable entries declare add up to at most maxDeclaredTotal. An entry
// declaring more than maxEntryBytes is refused by every reader before it is read, so it does
// not count. Leaves the stream's position anywhere.
bool isAcceptable (juce::InputStream& in, juce::int64 maxDeclaredTotal = -1, juce::int64 maxEntryBytes = -1);
} // namespace ZipDirectoryCheck
