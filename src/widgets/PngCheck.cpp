#include "widgets/PngCheck.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace PngCheck
{
namespace
{
constexpr std::uint8_t signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };

// The decoder's own limits. A side beyond a million pixels is an error to it; a chunk over
// its chunk limit (eight million bytes, more for IDAT by the image's size) was an error in
// earlier releases of the library and is refused here too, as no image needs one.
constexpr std::uint32_t maxSide = 1000000;
constexpr std::uint64_t maxChunkBytes = 8000000;
constexpr std::uint32_t maxChunkLength = 0x7fffffff;

std::uint32_t bigEndian32 (const std::uint8_t* p) noexcept
{
    return ((std::uint32_t) p[0] << 24) | ((std::uint32_t) p[1] << 16) | ((std::uint32_t) p[2] << 8) | (std::uint32_t) p[3];
}

bool isType (const std::uint8_t* type, const char* name) noexcept
{
    return std::memcmp (type, name, 4) == 0;
}

bool isLetter (std::uint8_t c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

struct Header
{
    std::uint32_t width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;

    int channels() const noexcept
    {
        switch (colourType)
        {
            case 2:  return 3;
            case 4:  return 2;
            case 6:  return 4;
            default: return 1;
        }
    }

    int bitsPerPixel() const noexcept { return channels() * bitDepth; }
};

bool readHeader (const std::uint8_t* d, Header& header) noexcept
{
    header.width = bigEndian32 (d);
    header.height = bigEndian32 (d + 4);
    header.bitDepth = d[8];
    header.colourType = d[9];
    header.interlace = d[12];

    const auto depth = header.bitDepth;
    bool depthFits = false;

    switch (header.colourType)
    {
        case 0:  depthFits = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16; break;
        case 3:  depthFits = depth == 1 || depth == 2 || depth == 4 || depth == 8; break;
        case 2:
        case 4:
        case 6:  depthFits = depth == 8 || depth == 16; break;
        default: break;
    }

    return header.width >= 1 && header.width <= maxSide
        && header.height >= 1 && header.height <= maxSide
        && depthFits
        && d[10] == 0        // compression: deflate
        && d[11] == 0        // filter method: adaptive
        && (header.interlace == 0 || header.interlace == 1);
}

// The largest IDAT chunk the decoder reads for this header (its own estimate of the
// compressed image plus zlib's overhead, never below the general chunk limit).
std::uint64_t maxIdatLength (const Header& header) noexcept
{
    std::uint64_t rowFactor = (std::uint64_t) header.width * (std::uint64_t) header.channels() * (header.bitDepth > 8 ? 2u : 1u)
                            + 1 + (header.interlace != 0 ? 6u : 0u);
    std::uint64_t limit = header.height > 0xffffffffu / rowFactor ? maxChunkLength : header.height * rowFactor;
    rowFactor = std::min<std::uint64_t> (rowFactor, 32566);
    limit += 6 + 5 * (limit / rowFactor + 1);
    limit = std::min<std::uint64_t> (limit, maxChunkLength);
    return std::max (limit, maxChunkBytes);
}

// Follows the inflated bytes scanline by scanline, pass by pass, checking each filter type.
class Scanlines
{
public:
    explicit Scanlines (const Header& header) noexcept
    {
        if (header.interlace == 0)
        {
            addPass (header.width, header.height, header.bitsPerPixel());
            return;
        }

        static constexpr std::uint32_t xStart[] = { 0, 4, 0, 2, 0, 1, 0 }, yStart[] = { 0, 0, 4, 0, 2, 0, 1 },
                                       xStep[]  = { 8, 8, 4, 4, 2, 2, 1 }, yStep[]  = { 8, 8, 8, 4, 4, 2, 2 };

        for (int p = 0; p < 7; ++p)
        {
            const auto w = header.width > xStart[p] ? (header.width - xStart[p] + xStep[p] - 1) / xStep[p] : 0u;
            const auto h = header.height > yStart[p] ? (header.height - yStart[p] + yStep[p] - 1) / yStep[p] : 0u;
            addPass (w, h, header.bitsPerPixel());
        }
    }

    // Fails at a bad filter type or at bytes beyond the last scanline.
    Result take (const std::uint8_t* data, size_t size) noexcept
    {
        while (size > 0)
        {
            if (pass >= numPasses)
                return Result::tooMuchImageData;

            if (inRow == 0)
            {
                if (*data > 4)
                    return Result::badFilter;

                ++data;
                --size;
                inRow = 1;
            }
            else
            {
                const auto n = (size_t) std::min<std::uint64_t> (size, passes[pass].rowBytes - inRow);
                data += n;
                size -= n;
                inRow += n;
            }

            if (inRow == passes[pass].rowBytes)
            {
                inRow = 0;

                if (++row == passes[pass].rows)
                {
                    row = 0;
                    ++pass;
                }
            }
        }

        return Result::valid;
    }

    bool isComplete() const noexcept { return pass == numPasses; }

    // Inflated bytes of the whole image, filter bytes included.
    std::uint64_t totalBytes() const noexcept
    {
        std::uint64_t total = 0;

        for (int p = 0; p < numPasses; ++p)
            total += passes[p].rows * passes[p].rowBytes;

        return total;
    }

private:
    struct Pass
    {
        std::uint64_t rows = 0, rowBytes = 0;   // filter byte included
    };

    void addPass (std::uint32_t width, std::uint32_t height, int bitsPerPixel) noexcept
    {
        // Empty passes have no scanlines at all, not even filter bytes.
        if (width == 0 || height == 0)
            return;

        passes[numPasses++] = { height, 1 + ((std::uint64_t) width * (std::uint64_t) bitsPerPixel + 7) / 8 };
    }

    Pass passes[7];
    int numPasses = 0, pass = 0;
    std::uint64_t row = 0, inRow = 0;
};

// The concatenated IDAT data, inflated a little at a time.
class ImageData
{
public:
    explicit ImageData (const Header& header) noexcept : scanlines (header)
    {
        std::memset (&stream, 0, sizeof (stream));
        // Window size from the stream's own header, as the decoder inflates it: a distance
        // beyond the declared window is damage.
        ready = inflateInit2 (&stream, 0) == Z_OK;
    }

    ~ImageData()
    {
        if (ready)
            inflateEnd (&stream);
    }

    Result take (const std::uint8_t* data, std::uint32_t size) noexcept
    {
        if (! ready)
            return Result::badImageData;

        if (size == 0)
            return Result::valid;

        if (ended)
            return Result::badImageData;

        stream.next_in = const_cast<Bytef*> (data);
        stream.avail_in = (uInt) size;
        bool outputFull = false;

        while (stream.avail_in > 0 || outputFull)
        {
            stream.next_out = scratch;
            stream.avail_out = (uInt) sizeof (scratch);
            const auto status = inflate (&stream, Z_NO_FLUSH);
            const auto produced = sizeof (scratch) - stream.avail_out;

            if (const auto result = scanlines.take (scratch, produced); result != Result::valid)
                return result;

            if (status == Z_STREAM_END)
            {
                ended = true;
                return stream.avail_in > 0 ? Result::badImageData : Result::valid;
            }

            if (status == Z_BUF_ERROR)
                break;   // everything taken; the rest is in the next IDAT

            if (status != Z_OK)
                return Result::badImageData;

            outputFull = stream.avail_out == 0;
        }

        return Result::valid;
    }

    Result finish() const noexcept
    {
        if (! scanlines.isComplete())
            return Result::tooLittleImageData;

        return ended ? Result::valid : Result::badImageData;
    }

private:
    Scanlines scanlines;
    z_stream stream;
    bool ready = false, ended = false;
    std::uint8_t scratch[16384];
};

Result checkChunks (const std::uint8_t* d, size_t size) noexcept
{
    Header header;
    std::optional<ImageData> imageData;   // built in place: zlib's state points back at it

    bool hasHeader = false, hasPalette = false, hasImageData = false, imageDataClosed = false;
    size_t pos = sizeof (signature);

    for (;;)
    {
        if (size - pos < 12)
            return Result::cutShort;

        const auto length = bigEndian32 (d + pos);
        const auto* type = d + pos + 4;
        const auto* body = d + pos + 8;

        if (length > maxChunkLength)
            return Result::chunkTooLarge;

        if (! (isLetter (type[0]) && isLetter (type[1]) && isLetter (type[2]) && isLetter (type[3])))
            return Result::badChunkType;

        if (length > size - pos - 12)
            return Result::cutShort;

        if (crc32 (crc32 (0L, Z_NULL, 0), type, (uInt) length + 4) != bigEndian32 (body + length))
            return Result::badCrc;

        const bool isImageData = isType (type, "IDAT");

        if (! hasHeader && ! isType (type, "IHDR"))
            return Result::badHeader;

        if (length > (isImageData ? maxIdatLength (header) : maxChunkBytes))
            return Result::chunkTooLarge;

        if (hasImageData && ! isImageData)
            imageDataClosed = true;

        if (isType (type, "IHDR"))
        {
            if (hasHeader)
                return Result::badOrder;

            if (length != 13 || ! readHeader (body, header))
                return Result::badHeader;

            hasHeader = true;
        }
        else if (isType (type, "PLTE"))
        {
            if (hasPalette || hasImageData)
                return Result::badOrder;

            if (length == 0 || length % 3 != 0 || length > 3 * 256 || (header.colourType & 2) == 0)
                return Result::badPalette;

            hasPalette = true;
        }
        else if (isImageData)
        {
            if (header.colourType == 3 && ! hasPalette)
                return Result::badPalette;

            if (imageDataClosed)
                return Result::badOrder;

            if (! imageData.has_value())
                imageData.emplace (header);

            hasImageData = true;

            if (const auto result = imageData->take (body, length); result != Result::valid)
                return result;
        }
        else if (isType (type, "IEND"))
        {
            if (! imageData.has_value())
                return Result::noImageData;

            if (length != 0)
                return Result::badEnd;

            // Whatever follows IEND is never read.
            return imageData->finish();
        }
        else if ((type[0] & 0x20) == 0)
        {
            return Result::unknownCriticalChunk;
        }

        pos += 12 + (size_t) length;
    }
}
// The first pass for the common case of a sound file: the chunks walked as checkChunks walks
// them, but the image data inflated whole, at the end, by a faster inflater. True only when
// the file is valid; on anything else the careful pass decides and names the fault (a fault
// in the image data comes first there, chunk by chunk). Only streams with the full 32 KiB
// window and no preset dictionary are taken: for those both inflaters accept the same data.
// Where checks that keep nothing inflate: reused, so a thread checking many images touches
// fresh pages for the largest alone.
struct Scratch
{
    std::unique_ptr<std::uint8_t[]> bytes;
    size_t size = 0;
};

Scratch& threadScratch()
{
    thread_local Scratch scratch;
    return scratch;
}

bool inflateAtOnce (const std::uint8_t* d, size_t size, Inflated& out, bool keep) noexcept
{
    // Output held at once here; anything larger is left to the careful pass.
    constexpr std::uint64_t maxInflatedBytes = 64u * 1024 * 1024;

    Header header;
    bool hasHeader = false, hasPalette = false, hasImageData = false, imageDataClosed = false;
    std::vector<std::uint8_t> compressed;
    size_t pos = sizeof (signature);

    try
    {
        for (;;)
        {
            if (size - pos < 12)
                return false;

            const auto length = bigEndian32 (d + pos);
            const auto* type = d + pos + 4;
            const auto* body = d + pos + 8;

            if (length > maxChunkLength || ! (isLetter (type[0]) && isLetter (type[1]) && isLetter (type[2]) && isLetter (type[3]))
                || length > size - pos - 12
                || crc32 (crc32 (0L, Z_NULL, 0), type, (uInt) length + 4) != bigEndian32 (body + length))
                return false;

            const bool isImageData = isType (type, "IDAT");

            if ((! hasHeader && ! isType (type, "IHDR")) || length > (isImageData ? maxIdatLength (header) : maxChunkBytes))
                return false;

            if (hasImageData && ! isImageData)
                imageDataClosed = true;

            if (isType (type, "IHDR"))
            {
                if (hasHeader || length != 13 || ! readHeader (body, header))
                    return false;

                hasHeader = true;
            }
            else if (isType (type, "PLTE"))
            {
                if (hasPalette || hasImageData || length == 0 || length % 3 != 0 || length > 3 * 256
                    || (header.colourType & 2) == 0)
                    return false;

                hasPalette = true;
            }
            else if (isImageData)
            {
                if ((header.colourType == 3 && ! hasPalette) || imageDataClosed)
                    return false;

                if (! hasImageData)
                    out.prefixBytes = pos;

                hasImageData = true;
                compressed.insert (compressed.end(), body, body + length);
            }
            else if (isType (type, "IEND"))
            {
                break;
            }
            else if ((type[0] & 0x20) == 0)
            {
                return false;
            }

            pos += 12 + (size_t) length;
        }

        if (! hasImageData || bigEndian32 (d + pos) != 0)
            return false;

        // Zlib header: deflate with a 32 KiB window, no preset dictionary.
        if (compressed.size() < 2 || compressed[0] != 0x78 || (compressed[1] & 0x20) != 0)
            return false;

        Scanlines scanlines (header);
        const auto expected = scanlines.totalBytes();

        if (expected == 0 || expected > maxInflatedBytes)
            return false;

        // One byte more than expected, so a stream that holds too much does not fit.
        std::uint8_t* inflated = nullptr;

        if (keep)
        {
            out.bytes.reset (new std::uint8_t[(size_t) expected + 1]);
            inflated = out.bytes.get();
        }
        else
        {
            auto& scratch = threadScratch();

            if (scratch.size < (size_t) expected + 1)
            {
                scratch = {};
                scratch.bytes.reset (new std::uint8_t[(size_t) expected + 1]);
                scratch.size = (size_t) expected + 1;
            }

            inflated = scratch.bytes.get();
        }

        auto* decompressor = libdeflate_alloc_decompressor();

        if (decompressor == nullptr)
            return false;

        size_t consumed = 0, produced = 0;
        const auto result = libdeflate_zlib_decompress_ex (decompressor, compressed.data(), compressed.size(),
                                                           inflated, (size_t) expected + 1, &consumed, &produced);
        libdeflate_free_decompressor (decompressor);

        out.size = produced;

        return result == LIBDEFLATE_SUCCESS && consumed == compressed.size() && produced == expected
            && scanlines.take (inflated, produced) == Result::valid && scanlines.isComplete();
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}
} // namespace

bool isTakenAsPng (const void* data, size_t size) noexcept
{
    const auto* d = static_cast<const std::uint8_t*> (data);
    return d != nullptr && size >= 4 && d[1] == 'P' && d[2] == 'N' && d[3] == 'G';
}

Result check (const void* data, size_t size) noexcept
{
    const auto* d = static_cast<const std::uint8_t*> (data);

    if (d == nullptr || size < sizeof (signature) || std::memcmp (d, signature, sizeof (signature)) != 0)
        return Result::notPng;

    Inflated inflated;
    return inflateAtOnce (d, size, inflated, false) ? Result::valid : checkChunks (d, size);
}

bool inflateIfValid (const void* data, size_t size, Inflated& inflated, bool keepBytes) noexcept
{
    const auto* d = static_cast<const std::uint8_t*> (data);

    if (d == nullptr || size < sizeof (signature) || std::memcmp (d, signature, sizeof (signature)) != 0)
        return false;

    return inflateAtOnce (d, size, inflated, keepBytes);
}

void releaseScratch() noexcept
{
    threadScratch() = {};
}
} // namespace PngCheck
