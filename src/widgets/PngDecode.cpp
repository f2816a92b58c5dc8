#include "widgets/PngDecode.h"
#include "widgets/PngCheck.h"

#include <libdeflate.h>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <mutex>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
 #include <sys/mman.h>
#endif

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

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

// The common skin image: 8-bit RGB or RGBA, not interlaced, no transparent colour. Its
// scanlines are unfiltered in place in the check's inflated data (whose size and filter types
// the check verified) and written straight into the image, with the same byte order and
// premultiplication as the library path gives.
namespace fast
{
using Byte = std::uint8_t;

inline int paeth (int a, int b, int c)
{
    const int p = a + b - c, pa = std::abs (p - a), pb = std::abs (p - b), pc = std::abs (p - c);
    return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
}

#if defined(__SSE2__)
inline __m128i load4 (const Byte* p)
{
    std::int32_t v;
    std::memcpy (&v, p, 4);
    return _mm_cvtsi32_si128 (v);
}

inline void store4 (Byte* p, __m128i v)
{
    const std::int32_t x = _mm_cvtsi128_si32 (v);
    std::memcpy (p, &x, 4);
}

inline __m128i load3 (const Byte* p)
{
    std::int32_t v = 0;
    std::memcpy (&v, p, 3);
    return _mm_cvtsi32_si128 (v);
}

inline void store3 (Byte* p, __m128i v)
{
    const std::int32_t x = _mm_cvtsi128_si32 (v);
    std::memcpy (p, &x, 3);
}

template <int bpp>
inline __m128i loadPixel (const Byte* p) { return bpp == 4 ? load4 (p) : load3 (p); }

template <int bpp>
inline void storePixel (Byte* p, __m128i v)
{
    if (bpp == 4)
        store4 (p, v);
    else
        store3 (p, v);
}

inline __m128i absolute16 (__m128i x)
{
    const auto negative = _mm_srai_epi16 (x, 15);
    return _mm_sub_epi16 (_mm_xor_si128 (x, negative), negative);
}

// One pixel at a time, its samples side by side in 16-bit lanes.
template <int bpp>
void unfilterPixels (int type, Byte* row, const Byte* prior, size_t bytes)
{
    const auto zero = _mm_setzero_si128();
    auto a = zero, c = zero;   // left and upper-left, widened

    for (size_t i = 0; i < bytes; i += bpp)
    {
        const auto raw = loadPixel<bpp> (row + i);
        __m128i x;

        if (type == 1)
        {
            x = _mm_add_epi8 (raw, _mm_packus_epi16 (a, zero));
            a = _mm_unpacklo_epi8 (x, zero);
        }
        else if (type == 3)
        {
            const auto b = _mm_unpacklo_epi8 (loadPixel<bpp> (prior + i), zero);
            const auto average = _mm_srli_epi16 (_mm_add_epi16 (a, b), 1);
            x = _mm_add_epi8 (raw, _mm_packus_epi16 (average, zero));
            a = _mm_unpacklo_epi8 (x, zero);
        }
        else
        {
            const auto b = _mm_unpacklo_epi8 (loadPixel<bpp> (prior + i), zero);
            const auto pa = absolute16 (_mm_sub_epi16 (b, c));               // |p - a|
            const auto pb = absolute16 (_mm_sub_epi16 (a, c));               // |p - b|
            const auto pc = absolute16 (_mm_sub_epi16 (_mm_add_epi16 (a, b), _mm_add_epi16 (c, c)));
            // a when pa <= pb and pa <= pc, else b when pb <= pc, else c.
            const auto useA = _mm_andnot_si128 (_mm_or_si128 (_mm_cmpgt_epi16 (pa, pb), _mm_cmpgt_epi16 (pa, pc)), _mm_set1_epi16 (-1));
            const auto useB = _mm_andnot_si128 (_mm_cmpgt_epi16 (pb, pc), _mm_set1_epi16 (-1));
            const auto bOrC = _mm_or_si128 (_mm_and_si128 (useB, b), _mm_andnot_si128 (useB, c));
            const auto predictor = _mm_or_si128 (_mm_and_si128 (useA, a), _mm_andnot_si128 (useA, bOrC));
            x = _mm_add_epi8 (raw, _mm_packus_epi16 (predictor, zero));
            a = _mm_unpacklo_epi8 (x, zero);
            c = b;
        }

        storePixel<bpp> (row + i, x);
    }
}
#endif

// Scanline filters (none, sub, up, average, paeth); prior is the unfiltered row above (zeros
// for the first).
template <int bpp>
void unfilter (int type, Byte* row, const Byte* prior, size_t bytes)
{
    switch (type)
    {
        case 0:
            return;

        case 2:
            for (size_t i = 0; i < bytes; ++i)
                row[i] = (Byte) (row[i] + prior[i]);
            return;

        default:
            break;
    }

#if defined(__SSE2__)
    unfilterPixels<bpp> (type, row, prior, bytes);
#else
    for (size_t i = 0; i < bytes; ++i)
    {
        const int a = i >= bpp ? row[i - bpp] : 0, b = prior[i], c = i >= bpp ? prior[i - bpp] : 0;

        if (type == 1)
            row[i] = (Byte) (row[i] + a);
        else if (type == 3)
            row[i] = (Byte) (row[i] + ((a + b) >> 1));
        else
            row[i] = (Byte) (row[i] + paeth (a, b, c));
    }
#endif
}

// One unfiltered RGBA row as premultiplied ARGB pixels: a word at a time, with opaque and
// clear pixels (most of a skin's) taken whole; the rest as PixelARGB::premultiply does it.
void writeArgbRow (const Byte* in, Byte* out, size_t width)
{
    for (size_t x = 0; x < width; ++x, in += 4)
    {
        const std::uint32_t alpha = in[3];
        std::uint32_t argb;

        if (alpha == 0xff)
            argb = 0xff000000u | ((std::uint32_t) in[0] << 16) | ((std::uint32_t) in[1] << 8) | in[2];
        else if (alpha == 0)
            argb = 0;
        else
            argb = (alpha << 24) | (((in[0] * alpha + 0x7f) >> 8) << 16) | (((in[1] * alpha + 0x7f) >> 8) << 8)
                 | ((in[2] * alpha + 0x7f) >> 8);

        // B, G, R, A in memory.
        argb = juce::ByteOrder::swapIfBigEndian (argb);
        std::memcpy (out + 4 * x, &argb, 4);
    }
}

void writeRgbRow (const Byte* in, Byte* out, size_t width)
{
    for (size_t x = 0; x < width; ++x, in += 3, out += 3)
    {
        out[juce::PixelRGB::indexR] = in[0];
        out[juce::PixelRGB::indexG] = in[1];
        out[juce::PixelRGB::indexB] = in[2];
    }
}

bool hasTransparency (const png_byte* file, size_t prefixBytes)
{
    for (size_t pos = 8; pos + 8 <= prefixBytes;)
    {
        const auto length = ((size_t) file[pos] << 24) | ((size_t) file[pos + 1] << 16) | ((size_t) file[pos + 2] << 8) | file[pos + 3];

        if (std::memcmp (file + pos + 4, "tRNS", 4) == 0)
            return true;

        pos += 12 + length;
    }

    return false;
}

struct Kind
{
    size_t width = 0, height = 0;
    bool alpha = false;
};

// True for a file of the common kind; the check made IHDR its first chunk and its image data
// exactly the scanlines the header asks for.
bool isCommonKind (const png_byte* file, const PngCheck::Inflated& inflated, Kind& kind)
{
    const auto* header = file + 16;
    const auto width = ((size_t) header[0] << 24) | ((size_t) header[1] << 16) | ((size_t) header[2] << 8) | header[3];
    const auto height = ((size_t) header[4] << 24) | ((size_t) header[5] << 16) | ((size_t) header[6] << 8) | header[7];
    const int bitDepth = header[8], colourType = header[9], interlace = header[12];

    if (bitDepth != 8 || interlace != 0 || (colourType != 2 && colourType != 6) || width == 0 || height == 0
        || width > 0x7fffffff || height > 0x7fffffff || (colourType == 2 && hasTransparency (file, inflated.prefixBytes)))
        return false;

    kind.width = width;
    kind.height = height;
    kind.alpha = colourType == 6;
    return inflated.size == height * (width * (kind.alpha ? 4 : 3) + 1);
}

juce::Image decode (const png_byte* file, PngCheck::Inflated& inflated)
{
    Kind kind;

    if (! isCommonKind (file, inflated, kind))
        return {};

    const auto width = kind.width, height = kind.height;
    const bool alpha = kind.alpha;
    const size_t bpp = alpha ? 4 : 3;

    juce::Image image (alpha ? juce::Image::ARGB : juce::Image::RGB, (int) width, (int) height, false);
    const juce::Image::BitmapData bits (image, juce::Image::BitmapData::writeOnly);

    if (bits.pixelStride != (int) bpp)
        return {};

    // Row by row, each written out while it is still in the cache.
    auto* data = inflated.bytes.get();
    const auto rowBytes = width * bpp;
    const std::vector<Byte> zeros (rowBytes, 0);
    const Byte* prior = zeros.data();

    for (size_t y = 0; y < height; ++y)
    {
        auto* line = data + y * (rowBytes + 1);
        auto* row = line + 1;

        if (alpha)
        {
            unfilter<4> (line[0], row, prior, rowBytes);
            writeArgbRow (row, bits.getLinePointer ((int) y), width);
        }
        else
        {
            unfilter<3> (line[0], row, prior, rowBytes);
            writeRgbRow (row, bits.getLinePointer ((int) y), width);
        }

        prior = row;
    }

    image.getProperties()->set ("originalImageHadAlpha", image.hasAlphaChannel());
    return image;
}
// The image data of a checked file, its IDAT chunks joined.
bool joinImageData (const png_byte* file, size_t fileSize, std::vector<Byte>& compressed)
{
    for (size_t pos = 8; pos + 12 <= fileSize;)
    {
        const auto length = ((size_t) file[pos] << 24) | ((size_t) file[pos + 1] << 16) | ((size_t) file[pos + 2] << 8) | file[pos + 3];

        if (length > fileSize - pos - 12)
            return false;

        if (std::memcmp (file + pos + 4, "IDAT", 4) == 0)
            compressed.insert (compressed.end(), file + pos + 8, file + pos + 8 + length);

        pos += 12 + length;
    }

    return ! compressed.empty();
}

// Rows from first to last (excluded) of an RGBA file, those not done yet, written into the
// image; the rows above are inflated and unfiltered on the way in two row buffers, so only the
// pages of the rows asked for are touched. A film strip's frame costs its own rows.
bool decodeRgbaRows (const png_byte* file, size_t fileSize, Byte* pixels, size_t width, size_t first, size_t last,
                     std::vector<bool>& done)
{
    std::vector<Byte> compressed;

    if (! joinImageData (file, fileSize, compressed))
        return false;

    z_stream stream {};

    if (inflateInit (&stream) != Z_OK)
        return false;

    const auto rowBytes = width * 4;
    std::vector<Byte> buffers (2 * (rowBytes + 1), 0);
    auto* row = buffers.data();
    auto* prior = buffers.data() + rowBytes + 1;
    stream.next_in = compressed.data();
    stream.avail_in = (uInt) compressed.size();
    bool ok = true;

    for (size_t y = 0; y < last && ok; ++y)
    {
        stream.next_out = row;
        stream.avail_out = (uInt) (rowBytes + 1);

        while (stream.avail_out > 0)
        {
            const auto result = inflate (&stream, Z_NO_FLUSH);

            if (result == Z_STREAM_END ? stream.avail_out > 0 : result != Z_OK)
            {
                ok = false;
                break;
            }
        }

        if (! ok)
            break;

        unfilter<4> (row[0], row + 1, prior + 1, rowBytes);

        if (y >= first && ! done[y])
        {
            writeArgbRow (row + 1, pixels + y * rowBytes, width);
            done[y] = true;
        }

        std::swap (row, prior);
    }

    inflateEnd (&stream);
    return ok;
}

// The image data of a checked file inflated into the image's own memory, which holds the
// scanlines and one filter byte per row; each row is then unfiltered where it lies and written,
// premultiplied, a few bytes further up (a row's pixels never reach the next row's bytes), so
// no memory beyond the image's is touched: fresh pages are the dearest part of a decode.
bool decodeRgbaInPlace (const png_byte* file, size_t fileSize, Byte* memory, size_t width, size_t height)
{
    std::vector<Byte> compressed;

    if (! joinImageData (file, fileSize, compressed))
        return false;

    const auto rowBytes = width * 4, inflatedSize = height * (rowBytes + 1);
    auto* decompressor = libdeflate_alloc_decompressor();

    if (decompressor == nullptr)
        return false;

    size_t produced = 0;
    const auto result = libdeflate_zlib_decompress (decompressor, compressed.data(), compressed.size(), memory, inflatedSize, &produced);
    libdeflate_free_decompressor (decompressor);

    if (result != LIBDEFLATE_SUCCESS || produced != inflatedSize)
        return false;

    std::vector<Byte> prior (rowBytes, 0);

    for (size_t y = 0; y < height; ++y)
    {
        auto* line = memory + y * (rowBytes + 1);
        unfilter<4> (line[0], line + 1, prior.data(), rowBytes);
        std::memcpy (prior.data(), line + 1, rowBytes);
        writeArgbRow (line + 1, memory + y * rowBytes, width);
    }

    return true;
}
} // namespace fast

