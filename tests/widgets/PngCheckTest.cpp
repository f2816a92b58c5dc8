/*
 * Builds PNG files in memory, sound ones and ones damaged in a chosen way, and checks the verdict
 * of PngCheck on each. One image encoded by JUCE is the usual starting point: it is split into
 * chunks or inflated to scanlines, edited and put together again with fresh CRCs, so that the
 * damage gets past the CRC check to the rule under test. Edits made straight on the finished bytes
 * leave the old CRCs in place. The table from cases() then serves twice, once for PngCheck
 * directly and once for images loaded through a PackageSkin.
 */
#include "SkinTestSupport.h"
#include "widgets/PngCheck.h"

#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

using PngCheck::Result;
using Bytes = std::vector<juce::uint8>;

namespace
{
// Holds neither length nor CRC; assemble derives both, so an edit to the data cannot leave them
// stale.
struct Chunk
{
    std::string type;
    Bytes data;
};

Bytes toBytes (const juce::MemoryBlock& block)
{
    const auto* d = static_cast<const juce::uint8*> (block.getData());
    return { d, d + block.getSize() };
}

juce::MemoryBlock toBlock (const Bytes& bytes) { return { bytes.data(), bytes.size() }; }

void append32 (Bytes& out, juce::uint32 v)
{
    // Most significant byte first, as PNG stores its numbers: 13 becomes 0, 0, 0, 13. The shift
    // must be signed, since the loop ends when it reaches -8.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back ((juce::uint8) (v >> shift));
}

juce::uint32 read32 (const juce::uint8* p) { return juce::ByteOrder::bigEndianInt (p); }

const Bytes signature { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };

// The chunks of a well-formed PNG, in order.
std::vector<Chunk> chunksOf (const Bytes& png)
{
    std::vector<Chunk> chunks;

    // Starts after the 8 signature bytes. A chunk takes 12 bytes besides its data: 4 for the
    // length, 4 for the type and 4 for the CRC.
    for (size_t pos = 8; pos + 12 <= png.size();)
    {
        const auto length = read32 (png.data() + pos);
        // The length is used without a check against the end of the bytes, so this is for
        // well-formed input only. The CRC is dropped.
        chunks.push_back ({ std::string ((const char*) png.data() + pos + 4, 4),
                            Bytes (png.begin() + (long) pos + 8, png.begin() + (long) (pos + 8 + length)) });
        pos += 12 + length;
    }

    return chunks;
}

// Where the chunk of this type starts (its length field) in a PNG.
size_t offsetOf (const Bytes& png, const std::string& type)
{
    // Finds the first match. From the offset returned, the type is at +4, the data at +8 and the
    // CRC at +8 plus the data length; the cases compute their positions from this.
    for (size_t pos = 8; pos + 12 <= png.size(); pos += 12 + read32 (png.data() + pos))
        if (std::memcmp (png.data() + pos + 4, type.data(), 4) == 0)
            return pos;

    // Records a failure but lets the caller carry on with offset 0.
    ADD_FAILURE() << "no " << type;
    return 0;
}

// Signature and chunks, each with its correct CRC.
Bytes assemble (const std::vector<Chunk>& chunks)
{
    auto png = signature;

    for (const auto& chunk : chunks)
    {
        append32 (png, (juce::uint32) chunk.data.size());
        // The CRC covers type and data but not the length, so these two are joined first.
        Bytes typeAndData (chunk.type.begin(), chunk.type.end());
        typeAndData.insert (typeAndData.end(), chunk.data.begin(), chunk.data.end());
        png.insert (png.end(), typeAndData.begin(), typeAndData.end());
        append32 (png, (juce::uint32) crc32 (0, typeAndData.data(), (uInt) typeAndData.size()));
    }

    return png;
}

// Lays out the 13 bytes of IHDR without checking them, so cases can ask for forbidden
// combinations. Width is at 0, height at 4, bit depth at 8, colour type at 9, compression method
// at 10, filter method at 11 and interlace method at 12.
Bytes header (juce::uint32 width, juce::uint32 height, int depth, int colourType, int interlace = 0)
{
    Bytes data;
    append32 (data, width);
    append32 (data, height);
    data.insert (data.end(), { (juce::uint8) depth, (juce::uint8) colourType, 0, 0, (juce::uint8) interlace });
    return data;
}

Bytes deflateBytes (const Bytes& raw)
{
    // The upper bound for the compressed size. compress2 takes it as the room available and
    // overwrites it with the length used, to which the buffer is then cut.
    auto size = compressBound ((uLong) raw.size());
    Bytes out (size);
    EXPECT_EQ (compress2 (out.data(), &size, raw.data(), (uLong) raw.size(), 9), Z_OK);
    out.resize (size);
    return out;
}

Bytes inflateBytes (const Bytes& compressed)
{
    // Zeroed, because inflateInit reads the allocator and input fields.
    z_stream z {};
    EXPECT_EQ (inflateInit (&z), Z_OK);
    z.next_in = const_cast<Bytef*> (compressed.data());
    z.avail_in = (uInt) compressed.size();
    Bytes out;
    juce::uint8 buffer[4096];
    int status = Z_OK;

    // Each round empties the buffer into out. The loop leaves on the end of the stream or on an
    // error; input that stops early ends in an error as well, as inflate can then make no
    // progress.
    while (status == Z_OK)
    {
        z.next_out = buffer;
        z.avail_out = sizeof (buffer);
        status = inflate (&z, Z_NO_FLUSH);
        out.insert (out.end(), buffer, buffer + (sizeof (buffer) - z.avail_out));
    }

    EXPECT_EQ (status, Z_STREAM_END);
    inflateEnd (&z);
    return out;
}

// A PNG of one header, these chunks between it and IDAT, and the raw scanlines deflated.
Bytes makePng (const Bytes& ihdr, const Bytes& scanlines, const std::vector<Chunk>& beforeData = {})
{
    // The header and scanlines need not agree; several cases pass a pair that does not match.
    std::vector<Chunk> chunks { { "IHDR", ihdr } };
    chunks.insert (chunks.end(), beforeData.begin(), beforeData.end());
    chunks.push_back ({ "IDAT", deflateBytes (scanlines) });
    chunks.push_back ({ "IEND", {} });
    return assemble (chunks);
}

// Red follows x and green follows y, so no two pixels of the 6 x 4 image are equal and a swapped
// or shifted pixel shows. The largest values, 40 * 5 = 200 and 70 * 3 = 210, fit in a byte. Full
// alpha matters as well: JUCE premultiplies ARGB pixels, which would alter translucent colours.
juce::Colour pixelColour (int x, int y)
{
    return juce::Colour ((juce::uint8) (40 * x), (juce::uint8) (70 * y), (juce::uint8) (x * y + 9), (juce::uint8) 255);
}

constexpr int width = 6, height = 4;

// The reference image: opaque, different at every pixel, encoded by JUCE.
juce::Image referenceImage()
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, pixelColour (x, y));
    return image;
}

