#include "EditorTestSupport.h"
#include "BrumveltBinaryData.h"
#include "content/PackageFile.h"
#include "content/PackageTestKeys.h"
#include "content/PackageWriter.h"
#include "support/RawZip.h"

using namespace editor_test;

namespace
{
juce::MemoryBlock fileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

juce::MemoryBlock entryBytes (juce::ZipFile& zip, const juce::String& name)
{
    juce::MemoryBlock block;
    if (std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (zip.getIndexOfFileName (name))); in != nullptr)
        in->readIntoMemoryBlock (block);
    return block;
}

// The signed inner archive of a package as it is.
juce::MemoryBlock innerArchive (const juce::File& package)
{
    juce::ZipFile outer (package);
    return entryBytes (outer, "content");
}

void writeSigned (const juce::File& target, const juce::MemoryBlock& inner)
{
    target.getParentDirectory().createDirectory();
    const auto signature = PackageSignature::sign (inner.getData(), inner.getSize(), content_test::testKeys().privateKey);
    ASSERT_TRUE (PackageWriter::writePackage (target, inner, signature));
}

// Skins signed by their author with a key the plug-in trusts: here the test key, which the
// fixture makes the package key, and with which it signs the test skins again.
class HostileSkinPackages : public EditorFixture
{
protected:
    void SetUp() override
    {
        PackageFile::setPackageKey (content_test::testKeys().publicKey);
        install (SkinSet::defaultOnly);

        for (const auto& file : factorySkins().findChildFiles (juce::File::findFiles, true, "*.k48skin"))
            writeSigned (file, innerArchive (file));

        // The editor test skin's entries, as raw archive entries.
        const auto inner = innerArchive (builtSkin ("editor-default.k48skin"));
        juce::MemoryInputStream stream (inner, false);
        juce::ZipFile zip (stream);

        for (int i = 0; i < zip.getNumEntries(); ++i)
        {
            const auto name = zip.getEntry (i)->filename;
            skinEntries.push_back ({ name.toStdString(), entryBytes (zip, name) });
        }
    }

    void TearDown() override { PackageFile::setPackageKey (PackageFile::getDefaultPackageKey()); }

    std::vector<raw_zip::Entry> skinEntries;
};

// The bundled font with its character map and glyph names renamed away.
juce::MemoryBlock fontWithoutCharacterMap()
{
    juce::MemoryBlock font (BrumveltData::FontBold_ttf, (size_t) BrumveltData::FontBold_ttfSize);
    auto* bytes = static_cast<juce::uint8*> (font.getData());
    const int numTables = (bytes[4] << 8) | bytes[5];

    for (int i = 0; i < numTables; ++i)
    {
        auto* tag = bytes + 12 + 16 * i;
        if (std::memcmp (tag, "cmap", 4) == 0)
            std::memcpy (tag, "zcmp", 4);
        else if (std::memcmp (tag, "post", 4) == 0)
            std::memcpy (tag, "zpst", 4);
    }

    return font;
}
} // namespace

// Three skins signed by their author, each hostile: one whose text uses a font without a
// character map, one with 2,000 images over one deflated block, one with an entry name ending
// in byte FF. Chosen while the default skin shows, the font draws as the default font and the
// skin shows; the other two are refused with the loading error and the default skin stays.
// No skin file changes.
TEST_F (HostileSkinPackages, ChosenWhileTheDefaultShowsEachIsContained)
{
    // The description with a text display in the font the skin brings.
    auto fontSkin = skinEntries;
    for (auto& e : fontSkin)
    {
        if (! juce::String (e.name).endsWithIgnoreCase (".k48gui"))
            continue;

        const auto text = e.data.toString().replace ("</controls>", "<TextDisplay name=\"title\" x=\"40\" y=\"140\" w=\"300\" h=\"24\">"
                                                                    "<font name=\"Face.ttf\" height=\"14\"/></TextDisplay></controls>");
        e.data = juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }
    fontSkin.push_back ({ "Face.ttf", fontWithoutCharacterMap() });

    juce::MemoryBlock zeros;
    zeros.setSize ((size_t) 8 << 20, true);
    auto bombSkin = skinEntries;
    bombSkin.push_back ({ "block.png", zeros });
    std::vector<raw_zip::Alias> aliases;
    for (int i = 0; i < 2000; ++i)
        aliases.push_back ({ "frame" + std::to_string (i) + ".png", bombSkin.size() - 1 });

    auto badNameSkin = skinEntries;
    badNameSkin.push_back ({ "knob.png\xff", zeros });

    struct Case
    {
        const char* name;
        juce::MemoryBlock inner;
        bool shows;
    };

    const Case cases[] {
        { "FontWithoutMap", raw_zip::build (fontSkin), true },
        { "OverlappingImages", raw_zip::build (bombSkin, aliases), false },
        { "NameEndingInFF", raw_zip::build (badNameSkin), false },
    };

    for (const auto& c : cases)
        writeSigned (factorySkins().getChildFile ("Hostile").getChildFile (juce::String (c.name) + ".k48skin"), c.inner);

    std::map<juce::String, juce::MemoryBlock> filesBefore;
    for (const auto& file : factorySkins().findChildFiles (juce::File::findFiles, true, "*"))
        filesBefore[file.getFullPathName()] = fileBytes (file);

    const auto defaultSkin = makeSkinKey ("Default", "1200");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        window.reset();
        processor.reset();

        auto& ed = start();
        openWindow();
        ASSERT_EQ (ed.getCurrentSkin(), defaultSkin);
        auto* root = ed.getGuiRoot();
        ASSERT_NE (root, nullptr);

        const auto key = makeSkinKey ("Hostile", c.name);
        ASSERT_GE (ed.findSkin (key), 0);
        ed.selectSkin (key, false, false);

        if (c.shows)
        {
            ASSERT_TRUE (waitForLoad (key));
            EXPECT_EQ (ed.getSkinErrorAlert(), nullptr);
            ASSERT_NE (ed.getGuiRoot(), nullptr);
            EXPECT_TRUE (ed.getGuiRoot()->isVisible());

            // Drawn, text included.
            const auto image = ed.createComponentSnapshot (ed.getLocalBounds());
            EXPECT_TRUE (image.isValid());
        }
        else
        {
            ASSERT_TRUE (pumpUntil ([&] { return ed.getSkinErrorAlert() != nullptr && ! ed.isLoadingSkin(); }));
            EXPECT_EQ (ed.getSkinErrorAlert()->getMessageText(),
                       "The skin package could not be read.\n" + ed.getSkinFile (key).getFullPathName());
            EXPECT_EQ (ed.getCurrentSkin(), defaultSkin);
            EXPECT_EQ (ed.getGuiRoot(), root);
            EXPECT_TRUE (root->isVisible());
        }
    }

    window.reset();
    processor.reset();

    for (const auto& [path, bytes] : filesBefore)
        EXPECT_EQ (fileBytes (juce::File (path)), bytes) << path;
    EXPECT_EQ ((size_t) factorySkins().findChildFiles (juce::File::findFiles, true, "*").size(), filesBefore.size());
}