// One image's scanlines inflated whole into scratch memory kept between decodes, unfiltered
// as far as asked so far: the frames of a strip asked for one by one (knobs sharing a strip,
// a knob turned) cost an inflate once, and only the unfiltering of rows not reached before.
// Only for strips of a modest size; larger images use the streaming decode.
class RowCache
{
public:
    static constexpr size_t maxBytes = 4 * 1024 * 1024;

    static RowCache& get()
    {
        static RowCache cache;
        return cache;
    }

    // False when the image is not cached and its data could not be inflated here.
    bool decodeRows (std::uint64_t id, const png_byte* file, size_t fileSize, fast::Byte* pixels, size_t width, size_t height,
                     size_t first, size_t last, std::vector<bool>& done)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto rowBytes = width * 4, inflatedSize = height * (rowBytes + 1);

        if (inflatedSize > maxBytes)
            return false;

        if (owner != id)
        {
            owner = 0;
            std::vector<fast::Byte> compressed;

            if (! fast::joinImageData (file, fileSize, compressed))
                return false;

            if (scratch.size() < inflatedSize)
                scratch.resize (inflatedSize);

            if (prior.size() < rowBytes)
                prior.resize (rowBytes);

            auto* decompressor = libdeflate_alloc_decompressor();

            if (decompressor == nullptr)
                return false;

            size_t produced = 0;
            const auto result = libdeflate_zlib_decompress (decompressor, compressed.data(), compressed.size(), scratch.data(),
                                                            inflatedSize, &produced);
            libdeflate_free_decompressor (decompressor);

            if (result != LIBDEFLATE_SUCCESS || produced != inflatedSize)
                return false;

            owner = id;
            rowsUnfiltered = 0;
        }