Bytes validPng()
{
    juce::MemoryBlock block;
    {
        // The inner scope ends the stream before the block is read, because the block is trimmed
        // to the written size only then.
        juce::MemoryOutputStream out (block, false);
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (referenceImage(), out));
    }
    return toBytes (block);
}

// The valid PNG with its image data replaced by these raw scanlines (one IDAT).
Bytes withScanlines (const Bytes& raw)
{
    std::vector<Chunk> chunks;
    // The exchange below yields false once, so the first IDAT is replaced and later ones are
    // dropped. The new data holds the complete stream.
    bool replaced = false;

    for (auto& chunk : chunksOf (validPng()))
    {
        if (chunk.type != "IDAT")
            chunks.push_back (chunk);
        else if (! std::exchange (replaced, true))
            chunks.push_back ({ "IDAT", deflateBytes (raw) });
    }

    return assemble (chunks);
}

// The valid PNG's scanlines, inflated; RGBA 8 bit, so each row is a filter byte and 4 bytes a pixel.
Bytes validScanlines()
{
    // The IDATs of a PNG form one zlib stream, so their data is joined before inflating.
    Bytes compressed;
    for (auto& chunk : chunksOf (validPng()))
        if (chunk.type == "IDAT")
            compressed.insert (compressed.end(), chunk.data.begin(), chunk.data.end());
    return inflateBytes (compressed);
}

