/*
 * Parses a zip archive's directory straight from the stream to decide whether the archive may be
 * opened. findDirectory locates the directory and its entry count, isAcceptable walks the entries
 * in memory while checking names and declared sizes, and extentOf then turns each entry into a
 * byte range so that overlaps show up. An archive in which no entries are found passes, since
 * there is nothing to list.
 */
#include "content/ZipDirectoryCheck.h"
#include "parameters/SafeNames.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ZipDirectoryCheck
{
namespace
{
constexpr juce::uint32 endOfDirectorySignature = 0x06054b50;
constexpr juce::uint32 directoryEntrySignature = 0x02014b50;
constexpr juce::uint32 localHeaderSignature = 0x04034b50;

juce::uint32 le32 (const char* p) { return juce::ByteOrder::littleEndianInt (p); }
juce::uint32 le16 (const char* p) { return juce::ByteOrder::littleEndianShort (p); }

// Where juce::ZipFile (7.0.5) takes the directory to start and how many entries it reads
// there: the same search backwards from the end through the same buffered reads, so a file
// with several end records gives the one it will use.
juce::int64 findDirectory (juce::InputStream& input, int& numEntries)
{
    juce::BufferedInputStream in (input, 8192);

    in.setPosition (in.getTotalLength());
    auto pos = in.getPosition();
    // The search gives up about 1 MiB before the end. Returning 0 then leaves numEntries at the
    // caller's 0, so no entry is walked.
    const auto lowestPos = juce::jmax ((juce::int64) 0, pos - 1048576);
    char buffer[32] = {};

    while (pos > lowestPos)
    {
        in.setPosition (pos - 22);
        pos = in.getPosition();
        // Steps go back 22 bytes at a time, so the first four bytes of the later block are kept
        // behind the new one. A signature that straddles two blocks is still seen: at i = 20 the
        // comparison takes bytes 20 to 23, the last two from the later block.
        std::memcpy (buffer + 22, buffer, 4);

        if (in.read (buffer, 22) != 22)
            return 0;

        for (int i = 0; i < 22; ++i)
        {
            if (le32 (buffer + i) != endOfDirectorySignature)
                continue;

            in.setPosition (pos + i);
            in.read (buffer, 22);
            numEntries = (int) le16 (buffer + 10);
            auto offset = (juce::int64) le32 (buffer + 16);

            // Below 4 there is no room to step back over a signature, so the offset is taken as it
            // stands.
            if (offset >= 4)
            {
                in.setPosition (offset);

                // Some packers point just past the first entry's signature.
                if ((juce::uint32) in.readInt() != directoryEntrySignature)
                {
                    in.setPosition (offset - 4);

                    if ((juce::uint32) in.readInt() == directoryEntrySignature)
                        offset -= 4;
                }
            }

            return offset;
        }
    }

    return 0;
}

// The bytes juce::ZipFile reads for an entry: its local header (when one is there) and data.
struct Extent
{
    juce::int64 start, end;
};

struct Located
{
    juce::int64 streamOffset, compressedSize;
};

Extent extentOf (juce::InputStream& in, const Located& entry)
{
    const auto [streamOffset, compressedSize] = entry;
    juce::int64 headerSize = 0;
    char header[30];

    // The local header's own name and extra lengths count here, not the directory's. With a
    // 10-byte name, no extra field and 100 compressed bytes, an entry at 0 ends at 140. Without
    // the signature only the data is counted.
    if (in.setPosition (streamOffset) && in.read (header, 30) == 30 && le32 (header) == localHeaderSignature)
        headerSize = 30 + (juce::int64) le16 (header + 26) + (juce::int64) le16 (header + 28);

    return { streamOffset, streamOffset + headerSize + compressedSize };
}
} // namespace

bool isAcceptable (juce::InputStream& in, juce::int64 maxDeclaredTotal, juce::int64 maxEntryBytes)
{
    int numEntries = 0;
    const auto directoryPos = findDirectory (in, numEntries);
    const auto total = in.getTotalLength();

    // juce::ZipFile lists nothing from such an archive.
    if (directoryPos < 0 || directoryPos >= total)
        return true;

    const auto size = (size_t) (total - directoryPos);
    juce::MemoryBlock directory;
    in.setPosition (directoryPos);

    if (in.readIntoMemoryBlock (directory, (ssize_t) size) != size)
        return true;

    const auto* bytes = static_cast<const char*> (directory.getData());
    std::vector<Located> located;
    juce::int64 declaredTotal = 0;
    size_t pos = 0;

    for (int i = 0; i < numEntries; ++i)
    {
        // An entry cut off by the end of the data ends the walk; the entries before it are still
        // checked for overlap.
        if (pos + 46 > size)
            break;

        const auto* entry = bytes + pos;
        const auto nameLength = (size_t) le16 (entry + 28);

        if (pos + 46 + nameLength > size)
            break;

        if (! SafeNames::isWellFormedUtf8 (entry + 46, nameLength))
            return false;

        const auto declared = (juce::int64) le32 (entry + 24);

        if (maxEntryBytes < 0 || declared <= maxEntryBytes)
            declaredTotal += declared;

        if (maxDeclaredTotal >= 0 && declaredTotal > maxDeclaredTotal)
            return false;

        located.push_back ({ (juce::int64) le32 (entry + 42), (juce::int64) le32 (entry + 20) });
        // The next entry follows the 46 fixed bytes, the name, the extra field and the comment.
        pos += 46 + nameLength + le16 (entry + 30) + le16 (entry + 32);
    }

    std::vector<Extent> extents;
    extents.reserve (located.size());

    for (const auto& entry : located)
        extents.push_back (extentOf (in, entry));

    // Sorted by start, each range needs comparing only with the furthest end so far. Ranges 0 to
    // 140 and 100 to 200 are refused because 100 < 140, while one starting at 140 merely touches
    // and passes.
    std::sort (extents.begin(), extents.end(), [] (const Extent& a, const Extent& b) { return a.start < b.start; });
    juce::int64 coveredTo = -1;

    for (const auto& extent : extents)
    {
        if (extent.end <= extent.start)
            continue;

        if (extent.start < coveredTo)
            return false;

        coveredTo = juce::jmax (coveredTo, extent.end);
    }

    return true;
}
} // namespace ZipDirectoryCheck
