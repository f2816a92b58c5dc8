#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include "widgets/PngCheck.h"
#include "widgets/PngDecode.h"

#include <png.h>

#include <string>
#include <vector>

// Skin PNGs are decoded straight into the image; every kind of file the image formats' decoder
// reads must come out exactly as that decoder shows it, and a damaged one as a null image.
namespace
{
struct Kind
{
    std::string name;
    int colourType, bitDepth;
    bool interlaced = false, transparentEntry = false;
};

void writeToVector (png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<png_byte>*> (png_get_io_ptr (png));
    out->insert (out->end(), data, data + length);
}

void flushNothing (png_structp) {}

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
    constexpr int width = 13, height = 7;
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
    png_set_IHDR (png, info, width, height, kind.bitDepth, kind.colourType,
                  kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);

    const int levels = 1 << juce::jmin (8, kind.bitDepth);
    std::vector<png_color> palette;

    if (kind.colourType == PNG_COLOR_TYPE_PALETTE)
    {
        for (int i = 0; i < levels; ++i)
            palette.push_back ({ (png_byte) (i * 37), (png_byte) (255 - i * 11), (png_byte) (i * 90) });

        png_set_PLTE (png, info, palette.data(), (int) palette.size());
    }

    if (kind.transparentEntry)
    {
        if (kind.colourType == PNG_COLOR_TYPE_PALETTE)
        {
            std::vector<png_byte> alphas;
            for (int i = 0; i < levels / 2; ++i)
                alphas.push_back ((png_byte) (i * 255 / juce::jmax (1, levels / 2 - 1)));
            png_set_tRNS (png, info, alphas.data(), (int) alphas.size(), nullptr);
        }
        else
        {
            png_color_16 colour {};
            colour.gray = colour.red = 1;
            colour.green = colour.blue = 2;
            png_set_tRNS (png, info, nullptr, 0, &colour);
        }
    }

    png_write_info (png, info);

    const int samples = channelsOf (kind.colourType);
    const int rowBytes = (width * samples * kind.bitDepth + 7) / 8;
    std::vector<std::vector<png_byte>> rows ((size_t) height, std::vector<png_byte> ((size_t) rowBytes));
    std::vector<png_bytep> rowPointers;

    for (int y = 0; y < height; ++y)
    {
        auto& row = rows[(size_t) y];

        if (kind.bitDepth < 8)
        {
            const int perByte = 8 / kind.bitDepth;
            for (int x = 0; x < width; ++x)
                row[(size_t) (x / perByte)] |= (png_byte) (((x + 3 * y) % levels) << (8 - kind.bitDepth * (x % perByte + 1)));
        }
        else
        {
            for (int i = 0; i < rowBytes; ++i)
                row[(size_t) i] = (png_byte) (i * 29 + y * 53 + (i % samples == samples - 1 && y == 0 ? 0 : 7));
        }

        rowPointers.push_back (row.data());
    }

    png_write_image (png, rowPointers.data());
    png_write_end (png, info);
    png_destroy_write_struct (&png, &info);
    return out;
}

juce::Image decodeWithImageFormats (const std::vector<png_byte>& data)
{
    juce::MemoryInputStream in (data.data(), data.size(), false);
    return juce::PNGImageFormat().decodeImage (in);
}

void expectSamePixels (const juce::Image& expected, const juce::Image& actual)
{
    ASSERT_TRUE (expected.isValid());
    ASSERT_TRUE (actual.isValid());
    ASSERT_EQ (expected.getFormat(), actual.getFormat());
    ASSERT_EQ (expected.getBounds(), actual.getBounds());

    const juce::Image::BitmapData a (expected, juce::Image::BitmapData::readOnly), b (actual, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < a.height; ++y)
        EXPECT_EQ (std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) (a.width * a.pixelStride)), 0) << "row " << y;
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
        ASSERT_TRUE (PngCheck::isValid (data.data(), data.size()));

        const auto expected = decodeWithImageFormats (data);
        const auto actual = PngDecode::decodeChecked (data.data(), data.size());
        expectSamePixels (expected, actual);
        // Inflated once, by the check, then read from a copy whose image data is stored.
        expectSamePixels (expected, PngDecode::decode (data.data(), data.size()));
        EXPECT_EQ (actual.hasAlphaChannel(), (bool) actual.getProperties()->getWithDefault ("originalImageHadAlpha", ! actual.hasAlphaChannel()));
    }
}

TEST (PngDecode, DamagedDataIsANullImage)
{
    const auto data = writePng ({ "RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 8 });

    // Cut anywhere: in the header, in the image data, before the end.
    for (const size_t size : { (size_t) 0, (size_t) 7, (size_t) 20, (size_t) 40, data.size() / 2, data.size() - 13 })
    {
        SCOPED_TRACE (size);
        EXPECT_FALSE (PngDecode::decodeChecked (data.data(), size).isValid());
    }

    EXPECT_FALSE (PngDecode::decodeChecked (nullptr, 100).isValid());

    auto garbled = data;
    for (size_t i = 40; i < garbled.size() - 20; ++i)
        garbled[i] = (png_byte) (garbled[i] * 7 + 1);
    EXPECT_FALSE (PngDecode::decodeChecked (garbled.data(), garbled.size()).isValid());
    EXPECT_FALSE (PngDecode::decode (garbled.data(), garbled.size()).isValid());
    EXPECT_FALSE (PngDecode::decode (data.data(), data.size() - 13).isValid());
}

// Image data larger than one stored block and one IDAT chunk of the copy the decoder reads.
TEST (PngDecode, LargeImageThroughTheStoredCopy)
{
    juce::Image image (juce::Image::ARGB, 700, 400, true);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 7), (juce::uint8) (y * 3), (juce::uint8) (x ^ y), (juce::uint8) ((x + y) % 256)));

    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    const std::vector<png_byte> data (static_cast<const png_byte*> (block.getData()),
                                      static_cast<const png_byte*> (block.getData()) + block.getSize());
    expectSamePixels (decodeWithImageFormats (data), PngDecode::decode (data.data(), data.size()));
}