// 1 + 4 * 6 = 25 bytes, so the four rows take 100 bytes.
constexpr size_t rowSize = 1 + 4 * width;

// Works on its own copy, so the caller's bytes stay as they were and can be used for further
// cases.
Bytes edited (Bytes bytes, const std::function<void (Bytes&)>& edit)
{
    edit (bytes);
    return bytes;
}

// The valid PNG's chunks with this edit, then assembled with correct CRCs.
Bytes editedChunks (const std::function<void (std::vector<Chunk>&)>& edit)
{
    // The CRCs are computed after the edit, so the checker meets the edit itself and not a CRC
    // mismatch.
    auto chunks = chunksOf (validPng());
    edit (chunks);
    return assemble (chunks);
}

// Raw RGBA scanlines for pixelColour, filter type 0, in Adam7 order when interlaced.
Bytes rgbaScanlines (int w, int h, bool interlaced)
{
    // First pixel of a pass and the steps to the next column and row.
    struct Pass { int x0, y0, dx, dy; };
    const std::vector<Pass> passes = interlaced ? std::vector<Pass> { { 0, 0, 8, 8 }, { 4, 0, 8, 8 }, { 0, 4, 4, 8 }, { 2, 0, 4, 4 },
                                                                      { 0, 2, 2, 4 }, { 1, 0, 2, 2 }, { 0, 1, 1, 2 } }
                                                : std::vector<Pass> { { 0, 0, 1, 1 } };
    Bytes raw;

    for (const auto& pass : passes)
    {
        // A pass that starts below the image gives no rows: the third starts at y = 4, so it is
        // empty for a height of 3.
        for (int y = pass.y0; y < h; y += pass.dy)
        {
            if (pass.x0 >= w)
                break;   // a pass without columns has no rows either

            // Each row of each pass has its own filter byte, 0 for no filtering.
            raw.push_back (0);
            for (int x = pass.x0; x < w; x += pass.dx)
            {
                // Coordinates are those of the full image, so a decoder that places the passes
                // correctly shows pixelColour everywhere.
                const auto c = pixelColour (x, y);
                raw.insert (raw.end(), { c.getRed(), c.getGreen(), c.getBlue(), c.getAlpha() });
            }
        }
    }

    return raw;
}

// The scanlines must be laid out for 5 x 3 RGBA, as rgbaScanlines (5, 3, true) gives them, unless
// the mismatch is the point of the case.
Bytes interlacedPng (const Bytes& raw) { return makePng (header (5, 3, 8, 6, 1), raw); }

// Four entries of palette colours, indices (x + y) % 4, 8 bit.
const Bytes palette { 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255 };

Bytes paletteScanlines()
{
    Bytes raw;
    for (int y = 0; y < height; ++y)
    {
        // One filter byte and then one index byte a pixel, so 7 bytes a row.
        raw.push_back (0);
        for (int x = 0; x < width; ++x)
            raw.push_back ((juce::uint8) ((x + y) % 4));
    }
    return raw;
}

juce::Colour paletteColour (int x, int y)
{
    // Three bytes an entry. Pixel (3, 2) has index 5 % 4 = 1, so i is 3 and the colour is 0, 255,
    // 0.
    const auto i = (size_t) ((x + y) % 4) * 3;
    return juce::Colour (palette[i], palette[i + 1], palette[i + 2]);
}

struct Case
{
    std::string name;
    Bytes data;
    Result expected;
    // Left empty, the skin test checks only whether the image is valid and skips its pixels.
    std::function<juce::Colour (int, int)> pixels = {};   // for valid ones: what the decoder must show
};

