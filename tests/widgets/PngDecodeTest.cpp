/*
 * Compares PngDecode with JUCE's own PNG decoder, byte for byte, and checks that damaged files
 * give null images. The files are mostly written by libpng into memory with known sample patterns,
 * and for the strips and the filter test their image data is then deflated again as one chunk with
 * the full window. Each file goes through decode, decodeChecked or decodeOnFirstUse, and the
 * result is held against a reference image row by row. For deferred images, isDecoded shows
 * whether a use of the image has made it decode whole or only read a part.
 */
#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include "widgets/PngCheck.h"
#include "widgets/PngDecode.h"

#include <png.h>
#include <zlib.h>

#include <string>
#include <thread>
#include <vector>

// Skin PNGs are decoded straight into the image; every kind of file the image formats' decoder
// reads must come out exactly as that decoder shows it, and a damaged one as a null image.
namespace
{
// One file to write. The colour type and bit depth go into the header unchanged, so the pair must
// be one PNG allows: RGB, for example, takes 8 or 16 bits but not 4. transparentEntry adds a tRNS
// chunk, which PNG permits only for types without an alpha channel.
struct Kind
{
    std::string name;
    int colourType, bitDepth;
    bool interlaced = false, transparentEntry = false;
};

// libpng hands over the file in pieces, so each call appends. The pointer given to
// png_set_write_fn must be a std::vector<png_byte>, as the cast here cannot check it.
void writeToVector (png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<png_byte>*> (png_get_io_ptr (png));
    out->insert (out->end(), data, data + length);
}

// The vector already holds what was written, so there is nothing to flush. It is still passed,
// because with a null flush function libpng falls back to its default, which treats the io pointer
// as a FILE.
void flushNothing (png_structp) {}

// Samples per pixel as stored in the file, which sets the row size. A palette pixel is one index
// and so counts as one sample, like grey.
int channelsOf (int colourType)
{
    switch (colourType)
    {
        case PNG_COLOR_TYPE_RGB:        return 3;
        case PNG_COLOR_TYPE_RGB_ALPHA:  return 4;
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        default:                        return 1;
    }
}

// A 13 x 7 image of this kind whose samples differ from pixel to pixel (alpha too, where
// there is one), written by the PNG library itself.
std::vector<png_byte> writePng (const Kind& kind)
{
    // 13 is odd, so packed rows end in a partly used byte: at 1 bit a row takes 2 bytes with 3
    // bits to spare, at 4 bits 7 bytes with 4 bits to spare.
    constexpr int width = 13, height = 7;
    std::vector<png_byte> out;
    auto png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    auto info = png_create_info_struct (png);

    // An error in any libpng call below jumps back to here with a non-zero value. The caller then
    // gets an empty vector along with the recorded failure.
    if (setjmp (png_jmpbuf (png)) != 0)
    {
        png_destroy_write_struct (&png, &info);
        ADD_FAILURE() << "write failed";
        return {};
    }

    png_set_write_fn (png, &out, writeToVector, flushNothing);
    png_set_IHDR (png, info, width, height, kind.bitDepth, kind.colourType,
                  kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);

    // Number of values a palette index or packed grey sample can take: 4 at 2 bits, 16 at 4 bits.
    // It is capped at 256, as a palette holds no more entries than that.
    const int levels = 1 << juce::jmin (8, kind.bitDepth);
    std::vector<png_color> palette;

    if (kind.colourType == PNG_COLOR_TYPE_PALETTE)
    {
        // The casts wrap at 256, which keeps neighbouring entries different: entry 1 is (37, 244,
        // 90), and the red of entry 7 is 259 - 256 = 3.
        for (int i = 0; i < levels; ++i)
            palette.push_back ({ (png_byte) (i * 37), (png_byte) (255 - i * 11), (png_byte) (i * 90) });

        png_set_PLTE (png, info, palette.data(), (int) palette.size());
    }

    if (kind.transparentEntry)
    {
        if (kind.colourType == PNG_COLOR_TYPE_PALETTE)
        {
            std::vector<png_byte> alphas;
            // Only the first half of the palette gets an alpha, rising from 0 to 255; PNG takes
            // entries without one as opaque. With 256 levels that is 128 alphas: 0, 2, 4 and so on
            // up to 127 * 255 / 127 = 255. The jmax keeps the divisor from being zero when there
            // are just two levels.
            for (int i = 0; i < levels / 2; ++i)
                alphas.push_back ((png_byte) (i * 255 / juce::jmax (1, levels / 2 - 1)));
            png_set_tRNS (png, info, alphas.data(), (int) alphas.size(), nullptr);
        }
        else
        {
            // Without a palette, tRNS names one colour that is shown as clear. Grey files use the
            // gray field and RGB files the other three, so both are filled. In the 4 bit grey file
            // level 1 is clear, which the pixel at x = 1, y = 0 has.
            png_color_16 colour {};
            colour.gray = colour.red = 1;
            colour.green = colour.blue = 2;
            png_set_tRNS (png, info, nullptr, 0, &colour);
        }
    }

    png_write_info (png, info);

    const int samples = channelsOf (kind.colourType);
    // Rounded up to whole bytes, since each PNG row starts on a byte boundary.
    const int rowBytes = (width * samples * kind.bitDepth + 7) / 8;
    // Sized once and never grown, because rowPointers keeps addresses into these rows until the
    // image is written. The zero fill matters too: packed samples are ORed into the bytes.
    std::vector<std::vector<png_byte>> rows ((size_t) height, std::vector<png_byte> ((size_t) rowBytes));
    std::vector<png_bytep> rowPointers;

    for (int y = 0; y < height; ++y)
    {
        auto& row = rows[(size_t) y];

        if (kind.bitDepth < 8)
        {
            // The leftmost pixel goes into the highest bits, as PNG packs them. At 4 bits, x = 0
            // is shifted by 8 - 4 * 1 = 4 and x = 1 by 8 - 4 * 2 = 0, so both share byte 0.
            const int perByte = 8 / kind.bitDepth;
            for (int x = 0; x < width; ++x)
                row[(size_t) (x / perByte)] |= (png_byte) (((x + 3 * y) % levels) << (8 - kind.bitDepth * (x % perByte + 1)));
        }
        else
        {
            // Values wrap at 256 and move by 29 along the row and 53 down it. On row 0 the last
            // sample of an 8 bit pixel lacks the extra 7: for RGBA, byte 2 is 58 + 7 = 65 and byte
            // 3, the alpha, is 87.
            for (int i = 0; i < rowBytes; ++i)
                row[(size_t) i] = (png_byte) (i * 29 + y * 53 + (i % samples == samples - 1 && y == 0 ? 0 : 7));
        }

        rowPointers.push_back (row.data());
    }

    // The image is handed over whole, since an interlaced file needs several passes over the rows
    // and this call makes them itself.
    png_write_image (png, rowPointers.data());
    png_write_end (png, info);
    png_destroy_write_struct (&png, &info);
    return out;
}

// The reference for the comparisons. The stream reads the vector's bytes in place, which is fine
// as the decoding ends before this returns.
juce::Image decodeWithImageFormats (const std::vector<png_byte>& data)
{
    juce::MemoryInputStream in (data.data(), data.size(), false);
    return juce::PNGImageFormat().decodeImage (in);
}

void expectSamePixels (const juce::Image& expected, const juce::Image& actual)
{
    // These checks return from this helper on failure, so the loop below never reads rows of
    // differing length or pixel size. The calling test carries on after such a failure.
    ASSERT_TRUE (expected.isValid());
    ASSERT_TRUE (actual.isValid());
    ASSERT_EQ (expected.getFormat(), actual.getFormat());
    ASSERT_EQ (expected.getBounds(), actual.getBounds());

    // Opening the pixels for reading counts as a use of the image, so a deferred image passed here
    // gets decoded.
    const juce::Image::BitmapData a (expected, juce::Image::BitmapData::readOnly), b (actual, juce::Image::BitmapData::readOnly);

    // Compared row by row and only over the pixels themselves, as the two images may have
    // different line strides and the padding between rows has no defined content.
    for (int y = 0; y < a.height; ++y)
        EXPECT_EQ (std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) (a.width * a.pixelStride)), 0) << "row " << y;
}

