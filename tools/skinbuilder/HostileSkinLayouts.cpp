// Skins made to hurt the loader: each one carries a single fault that a careless reader
// would answer with a crash, endless recursion or a runaway allocation.
#include "SkinArt.h"

namespace SkinBuilder
{
namespace
{
constexpr const char* guiVersion = "10101";

// All descriptions in these skins start here, included ones too, so they share one id and one
// version and differ only in their content.
Element root()
{
    return makeDescriptionRoot ("0f5a3c2e-9b1d-4e07-8c6a-5d2f1e0b9a37", guiVersion, "Brumvelt 2 hostile skin");
}

Element panel (const Scale& s, const juce::String& name, int w, int h)
{
    Element p ("Panel");
    p.set ("name", name).box (s, 0, 0, w, h);
    return p;
}

// The source is the name under which the other description was added to the package, without a
// file extension.
Element include (const Scale& s, const juce::String& name, const juce::String& source, int x, int y)
{
    Element e ("Include");
    e.set ("name", name).at (s, x, y).set ("source", source);
    return e;
}

void writeBigEndian (juce::MemoryOutputStream& out, juce::uint32 v)
{
    out.writeIntBigEndian ((int) v);
}

// The standard CRC-32 that PNG prescribes, bit by bit: the register starts with all ones and is
// inverted at the end. The checksums have to be right so that a decoder does not reject the chunk
// for that reason before it gets to the claimed size.
juce::uint32 crc32 (const juce::uint8* data, size_t size)
{
    juce::uint32 crc = 0xffffffffu;

    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];

        // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
        // polynomial is applied only when a one is shifted out.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }

    return ~crc;
}

void writeChunk (juce::MemoryOutputStream& out, const char* type, const juce::MemoryBlock& data)
{
    // The checksum covers type and data but not the length, so the two are joined first. The type
    // has to supply four characters; its terminator is not copied.
    juce::MemoryBlock typed (type, 4);
    typed.append (data.getData(), data.getSize());
    // The length counts the data alone. For IEND it is 0, and the checksum is then taken over the
    // four type bytes.
    writeBigEndian (out, (juce::uint32) data.getSize());
    out.write (typed.getData(), typed.getSize());
    writeBigEndian (out, crc32 (static_cast<const juce::uint8*> (typed.getData()), typed.getSize()));
}

// A PNG whose header claims the given size while its data holds a few pixels: a decoder
// that trusts the header allocates width x height x 4 bytes before it finds out.
juce::MemoryBlock pngWithClaimedSize (juce::uint32 width, juce::uint32 height)
{
    juce::MemoryBlock header;
    {
        // The stream has to be gone before the block is read, because it may hold more memory than
        // was written until it is flushed. The inner scopes here and below see to that.
        juce::MemoryOutputStream h (header, false);
        writeBigEndian (h, width);
        writeBigEndian (h, height);
        h.writeByte (8);   // bits per sample
        h.writeByte (6);   // RGBA
        // Compression method, filter method and interlacing, all zero. With them the header has
        // the 13 bytes that PNG requires.
        h.writeByte (0);
        h.writeByte (0);
        h.writeByte (0);
    }

    juce::MemoryBlock pixels;
    {
        juce::MemoryOutputStream raw (pixels, false);
        // Declared after raw, the compressor is destroyed first and writes the end of its data
        // while raw still exists. Its default output is the zlib format that IDAT expects.
        juce::GZIPCompressorOutputStream zipped (raw, 9);
        // One row of four RGBA pixels: a filter byte and 16 zero bytes, 17 in all, whatever size
        // the header claims.
        const juce::uint8 row[1 + 4 * 4] = {};
        zipped.write (row, sizeof (row));
    }

    juce::MemoryBlock png;
    {
        juce::MemoryOutputStream out (png, false);
        const juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
        out.write (signature, sizeof (signature));
        writeChunk (out, "IHDR", header);
        writeChunk (out, "IDAT", pixels);
        writeChunk (out, "IEND", {});
    }
    return png;
}

juce::uint32 readLittle32 (const juce::uint8* p) { return (juce::uint32) juce::ByteOrder::littleEndianInt (p); }
juce::uint16 readLittle16 (const juce::uint8* p) { return juce::ByteOrder::littleEndianShort (p); }

void writeLittle32 (juce::uint8* p, juce::uint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (juce::uint8) (v >> (8 * i));
}

// Rewrites the uncompressed size that a ZIP archive declares for one entry, in its local
// header and in the central directory; the data stays as it is.
bool declareEntrySize (juce::MemoryBlock& archive, const juce::String& entryName, juce::uint32 declaredSize)
{
    auto* bytes = static_cast<juce::uint8*> (archive.getData());
    const auto size = archive.getSize();

    // An end record without a comment is 22 bytes long. A smaller block cannot be an archive, and
    // the subtraction below would wrap around.
    if (size < 22)
        return false;

    size_t end = size - 22;

    // The end record may be followed by a comment of any length, so its signature is searched
    // backwards from the last place where it could start. The loop also ends at 0 without a match,
    // hence the second check.
    while (end > 0 && readLittle32 (bytes + end) != 0x06054b50)
        --end;

    if (readLittle32 (bytes + end) != 0x06054b50)
        return false;

    // Offset 10 of the end record holds the number of entries and offset 16 the start of the
    // central directory.
    const int count = readLittle16 (bytes + end + 10);
    size_t pos = readLittle32 (bytes + end + 16);
    bool found = false;

    // The fixed part of a directory entry is 46 bytes, and all of it has to lie inside the block
    // before a field is read.
    for (int i = 0; i < count && pos + 46 <= size; ++i)
    {
        if (readLittle32 (bytes + pos) != 0x02014b50)
            return false;

        const size_t nameLength = readLittle16 (bytes + pos + 28);
        const size_t extra = readLittle16 (bytes + pos + 30);
        const size_t comment = readLittle16 (bytes + pos + 32);
        const size_t local = readLittle32 (bytes + pos + 42);

        // The name follows the fixed part, and the local header with its 30 fixed bytes lies
        // elsewhere in the archive, so both are checked before they are used.
        if (pos + 46 + nameLength > size || local + 30 > size)
            return false;

        const auto name = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + pos + 46), (int) nameLength);