// Broken inputs aim at one rule and keep their neighbours intact where they can. The PLTE of 771
// bytes, for instance, has 257 entries: too many, yet still a multiple of 3.
std::vector<Case> cases()
{
    const auto valid = validPng();
    const auto raw = validScanlines();
    // Offsets of the length fields. Setting the byte at idat to 0x40 changes the top byte of the
    // length, which then claims over 1 GiB.
    const auto idat = offsetOf (valid, "IDAT");
    const auto iend = offsetOf (valid, "IEND");
    const auto idatLength = read32 (valid.data() + idat);

    // Keeps the first size bytes. 8 + 25 is the signature and the whole IHDR chunk, 4 + 4 + 13 +
    // 4; iend + 6 stops after two letters of the type.
    auto truncated = [&] (size_t size) { return Bytes (valid.begin(), valid.begin() + (long) size); };
    // Flips one bit and leaves the CRC alone. Position 8 + 8 + 13 is the first CRC byte of IHDR,
    // after the signature, the length, the type and 13 data bytes.
    auto flipped = [&] (size_t at) { return edited (valid, [at] (Bytes& b) { b[at] ^= 0x10; }); };
    // Edits the scanlines before compression, so the zlib stream stays sound and just its content
    // is wrong. With rows of 25 bytes, offsets 25 and 75 are the filter bytes of the second and
    // the last row.
    auto rawEdited = [&] (const std::function<void (Bytes&)>& edit) { return withScanlines (edited (raw, edit)); };
    // 67 bytes, of which the last 21 are the one row of the last pass. The filter byte of that row
    // is therefore at size - 21.
    auto interlacedRaw = rgbaScanlines (5, 3, true);
    auto interlacedColour = [] (int x, int y) { return pixelColour (x, y); };
    // The lambda below captures this by value, because the case outlives this function.
    const auto reference = referenceImage();

    return {
        { "valid, as JUCE writes it", valid, Result::valid, [reference] (int x, int y) { return reference.getPixelAt (x, y); } },
        { "bytes after IEND are never read", edited (valid, [] (Bytes& b) { b.insert (b.end(), { 1, 2, 3 }); }), Result::valid },
        { "image data split over IDATs", editedChunks ([] (auto& c) {
              auto& data = c[(size_t) (std::find_if (c.begin(), c.end(), [] (auto& k) { return k.type == "IDAT"; }) - c.begin())];
              // Copied before the resize cuts the original. The stream ends up as 3 bytes, an
              // empty IDAT and the rest, all in front of IEND, so the reader has to carry its zlib
              // state across chunks.
              Chunk second { "IDAT", Bytes (data.data.begin() + 3, data.data.end()) };
              data.data.resize (3);
              c.insert (c.end() - 1, { { "IDAT", {} }, second });
          }), Result::valid },
        { "image data with a 1 KiB zlib window", editedChunks ([raw] (auto& c) {
              z_stream z {};
              // Window bits of 10 give 2^10 bytes. A reader must accept windows smaller than the
              // 32 KiB maximum.
              deflateInit2 (&z, 9, Z_DEFLATED, 10, 8, Z_DEFAULT_STRATEGY);
              Bytes out (deflateBound (&z, (uLong) raw.size()) + 16);
              z.next_in = const_cast<Bytef*> (raw.data());
              z.avail_in = (uInt) raw.size();
              z.next_out = out.data();
              z.avail_out = (uInt) out.size();
              deflate (&z, Z_FINISH);
              out.resize (out.size() - z.avail_out);
              deflateEnd (&z);
              // Takes out the old image data first, then puts the new stream just before IEND.
              c.erase (std::remove_if (c.begin(), c.end(), [] (auto& k) { return k.type == "IDAT"; }), c.end());
              c.insert (c.end() - 1, { "IDAT", out });
          }), Result::valid },
        { "unknown ancillary chunk", editedChunks ([] (auto& c) { c.insert (c.begin() + 1, { "vpAg", { 1, 2 } }); }), Result::valid },
        { "interlaced, empty third pass skipped", interlacedPng (interlacedRaw), Result::valid, interlacedColour },
        { "palette", makePng (header (width, height, 8, 3), paletteScanlines(), { { "PLTE", palette } }), Result::valid, paletteColour },

        { "not a PNG signature", edited (valid, [] (Bytes& b) { b[0] = 'x'; }), Result::notPng },
        { "signature cut short", truncated (6), Result::notPng },
        { "cut after IHDR", truncated (8 + 25), Result::cutShort },
        { "cut after the first IDAT byte", truncated (idat + 9), Result::cutShort },
        { "cut inside IEND", truncated (iend + 6), Result::cutShort },
        { "no IEND", truncated (iend), Result::cutShort },
        { "IDAT length beyond the data", edited (valid, [idat] (Bytes& b) { b[idat] = 0x40; }), Result::cutShort },
        { "flipped IHDR CRC byte", flipped (8 + 8 + 13), Result::badCrc },
        { "flipped IDAT CRC byte", flipped (idat + 8 + idatLength + 3), Result::badCrc },
        { "flipped data byte, CRC left", flipped (idat + 8 + idatLength / 2), Result::badCrc },
        { "chunk type not letters", editedChunks ([] (auto& c) { c.insert (c.begin() + 1, { "vp1g", {} }); }), Result::badChunkType },
        { "ancillary chunk over the decoder's limit",
          editedChunks ([] (auto& c) { c.insert (c.begin() + 1, { "zzZz", Bytes (8000001) }); }), Result::chunkTooLarge },

        { "IHDR not first", editedChunks ([] (auto& c) { std::swap (c[0], c[1]); }), Result::badHeader },
        { "IHDR of 0 width", makePng (header (0, height, 8, 6), raw), Result::badHeader },
        { "IHDR of 0 height", makePng (header (width, 0, 8, 6), {}), Result::badHeader },
        { "IHDR over a million wide", makePng (header (1000001, 1, 8, 0), {}), Result::badHeader },
        { "IHDR too short", editedChunks ([] (auto& c) { c[0].data.pop_back(); }), Result::badHeader },
        { "RGB of 4 bits", makePng (header (width, height, 4, 2), raw), Result::badHeader },
        { "palette of 16 bits", makePng (header (width, height, 16, 3), raw), Result::badHeader },
        { "colour type 5", makePng (header (width, height, 8, 5), raw), Result::badHeader },
        { "grey of 3 bits", makePng (header (width, height, 3, 0), raw), Result::badHeader },
        { "compression method 1", editedChunks ([] (auto& c) { c[0].data[10] = 1; }), Result::badHeader },
        { "filter method 1", editedChunks ([] (auto& c) { c[0].data[11] = 1; }), Result::badHeader },
        { "interlace method 2", editedChunks ([] (auto& c) { c[0].data[12] = 2; }), Result::badHeader },

        { "second IHDR", editedChunks ([] (auto& c) { c.insert (c.begin() + 1, c[0]); }), Result::badOrder },
        { "IDATs apart", editedChunks ([] (auto& c) {
              auto at = std::find_if (c.begin(), c.end(), [] (auto& k) { return k.type == "IDAT"; });
              // The text chunk is well formed, with a keyword, a zero and text, and the second
              // IDAT is empty, so the interruption is the one thing wrong.
              c.insert (at + 1, { { "tEXt", { 'a', 0, 'b' } }, { "IDAT", {} } });
          }), Result::badOrder },
        { "PLTE after IDAT", editedChunks ([] (auto& c) { c.insert (c.end() - 1, { "PLTE", palette }); }), Result::badOrder },
        { "unknown critical chunk", editedChunks ([] (auto& c) { c.insert (c.begin() + 1, { "VPAG", {} }); }), Result::unknownCriticalChunk },

        { "colour type 3 without PLTE", makePng (header (width, height, 8, 3), paletteScanlines()), Result::badPalette },
        { "PLTE not a multiple of 3", makePng (header (width, height, 8, 3), paletteScanlines(), { { "PLTE", { 1, 2, 3, 4 } } }), Result::badPalette },
        { "empty PLTE", makePng (header (width, height, 8, 3), paletteScanlines(), { { "PLTE", {} } }), Result::badPalette },
        { "PLTE over 256 entries", makePng (header (width, height, 8, 3), paletteScanlines(), { { "PLTE", Bytes (771) } }), Result::badPalette },

        { "IEND before IDAT", editedChunks ([] (auto& c) { c.erase (c.begin() + 1, c.end() - 1); }), Result::noImageData },
        { "IEND with data", editedChunks ([] (auto& c) { c.back().data = { 0 }; }), Result::badEnd },

        { "zlib header check broken", editedChunks ([] (auto& c) {
              // The two zlib header bytes, read as one 16 bit number, must be a multiple of 31.
              // Flipping the lowest bit moves the number by one, so it no longer is.
              for (auto& k : c) if (k.type == "IDAT") { k.data[1] ^= 0x01; break; } }), Result::badImageData },
        { "zlib window beyond 32K", editedChunks ([] (auto& c) {
              // The high 8 in 0x88 asks for a 64 KiB window and the low 8 still means deflate. The
              // second byte repairs the header check: 0x8800 is 34816, which leaves 3 when divided
              // by 31, so 28 is added. Only the window is then at fault.
              for (auto& k : c) if (k.type == "IDAT") { k.data[0] = 0x88; k.data[1] = (juce::uint8) (31 - (0x88 * 256) % 31); break; } }),
          Result::badImageData },
        { "flipped byte in the zlib check value", editedChunks ([] (auto& c) {
              // A zlib stream ends with its Adler-32, so the last byte of the last IDAT that has
              // data belongs to it.
              for (auto it = c.rbegin(); it != c.rend(); ++it) if (it->type == "IDAT" && ! it->data.empty()) { it->data.back() ^= 0x01; break; } }),
          Result::badImageData },
        { "zlib stream never finished", editedChunks ([raw] (auto& c) {
              z_stream z {};
              deflateInit (&z, 9);
              Bytes out (deflateBound (&z, (uLong) raw.size()) + 16);
              z.next_in = const_cast<Bytef*> (raw.data());
              z.avail_in = (uInt) raw.size();
              z.next_out = out.data();
              z.avail_out = (uInt) out.size();
              // A sync flush puts out all the scanlines but writes no final block and no check
              // value. The amount of data is right and the missing end is the fault, which is why
              // the verdict is not tooLittleImageData.
              deflate (&z, Z_SYNC_FLUSH);
              out.resize (out.size() - z.avail_out);
              deflateEnd (&z);
              c.erase (std::remove_if (c.begin(), c.end(), [] (auto& k) { return k.type == "IDAT"; }), c.end());
              c.insert (c.end() - 1, { "IDAT", out });
          }), Result::badImageData },
        { "compressed bytes after the stream's end", editedChunks ([] (auto& c) {
              // Goes to the last IDAT, where the stream ends. The extra byte is outside the
              // compressed data, unlike the cases below that add scanline bytes.
              for (auto it = c.rbegin(); it != c.rend(); ++it) if (it->type == "IDAT") { it->data.push_back (0); break; } }),
          Result::badImageData },
        { "one byte too few", rawEdited ([] (Bytes& b) { b.pop_back(); }), Result::tooLittleImageData },
        { "a row too few", rawEdited ([] (Bytes& b) { b.resize (b.size() - rowSize); }), Result::tooLittleImageData },
        { "one byte too many", rawEdited ([] (Bytes& b) { b.push_back (0); }), Result::tooMuchImageData },
        { "a row too many", rawEdited ([] (Bytes& b) { b.insert (b.end(), rowSize, 0); }), Result::tooMuchImageData },
        { "filter type 5 in the second row", rawEdited ([] (Bytes& b) { b[rowSize] = 5; }), Result::badFilter },
        { "filter type 255 in the last row", rawEdited ([] (Bytes& b) { b[3 * rowSize] = 255; }), Result::badFilter },

        { "interlaced, one byte too few", interlacedPng (edited (interlacedRaw, [] (Bytes& b) { b.pop_back(); })), Result::tooLittleImageData },
        { "interlaced, one byte too many", interlacedPng (edited (interlacedRaw, [] (Bytes& b) { b.push_back (0); })), Result::tooMuchImageData },
        { "interlaced, bad filter in the last pass", interlacedPng (edited (interlacedRaw, [] (Bytes& b) { b[b.size() - 21] = 7; })),
          Result::badFilter },
    };
}

