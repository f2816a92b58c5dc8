/*
 * Tests JpegDecode, which must return a null image for damaged or refused data and otherwise match
 * JUCE's own JPEG format wherever that can read the file. Source files come from two encoders, the
 * JUCE format and direct calls to the JPEG library, and findSegment locates headers in them so
 * that small helpers can overwrite chosen bytes or cut the file there. The damage table is applied
 * to one valid file and used twice, on the decoder directly and through a PackageSkin, where
 * failures also have to be cached. Further tests cover ink colours, size limits, the number of
 * scans and the start marker.
 */
#include "SkinTestSupport.h"
#include "widgets/JpegDecode.h"
#include "widgets/SkinLimits.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <jpeglib.h>

namespace
{
using Bytes = juce::MemoryBlock;

// A picture with detail everywhere, so the scan data is long and every block differs.
juce::Image testPicture (int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, false);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 4), (juce::uint8) (y * 5), (juce::uint8) ((x * y) & 0xff)));

    return image;
}

Bytes encodeWithFormat (const juce::Image& image)
{
    juce::JPEGImageFormat format;
    Bytes data;
    juce::MemoryOutputStream out (data, false);
    format.writeImageToStream (image, out);
    // Trims the block to the bytes written; the return value may be taken from data before the
    // stream's destructor would do it.
    out.flush();
    return data;
}

// Files the image format cannot write: other colour layouts, progressive scans.
Bytes encodeWithLibrary (int width, int height, J_COLOR_SPACE inputSpace, int components,
                         const std::function<void (int x, int y, JSAMPLE* pixel)>& pixel,
                         const std::function<void (jpeg_compress_struct&)>& configure = {})
{
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    // The standard handler ends the process on a fatal error, so a wrong configuration stops the
    // run here instead of giving a bad file. It has to be in place before jpeg_create_compress,
    // which can already report errors.
    info.err = jpeg_std_error (&errors);
    jpeg_create_compress (&info);

    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest (&info, &buffer, &size);

    info.image_width = (JDIMENSION) width;
    info.image_height = (JDIMENSION) height;
    info.input_components = components;
    info.in_color_space = inputSpace;
    // Defaults depend on in_color_space, so that is set first. configure runs after them, or its
    // changes would be overwritten, and before jpeg_start_compress, which fixes the settings.
    jpeg_set_defaults (&info);

    if (configure)
        configure (info);

    jpeg_start_compress (&info, TRUE);
    std::vector<JSAMPLE> row ((size_t) (width * components));

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
            pixel (x, y, row.data() + x * components);

        JSAMPROW rows[] = { row.data() };
        jpeg_write_scanlines (&info, rows, 1);
    }

    jpeg_finish_compress (&info);
    jpeg_destroy_compress (&info);
    // The library allocated the buffer with malloc, and buffer and size are final only after
    // jpeg_finish_compress. MemoryBlock copies the bytes, so the buffer can be freed straight
    // after.
    Bytes data (buffer, size);
    std::free (buffer);
    return data;
}

juce::Image decodeWithFormat (const Bytes& data)
{
    juce::JPEGImageFormat format;
    juce::MemoryInputStream in (data, false);
    return format.decodeImage (in);
}

juce::Image decode (const Bytes& data) { return JpegDecode::decode (data.getData(), data.getSize()); }

// Largest difference of any colour channel; -1 when the images differ in size or format.
int largestDifference (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return -1;

    int largest = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            largest = juce::jmax (largest, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                  std::abs (p.getBlue() - q.getBlue()));
        }

    return largest;
}

// Where a marker's segment starts (at its 0xff), walking the segments before the scan data.
size_t findSegment (const Bytes& data, int marker)
{
    const auto* d = static_cast<const juce::uint8*> (data.getData());
    size_t pos = 2;

    while (pos + 4 <= data.getSize() && d[pos] == 0xff)
    {
        // The match comes before the scan check so that the scan header 0xda can itself be found;
        // past it comes compressed data, with no lengths to walk by.
        if (d[pos + 1] == marker)
            return pos;

        if (d[pos + 1] == 0xda)
            break;

        // The big-endian length counts its own two bytes but not the marker's, hence the extra 2:
        // length bytes 0 and 16 put the next segment 18 bytes on.
        pos += 2 + (size_t) ((d[pos + 2] << 8) | d[pos + 3]);
    }

    ADD_FAILURE() << "no marker " << marker;
    return 0;
}