        if (name == entryName)
        {
            // The uncompressed size is at offset 24 of the directory entry and at 22 of the local
            // header. Both are changed so that they agree, whichever one a reader uses. The loop
            // goes on afterwards, so a second entry of the same name would be changed too.
            writeLittle32 (bytes + pos + 24, declaredSize);
            writeLittle32 (bytes + local + 22, declaredSize);
            found = true;
        }

        // Name, extra field and comment vary in length. An entry called huge_entry.png without the
        // other two takes 46 + 14 = 60 bytes.
        pos += 46 + nameLength + extra + comment;
    }

    return found;
}

bool selfInclude (SkinPackage& package, const Scale& s, juce::String&)
{
    auto r = root();
    auto p = panel (s, "selfRoot", 300, 200);
    // The source is the name this description itself is added under, which closes the loop; the
    // two strings have to stay equal.
    p.control (include (s, "self", "SelfInclude", 10, 10));
    r.add (p);
    package.addDescription ("SelfInclude", r);
    return true;
}

bool includeCycle (SkinPackage& package, const Scale& s, juce::String&)
{
    // Each pass builds one description that includes the other, so neither contains its own name
    // and the loop shows only after two steps.
    for (auto [name, other] : { std::pair { "CycleA", "CycleB" }, std::pair { "CycleB", "CycleA" } })
    {
        auto r = root();
        auto p = panel (s, juce::String (name) + "Root", 300, 200);
        p.control (include (s, juce::String ("to") + other, other, 10, 10));
        r.add (p);
        package.addDescription (name, r);
    }

    return true;
}

