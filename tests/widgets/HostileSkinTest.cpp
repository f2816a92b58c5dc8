#include "SkinTestSupport.h"
#include "BrumveltBinaryData.h"
#include "support/RawZip.h"
#include "widgets/ImageStrip.h"
#include "widgets/Include.h"
#include "widgets/Panel.h"
#include "widgets/SkinLimits.h"
#include "support/HostileXml.h"

using skin_test::description;
using skin_test::entry;
using skin_test::pngBlock;

namespace
{
juce::MemoryBlock bytes (std::initializer_list<int> values)
{
    juce::MemoryBlock block;
    for (auto v : values)
    {
        const auto byte = (juce::uint8) v;
        block.append (&byte, 1);
    }
    return block;
}

juce::MemoryBlock operator+ (juce::MemoryBlock a, const juce::MemoryBlock& b)
{
    a.append (b.getData(), b.getSize());
    return a;
}

juce::MemoryBlock bigEndian32 (juce::uint32 v) { return bytes ({ int (v >> 24), int ((v >> 16) & 255), int ((v >> 8) & 255), int (v & 255) }); }

// A PNG that ends after its header chunk: enough for a decoder to allocate the image.
juce::MemoryBlock pngHeader (juce::uint32 width, juce::uint32 height)
{
    return bytes ({ 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 'I', 'H', 'D', 'R' })
           + bigEndian32 (width) + bigEndian32 (height) + bytes ({ 8, 6, 0, 0, 0, 0x12, 0x34, 0x56, 0x78 });
}

juce::MemoryBlock jpegHeader (int width, int height)
{
    return bytes ({ 0xff, 0xd8, 0xff, 0xe0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0 })
           + bytes ({ 0xff, 0xc0, 0, 17, 8, height >> 8, height & 255, width >> 8, width & 255, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1 });
}

// Logical screen 10 x 10, a comment extension, then an image descriptor of the given size.
juce::MemoryBlock gifHeader (int width, int height)
{
    return bytes ({ 'G', 'I', 'F', '8', '9', 'a', 10, 0, 10, 0, 0, 0, 0 })
           + bytes ({ '!', 0xfe, 3, 'a', 'b', 'c', 0 })
           + bytes ({ ',', 0, 0, 0, 0, width & 255, width >> 8, height & 255, height >> 8, 0, 2, 0 });
}
} // namespace

