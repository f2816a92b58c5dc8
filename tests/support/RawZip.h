/*
 * Builds a ZIP archive in memory: a local header and data for each entry, then the central
 * directory, then the end record. What is noted while an entry is written is repeated in its
 * directory record, and an alias repeats it again under another name. Names and stated sizes go in
 * as given, without a check.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// ZIP archives written byte by byte, for what the archive writers refuse to make: names that
// are not UTF-8, and directory entries that share one entry's data.
namespace raw_zip
{
struct Entry
{
    std::string name;   // bytes as they go into the archive
    juce::MemoryBlock data;
    bool deflate = true;
    // Only the stated number changes. Checksum and stored bytes still come from data, so an entry
    // of 10 bytes can claim 1000.
    juce::int64 statedSize = -1;   // the uncompressed size both headers state; -1: the data's
};

// A directory entry named `name` that points at the data of entries[target].
struct Alias
{
    std::string name;
    size_t target = 0;
};

// Works bit by bit without a table, low bit first. An empty block gives 0, the inverted start
// value.
inline juce::uint32 crc32 (const juce::MemoryBlock& block)
{
    juce::uint32 crc = 0xffffffffu;
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    for (size_t i = 0; i < block.getSize(); ++i)
    {
        crc ^= bytes[i];

        // The bracket is all ones when the low bit is set and zero otherwise, so the polynomial is
        // applied only for a set bit.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }

    return ~crc;
}

inline juce::MemoryBlock deflateRaw (const juce::MemoryBlock& data)
{
    juce::MemoryBlock out;
    {
        // The scope matters: the deflater is destroyed first and flushes its last bytes into the
        // stream, which then trims the block to its real size. Raw window bits leave out the zlib
        // header, which ZIP's method 8 does not have.
        juce::MemoryOutputStream stream (out, false);
        juce::GZIPCompressorOutputStream deflater (stream, 9, juce::GZIPCompressorOutputStream::windowBitsRaw);
        deflater.write (data.getData(), data.getSize());
    }
    return out;
}

// Lengths and counts are cast to 16-bit and 32-bit fields, so names and the number of records must
// stay below 65536 and the archive below 4 GiB.
inline juce::MemoryBlock build (const std::vector<Entry>& entries, const std::vector<Alias>& aliases = {})
{
    struct Written
    {
        juce::uint32 offset, crc, compressedSize, size;
        bool deflated;
    };

    juce::MemoryOutputStream out;
    std::vector<Written> written;

    for (const auto& e : entries)
    {
        const auto stored = e.deflate ? deflateRaw (e.data) : e.data;
        // The position is read before the header is written, as the directory must point at the
        // header. After a first entry with a one-byte name and 5 stored bytes, the second starts
        // at 30 + 1 + 5 = 36.
        const Written w { (juce::uint32) out.getPosition(), crc32 (e.data), (juce::uint32) stored.getSize(),
                          (juce::uint32) (e.statedSize >= 0 ? e.statedSize : (juce::int64) e.data.getSize()), e.deflate };
        written.push_back (w);

        out.writeInt (0x04034b50);
        out.writeShort (20);
        out.writeShort (0);
        out.writeShort (w.deflated ? 8 : 0);
        out.writeInt (0);   // time and date
        out.writeInt ((int) w.crc);
        out.writeInt ((int) w.compressedSize);
        out.writeInt ((int) w.size);
        out.writeShort ((short) e.name.size());
        out.writeShort (0);
        out.write (e.name.data(), e.name.size());
        out.write (stored.getData(), stored.getSize());
    }

    const auto directoryStart = (juce::uint32) out.getPosition();
    int numRecords = 0;

    auto writeRecord = [&] (const std::string& name, const Written& w)
    {
        out.writeInt (0x02014b50);
        out.writeShort (20);
        out.writeShort (20);
        out.writeShort (0);
        out.writeShort (w.deflated ? 8 : 0);
        out.writeInt (0);
        out.writeInt ((int) w.crc);
        out.writeInt ((int) w.compressedSize);
        out.writeInt ((int) w.size);
        out.writeShort ((short) name.size());
        out.writeShort (0);   // extra
        out.writeShort (0);   // comment
        out.writeShort (0);   // disk
        out.writeShort (0);   // internal attributes
        out.writeInt (0);     // external attributes
        out.writeInt ((int) w.offset);
        out.write (name.data(), name.size());
        ++numRecords;
    };

    for (size_t i = 0; i < entries.size(); ++i)
        writeRecord (entries[i].name, written[i]);

    // An alias adds no local header, so the one it points at still carries the target's name. A
    // target out of range throws.
    for (const auto& alias : aliases)
        writeRecord (alias.name, written.at (alias.target));

    const auto directorySize = (juce::uint32) out.getPosition() - directoryStart;
    out.writeInt (0x06054b50);
    out.writeShort (0);
    out.writeShort (0);
    // Aliases count too: two entries and three aliases are stated as 5, once for this disk and
    // once in total.
    out.writeShort ((short) numRecords);
    out.writeShort ((short) numRecords);
    out.writeInt ((int) directorySize);
    out.writeInt ((int) directoryStart);
    out.writeShort (0);

    return out.getMemoryBlock();
}
} // namespace raw_zip