// Ten includes of the next level on every level: a handful of elements that would build
// ten to the eighth components.
bool includeFanOut (SkinPackage& package, const Scale& s, juce::String&)
{
    constexpr int levels = 8;

    for (int level = 0; level < levels; ++level)
    {
        auto r = root();
        auto p = panel (s, "fan" + juce::String (level), 400, 300);

        // Fan0 to Fan6 hold ten includes each and Fan7 a single label, so the chain is finite and
        // no description appears twice on a path. Small offsets of 4 units keep the ten apart.
        if (level + 1 < levels)
            for (int i = 0; i < 10; ++i)
                p.control (include (s, "fan" + juce::String (level) + "_" + juce::String (i),
                                    "Fan" + juce::String (level + 1), i * 4, i * 4));
        else
            p.control (Element ("Label")).set ("name", "leaf").box (s, 0, 0, 20, 10).set ("text", "leaf");

        r.add (p);
        package.addDescription ("Fan" + juce::String (level), r);
    }

    return true;
}

bool hugeImageHeader (SkinPackage& package, const Scale& s, juce::String&)
{
    auto r = root();
    Element p ("Panel");
    // At 4 bytes per pixel the claimed 60000 x 60000 come to 14.4 billion bytes, more than 32 bits
    // can count. The images are used as a background and as a knob strip, so both uses meet the
    // header.
    p.set ("name", "hugeRoot").set ("background", "huge_background.png").box (s, 0, 0, 300, 200);

    Element knob ("ImgKnob");
    knob.set ("name", "hugeKnob").at (s, 10, 10).set ("img", "huge_64.png");
    p.control (knob);

    Element innerPanel ("Panel");
    // The 30000 x 30000 of this image make 3.6 billion bytes, which fits an unsigned 32-bit number
    // but not a signed one.
    innerPanel.set ("name", "wideStrip").set ("background", "wide_1.png").at (s, 20, 20);
    p.control (innerPanel);

    r.add (p);
    package.addDescription ("HugeImageHeader", r);
    package.addData ("huge_background.png", pngWithClaimedSize (60000, 60000));
    package.addData ("huge_64.png", pngWithClaimedSize (60000, 60000));
    // Each side alone is allowed, the product is not.
    package.addData ("wide_1.png", pngWithClaimedSize (30000, 30000));
    return true;
}

bool hugeEntry (SkinPackage& package, const Scale& s, juce::String&)
{
    auto r = root();
    Element p ("Panel");
    p.set ("name", "hugeEntryRoot").set ("background", "huge_entry.png").box (s, 0, 0, 300, 200);
    p.control (include (s, "hugeInclude", "HugeInclude", 10, 10));
    r.add (p);
    package.addDescription ("HugeEntry", r);

    // The included description is small and complete, so nothing but its declared size stands out.
    auto inner = root();
    inner.add (panel (s, "hugeIncludeRoot", 50, 50));
    package.addDescription ("HugeInclude", inner);

    package.addImage ("huge_entry.png", Art::plain (16, 16, juce::Colours::red));

    // One gigabyte declared for the image and for the included description.
    package.setArchiveFilter ([] (juce::MemoryBlock& archive)
    {
        constexpr juce::uint32 gigabyte = 1024u * 1024u * 1024u;
        // The names are those of the archive entries: the image keeps its own, the description
        // gets an extension. A name that is not found leaves the archive unchanged, so these have
        // to follow any renaming above.
        declareEntrySize (archive, "huge_entry.png", gigabyte);
        declareEntrySize (archive, "HugeInclude.k48gui", gigabyte);
    });
    return true;
}

bool manyElements (SkinPackage& package, const Scale& s, juce::String&)
{
    auto r = root();
    auto p = panel (s, "manyRoot", 400, 300);

    // Small elements on one line, so the description stays well below any byte limit and
    // only the number of elements is hostile.
    for (int i = 0; i < 100000; ++i)
        p.control (Element ("Label")).set ("name", "l" + juce::String (i));

    r.add (p);
    package.addDescription ("ManyElements", r, false);
    return true;
}