// The same file with its image data in one IDAT chunk, deflated with the full 32 KiB window
// (the library shrinks the window for small images; the fast pass takes only the full one).
std::vector<png_byte> withFullWindow (const std::vector<png_byte>& file)
{
    // The first 8 bytes are the PNG signature; the chunks follow it.
    std::vector<png_byte> head (file.begin(), file.begin() + 8), tail, compressed;
    size_t pos = 8;

    // A chunk is a 4 byte big-endian length, a 4 byte type, the data and a 4 byte CRC, hence 12
    // bytes beyond its data. IDAT data is joined without its framing, because the zlib stream runs
    // on across chunks. Other chunks are copied whole: into head until image data has been seen,
    // into tail afterwards, which keeps their order.
    while (pos + 12 <= file.size())
    {
        const size_t length = ((size_t) file[pos] << 24) | ((size_t) file[pos + 1] << 16) | ((size_t) file[pos + 2] << 8) | file[pos + 3];
        const bool imageData = std::memcmp (&file[pos + 4], "IDAT", 4) == 0;

        if (imageData)
            compressed.insert (compressed.end(), file.begin() + (long) pos + 8, file.begin() + (long) (pos + 8 + length));
        else
            (compressed.empty() ? head : tail).insert ((compressed.empty() ? head : tail).end(), file.begin() + (long) pos,
                                                        file.begin() + (long) (pos + 12 + length));
        pos += 12 + length;
    }

    // 4 MiB is far beyond the files used here: the largest, 300 RGBA pixels by 9 rows, inflates to
    // 9 * 1201 = 10809 bytes. The inflated rows still carry their filter bytes, so the filters
    // chosen by the writer survive the repacking.
    std::vector<png_byte> raw (1 << 22);
    uLongf rawSize = (uLongf) raw.size();
    EXPECT_EQ (uncompress (raw.data(), &rawSize, compressed.data(), (uLong) compressed.size()), Z_OK);
    // compressBound gives the worst case size; compress2 then sets deflatedSize to the bytes
    // really used, and only those are copied below.
    std::vector<png_byte> deflated (compressBound (rawSize));
    uLongf deflatedSize = (uLongf) deflated.size();
    EXPECT_EQ (compress2 (deflated.data(), &deflatedSize, raw.data(), rawSize, 9), Z_OK);

    auto out = head;
    // The chunk length is big-endian and counts the data alone, without type or CRC.
    std::vector<png_byte> chunk { (png_byte) (deflatedSize >> 24), (png_byte) (deflatedSize >> 16), (png_byte) (deflatedSize >> 8),
                                  (png_byte) deflatedSize, 'I', 'D', 'A', 'T' };
    chunk.insert (chunk.end(), deflated.begin(), deflated.begin() + (long) deflatedSize);
    // The CRC covers the type and the data but not the length, so the first 4 bytes are left out.
    const auto crc = crc32 (crc32 (0, Z_NULL, 0), chunk.data() + 4, (uInt) (chunk.size() - 4));
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.push_back ((png_byte) (crc >> shift));
    out.insert (out.end(), chunk.begin(), chunk.end());
    out.insert (out.end(), tail.begin(), tail.end());
    // 8 bytes of signature, 8 of IHDR length and type, 13 of IHDR data, 4 of CRC, then 8 of IDAT
    // length and type lead to index 41. This holds only if IDAT follows IHDR directly, so a file
    // with a palette or tRNS chunk cannot be passed in. 0x78 stands for deflate with a 32 KiB
    // window.
    EXPECT_EQ (out[8 + 8 + 13 + 4 + 8], 0x78) << "the zlib header after IHDR";
    return out;
}
} // namespace

