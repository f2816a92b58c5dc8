#include "widgets/PngDecode.h"
#include "widgets/PngCheck.h"

#include <libdeflate.h>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

// The library reports a fatal error through the error function, which must not return: ours
// jumps back to the setjmp of whichever function below called into the library. Those
// functions hold nothing but plain values, so the jump leaves no destructor unrun.
namespace
{
static_assert (juce::PixelARGB::indexB == 0 && juce::PixelARGB::indexG == 1 && juce::PixelARGB::indexR == 2
                   && juce::PixelARGB::indexA == 3,
               "rows are read as B, G, R, A bytes");
static_assert (juce::PixelRGB::indexB == 0 && juce::PixelRGB::indexG == 1 && juce::PixelRGB::indexR == 2,
               "rows are read as B, G, R bytes");

struct Source
{
    const png_byte* data;
    size_t size, position;
};

void readFromMemory (png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<Source*> (png_get_io_ptr (png));

    if (length > source->size - source->position)
        png_error (png, "cut short");

    std::memcpy (out, source->data + source->position, length);
    source->position += length;
}

[[noreturn]] void fail (png_structp png, png_const_charp)
{
    png_longjmp (png, 1);
}

void ignore (png_structp, png_const_charp) {}

struct Layout
{
    png_uint_32 width = 0, height = 0;
    bool alpha = false;
};

// Everything up to the output layout, with the transforms the image formats' decoder sets.
bool readHeader (png_structp png, png_infop info, Layout& layout)
{
    if (setjmp (png_jmpbuf (png)) != 0)
        return false;

    // Verified by the check this data passed.
    png_set_crc_action (png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
    png_set_option (png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif

    png_read_info (png, info);

    int bitDepth = 0, colourType = 0, interlace = 0;
    png_get_IHDR (png, info, &layout.width, &layout.height, &bitDepth, &colourType, &interlace, nullptr, nullptr);

    if (bitDepth == 16)
        png_set_strip_16 (png);

    if (colourType == PNG_COLOR_TYPE_PALETTE || bitDepth < 8)
        png_set_expand (png);

    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb (png);

    png_bytep transparentAlpha = nullptr;
    png_color_16p transparentColour = nullptr;
    int numTransparent = 0;
    png_get_tRNS (png, info, &transparentAlpha, &numTransparent, &transparentColour);
    layout.alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || numTransparent != 0;

    if (png_get_valid (png, info, PNG_INFO_tRNS))
        png_set_expand (png);

    if (layout.alpha)
        png_set_add_alpha (png, 0xff, PNG_FILLER_AFTER);

    png_set_bgr (png);
    png_set_interlace_handling (png);
    png_read_update_info (png, info);

    // Rows go straight into the image: anything but the expected width would overrun them.
    return png_get_rowbytes (png, info) == (size_t) layout.width * (layout.alpha ? 4u : 3u)
        && png_get_bit_depth (png, info) == 8;
}

bool readRows (png_structp png, png_infop info, png_bytepp rows)
{
    if (setjmp (png_jmpbuf (png)) != 0)
        return false;

    png_read_image (png, rows);
    png_read_end (png, info);
    return true;
}

void append32 (std::vector<png_byte>& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back ((png_byte) (v >> shift));
}

// The file again with its image data already inflated, stored in the zlib stream uncompressed:
// its chunks up to the first IDAT, the stored stream in IDAT chunks, IEND. The library then
// only copies what it would have inflated a second time.
std::vector<png_byte> withStoredImageData (const png_byte* file, const PngCheck::Inflated& inflated)
{
    constexpr size_t blockBytes = 65535, blocksPerChunk = 16;
    const auto* bytes = inflated.bytes.get();
    const auto size = inflated.size;

    std::vector<png_byte> out;
    out.reserve (inflated.prefixBytes + size + 5 * (size / blockBytes + 1) + 12 * (size / (blockBytes * blocksPerChunk) + 2) + 32);
    out.insert (out.end(), file, file + inflated.prefixBytes);

    const auto adler = libdeflate_adler32 (1, bytes, size);
    size_t pos = 0;

    for (bool first = true; first || pos < size; first = false)
    {
        const auto chunkStart = out.size();
        out.insert (out.end(), { 0, 0, 0, 0, 'I', 'D', 'A', 'T' });

        if (first)
            out.insert (out.end(), { 0x78, 0x01 });   // deflate, 32 KiB window, no dictionary

        for (size_t block = 0; block < blocksPerChunk && pos < size; ++block)
        {
            const auto n = std::min (blockBytes, size - pos);
            const auto last = pos + n == size;
            out.insert (out.end(), { (png_byte) (last ? 1 : 0), (png_byte) n, (png_byte) (n >> 8),
                                     (png_byte) ~n, (png_byte) (~n >> 8) });
            out.insert (out.end(), bytes + pos, bytes + pos + n);
            pos += n;
        }

        if (pos == size)
            append32 (out, adler);

        const auto length = out.size() - chunkStart - 8;
        for (int i = 0; i < 4; ++i)
            out[chunkStart + (size_t) i] = (png_byte) (length >> (24 - 8 * i));

        append32 (out, libdeflate_crc32 (0, out.data() + chunkStart + 4, length + 4));
    }

    out.insert (out.end(), { 0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82 });
    return out;
}

struct Reader
{
    png_structp png = nullptr;
    png_infop info = nullptr;

    ~Reader() { png_destroy_read_struct (&png, info != nullptr ? &info : nullptr, nullptr); }
};
} // namespace

juce::Image PngDecode::decodeChecked (const void* data, size_t size) noexcept
{
    if (data == nullptr || size < 8)
        return {};

    try
    {
        Reader reader;
        reader.png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, fail, ignore);

        if (reader.png == nullptr || (reader.info = png_create_info_struct (reader.png)) == nullptr)
            return {};

        Source source { static_cast<const png_byte*> (data), size, 0 };
        png_set_read_fn (reader.png, &source, readFromMemory);

        Layout layout;

        if (! readHeader (reader.png, reader.info, layout) || layout.width > 0x7fffffffu || layout.height > 0x7fffffffu)
            return {};

        // Every pixel is written below, so the image is not cleared first.
        juce::Image image (layout.alpha ? juce::Image::ARGB : juce::Image::RGB, (int) layout.width, (int) layout.height, false);

        {
            const juce::Image::BitmapData bits (image, juce::Image::BitmapData::writeOnly);

            if (bits.pixelStride != (layout.alpha ? 4 : 3))
                return {};

            std::vector<png_bytep> rows ((size_t) layout.height);

            for (size_t y = 0; y < rows.size(); ++y)
                rows[y] = bits.getLinePointer ((int) y);

            if (! readRows (reader.png, reader.info, rows.data()))
                return {};

            if (layout.alpha)
                for (int y = 0; y < bits.height; ++y)
                {
                    auto* pixel = reinterpret_cast<juce::PixelARGB*> (bits.getLinePointer (y));

                    for (int x = 0; x < bits.width; ++x)
                        pixel[x].premultiply();
                }
        }

        image.getProperties()->set ("originalImageHadAlpha", image.hasAlphaChannel());
        return image;
    }
    catch (...)
    {
        return {};   // no memory for the image
    }
}

juce::Image PngDecode::decode (const void* data, size_t size) noexcept
{
    try
    {
        PngCheck::Inflated inflated;

        if (PngCheck::inflateIfValid (data, size, inflated))
        {
            const auto file = withStoredImageData (static_cast<const png_byte*> (data), inflated);
            inflated.bytes.reset();
            return decodeChecked (file.data(), file.size());
        }
    }
    catch (...)
    {
        return {};   // no memory for the copy
    }

    return PngCheck::isValid (data, size) ? decodeChecked (data, size) : juce::Image();
}
