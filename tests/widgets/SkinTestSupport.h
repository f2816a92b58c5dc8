#pragma once

#include "content/PackageFile.h"
#include "content/PackageSignature.h"
#include "content/PackageTestKeys.h"
#include "content/PackageWriter.h"
#include "support/TestHelpers.h"
#include "widgets/PackageSkin.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace skin_test
{
inline juce::MemoryBlock textBlock (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

inline juce::MemoryBlock encodeImage (juce::ImageFileFormat& format, int width, int height, juce::Colour colour = juce::Colours::red)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.clear (image.getBounds(), colour);
    juce::MemoryBlock data;
    {
        juce::MemoryOutputStream out (data, false);
        format.writeImageToStream (image, out);
    }
    return data;
}

inline juce::MemoryBlock pngBlock (int width, int height, juce::Colour colour = juce::Colours::red)
{
    juce::PNGImageFormat png;
    return encodeImage (png, width, height, colour);
}

// A GUI description: the root element with the given header attributes around the body.
inline juce::String description (const juce::String& body, const juce::String& rootAttributes = "gui_ver=\"10101\"",
                                 const juce::String& rootTag = "PluginEditor")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + rootTag + " " + rootAttributes + ">" + body + "</" + rootTag + ">";
}

inline PackageWriter::Entry entry (const juce::String& name, const juce::MemoryBlock& data) { return { name, data }; }
inline PackageWriter::Entry entry (const juce::String& name, const juce::String& text) { return { name, textBlock (text) }; }

// Skin packages in a temporary folder, signed with the test key that the fixture makes the
// package key while it lives.
class SkinPackageTest : public ::testing::Test
{
protected:
    void SetUp() override { PackageFile::setPackageKey (content_test::testKeys().publicKey); }
    void TearDown() override { PackageFile::setPackageKey (PackageFile::getDefaultPackageKey()); }

    juce::File writeSkin (const std::vector<PackageWriter::Entry>& entries, const juce::String& fileName = "test.k48skin")
    {
        const auto file = temp / fileName;
        EXPECT_TRUE (PackageWriter::writeSignedPackage (file, entries, content_test::testKeys().privateKey));
        return file;
    }

    // A package around an inner archive given as bytes, signed as it is.
    juce::File writeSkinFromArchive (const juce::MemoryBlock& inner, const juce::String& fileName = "test.k48skin")
    {
        const auto file = temp / fileName;
        const auto signature = PackageSignature::sign (inner.getData(), inner.getSize(), content_test::testKeys().privateKey);
        EXPECT_TRUE (PackageWriter::writePackage (file, inner, signature));
        return file;
    }

    testing_support::TempFolder temp;
};

// Element trees from XML text.
inline juce::ValueTree element (const juce::String& xmlText)
{
    const auto xml = juce::XmlDocument::parse (xmlText);
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

// The ZIP archive's declared uncompressed size of every entry of this name set to `size`, in
// the local header and in the central directory, leaving the data as it is.
inline void setDeclaredSize (juce::MemoryBlock& archive, const juce::String& entryName, juce::uint32 size)
{
    auto* bytes = static_cast<juce::uint8*> (archive.getData());
    const auto total = archive.getSize();
    const auto nameLength = (size_t) entryName.getNumBytesAsUTF8();

    auto nameMatches = [&] (size_t at) { return at + nameLength <= total && std::memcmp (bytes + at, entryName.toRawUTF8(), nameLength) == 0; };
    auto write32 = [&] (size_t at)
    {
        for (int b = 0; b < 4; ++b)
            bytes[at + (size_t) b] = (juce::uint8) (size >> (8 * b));
    };

    for (size_t i = 0; i + 46 <= total; ++i)
    {
        const auto signature = juce::ByteOrder::littleEndianInt (bytes + i);

        if (signature == 0x04034b50 && juce::ByteOrder::littleEndianShort (bytes + i + 26) == nameLength && nameMatches (i + 30))
            write32 (i + 22);
        else if (signature == 0x02014b50 && juce::ByteOrder::littleEndianShort (bytes + i + 28) == nameLength && nameMatches (i + 46))
            write32 (i + 24);
    }
}
} // namespace skin_test