bool deepNesting (SkinPackage& package, const Scale& s, juce::String&)
{
    constexpr int depth = 5000;
    auto innermost = panel (s, "deep" + juce::String (depth - 1), 10, 10);

    // The tree is built from the inside out, from deep4999 to deep0, so the construction itself
    // needs no recursion.
    for (int level = depth - 2; level >= 0; --level)
    {
        auto outer = panel (s, "deep" + juce::String (level), 10, 10);
        // Moving matters here: a copy would duplicate the whole subtree built so far on each of
        // the 5000 levels. The moved-from element is given a new value on the next line before it
        // is used again.
        outer.control (std::move (innermost));
        innermost = std::move (outer);
    }

    auto r = root();
    r.add (std::move (innermost));
    package.addDescription ("DeepNesting", r, false);
    return true;
}

// Strips whose frames have no height (more frames than rows), no frames, or no pixels,
// on every kind of image widget, all with zero sizes and ranges.
bool zeroSizeStrips (SkinPackage& package, const Scale& s, juce::String&)
{
    auto r = root();
    Element p ("Panel");
    p.set ("name", "zeroRoot").set ("background", "empty_1.png").set ("w", 0).set ("h", 0);

    // The numbers in the names are the claimed frame counts. 8 rows for 1000 frames and 1 row for
    // 64 both give a frame height of 0 in whole pixels, zero_0.png claims no frames, and
    // empty_1.png has a header of 0 x 0.
    const char* strips[] = { "thin_1000.png", "line_64.png", "zero_0.png", "empty_1.png" };
    const char* widgets[] = { "ImgKnob", "ImgButton", "ImgSwitch", "ImgSlider", "ImgAnim", "ImgPictureDisplay",
                              "EnumDisplay", "NumericDisplay", "ImgKeyboard", "ImgMixer" };
    int n = 0;

    // Ten widget types with four strips each make 40 elements. The running number keeps their
    // names unique across both loops.
    for (auto* widget : widgets)
    {
        for (auto* strip : strips)
        {
            Element e (widget);
            // The strip is set under every image attribute at once, so one loop serves all types,
            // whichever attribute a type reads.
            e.set ("name", juce::String (widget) + juce::String (n++)).set ("x", 0).set ("y", 0).set ("w", 0).set ("h", 0)
             .set ("img", strip).set ("thumb", strip).set ("keys", strip).set ("slider", strip).set ("display", strip)
             .set ("range", "0;0").set ("frames", 0).set ("min", 0).set ("max", 0);
            p.control (e);
        }
    }

    r.add (p);
    package.addDescription ("ZeroSizeStrips", r);
    package.addImage ("thin_1000.png", Art::plain (16, 8, juce::Colours::green));
    package.addImage ("line_64.png", Art::plain (8, 1, juce::Colours::blue));
    package.addImage ("zero_0.png", Art::plain (4, 4, juce::Colours::yellow));
    package.addData ("empty_1.png", pngWithClaimedSize (0, 0));
    // All sizes here are zero or fixed pixels, so there is nothing to scale; the parameter is
    // there because Layout's builders share one signature.
    juce::ignoreUnused (s);
    return true;
}
} // namespace

std::vector<Layout> hostileLayouts()
{
    return {
        { "hostile-self-include", "a description that includes itself", selfInclude },
        { "hostile-include-cycle", "two descriptions that include each other", includeCycle },
        { "hostile-include-fanout", "ten includes per level, eight levels", includeFanOut },
        { "hostile-huge-image-header", "images whose headers claim 60000 x 60000 pixels", hugeImageHeader },
        { "hostile-huge-entry", "entries that declare one gigabyte", hugeEntry },
        { "hostile-many-elements", "a panel of 100,000 elements", manyElements },
        { "hostile-deep-nesting", "panels nested 5000 deep", deepNesting },
        { "hostile-zero-size-strips", "strips with no frame height, no frames or no pixels", zeroSizeStrips },
    };
}
} // namespace SkinBuilder