size_t scanDataStart (const Bytes& data)
{
    const auto sos = findSegment (data, 0xda);
    const auto* d = static_cast<const juce::uint8*> (data.getData());
    // The scan header is a segment with a length too, and the compressed data begins right behind
    // it: with three components the length is 12 and the data starts 14 bytes after the start of
    // the marker.
    return sos + 2 + (size_t) ((d[sos + 2] << 8) | d[sos + 3]);
}

Bytes cut (const Bytes& data, size_t size) { return Bytes (data.getData(), juce::jmin (size, data.getSize())); }

// data is taken by value, so the valid file stays as it is for the next case. Bytes that would
// fall past the end are dropped rather than making the block longer.
Bytes withBytes (Bytes data, size_t at, std::initializer_list<juce::uint8> bytes)
{
    for (auto b : bytes)
        if (at < data.getSize())
            static_cast<juce::uint8*> (data.getData())[at++] = b;

    return data;
}

Bytes withXor (Bytes data, size_t from, size_t count, juce::uint8 mask)
{
    for (size_t i = from; i < juce::jmin (data.getSize(), from + count); ++i)
        static_cast<juce::uint8*> (data.getData())[i] ^= mask;

    return data;
}

// The frame header's height and width fields.
Bytes withSize (const Bytes& data, int width, int height)
{
    const auto sof = findSegment (data, 0xc0);
    // Marker, length and precision take five bytes; height then comes before width, high byte
    // first. 60000 is 0xea60 and is written as 0xea, 0x60.
    return withBytes (data, sof + 5, { (juce::uint8) (height >> 8), (juce::uint8) height, (juce::uint8) (width >> 8), (juce::uint8) width });
}

const Bytes& validFile()
{
    // Encoded once and shared by the tests. Neither 61 nor 45 is a multiple of 8, so the right and
    // bottom edges hold partly filled blocks.
    static const Bytes data = encodeWithFormat (testPicture (61, 45));
    return data;
}

enum class Expect
{
    null,
    nullOrSameSize   // damage the library may read past: any image it gives has the header's size
};

struct DamageCase
{
    const char* name;
    std::function<Bytes (const Bytes&)> make;
    Expect expect;
};

std::vector<DamageCase> damageCases()
{
    // Halfway between the start of the compressed data and the end of the file. The lambdas that
    // use it hold a copy, since they outlive this function.
    auto scanMiddle = [] (const Bytes& d) { return (scanDataStart (d) + d.getSize()) / 2; };

    // Offsets count from a segment's 0xff: 2 is the length field, and 5 is the first of the 16
    // code counts in a Huffman segment or the first component id in a scan header. A frame header
    // length of 3 is shorter than the fields it must cover, while 0xffff runs past the file.
    // Damage inside the compressed bits can still decode to something, so there the table accepts
    // either outcome; an early end marker or a height of 4000 leaves rows without data and has to
    // give null.
    return {
        { "empty", [] (const Bytes&) { return Bytes(); }, Expect::null },
        { "start markers only", [] (const Bytes& d) { return cut (d, 3); }, Expect::null },
        { "cut inside the first header", [] (const Bytes& d) { return cut (d, 11); }, Expect::null },
        { "cut inside the frame header", [] (const Bytes& d) { return cut (d, findSegment (d, 0xc0) + 6); }, Expect::null },
        { "cut inside the Huffman tables", [] (const Bytes& d) { return cut (d, findSegment (d, 0xc4) + 9); }, Expect::null },
        { "cut before the scan data", [] (const Bytes& d) { return cut (d, scanDataStart (d)); }, Expect::null },
        { "cut in the middle of the scan", [=] (const Bytes& d) { return cut (d, scanMiddle (d)); }, Expect::null },
        { "cut near the end of the scan", [] (const Bytes& d) { return cut (d, d.getSize() - 40); }, Expect::null },
        { "frame header length too short", [] (const Bytes& d) { return withBytes (d, findSegment (d, 0xc0) + 2, { 0, 3 }); }, Expect::null },
        { "quantisation table length past the end", [] (const Bytes& d) { return withBytes (d, findSegment (d, 0xdb) + 2, { 0xff, 0xff }); }, Expect::null },
        { "quantisation table length zero", [] (const Bytes& d) { return withBytes (d, findSegment (d, 0xdb) + 2, { 0, 0 }); }, Expect::null },
        { "Huffman table length one", [] (const Bytes& d) { return withBytes (d, findSegment (d, 0xc4) + 2, { 0, 1 }); }, Expect::null },
        { "Huffman table counts flipped", [] (const Bytes& d) { return withXor (d, findSegment (d, 0xc4) + 5, 16, 0xff); }, Expect::null },
        { "zero width", [] (const Bytes& d) { return withSize (d, 0, 45); }, Expect::null },
        { "zero height", [] (const Bytes& d) { return withSize (d, 61, 0); }, Expect::null },
        { "60000 x 60000", [] (const Bytes& d) { return withSize (d, 60000, 60000); }, Expect::null },
        { "wider than the side limit", [] (const Bytes& d) { return withSize (d, SkinLimits::maxImageSide + 1, 1); }, Expect::null },
        { "scan component that does not exist", [] (const Bytes& d) { return withBytes (d, findSegment (d, 0xda) + 5, { 9 }); }, Expect::null },
        { "Huffman data flipped", [=] (const Bytes& d) { return withXor (d, scanMiddle (d), 12, 0x5a); }, Expect::nullOrSameSize },
        { "Huffman data zeroed", [=] (const Bytes& d) { return withXor (d, scanDataStart (d), 64, 0xff); }, Expect::nullOrSameSize },
        { "end marker inside the scan", [=] (const Bytes& d) { return withBytes (d, scanMiddle (d), { 0xff, 0xd9 }); }, Expect::null },
        { "more rows than the data holds", [] (const Bytes& d) { return withSize (d, 61, 4000); }, Expect::null },
        { "restart marker inside the scan", [=] (const Bytes& d) { return withBytes (d, scanMiddle (d), { 0xff, 0xd3 }); }, Expect::nullOrSameSize },
    };
}
} // namespace