        for (; rowsUnfiltered < last; ++rowsUnfiltered)
        {
            auto* line = scratch.data() + rowsUnfiltered * (rowBytes + 1);
            const fast::Byte* above = rowsUnfiltered == 0 ? nullptr : line - rowBytes;

            if (above == nullptr)
                std::fill (prior.begin(), prior.begin() + (long) rowBytes, (fast::Byte) 0);

            fast::unfilter<4> (line[0], line + 1, above != nullptr ? above : prior.data(), rowBytes);
            line[0] = 0;   // unfiltered now
        }

        for (auto y = first; y < last; ++y)
        {
            if (! done[y])
            {
                fast::writeArgbRow (scratch.data() + y * (rowBytes + 1) + 1, pixels + y * rowBytes, width);
                done[y] = true;
            }
        }

        return true;
    }

    // An image that goes or is complete no longer needs its rows.
    void forget (std::uint64_t id)
    {
        const std::lock_guard<std::mutex> lock (mutex);

        if (owner == id)
            owner = 0;
    }

private:
    std::mutex mutex;
    std::uint64_t owner = 0;
    size_t rowsUnfiltered = 0;
    std::vector<fast::Byte> scratch, prior;
};

std::atomic<std::uint64_t> nextImageId { 1 };

// Cleared memory for an image's pixels. A large block is taken straight from the system as
// pages nobody has touched, which read as zero: a film strip of which one frame is drawn
// touches that frame's pages alone. (calloc clears a block the heap hands back again byte by
// byte, and so touches every page of a strip.)
class ClearedBlock
{
public:
    ClearedBlock() = default;
    ~ClearedBlock() { release(); }