TEST (PngDecode, EveryKindOfFileAsTheImageFormatsShowIt)
{
    const std::vector<Kind> kinds {
        { "RGBA 8 bit", PNG_COLOR_TYPE_RGB_ALPHA, 8 },
        { "RGBA 8 bit, interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true },
        { "RGBA 16 bit", PNG_COLOR_TYPE_RGB_ALPHA, 16 },
        { "RGB 8 bit", PNG_COLOR_TYPE_RGB, 8 },
        { "RGB 16 bit, interlaced", PNG_COLOR_TYPE_RGB, 16, true },
        { "RGB with a transparent colour", PNG_COLOR_TYPE_RGB, 8, false, true },
        { "grey 1 bit", PNG_COLOR_TYPE_GRAY, 1 },
        { "grey 4 bit, transparent level", PNG_COLOR_TYPE_GRAY, 4, false, true },
        { "grey 8 bit", PNG_COLOR_TYPE_GRAY, 8 },
        { "grey and alpha 8 bit", PNG_COLOR_TYPE_GRAY_ALPHA, 8 },
        { "grey and alpha 16 bit", PNG_COLOR_TYPE_GRAY_ALPHA, 16 },
        { "palette 8 bit", PNG_COLOR_TYPE_PALETTE, 8 },
        { "palette 2 bit, interlaced", PNG_COLOR_TYPE_PALETTE, 2, true },
        { "palette with transparent entries", PNG_COLOR_TYPE_PALETTE, 8, false, true },
    };

    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.name);
        const auto data = writePng (kind);
        // A file the check refuses would make the comparisons below meaningless, so the test stops
        // here.
        ASSERT_TRUE (PngCheck::isValid (data.data(), data.size()));

        const auto expected = decodeWithImageFormats (data);
        const auto actual = PngDecode::decodeChecked (data.data(), data.size());
        expectSamePixels (expected, actual);
        // Inflated once, by the check, then read from a copy whose image data is stored.
        expectSamePixels (expected, PngDecode::decode (data.data(), data.size()));
        // The default is the opposite of what is expected, so an image without the property fails
        // instead of passing by chance.
        EXPECT_EQ (actual.hasAlphaChannel(), (bool) actual.getProperties()->getWithDefault ("originalImageHadAlpha", ! actual.hasAlphaChannel()));
    }
}

