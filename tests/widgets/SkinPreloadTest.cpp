#include "SkinTestSupport.h"
#include "widgets/SkinLimits.h"

#include <atomic>

using skin_test::entry;
using skin_test::pngBlock;

namespace
{
// A PNG that ends after its header chunk.
juce::MemoryBlock pngHeaderOnly (juce::uint32 width, juce::uint32 height)
{
    const juce::uint8 head[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 'I', 'H', 'D', 'R' };
    juce::MemoryBlock block (head, sizeof (head));
    const juce::uint8 size[] = { juce::uint8 (width >> 24), juce::uint8 (width >> 16), juce::uint8 (width >> 8), juce::uint8 (width),
                                 juce::uint8 (height >> 24), juce::uint8 (height >> 16), juce::uint8 (height >> 8), juce::uint8 (height) };
    block.append (size, sizeof (size));
    const juce::uint8 tail[] = { 8, 6, 0, 0, 0, 0x12, 0x34, 0x56, 0x78 };
    block.append (tail, sizeof (tail));
    return block;
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.isValid() != b.isValid())
        return false;
    if (! a.isValid())
        return true;
    if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

class SkinPreload : public skin_test::SkinPackageTest
{
protected:
    void SetUp() override
    {
        SkinPackageTest::SetUp();
        juce::JPEGImageFormat jpeg;
        std::vector<PackageWriter::Entry> entries;
        for (int i = 0; i < 12; ++i)
            entries.push_back (entry ("knob_" + juce::String (i) + ".png",
                                      pngBlock (3 + i, 40 + 7 * i, juce::Colour::fromHSV ((float) i / 12.0f, 0.8f, 0.9f, 1.0f))));
        entries.push_back (entry ("photo.jpg", skin_test::encodeImage (jpeg, 17, 6, juce::Colours::green)));
        entries.push_back (entry ("junk.png", "not an image at all"));
        entries.push_back (entry ("too_many_pixels.png", pngHeaderOnly (8192, 4096)));
        entries.push_back (entry ("too_wide.png", pngHeaderOnly ((juce::uint32) SkinLimits::maxImageSide + 1, 1)));
        file = writeSkin (entries);

        for (const auto& e : entries)
            names.add (e.name);
        names.insert (5, "missing.png");
        names.insert (9, "Knob_2.png");   // names are exact
        names.add ("knob_3.png");         // repeated
    }

    // What getImage alone gives, name by name, and how many reads it takes.
    void expectSequentialResults (PackageSkin& skin, int readsBefore)
    {
        PackageSkin sequential (file, nullptr);
        for (const auto& name : names)
        {
            SCOPED_TRACE (name.toStdString());
            const auto expected = sequential.getImage (name);
            EXPECT_TRUE (samePixels (skin.getImage (name), expected));
        }
        EXPECT_EQ (sequential.getNumImageReads(), 16);
        EXPECT_EQ (skin.getNumImageReads(), juce::jmax (readsBefore, 16));
    }

    juce::File file;
    juce::StringArray names;
};
} // namespace

// Decoded side by side, the results are those of getImage in order, failures and refusals
// included, and getImage finds every one of them cached.
TEST_F (SkinPreload, EqualsSequentialDecoding)
{
    for (int threads : { 1, 2, 4, 16 })
    {
        SCOPED_TRACE (threads);
        PackageSkin skin (file, nullptr);
        EXPECT_TRUE (skin.preloadImages (names, {}, threads));
        EXPECT_EQ (skin.getNumImageReads(), 16);   // each entry once; the missing name stays uncached

        expectSequentialResults (skin, 16);
        EXPECT_EQ (skin.getNumImageReads(), 16);   // nothing read again
        EXPECT_FALSE (skin.getImage ("junk.png").isValid());
        EXPECT_FALSE (skin.getImage ("too_many_pixels.png").isValid());
        EXPECT_EQ (skin.getImage ("knob_11.png").getBounds(), juce::Rectangle<int> (14, 117));
    }
}

// Names already cached are not read again.
TEST_F (SkinPreload, KeepsWhatIsCached)
{
    PackageSkin skin (file, nullptr);
    const auto first = skin.getImage ("knob_0.png");
    EXPECT_TRUE (skin.preloadImages (names));
    EXPECT_EQ (skin.getImage ("knob_0.png"), first);   // the same pixel data
    EXPECT_EQ (skin.getNumImageReads(), 16);
}

// Stopping at any point returns false and leaves a skin that still gives every image as
// getImage alone would.
TEST_F (SkinPreload, StoppedPreloadLeavesAUsableSkin)
{
    for (int stopAfter : { 0, 1, 3, 8, 15, 19 })
    {
        SCOPED_TRACE (stopAfter);
        PackageSkin skin (file, nullptr);
        std::atomic<int> asked { 0 };
        const bool finished = skin.preloadImages (names, [&] { return asked++ >= stopAfter; }, 4);
        EXPECT_FALSE (finished);
        EXPECT_LE (skin.getNumImageReads(), 16);

        expectSequentialResults (skin, skin.getNumImageReads());
    }
}

// A package that does not verify preloads nothing and stays empty.
TEST_F (SkinPreload, UnverifiedPackageGivesNothing)
{
    const auto bad = temp / "bad.k48skin";
    ASSERT_TRUE (bad.replaceWithText ("not a package"));
    PackageSkin skin (bad, nullptr);
    EXPECT_TRUE (skin.preloadImages (names));
    EXPECT_EQ (skin.getNumImageReads(), 0);
    EXPECT_FALSE (skin.getImage ("knob_0.png").isValid());
}