    // False without memory.
    bool allocate (size_t bytes)
    {
        release();

       #if (defined(__unix__) || defined(__APPLE__)) && ! defined(__SANITIZE_ADDRESS__)
        // (Under AddressSanitizer the heap's block, whose edges it watches.)
        if (bytes >= mappedFrom)
        {
            if (auto* p = mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0); p != MAP_FAILED)
            {
                data = static_cast<juce::uint8*> (p);
                size = bytes;
                mapped = true;
                return true;
            }
        }
       #endif

        data = static_cast<juce::uint8*> (std::calloc (bytes, 1));
        size = data != nullptr ? bytes : 0;
        return data != nullptr;
    }

    juce::uint8* get() const noexcept { return data; }

private:
    static constexpr size_t mappedFrom = 256 * 1024;

    void release() noexcept
    {
       #if defined(__unix__) || defined(__APPLE__)
        if (mapped)
            munmap (data, size);
        else
       #endif
            std::free (data);

        data = nullptr;
        size = 0;
        mapped = false;
    }

    juce::uint8* data = nullptr;
    size_t size = 0;
    bool mapped = false;

    JUCE_DECLARE_NON_COPYABLE (ClearedBlock)
};

// An RGBA file's pixels, decoded from a copy of the file when they are first drawn, read or
// copied: a part of the image asked for alone (a film strip's frame) is decoded alone, the
// whole image at once. Under a lock, so any thread may be first. The file was checked whole
// before, so a decode fails only without memory (its rows stay clear).
class DeferredPixelData : public juce::ImagePixelData
{
public:
    DeferredPixelData (int w, int h, const void* data, size_t size)
        : juce::ImagePixelData (juce::Image::ARGB, w, h), file (data, size)
    {
        userData.set ("originalImageHadAlpha", true);
    }

