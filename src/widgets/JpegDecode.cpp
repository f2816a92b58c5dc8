#include "widgets/JpegDecode.h"
#include "widgets/SkinLimits.h"

#include <climits>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

// The library reports a fatal error by calling error_exit, which must not return: ours jumps
// back to the setjmp of whichever function below called into the library. Those functions
// hold nothing but plain values, so the jump leaves no destructor unrun; every C++ object
// (the image, its bitmap data) lives in decode(), which never calls the library between a
// setjmp and its jump.
namespace
{
// Scans a progressive file may have; each one makes the decoder go over all the coefficients
// again, so a file of thousands of tiny scans would keep it busy for minutes.
constexpr int maxScans = 256;

// The decoder's own working memory (a progressive image is held whole as coefficients).
constexpr long maxDecoderMemory = 512L * 1024 * 1024;

struct ErrorManager
{
    jpeg_error_mgr base;   // first, so the library's pointer to it is a pointer to the whole
    std::jmp_buf jump;
};

struct Decoder
{
    jpeg_decompress_struct info;
    ErrorManager errors;
    jpeg_progress_mgr progress;
};

struct Layout
{
    int width, height;
    bool cmyk, invertedCmyk;
};

struct Target
{
    juce::uint8* pixels;
    int lineStride, pixelStride;
    bool argb;
};

[[noreturn]] void exitWithError (j_common_ptr info)
{
    std::longjmp (reinterpret_cast<ErrorManager*> (info->err)->jump, 1);
}

void noteMessage (j_common_ptr info, int level)
{
    if (level >= 0)
        return;

    ++info->err->num_warnings;

    // Image data that ends before the picture does (the file cut short, or a marker where
    // data should be) is only a warning to the library, which shows grey for what is
    // missing and goes on through all the rows the header claims: a failure here.
    if (info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_HIT_MARKER)
        exitWithError (info);
}

void dropMessage (j_common_ptr) {}

void checkScans (j_common_ptr info)
{
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr> (info)->input_scan_number > maxScans)
        exitWithError (info);
}

bool withinLimits (JDIMENSION width, JDIMENSION height)
{
    return width >= 1 && height >= 1
        && width <= (JDIMENSION) SkinLimits::maxImageSide && height <= (JDIMENSION) SkinLimits::maxImageSide
        && (juce::int64) width * height <= SkinLimits::maxImagePixels;
}

// Everything up to the header and the output layout; false on any error or refusal.
bool readHeader (Decoder& d, const unsigned char* data, unsigned long size, Layout& layout)
{
    if (setjmp (d.errors.jump) != 0)
        return false;

    jpeg_create_decompress (&d.info);
    d.info.mem->max_memory_to_use = maxDecoderMemory;
    d.progress.progress_monitor = checkScans;
    d.info.progress = &d.progress;
    jpeg_mem_src (&d.info, data, size);

    if (jpeg_read_header (&d.info, TRUE) != JPEG_HEADER_OK)
        return false;

    // The header's dimensions, before the decoder sizes anything by them.
    if (! withinLimits (d.info.image_width, d.info.image_height))
        return false;

    switch (d.info.jpeg_color_space)
    {
        case JCS_GRAYSCALE:
        case JCS_YCbCr:
        case JCS_RGB:
            d.info.out_color_space = JCS_RGB;
            layout.cmyk = false;
            break;

        case JCS_CMYK:
        case JCS_YCCK:
            // The library has no CMYK to RGB conversion; the inks are mixed below.
            d.info.out_color_space = JCS_CMYK;
            layout.cmyk = true;
            // Adobe's applications, the only common source of these files, store the inks inverted.
            layout.invertedCmyk = d.info.saw_Adobe_marker != 0;
            break;

        default:
            return false;
    }

    jpeg_calc_output_dimensions (&d.info);

    if (! withinLimits (d.info.output_width, d.info.output_height))
        return false;

    layout.width = (int) d.info.output_width;
    layout.height = (int) d.info.output_height;
    return true;
}