TEST (SkinImageHeaders, SizesWithoutDecoding)
{
    juce::JPEGImageFormat jpeg;

    struct Case
    {
        const char* what;
        juce::MemoryBlock data;
        bool readable;
        int width, height;
    };

    const Case cases[] {
        { "PNG", pngBlock (3, 5), true, 3, 5 },
        { "JPEG", skin_test::encodeImage (jpeg, 17, 6), true, 17, 6 },
        { "PNG header", pngHeader (60000, 60000), true, 60000, 60000 },
        { "JPEG header", jpegHeader (60000, 60000), true, 60000, 60000 },
        { "GIF header", gifHeader (65535, 300), true, 65535, 300 },
        { "PNG cut short", juce::MemoryBlock (pngHeader (1, 1).getData(), 20), false, 0, 0 },
        { "PNG over the int range", pngHeader (0x80000000u, 1), false, 0, 0 },
        { "JPEG without a frame", bytes ({ 0xff, 0xd8, 0xff, 0xd9 }), false, 0, 0 },
        { "JPEG segment of length 0", bytes ({ 0xff, 0xd8, 0xff, 0xe0, 0, 0, 0xff, 0xc0 }), false, 0, 0 },
        { "GIF without an image", bytes ({ 'G', 'I', 'F', '8', '7', 'a', 10, 0, 10, 0, 0, 0, 0, ';' }), false, 0, 0 },
        { "text", skin_test::textBlock ("hello, world"), false, 0, 0 },
        { "nothing", {}, false, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        int width = 0, height = 0;
        EXPECT_EQ (PackageSkin::readImageHeaderSize (c.data.getData(), c.data.getSize(), width, height), c.readable);
        if (c.readable)
        {
            EXPECT_EQ (width, c.width);
            EXPECT_EQ (height, c.height);
        }
    }
}

class HostileSkin : public skin_test::SkinPackageTest {};

// Images whose headers ask for too much are refused before a decoder sees them, and the
// refusal is remembered like any other failed image.
TEST_F (HostileSkin, OversizedImagesAreNeverDecoded)
{
    const std::pair<const char*, juce::MemoryBlock> refused[] {
        { "png_60000.png", pngHeader (60000, 60000) },
        { "jpeg_60000.jpg", jpegHeader (60000, 60000) },
        { "gif_65535.gif", gifHeader (65535, 65535) },
        { "too_wide.png", pngHeader ((juce::uint32) SkinLimits::maxImageSide + 1, 1) },
        { "too_many_pixels.png", pngHeader (8192, 4096) },
        { "zero_width.png", pngHeader (0, 10) },
        { "zero_height_64.png", pngHeader (10, 0) },
    };

    std::vector<PackageWriter::Entry> entries;
    for (const auto& [name, data] : refused)
        entries.push_back (entry (name, data));
    entries.push_back (entry ("fine.png", pngBlock (8, 8)));

    PackageSkin skin (writeSkin (entries), nullptr);

    for (const auto& [name, data] : refused)
    {
        SCOPED_TRACE (name);
        EXPECT_TRUE (skin.hasEntry (name));
        EXPECT_FALSE (skin.getImage (name).isValid());
        EXPECT_FALSE (skin.getImage (name).isValid());
    }

    EXPECT_EQ (skin.getNumImageReads(), (int) std::size (refused));
    EXPECT_TRUE (skin.getImage ("fine.png").isValid());
}

// An archive entry that claims a gigabyte is refused from its declared size, before reading;
// the rest of the package stays usable.
TEST_F (HostileSkin, HugeDeclaredEntriesAreNotRead)
{
    auto inner = PackageWriter::buildArchive ({ entry ("main.k48gui", description ("<Panel/>")),
                                                entry ("big.k48gui", description ("<Panel/>")),
                                                entry ("big.png", pngBlock (4, 4)),
                                                entry ("big.ttf", "font"),
                                                entry ("big.txt", "text"),
                                                entry ("small.png", pngBlock (4, 4)) });

    for (const auto* name : { "big.k48gui", "big.png", "big.ttf", "big.txt" })
        skin_test::setDeclaredSize (inner, name, 1u << 30);

    PackageSkin skin (writeSkinFromArchive (inner), nullptr);

    EXPECT_TRUE (skin.hasEntry ("big.png"));
    EXPECT_FALSE (skin.getImage ("big.png").isValid());
    EXPECT_TRUE (skin.readEntryAsString ("big.txt").isEmpty());

    juce::MemoryBlock block;
    skin.readEntry ("big.ttf", block);
    EXPECT_EQ (block.getSize(), 0u);
    EXPECT_EQ (skin.getTypeface ("big.ttf").getTypefaceName(), juce::Font().getTypefaceName());

    EXPECT_FALSE (skin.loadGuiDescription ("big.k48gui").isValid());
    EXPECT_EQ (skin.getErrorText(), Skin::descriptionTooLargeText);

    EXPECT_TRUE (skin.getImage ("small.png").isValid());
    EXPECT_TRUE (skin.loadGuiDescription ("main.k48gui").isValid());
}

// Descriptions beyond the element, nesting and size limits, or with a document type (whose
// entities would expand while parsing), are refused before they are parsed.
TEST_F (HostileSkin, OversizedDescriptionsAreRefused)
{
    auto repeated = [] (const juce::String& field, int times)
    {
        juce::MemoryOutputStream out;
        for (int i = 0; i < times; ++i)
            out << field;
        return out.toString();
    };

    struct Case
    {
        const char* what;
        juce::String text;
        bool accepted;
    };

    const Case cases[] {
        { "100,000 elements", description ("<Panel><controls>" + repeated ("<Label/>", 100000) + "</controls></Panel>"), false },
        { "5,000 elements", description ("<Panel><controls>" + repeated ("<Label/>", 5000) + "</controls></Panel>"), true },
        { "nested 10,000 deep", description (repeated ("<Panel>", 10000) + repeated ("</Panel>", 10000)), false },
        { "nested 20 deep", description (repeated ("<Panel>", 20) + repeated ("</Panel>", 20)), true },
        { "over the size limit", description ("<!--" + repeated ("x", (int) SkinLimits::maxDescriptionBytes) + "--><Panel/>"), false },
        { "document type with entities",
          "<?xml version=\"1.0\"?><!DOCTYPE PluginEditor [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
          "<PluginEditor gui_ver=\"10101\" application=\"&b;\"><Panel/></PluginEditor>", false },
        { "markup inside comments, CDATA and quotes is not counted",
          description ("<!--" + repeated ("<a>", 30000) + "--><![CDATA[" + repeated ("<b>", 30000) + "]]>"
                       "<Panel name=\"" + repeated ("&lt;c&gt;", 100) + "\" tip='a>b'/>"), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PackageSkin skin (writeSkin ({ entry ("main.k48gui", c.text) }), nullptr);

        EXPECT_EQ (skin.loadGuiDescription().isValid(), c.accepted);
        EXPECT_EQ (skin.getErrorText(), c.accepted ? juce::String() : juce::String (Skin::descriptionTooLargeText));
    }
}

// An include of the description being built, directly or through others, shows its
// placeholder instead of recursing.
TEST_F (HostileSkin, IncludeCyclesEndInPlaceholders)
{
    auto panelWith = [] (const juce::String& name, const juce::String& controls)
    {
        return description ("<Panel name=\"" + name + "\" w=\"40\" h=\"30\"><controls>" + controls + "</controls></Panel>");
    };

    PackageSkin skin (writeSkin ({ entry ("main.k48gui", panelWith ("root", "<Include name=\"self\" source=\"main\"/>"
                                                                            "<Include name=\"toA\" source=\"a\"/>")),
                                   entry ("a.k48gui", panelWith ("panelA", "<Include name=\"toB\" source=\"b\"/>")),
                                   entry ("b.k48gui", panelWith ("panelB", "<Include name=\"backToA\" source=\"a\"/>")) }),
                      nullptr);

    const auto tree = skin.loadGuiDescription();
    ASSERT_TRUE (tree.isValid());
    std::unique_ptr<juce::Component> root (skin.createComponent (Skin::getRootPanelElement (tree)));
    ASSERT_NE (dynamic_cast<Panel*> (root.get()), nullptr);

    for (const auto& [name, included] : { std::pair<const char*, bool> { "self", false }, { "toA", true },
                                          { "toB", true }, { "backToA", false } })
    {
        SCOPED_TRACE (name);
        auto* include = dynamic_cast<Include*> (skin.findComponent (name));
        ASSERT_NE (include, nullptr);
        EXPECT_EQ (include->getIncludedPanel() != nullptr, included);
        EXPECT_EQ (include->getIcon() != nullptr, ! included);
    }

    EXPECT_EQ (skin.getDescriptionsBeingBuilt(), juce::StringArray ("main.k48gui"));
}

// Strips whose frame count exceeds the image's rows would have frames of no height: the
// strip stays empty, and the widget shows its placeholder.
TEST_F (HostileSkin, ZeroSizeStripsStayEmpty)
{
    PackageSkin skin (writeSkin ({ entry ("knob_64.png", pngBlock (10, 3)), entry ("knob_3.png", pngBlock (10, 3)) }), nullptr);

    const std::pair<const char*, int> cases[] { { "knob_64.png", 0 }, { "knob_3.png", 3 }, { "missing_5.png", 0 } };

    for (const auto& [name, frames] : cases)
    {
        SCOPED_TRACE (name);
        juce::ValueTree knob ("ImgKnob");
        knob.setProperty ("img", name, nullptr);
        const ImageStrip strip (skin, knob, "img");
        EXPECT_EQ (strip.numFrames, frames);
        EXPECT_EQ (strip.isEmpty(), frames == 0);
    }
}

// JUCE's GIF decoder reads outside its tables on crafted files and no check short of
// decoding covers a GIF's data: a skin's GIF images, even well-formed ones, are never decoded.
TEST_F (HostileSkin, GifImagesAreRefused)
{
    const auto gif = bytes ({ 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 255, 255, 255, 0, 0, 0,
                              '!', 0xf9, 4, 1, 0, 0, 0, 0, ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 'D', 1, 0, ';' });
    PackageSkin skin (writeSkin ({ entry ("dot.gif", gif), entry ("named_like_png.png", gif), entry ("fine.png", pngBlock (4, 4)) }),
                      nullptr);

    EXPECT_FALSE (skin.getImage ("dot.gif").isValid());
    EXPECT_FALSE (skin.getImage ("named_like_png.png").isValid());
    EXPECT_TRUE (skin.getImage ("fine.png").isValid());
}

// Hostile descriptions are refused before JUCE's parser sees them: the skin reads as one
// without a description, the way an unreadable one does.
TEST_F (HostileSkin, HostileDescriptionsAreRefused)
{
    const auto valid = description ("<Panel name=\"main\" pos=\"0 0 10 10\"/>");

    for (const auto& c : hostile_xml::casesFor (valid, SkinLimits::maxDescriptionBytes))
    {
        SCOPED_TRACE (c.what);
        PackageSkin skin (writeSkin ({ entry ("main.k48gui", c.bytes) }, "hostile.k48skin"), nullptr);
        EXPECT_EQ (skin.loadDescriptionTree ({}).isValid(), ! c.refused);
    }
}

namespace
{
// The bundled font with its table directory and character map edited.
struct FontTables
{
    juce::MemoryBlock data { BrumveltData::FontBold_ttf, (size_t) BrumveltData::FontBold_ttfSize };

    juce::uint8* bytes() { return static_cast<juce::uint8*> (data.getData()); }

    // The directory record of this table; null when there is none.
    juce::uint8* record (const char* tag)
    {
        const int numTables = (bytes()[4] << 8) | bytes()[5];

        for (int i = 0; i < numTables; ++i)
            if (auto* r = bytes() + 12 + 16 * i; std::memcmp (r, tag, 4) == 0)
                return r;

        return nullptr;
    }

    void rename (const char* tag, const char* newTag)
    {
        if (auto* r = record (tag))
            std::memcpy (r, newTag, 4);
    }

    // Calls edit (platform, encoding, offset) on every encoding record of the character map.
    template <typename Edit>
    void editCharacterMap (Edit&& edit)
    {
        auto* r = record ("cmap");
        ASSERT_NE (r, nullptr);
        auto* table = bytes() + juce::ByteOrder::bigEndianInt (r + 8);
        const int numSubtables = (table[2] << 8) | table[3];

        for (int i = 0; i < numSubtables; ++i)
            edit (table + 4 + 8 * i, table + 6 + 8 * i, table + 8 + 8 * i);
    }
};

juce::MemoryBlock fileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

void put16 (juce::uint8* p, int v) { p[0] = (juce::uint8) (v >> 8); p[1] = (juce::uint8) v; }
} // namespace

// JUCE draws with the first character map when a font has no Unicode one, and reads a null
// map when the font has none: a skin font is used when FreeType selects a character map for
// it (Unicode, or Mac Roman or Symbol as its only one). A font with no map FreeType accepts
// draws with the default font.
TEST_F (HostileSkin, FontsWithoutACharacterMapFreeTypeSelectsAreNotUsed)
{
    FontTables withoutMap;
    withoutMap.rename ("cmap", "zcmp");
    withoutMap.rename ("post", "zpst");

    FontTables macOnly;
    macOnly.editCharacterMap ([] (juce::uint8* platform, juce::uint8* encoding, juce::uint8*) { put16 (platform, 1); put16 (encoding, 0); });

    FontTables symbolOnly;
    symbolOnly.editCharacterMap ([] (juce::uint8* platform, juce::uint8* encoding, juce::uint8*) { put16 (platform, 3); put16 (encoding, 0); });

    FontTables mapOutsideItsTable;
    mapOutsideItsTable.editCharacterMap ([] (juce::uint8*, juce::uint8*, juce::uint8* offset) { put16 (offset, 0x7fff); put16 (offset + 2, 0); });

    FontTables mapOutsideItsTableWithoutNames;
    mapOutsideItsTableWithoutNames.editCharacterMap ([] (juce::uint8*, juce::uint8*, juce::uint8* offset) { put16 (offset, 0x7fff); put16 (offset + 2, 0); });
    mapOutsideItsTableWithoutNames.rename ("post", "zpst");

    FontTables windowsUnicode;
    windowsUnicode.editCharacterMap ([] (juce::uint8* platform, juce::uint8* encoding, juce::uint8*) { put16 (platform, 3); put16 (encoding, 1); });

    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
        bool usable;
    };

    const Case cases[] {
        { "intact.ttf", FontTables().data, true },
        { "windows_unicode.ttf", windowsUnicode.data, true },
        { "no_character_map.ttf", withoutMap.data, false },
        { "mac_roman_only.ttf", macOnly.data, true },
        { "symbol_only.ttf", symbolOnly.data, true },
        // FreeType drops the broken subtables and builds a Unicode map from the glyph names.
        { "map_outside_table.ttf", mapOutsideItsTable.data, true },
        { "map_outside_table_no_names.ttf", mapOutsideItsTableWithoutNames.data, false },
    };

    std::vector<PackageWriter::Entry> entries;
    for (const auto& c : cases)
        entries.push_back (entry (c.name, c.data));

    PackageSkin skin (writeSkin (entries), nullptr);
    const juce::Font defaultFont;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto font = skin.getTypeface (c.name);
        EXPECT_EQ (font.getTypefaceName(), c.usable ? juce::String ("DejaVu Sans") : defaultFont.getTypefaceName());

        // Drawn with, whatever it is.
        EXPECT_GT (font.getStringWidthFloat ("Kick 1"), 0.0f);
        juce::Image image (juce::Image::ARGB, 64, 16, true);
        juce::Graphics g (image);
        g.setFont (font);
        g.drawText ("Kick 1", image.getBounds(), juce::Justification::centred);
    }
}