// Damaged and refused files give a null image, never a crash or a read outside the data.
TEST (JpegDecode, DamagedFilesAreNull)
{
    const auto& valid = validFile();
    // Without this a decoder that refused everything would pass many of the cases below.
    ASSERT_TRUE (decode (valid).isValid());

    for (const auto& c : damageCases())
    {
        SCOPED_TRACE (c.name);
        const auto data = c.make (valid);
        ASSERT_NE (data, valid);
        const auto image = decode (data);

        if (c.expect == Expect::null)
            EXPECT_FALSE (image.isValid());
        else if (image.isValid())
            EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (61, 45));
    }
}

// Every cut and a damaged byte at every place: no crash (this is what the sanitisers watch),
// and any image that comes out has the header's size. Cut files are all refused.
TEST (JpegDecode, EveryCutAndEveryDamagedByte)
{
    const auto& valid = validFile();

    // Goes up to one byte short of the full size, so even a file missing just the last byte of its
    // end marker has to be refused.
    for (size_t size = 0; size < valid.getSize(); ++size)
        EXPECT_FALSE (decode (cut (valid, size)).isValid()) << size;

    // Bytes 0 and 1, the start marker, are left alone. The mask 0xff inverts the whole byte, while
    // 0x10 flips a single bit, a smaller change that may leave a header field plausible.
    for (size_t at = 2; at < valid.getSize(); ++at)
        for (juce::uint8 mask : { 0xff, 0x10 })
        {
            const auto image = decode (withXor (valid, at, 1, mask));

            // Damage to the size fields can give an image other than 61 by 45, so the limits are
            // checked instead. The product is formed in 64 bits because two large sides can
            // overflow an int.
            if (image.isValid())
                EXPECT_TRUE (image.getWidth() <= SkinLimits::maxImageSide && image.getHeight() <= SkinLimits::maxImageSide
                             && (juce::int64) image.getWidth() * image.getHeight() <= SkinLimits::maxImagePixels) << at;
        }
}