void storeRow (const JSAMPLE* src, const Layout& layout, juce::uint8* dest, const Target& target)
{
    for (int x = 0; x < layout.width; ++x, dest += target.pixelStride)
    {
        juce::uint8 r, g, b;

        if (layout.cmyk)
        {
            int c = src[0], m = src[1], y = src[2], k = src[3];
            src += 4;

            if (! layout.invertedCmyk)
            {
                c = 255 - c; m = 255 - m; y = 255 - y; k = 255 - k;
            }

            r = (juce::uint8) ((c * k + 127) / 255);
            g = (juce::uint8) ((m * k + 127) / 255);
            b = (juce::uint8) ((y * k + 127) / 255);
        }
        else
        {
            r = src[0]; g = src[1]; b = src[2];
            src += 3;
        }

        if (target.argb)
            reinterpret_cast<juce::PixelARGB*> (dest)->setARGB (0xff, r, g, b);
        else
            reinterpret_cast<juce::PixelRGB*> (dest)->setARGB (0xff, r, g, b);
    }
}

// The scanlines into the target, which readHeader's layout sized; false on any error.
bool readPixels (Decoder& d, const Layout& layout, const Target& target)
{
    if (setjmp (d.errors.jump) != 0)
        return false;

    if (! jpeg_start_decompress (&d.info))
        return false;

    if (d.info.output_width != (JDIMENSION) layout.width || d.info.output_height != (JDIMENSION) layout.height
        || d.info.output_components != (layout.cmyk ? 4 : 3))
        return false;

    auto row = (*d.info.mem->alloc_sarray) (reinterpret_cast<j_common_ptr> (&d.info), JPOOL_IMAGE,
                                           d.info.output_width * (JDIMENSION) d.info.output_components, 1);

    while (d.info.output_scanline < d.info.output_height)
    {
        const auto y = (int) d.info.output_scanline;

        if (jpeg_read_scanlines (&d.info, row, 1) != 1)
            return false;

        storeRow (row[0], layout, target.pixels + (size_t) y * (size_t) target.lineStride, target);
    }

    return true;
}

struct DestroyDecoder
{
    Decoder& d;
    ~DestroyDecoder() { jpeg_destroy_decompress (&d.info); }   // safe on a decoder never created
};
} // namespace

bool JpegDecode::isJpeg (const void* data, size_t size) noexcept
{
    const auto* d = static_cast<const juce::uint8*> (data);
    return d != nullptr && size >= 3 && d[0] == 0xff && d[1] == 0xd8 && d[2] == 0xff;
}

juce::Image JpegDecode::decode (const void* data, size_t size) noexcept
{
    if (! isJpeg (data, size) || size > ULONG_MAX)
        return {};

    try
    {
        auto decoder = std::make_unique<Decoder>();   // zeroed: no library memory until created
        auto& d = *decoder;
        d.info.err = jpeg_std_error (&d.errors.base);
        d.errors.base.error_exit = exitWithError;
        d.errors.base.emit_message = noteMessage;
        d.errors.base.output_message = dropMessage;
        DestroyDecoder destroy { d };

        Layout layout {};

        if (! readHeader (d, static_cast<const unsigned char*> (data), (unsigned long) size, layout))
            return {};

        juce::Image image (juce::Image::RGB, layout.width, layout.height, false);

        {
            const juce::Image::BitmapData bits (image, juce::Image::BitmapData::writeOnly);
            const Target target { bits.data, bits.lineStride, bits.pixelStride, bits.pixelFormat == juce::Image::ARGB };

            if (! readPixels (d, layout, target))
                return {};
        }

        image.getProperties()->set ("originalImageHadAlpha", false);
        return image;
    }
    catch (...)
    {
        return {};   // no memory for the image
    }
}
