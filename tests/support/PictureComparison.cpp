/*
 * Renders a component to an image and holds it against a stored PNG. The usual path is
 * renderComponent, then expectLikeReference, which loads the reference, lets comparePixels measure
 * the differences and turns them into a test failure. In rewrite mode the same call writes the
 * reference and compares nothing.
 */
#include "support/PictureComparison.h"

#include <gtest/gtest.h>

namespace testing_support
{
juce::Image renderComponent (juce::Component& component)
{
    // The image starts out cleared to transparent, so parts the component leaves unpainted have
    // defined pixels.
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        component.paintEntireComponent (g, true);
    }
    return image;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // A JUCE file stream opens an existing file at its end, so without the delete the new PNG
    // would land behind the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

PixelComparison comparePixels (const juce::Image& a, const juce::Image& b, int tolerance, juce::Rectangle<int> skipped)
{
    PixelComparison result;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    // Only the overlap is walked: a difference in size is not counted here, so callers check the
    // bounds first.
    const int width = juce::jmin (a.getWidth(), b.getWidth());
    const int height = juce::jmin (a.getHeight(), b.getHeight());

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            if (skipped.contains (x, y))
                continue;

            // These are premultiplied values, so two fully transparent pixels match whatever
            // colour lies beneath them.
            const auto pa = da.getPixelColour (x, y).getPixelARGB();
            const auto pb = db.getPixelColour (x, y).getPixelARGB();
            const int difference = juce::jmax (std::abs ((int) pa.getAlpha() - (int) pb.getAlpha()),
                                               std::abs ((int) pa.getRed() - (int) pb.getRed()),
                                               std::abs ((int) pa.getGreen() - (int) pb.getGreen()),
                                               std::abs ((int) pa.getBlue() - (int) pb.getBlue()));
            // Updated before the tolerance test, so it also reports differences that pass.
            result.largestDifference = juce::jmax (result.largestDifference, difference);

            if (difference > tolerance)
            {
                ++result.differingPixels;
                // Grows to enclose each failing pixel: (3, 4) and then (10, 2) give x 3, y 2,
                // width 8, height 3.
                result.area = result.area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : result.area.getUnion ({ x, y, 1, 1 });
            }
        }
    }

    return result;
}

void expectLikeReference (const juce::Image& picture, const juce::File& reference, bool rewrite,
                          const juce::String& actualName, int tolerance)
{
    if (rewrite)
    {
        // A fatal assertion leaves only this function; the calling test carries on after it.
        ASSERT_TRUE (reference.getParentDirectory().createDirectory());
        ASSERT_TRUE (writePng (picture, reference));
        GTEST_SUCCEED() << "rewrote " << reference.getFullPathName();
        return;
    }

    const auto expected = juce::ImageFileFormat::loadFrom (reference);
    ASSERT_TRUE (expected.isValid()) << reference.getFullPathName();
    ASSERT_EQ (expected.getBounds(), picture.getBounds());

    // Rounding in gradients and anti-aliasing may differ a little between compilers.
    const auto comparison = comparePixels (picture, expected, tolerance);

    if (comparison.differingPixels > 0)
    {
        const auto actual = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (actualName);
        writePng (picture, actual);
        ADD_FAILURE() << comparison.differingPixels << " pixels differ by more than the tolerance (at most "
                      << comparison.largestDifference << "); this build's picture: " << actual.getFullPathName();
    }
}
} // namespace testing_support