namespace
{
// An ordinary skin's entries as raw archive entries: a description and an image.
std::vector<raw_zip::Entry> rawSkinEntries()
{
    const auto text = description ("<Panel name=\"root\" w=\"40\" h=\"30\" background=\"back.png\"/>");
    return { { "main.k48gui", juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()) },
             { "back.png", pngBlock (8, 8) } };
}
} // namespace

// Skins signed by their author are input all the same. A skin whose archive has an entry name
// that is not UTF-8, or many entries over one deflated block, or entries stating more than a
// skin may inflate in all, is refused whole before any entry is read: it lists nothing, like an
// unreadable one, and its file stays as it was.
TEST_F (HostileSkin, HostileArchivesInsideSignedSkinsAreRefusedWhole)
{
    juce::MemoryBlock zeros;
    zeros.setSize ((size_t) 8 << 20, true);

    std::vector<raw_zip::Alias> aliases;
    for (int i = 0; i < 2000; ++i)
        aliases.push_back ({ "frame" + std::to_string (i) + ".png", 2 });

    auto withBlock = rawSkinEntries();
    withBlock.push_back ({ "block.png", zeros });

    auto withName = [] (const std::string& name)
    {
        auto entries = rawSkinEntries();
        entries.push_back ({ name, pngBlock (4, 4) });
        return raw_zip::build (entries);
    };

    auto overTotal = rawSkinEntries();
    for (int i = 0; i < 5; ++i)
        overTotal.push_back ({ "layer" + std::to_string (i) + ".png", pngBlock (4, 4), true, SkinLimits::maxEntryBytes });

    struct Case
    {
        const char* what;
        juce::MemoryBlock inner;
        bool usable;
    };

    const Case cases[] {
        { "ordinary", raw_zip::build (rawSkinEntries()), true },
        { "ordinary with one large block", raw_zip::build (withBlock), true },
        { "2,000 images over one deflated block", raw_zip::build (withBlock, aliases), false },
        { "an image name ending in byte FF", withName ("knob.png\xff"), false },
        { "a description name ending in byte FF", withName ("other.k48gu\xff"), false },
        { "an overlong NUL in a name", withName ("a\xc0\x80.png"), false },
        { "images stating more than a skin may inflate", raw_zip::build (overTotal), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = writeSkinFromArchive (c.inner, "hostile.k48skin");
        const auto before = fileBytes (file);

        PackageSkin skin (file, nullptr);
        EXPECT_EQ (skin.hasEntry ("back.png"), c.usable);
        EXPECT_EQ (skin.getImage ("back.png").isValid(), c.usable);
        EXPECT_EQ (skin.loadDescriptionTree ({}).isValid(), c.usable);
        EXPECT_EQ (skin.preloadImages ({ "back.png", "frame1.png", "frame2.png" }), true);
        EXPECT_EQ (skin.getNumImageReads() > 0, c.usable);

        EXPECT_EQ (fileBytes (file), before);
    }
}