    ~DeferredPixelData() override
    {
        if (! complete.load())
            RowCache::get().forget (id);
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        pixels (0, height);
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (this));
    }

    Ptr clone() override
    {
        juce::Image copy (juce::Image::ARGB, width, height, false);
        const juce::Image::BitmapData out (copy, juce::Image::BitmapData::writeOnly);
        const auto* in = pixels (0, height);

        for (int y = 0; y < height; ++y)
            std::memcpy (out.getLinePointer (y), in + (size_t) y * lineStride(), lineStride());

        return copy.getPixelData();
    }

    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

    // The caller's height is set before it asks: rows beyond it are not decoded for it.
    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y, juce::Image::BitmapData::ReadWriteMode mode) override
    {
        const auto offset = (size_t) x * 4 + (size_t) y * lineStride();
        const int rows = bitmap.height > 0 ? bitmap.height : height - y;
        bitmap.data = pixels (y, y + rows) + offset;
        bitmap.size = (size_t) height * lineStride() - offset;
        bitmap.pixelFormat = pixelFormat;
        bitmap.lineStride = (int) lineStride();
        bitmap.pixelStride = 4;

        if (mode != juce::Image::BitmapData::readOnly)
            sendDataChangeMessage();
    }

    bool isDecoded() const noexcept { return complete.load (std::memory_order_acquire); }