TEST (PngDecode, DamagedDataIsANullImage)
{
    const auto data = writePng ({ "RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 8 });

    // Cut anywhere: in the header, in the image data, before the end.
    for (const size_t size : { (size_t) 0, (size_t) 7, (size_t) 20, (size_t) 40, data.size() / 2, data.size() - 13 })
    {
        // Signature and IHDR take 33 bytes. A cut at 7 splits the signature, at 20 the IHDR data
        // and at 40 the type of the next chunk. Leaving off 13 bytes drops the 12 byte IEND and
        // the last CRC byte of the chunk before it.
        SCOPED_TRACE (size);
        EXPECT_FALSE (PngDecode::decodeChecked (data.data(), size).isValid());
    }

    // A null pointer must be refused whatever size comes with it.
    EXPECT_FALSE (PngDecode::decodeChecked (nullptr, 100).isValid());

    auto garbled = data;
    // The header stays whole; damage starts at the last letter of the first IDAT type. No byte can
    // map to itself, since 6 * b + 1 is odd and so never a multiple of 256, which means each byte
    // in the range really changes.
    for (size_t i = 40; i < garbled.size() - 20; ++i)
        garbled[i] = (png_byte) (garbled[i] * 7 + 1);
    EXPECT_FALSE (PngDecode::decodeChecked (garbled.data(), garbled.size()).isValid());
    EXPECT_FALSE (PngDecode::decode (garbled.data(), garbled.size()).isValid());
    EXPECT_FALSE (PngDecode::decode (data.data(), data.size() - 13).isValid());
}

// Image data larger than one stored block and one IDAT chunk of the copy the decoder reads.
TEST (PngDecode, LargeImageThroughTheStoredCopy)
{
    // 400 rows of 2800 bytes plus a filter byte each make 1120400 bytes. A stored deflate block
    // holds at most 65535, so at least 18 are needed.
    juce::Image image (juce::Image::ARGB, 700, 400, true);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 7), (juce::uint8) (y * 3), (juce::uint8) (x ^ y), (juce::uint8) ((x + y) % 256)));

    juce::MemoryBlock block;
    {
        // The stream trims the block to the written size when it is destroyed, so the scope must
        // close before getSize is used.
        juce::MemoryOutputStream out (block, false);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    const std::vector<png_byte> data (static_cast<const png_byte*> (block.getData()),
                                      static_cast<const png_byte*> (block.getData()) + block.getSize());
    // The reference is the decoded file and not the image above, as both sides then start from the
    // same bytes.
    expectSamePixels (decodeWithImageFormats (data), PngDecode::decode (data.data(), data.size()));
}