std::string nameOf (Result r)
{
    // Indexed by the enum value, so the names must stay in the order of Result's enumerators and a
    // new one needs a name here too.
    static const char* names[] = { "valid", "notPng", "cutShort", "badChunkType", "badCrc", "chunkTooLarge", "badHeader", "badOrder",
                                   "unknownCriticalChunk", "badPalette", "noImageData", "badImageData", "tooLittleImageData",
                                   "tooMuchImageData", "badFilter", "badEnd" };
    return names[(int) r];
}
} // namespace

TEST (PngCheck, Verdicts)
{
    // 5 x 3 interlaced RGBA: passes of 1x1, 1x1, none, 1x1, 3x1, 2x2 and 5x1 pixels.
    ASSERT_EQ (rgbaScanlines (5, 3, true).size(), 5u + 5 + 5 + 13 + 2 * 9 + 21);

    for (const auto& c : cases())
    {
        SCOPED_TRACE (c.name);
        // Compared as names, so that a failure prints the verdicts in words.
        EXPECT_EQ (nameOf (PngCheck::check (c.data.data(), c.data.size())), nameOf (c.expected));
    }
}

// The decoders take anything with "PNG" in bytes 1 to 3 for a PNG; a full signature is
// needed to pass.
TEST (PngCheck, TakenAsPngByBytesOneToThree)
{
    // Only the first byte departs from the real signature.
    const Bytes looseHeader { 'x', 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    const Bytes jpegStart { 0xff, 0xd8, 0xff, 0xe0 };

    EXPECT_TRUE (PngCheck::isTakenAsPng (looseHeader.data(), looseHeader.size()));
    EXPECT_EQ (PngCheck::check (looseHeader.data(), looseHeader.size()), Result::notPng);
    EXPECT_FALSE (PngCheck::isTakenAsPng (jpegStart.data(), jpegStart.size()));
    // Three bytes are too few to hold the letters at positions 1 to 3.
    EXPECT_FALSE (PngCheck::isTakenAsPng (looseHeader.data(), 3));
    // A null pointer is refused even when the size claims data.
    EXPECT_FALSE (PngCheck::isTakenAsPng (nullptr, 8));
    EXPECT_EQ (PngCheck::check (nullptr, 0), Result::notPng);
}

// Through a skin, every damaged PNG is a cached null image and no crash, every valid one
// decodes to its pixels: with getImage and with preloadImages.
class PngCheckSkin : public skin_test::SkinPackageTest
{
};

TEST_F (PngCheckSkin, DamagedImagesAreNullValidOnesDecode)
{
    const auto all = cases();
    std::vector<PackageWriter::Entry> entries;
    juce::StringArray names;

    for (size_t i = 0; i < all.size(); ++i)
    {
        // The index ties name, package entry and case together, so the three lists must keep the
        // same order.
        names.add ("image_" + juce::String ((int) i) + ".png");
        entries.push_back (skin_test::entry (names[(int) i], toBlock (all[i].data)));
    }

    const auto file = writeSkin (entries);

    // A new skin in each round starts with nothing cached, so one way of loading cannot profit
    // from the other.
    for (const bool preload : { false, true })
    {
        SCOPED_TRACE (preload ? "preloadImages" : "getImage");
        PackageSkin skin (file, nullptr);

        // Preloading reports success although many of the images are damaged.
        if (preload)
            EXPECT_TRUE (skin.preloadImages (names, {}, 4));

        for (size_t i = 0; i < all.size(); ++i)
        {
            SCOPED_TRACE (all[i].name);
            const auto image = skin.getImage (names[(int) i]);
            // Holds the skin to the same table as PngCheck: an image appears exactly where the
            // verdict is valid.
            EXPECT_EQ (image.isValid(), all[i].expected == Result::valid);

            if (image.isValid() && all[i].pixels != nullptr)
                for (int y = 0; y < image.getHeight(); ++y)
                    for (int x = 0; x < image.getWidth(); ++x)
                        EXPECT_EQ (image.getPixelAt (x, y), all[i].pixels (x, y)) << x << ", " << y;
        }

        // Each entry read once: failures are cached like successes.
        for (const auto& name : names)
            skin.getImage (name);
        // Each name has been requested at least twice by now, so a damaged image that was read
        // again would push the count above the number of cases.
        EXPECT_EQ (skin.getNumImageReads(), (int) all.size());
    }
}