private:
    size_t lineStride() const noexcept { return (size_t) width * 4; }

    juce::uint8* pixels (int firstRow, int endRow)
    {
        if (complete.load (std::memory_order_acquire))
            return memory.get();

        const std::lock_guard<std::mutex> lock (mutex);
        const auto first = (size_t) juce::jlimit (0, height, firstRow), last = (size_t) juce::jlimit (0, height, endRow);

        if (complete.load() || (memory.get() != nullptr && std::all_of (done.begin() + (long) first, done.begin() + (long) last, [] (bool b) { return b; })))
            return memory.get();

        const auto* data = static_cast<const png_byte*> (file.getData());

        if (memory.get() == nullptr)
        {
            // Cleared without touching fresh pages; room for the inflated scanlines (a filter
            // byte more per row) should the whole image be asked for first.
            memory.allocate ((size_t) height * (lineStride() + 1));
            done.assign ((size_t) height, false);

            // Parts are decoded alone only for images the row cache takes (strips); a larger
            // one asked for in parts (row by row, say) would be inflated again for each.
            if ((first == 0 && last == (size_t) height) || (size_t) height * (lineStride() + 1) > RowCache::maxBytes)
            {
                if (! fast::decodeRgbaInPlace (data, file.getSize(), memory.get(), (size_t) width, (size_t) height))
                    std::memset (memory.get(), 0, (size_t) height * (lineStride() + 1));

                finish();
                return memory.get();
            }
        }

        if (! RowCache::get().decodeRows (id, data, file.getSize(), memory.get(), (size_t) width, (size_t) height, first, last, done))
            fast::decodeRgbaRows (data, file.getSize(), memory.get(), (size_t) width, first, last, done);

        // Rows a failed decode left stay clear and count as done.
        std::fill (done.begin() + (long) first, done.begin() + (long) last, true);

        if (std::all_of (done.begin(), done.end(), [] (bool b) { return b; }))
            finish();

        return memory.get();
    }

    void finish()
    {
        RowCache::get().forget (id);
        file.reset();
        done.clear();
        done.shrink_to_fit();
        complete.store (true, std::memory_order_release);
    }

    const std::uint64_t id = nextImageId++;
    juce::MemoryBlock file;
    ClearedBlock memory;
    std::vector<bool> done;
    std::mutex mutex;
    std::atomic<bool> complete { false };
};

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
            if (auto image = fast::decode (static_cast<const png_byte*> (data), inflated); image.isValid())
                return image;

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

juce::Image PngDecode::decodeOnFirstUse (const void* data, size_t size) noexcept
{
    try
    {
        PngCheck::Inflated inflated;

        if (PngCheck::inflateIfValid (data, size, inflated, false))
        {
            const auto* file = static_cast<const png_byte*> (data);
            fast::Kind kind;

            if (fast::isCommonKind (file, inflated, kind) && kind.alpha)
                return juce::Image (new DeferredPixelData ((int) kind.width, (int) kind.height, data, size));
        }
    }
    catch (...)
    {
        return {};
    }

    return decode (data, size);
}

bool PngDecode::isDecoded (const juce::Image& image) noexcept
{
    auto* deferred = dynamic_cast<DeferredPixelData*> (image.getPixelData());
    return deferred == nullptr || deferred->isDecoded();
}