// The common skin image (8-bit RGB or RGBA) is unfiltered by our own code: every scanline
// filter, on rows of one pixel up to wider than a vector, as the library decodes it.
TEST (PngDecode, EveryScanlineFilterAsTheLibraryReadsIt)
{
    struct Filter { const char* name; int flag; };
    const Filter filters[] = { { "none", PNG_FILTER_NONE }, { "sub", PNG_FILTER_SUB }, { "up", PNG_FILTER_UP },
                               { "average", PNG_FILTER_AVG }, { "paeth", PNG_FILTER_PAETH }, { "mixed", PNG_ALL_FILTERS } };

    for (const int colourType : { PNG_COLOR_TYPE_RGB_ALPHA, PNG_COLOR_TYPE_RGB })
        for (const auto& filter : filters)
            for (const int width : { 1, 2, 5, 37, 300 })
            {
                SCOPED_TRACE (juce::String (filter.name) + (colourType == PNG_COLOR_TYPE_RGB ? " RGB " : " RGBA ") + juce::String (width));
                const int height = 9, channels = colourType == PNG_COLOR_TYPE_RGB ? 3 : 4;
                std::vector<png_byte> out;
                auto png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
                auto info = png_create_info_struct (png);
                ASSERT_EQ (setjmp (png_jmpbuf (png)), 0);
                png_set_write_fn (png, &out, writeToVector, flushNothing);
                png_set_IHDR (png, info, (png_uint_32) width, height, 8, colourType, PNG_INTERLACE_NONE,
                              PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
                // A single flag asks for that filter on the rows; PNG_ALL_FILTERS lets the library
                // choose for each row, which gives the mixed case.
                png_set_filter (png, PNG_FILTER_TYPE_BASE, filter.flag);
                png_write_info (png, info);

                // Samples of every size, with steps across pixels and rows, alpha from 0 to 255.
                juce::Random random (width * 31 + filter.flag);
                std::vector<png_byte> row ((size_t) (width * channels));
                for (int y = 0; y < height; ++y)
                {
                    // Rows 0, 3 and 6 are random, from a seed made of width and filter so that a
                    // failure repeats. The others are ramps that wrap at 256: row 1 starts 71, 84,
                    // 97.
                    for (size_t i = 0; i < row.size(); ++i)
                        row[i] = (png_byte) (y % 3 == 0 ? random.nextInt (256) : (int) (i * 13 + (size_t) y * 71) % 256);
                    // In row 1 the alpha alternates between clear and opaque from pixel to pixel:
                    // byte 3 gets 0, byte 7 gets 255, byte 11 gets 0 again.
                    if (channels == 4 && y == 1)
                        for (size_t i = 3; i < row.size(); i += 4)
                            row[i] = (png_byte) (i % 8 == 3 ? 0 : 255);
                    png_write_row (png, row.data());
                }

                png_write_end (png, info);
                png_destroy_write_struct (&png, &info);
                out = withFullWindow (out);
                // Only the verdict is used; the inflated data lives on the heap just until the end
                // of this statement.
                ASSERT_TRUE (PngCheck::inflateIfValid (out.data(), out.size(), *std::make_unique<PngCheck::Inflated>()));

                // The already checked path is held against JUCE first and then serves as the
                // reference for decode, so all three must agree.
                const auto expected = PngDecode::decodeChecked (out.data(), out.size());
                expectSamePixels (decodeWithImageFormats (out), expected);
                expectSamePixels (expected, PngDecode::decode (out.data(), out.size()));
            }
}

namespace
{
// A film strip of frames x 11 rows, 23 pixels wide, every filter on its rows, alpha from
// clear to opaque, with the full window the fast pass takes.
std::vector<png_byte> writeStrip (int frames)
{
    constexpr int width = 23, frameHeight = 11;
    const int height = frames * frameHeight;
    std::vector<png_byte> out;
    auto png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    auto info = png_create_info_struct (png);

    if (setjmp (png_jmpbuf (png)) != 0)
    {
        png_destroy_write_struct (&png, &info);
        ADD_FAILURE() << "write failed";
        return {};
    }

    png_set_write_fn (png, &out, writeToVector, flushNothing);
    png_set_IHDR (png, info, width, (png_uint_32) height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                  PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter (png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_write_info (png, info);

    juce::Random random (7);
    std::vector<png_byte> row (width * 4);

    for (int y = 0; y < height; ++y)
    {
        // Rows with y % 5 == 0 are clear, those with remainder 1 opaque, the rest have random
        // alpha. As 11 is not a multiple of 5, the pattern shifts between neighbouring frames:
        // frame 0 starts with a clear row, frame 1 (y = 11) with an opaque one. A mixed-up frame
        // therefore shows.
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = (png_byte) (i % 4 == 3 ? (y % 5 == 0 ? 0 : (y % 5 == 1 ? 255 : random.nextInt (256))) : (int) (i * 5 + (size_t) y * 3) % 256);
        png_write_row (png, row.data());
    }

    png_write_end (png, info);
    png_destroy_write_struct (&png, &info);
    return withFullWindow (out);
}

// The image drawn whole onto a clear image of its size.
juce::Image drawn (const juce::Image& image, juce::Rectangle<int> source)
{
    juce::Image target (juce::Image::ARGB, source.getWidth(), source.getHeight(), true);
    juce::Graphics g (target);
    // Source and target have the same size, so nothing is scaled and the result can be compared
    // byte for byte.
    g.drawImage (image, 0, 0, source.getWidth(), source.getHeight(), source.getX(), source.getY(), source.getWidth(), source.getHeight());
    return target;
}
} // namespace

// An RGBA skin image is decoded when its pixels are first needed, a frame of a strip alone:
// what it draws, frame by frame in any order and whole, is what the decoded image draws.
TEST (PngDecode, DeferredImageDrawsAsTheDecodedOne)
{
    constexpr int frames = 9;
    const auto data = writeStrip (frames);
    const auto expected = PngDecode::decode (data.data(), data.size());
    ASSERT_TRUE (expected.isValid());

    auto deferred = PngDecode::decodeOnFirstUse (data.data(), data.size());
    ASSERT_TRUE (deferred.isValid());
    // Size, format and the alpha property must be known without decoding; the loop below still
    // finds the image undecoded after these queries.
    EXPECT_FALSE (PngDecode::isDecoded (deferred));
    EXPECT_EQ (deferred.getBounds(), expected.getBounds());
    EXPECT_EQ (deferred.getFormat(), expected.getFormat());
    EXPECT_TRUE ((bool) deferred.getProperties()->getWithDefault ("originalImageHadAlpha", false));

    const int frameHeight = expected.getHeight() / frames;

    // Out of order, going backwards and asking for frame 2 twice, so that neither a sequential
    // read nor a first request is relied on. Frame 6 covers rows 66 to 76.
    for (const int frame : { 6, 2, 8, 2, 0 })
    {
        SCOPED_TRACE (frame);
        const juce::Rectangle<int> area (0, frame * frameHeight, expected.getWidth(), frameHeight);
        expectSamePixels (drawn (expected, area), drawn (deferred, area));
        expectSamePixels (expected.getClippedImage (area).createCopy(), deferred.getClippedImage (area).createCopy());
        // Neither drawing a frame nor copying its pixels may set off the decoding of the whole
        // strip.
        EXPECT_FALSE (PngDecode::isDecoded (deferred));
    }

    expectSamePixels (drawn (expected, expected.getBounds()), drawn (deferred, deferred.getBounds()));
    expectSamePixels (expected, deferred);
    EXPECT_TRUE (PngDecode::isDecoded (deferred));

    // Whole at once, and copied before anything was drawn.
    auto whole = PngDecode::decodeOnFirstUse (data.data(), data.size());
    expectSamePixels (expected, whole.createCopy());
    EXPECT_TRUE (PngDecode::isDecoded (whole));

    // Drawn into, as any image.
    auto target = PngDecode::decodeOnFirstUse (data.data(), data.size());
    {
        // The default colour of a new Graphics is opaque black, which is what the filled square is
        // checked for. The pixel at (10, 40) lies outside it and must still match the file.
        juce::Graphics g (target);
        g.fillRect (0, 0, 3, 3);
    }
    EXPECT_EQ (target.getPixelAt (1, 1), juce::Colours::black);
    EXPECT_EQ (target.getPixelAt (10, 40), expected.getPixelAt (10, 40));
}

// Threads asking for frames and the whole image at once all see the decoded pixels; the image
// keeps its own copy of the file, so the data it came from may go at once.
TEST (PngDecode, DeferredImageFromManyThreads)
{
    constexpr int frames = 12;
    auto data = std::make_unique<std::vector<png_byte>> (writeStrip (frames));
    const auto expected = PngDecode::decode (data->data(), data->size());
    ASSERT_TRUE (expected.isValid());
    const int frameHeight = expected.getHeight() / frames;

    for (int round = 0; round < 20; ++round)
    {
        // A fresh image each round, so that the threads meet one that is not decoded yet.
        auto copy = std::make_unique<std::vector<png_byte>> (*data);
        const auto deferred = PngDecode::decodeOnFirstUse (copy->data(), copy->size());
        copy.reset();

        // Sized before the threads start: each writes its own element, so the vector needs no
        // lock.
        std::vector<juce::Image> results (6);
        std::vector<std::thread> threads;

        for (int t = 0; t < 6; ++t)
            threads.emplace_back ([&, t]
            {
                // Thread 5 takes the whole image, the others one frame each. Steps of 5 over 12
                // frames give five different ones: 0, 5, 10, 3 and 8 in round 0, moving on by one
                // each round.
                const juce::Rectangle<int> area = t == 5 ? deferred.getBounds()
                                                         : juce::Rectangle<int> (0, ((t * 5 + round) % frames) * frameHeight, deferred.getWidth(), frameHeight);
                results[(size_t) t] = drawn (deferred, area);
            });

        // Joined before anything is compared, as the threads write to results and use deferred by
        // reference.
        for (auto& thread : threads)
            thread.join();

        for (int t = 0; t < 6; ++t)
        {
            const juce::Rectangle<int> area = t == 5 ? expected.getBounds()
                                                     : juce::Rectangle<int> (0, ((t * 5 + round) % frames) * frameHeight, expected.getWidth(), frameHeight);
            expectSamePixels (drawn (expected, area), results[(size_t) t]);
        }
    }
}

// Damaged files are still refused at once, never turned into images that decode later.
TEST (PngDecode, DeferredDecodeRefusesDamagedData)
{
    const auto data = writeStrip (3);
    EXPECT_FALSE (PngDecode::decodeOnFirstUse (data.data(), data.size() - 13).isValid());

    // Starting at 60 leaves the IDAT type and the zlib header intact, so the damage lies within
    // the compressed data itself.
    auto garbled = data;
    for (size_t i = 60; i < garbled.size() - 20; ++i)
        garbled[i] = (png_byte) (garbled[i] * 7 + 1);
    EXPECT_FALSE (PngDecode::decodeOnFirstUse (garbled.data(), garbled.size()).isValid());
    EXPECT_FALSE (PngDecode::decodeOnFirstUse (nullptr, 0).isValid());
}

// An image too large for the row cache is decoded whole on its first use, even when a single
// row is asked for: reading it row by row must not inflate it again for every row.
TEST (PngDecode, LargeDeferredImageDecodesWholeOnFirstUse)
{
    // 1100 x 1000 ARGB pixels take 4.4 million bytes. Pixels the loops skip stay clear, as the
    // image is created cleared.
    juce::Image image (juce::Image::ARGB, 1100, 1000, true);
    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 3)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) x, (juce::uint8) y, (juce::uint8) (x ^ y), (juce::uint8) ((x + y) % 256)));

    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    const auto expected = PngDecode::decode (block.getData(), block.getSize());
    auto deferred = PngDecode::decodeOnFirstUse (block.getData(), block.getSize());
    ASSERT_FALSE (PngDecode::isDecoded (deferred));

    // One pixel is enough to decode the whole image, unlike the strip above, which stays undecoded
    // while its frames are read.
    EXPECT_EQ (deferred.getPixelAt (5, 500), expected.getPixelAt (5, 500));
    EXPECT_TRUE (PngDecode::isDecoded (deferred));
    expectSamePixels (expected, deferred);
}