// Valid files of every colour layout the image format decodes give its pixels.
TEST (JpegDecode, MatchesTheImageFormatDecoder)
{
    auto gradient = [] (int x, int y, JSAMPLE* p) { p[0] = (JSAMPLE) (x * 3); p[1] = (JSAMPLE) (y * 7); p[2] = (JSAMPLE) ((x + y) * 2); };

    const struct
    {
        const char* name;
        Bytes data;
    } cases[] = {
        { "written by the image format", validFile() },
        { "one pixel", encodeWithFormat (testPicture (1, 1)) },
        { "tall strip", encodeWithFormat (testPicture (3, 700)) },
        { "greyscale", encodeWithLibrary (37, 29, JCS_GRAYSCALE, 1, [] (int x, int y, JSAMPLE* p) { p[0] = (JSAMPLE) (x * 6 + y); }) },
        { "RGB without colour transform", encodeWithLibrary (33, 20, JCS_RGB, 3, gradient,
                                                             [] (jpeg_compress_struct& c) { jpeg_set_colorspace (&c, JCS_RGB); }) },
        { "progressive", encodeWithLibrary (50, 40, JCS_RGB, 3, gradient, [] (jpeg_compress_struct& c) { jpeg_simple_progression (&c); }) },
        { "restart intervals", encodeWithLibrary (50, 40, JCS_RGB, 3, gradient, [] (jpeg_compress_struct& c) { c.restart_in_rows = 1; }) },
        { "no chroma subsampling", encodeWithLibrary (50, 40, JCS_RGB, 3, gradient, [] (jpeg_compress_struct& c)
                                                      {
                                                          // By default the first component is sampled at 2 by
                                                          // 2 and the others at 1 by 1, which halves the
                                                          // chroma in both directions. Setting it to 1 by 1
                                                          // stores all three at full size.
                                                          c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = 1;
                                                      }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto expected = decodeWithFormat (c.data);
        ASSERT_TRUE (expected.isValid());
        const auto image = decode (c.data);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getFormat(), juce::Image::RGB);
        EXPECT_LE (largestDifference (image, expected), 1);
        // The default of true makes the check fail when the decoder has not set the property.
        EXPECT_FALSE ((bool) image.getProperties()->getWithDefault ("originalImageHadAlpha", true));
    }
}

// Ink files, which the image format cannot read, give the colour of their inks: stored
// inverted when the file carries Adobe's marker (as the library writes them), plain without.
TEST (JpegDecode, InkFilesGiveTheirColours)
{
    // Inverted values scale directly by black: 200 * 128 / 255 is 100. Plain values are turned
    // round first: 255 - 55 is 200, and black 0 leaves it whole, while black 255 takes the three
    // channels to 0.
    const struct
    {
        const char* name;
        J_COLOR_SPACE stored;
        bool adobeMarker;
        juce::uint8 c, m, y, k;
        juce::Colour expected;
    } cases[] = {
        { "inverted, no black", JCS_CMYK, true, 200, 100, 50, 255, juce::Colour (200, 100, 50) },
        { "inverted, half black", JCS_CMYK, true, 200, 100, 50, 128, juce::Colour (100, 50, 25) },
        { "inverted, as YCCK", JCS_YCCK, true, 200, 100, 50, 255, juce::Colour (200, 100, 50) },
        { "plain", JCS_CMYK, false, 55, 155, 205, 0, juce::Colour (200, 100, 50) },
        { "plain, full black", JCS_CMYK, false, 0, 0, 0, 255, juce::Colour (0, 0, 0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto data = encodeWithLibrary (24, 16, JCS_CMYK, 4, [&] (int, int, JSAMPLE* p) { p[0] = c.c; p[1] = c.m; p[2] = c.y; p[3] = c.k; },
                                             [&] (jpeg_compress_struct& info)
                                             {
                                                 // jpeg_set_colorspace sets write_Adobe_marker
                                                 // itself, so the case's own choice has to follow it.
                                                 jpeg_set_colorspace (&info, c.stored);
                                                 info.write_Adobe_marker = c.adobeMarker;
                                             });
        const auto image = decode (data);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (24, 16));

        for (const auto& at : { juce::Point<int> (0, 0), juce::Point<int> (11, 7), juce::Point<int> (23, 15) })
        {
            const auto p = image.getPixelAt (at.x, at.y);
            EXPECT_NEAR (p.getRed(), c.expected.getRed(), 3);
            EXPECT_NEAR (p.getGreen(), c.expected.getGreen(), 3);
            EXPECT_NEAR (p.getBlue(), c.expected.getBlue(), 3);
            EXPECT_EQ (p.getAlpha(), 255);
        }
    }
}

// Dimensions are held to the skin image limits before decoding, even in a sound file.
TEST (JpegDecode, SoundFilesBeyondTheLimitsAreRefused)
{
    auto grey = [] (int, int, JSAMPLE* p) { p[0] = 90; };
    const struct
    {
        int width, height;
        bool decodes;
    } cases[] = {
        { SkinLimits::maxImageSide, 1, true },
        { 1, SkinLimits::maxImageSide, true },
        { SkinLimits::maxImageSide + 1, 1, false },
        { 1, SkinLimits::maxImageSide + 1, false },
        { 4097, 4096, false },   // within the side limit, beyond the pixels of one image
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        const auto image = decode (encodeWithLibrary (c.width, c.height, JCS_GRAYSCALE, 1, grey));
        EXPECT_EQ (image.isValid(), c.decodes);

        if (c.decodes)
            EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (c.width, c.height));
    }
}

// A progressive file of very many scans would keep the decoder busy for long: refused,
// while the same picture in few scans decodes.
TEST (JpegDecode, FilesOfTooManyScansAreRefused)
{
    auto pattern = [] (int x, int y, JSAMPLE* p) { p[0] = (JSAMPLE) (x * y); };

    // DC first, then every AC coefficient alone in five steps of precision.
    std::vector<jpeg_scan_info> scans;
    scans.push_back ({ 1, { 0 }, 0, 0, 0, 0 });

    // The pass with al 4 sends the leading bits, so its previous bit position is 0; later passes
    // name al + 1 as the position they refine, down to 0. Five passes over coefficients 1 to 63
    // plus the DC scan make 316 scans.
    for (int al = 4; al >= 0; --al)
        for (int k = 1; k < 64; ++k)
            scans.push_back ({ 1, { 0 }, k, k, al == 4 ? 0 : al + 1, al });

    const auto manyScans = encodeWithLibrary (16, 16, JCS_GRAYSCALE, 1, pattern, [&] (jpeg_compress_struct& c)
                                              {
                                                  c.scan_info = scans.data();
                                                  c.num_scans = (int) scans.size();
                                              });
    const auto fewScans = encodeWithLibrary (16, 16, JCS_GRAYSCALE, 1, pattern, [] (jpeg_compress_struct& c) { jpeg_simple_progression (&c); });

    // Shows that the refusal below is the decoder's own choice and not the result of a broken
    // file.
    EXPECT_TRUE (decodeWithFormat (manyScans).isValid());   // a sound file
    EXPECT_FALSE (decode (manyScans).isValid());
    EXPECT_LE (largestDifference (decode (fewScans), decodeWithFormat (fewScans)), 1);
}

TEST (JpegDecode, RecognisesTheStartMarker)
{
    const juce::uint8 start[] = { 0xff, 0xd8, 0xff, 0xe0 };
    const juce::uint8 png[] = { 0x89, 'P', 'N', 'G' };

    // Three bytes are needed, so the same data with a size of 2 is not recognised; a null pointer
    // is refused even when a size comes with it.
    EXPECT_TRUE (JpegDecode::isJpeg (start, 3));
    EXPECT_FALSE (JpegDecode::isJpeg (start, 2));
    EXPECT_FALSE (JpegDecode::isJpeg (png, 4));
    EXPECT_FALSE (JpegDecode::isJpeg (nullptr, 4));
    EXPECT_FALSE (JpegDecode::decode (nullptr, 100).isValid());
}

// Through a skin, every damaged JPEG is a cached null image and every valid one decodes to
// the pixels the image format gives: with getImage and with preloadImages.
class JpegDecodeSkin : public skin_test::SkinPackageTest
{
};

TEST_F (JpegDecodeSkin, DamagedImagesAreNullValidOnesDecode)
{
    const auto& valid = validFile();
    const auto grey = encodeWithLibrary (21, 13, JCS_GRAYSCALE, 1, [] (int x, int y, JSAMPLE* p) { p[0] = (JSAMPLE) (x * 9 + y); });

    // entries and expected run in step by index; a null image stands for a damaged entry.
    std::vector<PackageWriter::Entry> entries { skin_test::entry ("valid.jpg", valid), skin_test::entry ("grey.jpg", grey) };
    std::vector<juce::Image> expected { decodeWithFormat (valid), decodeWithFormat (grey) };

    for (const auto& c : damageCases())
    {
        if (c.expect != Expect::null)
            continue;

        entries.push_back (skin_test::entry (juce::String (c.name).replaceCharacter (' ', '_') + ".jpg", c.make (valid)));
        expected.emplace_back();
    }

    juce::StringArray names;
    for (const auto& e : entries)
        names.add (e.name);

    const auto file = writeSkin (entries);

    for (const bool preload : { false, true })
    {
        SCOPED_TRACE (preload ? "preloadImages" : "getImage");
        // A new skin per mode starts with an empty cache and a read count of its own.
        PackageSkin skin (file, nullptr);

        // Success is reported even though many of the names are damaged images.
        if (preload)
            EXPECT_TRUE (skin.preloadImages (names, {}, 4));

        for (size_t i = 0; i < entries.size(); ++i)
        {
            SCOPED_TRACE (names[(int) i]);
            const auto image = skin.getImage (names[(int) i]);
            ASSERT_EQ (image.isValid(), expected[i].isValid());

            if (image.isValid())
                EXPECT_LE (largestDifference (image, expected[i]), 1);
        }

        // Each entry read once: failures are cached like successes.
        for (const auto& name : names)
            skin.getImage (name);
        // With preloading, an entry has been asked for three times by now, and the count still
        // allows one read for it.
        EXPECT_EQ (skin.getNumImageReads(), (int) entries.size());
    }
}
