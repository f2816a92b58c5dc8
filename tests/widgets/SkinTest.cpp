/*
 * Writes small skin packages to a temporary folder, opens each with a PackageSkin and checks what
 * can be read back. The order is that of a real load: the skin opens the package,
 * loadGuiDescription picks a description entry and checks its root tag and version, and
 * getRootPanelElement finds the panel to build. The later tests go on to entries, images,
 * typefaces and the names of built components. Header values, error text, caches and names live in
 * the skin object, so the table-driven tests that load descriptions use a fresh skin for each
 * case.
 */
#include "SkinTestSupport.h"
#include "BrumveltBinaryData.h"
#include "widgets/SkinElementTypes.h"

using skin_test::description;
using skin_test::entry;
using skin_test::pngBlock;
using skin_test::textBlock;

namespace
{
// Lower case with dashes, the form toDashedString gives back, so the test can compare the text
// directly.
const char* const guid = "0123abcd-4567-89ef-fedc-ba9876543210";

juce::String mainDescription (const juce::String& application = "Brumvelt 2")
{
    // The attribute string replaces the default one of description(), so gui_ver has to be given
    // here again or the skin would be refused as too old.
    return description ("<Panel name=\"root\" w=\"300\" h=\"200\"/>",
                        "id=\"" + juce::String (guid) + "\" gui_ver=\"10101\" application=\"" + application + "\"");
}
} // namespace

class SkinLoading : public skin_test::SkinPackageTest {};

// The file the caller found is opened as it is: an unusual name is no obstacle.
TEST_F (SkinLoading, ValidSkinReadsItsHeaderAndRootPanel)
{
    // The last two escapes are the UTF-8 bytes of one accented letter. CharPointer_UTF8 is needed
    // because juce::String takes a plain char pointer as ASCII.
    const auto file = writeSkin ({ entry ("main.k48gui", mainDescription()), entry ("knob_64.png", pngBlock (4, 8)) },
                                 juce::String (juce::CharPointer_UTF8 ("My Skin (v2) \xc3\xbc.k48skin")));
    PackageSkin skin (file, nullptr);

    const auto tree = skin.loadGuiDescription();
    ASSERT_TRUE (tree.isValid());
    EXPECT_TRUE (skin.getErrorText().isEmpty());
    // The attribute's digits are read as hexadecimal: "10101" becomes 0x010101, which is 65793 and
    // not ten thousand one hundred and one.
    EXPECT_EQ (skin.getGuiVersion(), 0x010101);
    EXPECT_EQ (skin.getApplication(), "Brumvelt 2");
    EXPECT_EQ (skin.getId().toDashedString(), guid);
    // No name was passed to loadGuiDescription, so this is the entry the skin picked by itself.
    EXPECT_EQ (skin.getLoadedDescriptionName(), "main.k48gui");

    const auto panel = Skin::getRootPanelElement (tree);
    ASSERT_TRUE (panel.isValid());
    EXPECT_EQ (panel.getProperty ("name").toString(), "root");

    EXPECT_TRUE (skin.hasEntry ("knob_64.png"));
    EXPECT_TRUE (skin.getImage ("knob_64.png").isValid());
    EXPECT_EQ (skin.getPackageFile(), file);
}

TEST_F (SkinLoading, IdIsRandomUntilADescriptionIsRead)
{
    // With an empty file there is no description to take an id from, so both ids come from
    // construction alone.
    PackageSkin a (juce::File(), nullptr), b (juce::File(), nullptr);
    EXPECT_FALSE (a.getId().isNull());
    EXPECT_NE (a.getId(), b.getId());
    EXPECT_EQ (a.getGuiVersion(), 0);
}

// Whatever is wrong with the package, nothing can be read from it and no error text is set:
// the editor reports the path.
TEST_F (SkinLoading, UnusablePackagesListNothing)
{
    // These entries would load if packed and signed properly, so each failure below comes from the
    // package around them and not from its content.
    const std::vector<PackageWriter::Entry> entries { entry ("main.k48gui", mainDescription()), entry ("img.png", pngBlock (2, 2)) };

    struct Case
    {
        const char* what;
        // Run inside the loop, one case at a time. The lambdas hold references to the entries and
        // the fixture, which both outlive the table.
        std::function<juce::File()> make;
    };

    const std::vector<Case> cases {
        { "missing file", [&] { return temp / "nothing.k48skin"; } },
        { "folder", [&] { auto f = temp / "folder.k48skin"; f.createDirectory(); return f; } },
        { "not an archive", [&] { auto f = temp / "text.k48skin"; f.replaceWithText ("hello"); return f; } },
        { "signed with another key", [&] {
              auto f = temp / "other.k48skin";
              // The archive and its signature agree with each other here; only the key differs
              // from the one the skin checks against.
              PackageWriter::writeSignedPackage (f, entries, content_test::otherKeys().privateKey);
              return f; } },
        { "one byte of the content changed", [&] {
              auto inner = PackageWriter::buildArchive (entries);
              // The signature is made over the intact archive before the byte is changed, so it is
              // well formed but no longer matches the content.
              const auto signature = PackageSignature::sign (inner.getData(), inner.getSize(), content_test::testKeys().privateKey);
              // Flipping a bit changes the byte whatever it held, for example 0x41 becomes 0x40,
              // while writing a fixed value could leave it as it was.
              static_cast<char*> (inner.getData())[inner.getSize() / 2] ^= 0x01;
              auto f = temp / "changed.k48skin";
              PackageWriter::writePackage (f, inner, signature);
              return f; } },
        { "signature of nothing", [&] {
              auto f = temp / "unsigned.k48skin";
              PackageWriter::writePackage (f, PackageWriter::buildArchive (entries), "0");
              return f; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PackageSkin skin (c.make(), nullptr);

        EXPECT_FALSE (skin.hasEntry ("main.k48gui"));
        EXPECT_TRUE (skin.readEntryAsString ("main.k48gui").isEmpty());
        EXPECT_FALSE (skin.getImage ("img.png").isValid());
        EXPECT_FALSE (skin.loadDescriptionTree ({}).isValid());

        // The block starts with one byte, so a size of 1 afterwards shows that a failed read
        // neither clears the block nor appends to it.
        juce::MemoryBlock block ("x", 1);
        skin.readEntry ("main.k48gui", block);
        EXPECT_EQ (block.getSize(), 1u);

        EXPECT_FALSE (skin.loadGuiDescription().isValid());
        // An empty text sets this failure apart from a version refusal, which does set one.
        EXPECT_TRUE (skin.getErrorText().isEmpty());
    }
}

TEST_F (SkinLoading, VersionCheck)
{
    // Both kinds of version refusal begin with this text, followed by a sentence saying which side
    // is older.
    const juce::String refused = Skin::notCompatibleText;

    struct Case
    {
        const char* attributes;
        bool accepted;
        int version;
        juce::String error;
    };

    // Versions are compared as hexadecimal numbers, and characters that are not hex digits are
    // skipped. "0x010101" therefore equals "10101", but "1.1.1" gives 0x111, that is 273, far
    // below 0x010101, and counts as older. A missing attribute reads as 0 and is refused the same
    // way.
    const Case cases[] {
        { "gui_ver=\"10101\"", true, 0x010101, {} },
        { "gui_ver=\"010101\"", true, 0x010101, {} },
        { "gui_ver=\"0x010101\"", true, 0x010101, {} },
        { "gui_ver=\"1.1.1\"", false, 0x111, refused + "Skin is older than current code." },
        { "", false, 0, refused + "Skin is older than current code." },
        { "gui_ver=\"10100\"", false, 0x010100, refused + "Skin is older than current code." },
        { "gui_ver=\"20000\"", false, 0x020000, refused + "Current code is older than skin." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        const auto file = writeSkin ({ entry ("main.k48gui", description ("<Panel/>", c.attributes)) });
        PackageSkin skin (file, nullptr);

        EXPECT_EQ (skin.loadGuiDescription().isValid(), c.accepted);
        // The version is kept even when the skin is refused, so it can still be read after the
        // failed load.
        EXPECT_EQ (skin.getGuiVersion(), c.version);
        EXPECT_EQ (skin.getErrorText(), c.error);
    }
}

TEST_F (SkinLoading, RootTagAndParsing)
{
    struct Case
    {
        const char* what;
        juce::String text;
        bool accepted;
    };

    // The root tag is matched ignoring case, but it must be the right word and the XML must be
    // complete: the "cut short" text leaves two elements open and is refused whole.
    const Case cases[] {
        { "exact", description ("<Panel/>"), true },
        { "lower case", description ("<Panel/>", "gui_ver=\"10101\"", "plugineditor"), true },
        { "upper case", description ("<Panel/>", "gui_ver=\"10101\"", "PLUGINEDITOR"), true },
        { "other tag", description ("<Panel/>", "gui_ver=\"10101\"", "Editor"), false },
        { "not XML", "this is not a description", false },
        { "cut short", "<PluginEditor gui_ver=\"10101\"><Panel>", false },
        { "blank", " ", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PackageSkin skin (writeSkin ({ entry ("main.k48gui", c.text) }), nullptr);

        EXPECT_EQ (skin.loadGuiDescription().isValid(), c.accepted);
        // Holds for the refused cases too: a wrong root tag or broken XML gives an invalid tree
        // and no message.
        EXPECT_TRUE (skin.getErrorText().isEmpty());
    }
}

TEST_F (SkinLoading, DescriptionChoice)
{
    // The order matters. The text file comes first and must be passed over for its extension, and
    // "second" is packed before "first" so that choosing by sorted name would give a different
    // answer from choosing by archive order.
    const auto file = writeSkin ({ entry ("readme.txt", "not a description"),
                                   entry ("second.k48gui", mainDescription ("second")),
                                   entry ("first.k48gui", mainDescription ("first")),
                                   entry ("CAPITALS.K48GUI", mainDescription ("capitals")) });

    struct Case
    {
        const char* name;
        const char* application;   // empty: no description
    };

    const Case cases[] {
        { "", "second" },   // the earlier one in archive order
        { "first.k48gui", "first" },
        { "second.k48gui", "second" },
        { "CAPITALS.K48GUI", "capitals" },
        { "First.k48gui", "" },   // exact name only
        { "readme.txt", "" },
        { "missing.k48gui", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PackageSkin skin (file, nullptr);
        // An empty name means the skin chooses; any other name must match a description entry
        // exactly, with no fallback to another one.
        const auto tree = skin.loadGuiDescription (c.name);

        EXPECT_EQ (tree.isValid(), juce::String (c.application).isNotEmpty());
        if (tree.isValid())
            EXPECT_EQ (skin.getApplication(), c.application);
    }
}

TEST_F (SkinLoading, CapitalExtensionAloneIsFound)
{
    // The search by extension ignores case, unlike a lookup by name.
    PackageSkin skin (writeSkin ({ entry ("Main.K48GUI", mainDescription()) }), nullptr);
    EXPECT_TRUE (skin.loadGuiDescription().isValid());
}

TEST_F (SkinLoading, NoPanelGivesNoRootElement)
{
    // Neither child counts as a root panel. The lower-case tag shows that "Panel" is matched with
    // its case, although the PluginEditor tag around it is not.
    PackageSkin skin (writeSkin ({ entry ("main.k48gui", description ("<Label name=\"a\"/><panel/>")) }), nullptr);
    const auto tree = skin.loadGuiDescription();

    ASSERT_TRUE (tree.isValid());
    EXPECT_FALSE (Skin::getRootPanelElement (tree).isValid());
    // An invalid tree may be passed in, so a caller can hand over the result of a failed load
    // without checking it first.
    EXPECT_FALSE (Skin::getRootPanelElement ({}).isValid());
}

TEST_F (SkinLoading, EntryNamesAndTheDescriptor)
{
    // The descriptor is really in the package, yet the cases below expect it to look like a
    // missing entry.
    PackageSkin skin (writeSkin ({ entry ("__desc__", "<Skin name=\"test\"/>"),
                                   entry ("Knob_64.png", pngBlock (4, 64)),
                                   entry ("Notes.txt", "some text") }),
                      nullptr);

    struct Case
    {
        const char* name;
        bool has;
        const char* text;
    };

    const Case cases[] {
        { "Notes.txt", true, "some text" },
        { "notes.TXT", true, "" },   // found ignoring case, read only by exact name
        { "__desc__", false, "" },
        { "missing", false, "" },
        { "", false, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (skin.hasEntry (c.name), c.has);
        EXPECT_EQ (skin.readEntryAsString (c.name), c.text);
    }

    // Reading appends to the block. The descriptor and the wrongly cased name add nothing, so "ab"
    // remains, and the exact name then puts its text behind it.
    juce::MemoryBlock block ("ab", 2);
    skin.readEntry ("__desc__", block);
    skin.readEntry ("notes.txt", block);
    EXPECT_EQ (block.toString(), "ab");
    skin.readEntry ("Notes.txt", block);
    EXPECT_EQ (block.toString(), "absome text");
}

// hasEntry ignores case, getImage does not, and a name that finds no stream is not cached.
TEST_F (SkinLoading, ImageNamesMatchExactly)
{
    PackageSkin skin (writeSkin ({ entry ("Knob_64.png", pngBlock (4, 64)) }), nullptr);

    EXPECT_TRUE (skin.hasEntry ("knob_64.png"));
    EXPECT_FALSE (skin.getImage ("knob_64.png").isValid());
    EXPECT_FALSE (skin.getImage ("knob_64.png").isValid());
    // Only entries that were found count as reads, so two failed lookups leave the count at 0.
    EXPECT_EQ (skin.getNumImageReads(), 0);

    const auto image = skin.getImage ("Knob_64.png");
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 4);
    EXPECT_EQ (image.getHeight(), 64);
}

// Every image entry is read and decoded once, failures included.
TEST_F (SkinLoading, ImagesAreDecodedOnce)
{
    PackageSkin skin (writeSkin ({ entry ("good.png", pngBlock (3, 5)), entry ("junk.png", "not an image at all") }), nullptr);

    const auto first = skin.getImage ("good.png");
    const auto second = skin.getImage ("good.png");
    ASSERT_TRUE (first.isValid());
    // juce::Image compares by shared pixel data and not by content, so a second decoding of the
    // same entry would fail here.
    EXPECT_EQ (first, second);   // the same pixel data
    EXPECT_EQ (skin.getNumImageReads(), 1);

    EXPECT_FALSE (skin.getImage ("junk.png").isValid());
    EXPECT_FALSE (skin.getImage ("junk.png").isValid());
    // One read for each entry: the invalid result for the junk file is cached as well, and its
    // second request does not reach the package.
    EXPECT_EQ (skin.getNumImageReads(), 2);
}

TEST_F (SkinLoading, DecodesEveryKnownFormat)
{
    juce::JPEGImageFormat jpeg;
    juce::PNGImageFormat png;
    PackageSkin skin (writeSkin ({ entry ("a.png", skin_test::encodeImage (png, 7, 9)),
                                   entry ("b.jpg", skin_test::encodeImage (jpeg, 17, 6)) }),
                      nullptr);

    // Only sizes are compared, since JPEG is lossy and its pixels need not come back exactly.
    EXPECT_EQ (skin.getImage ("a.png").getBounds(), juce::Rectangle<int> (7, 9));
    EXPECT_EQ (skin.getImage ("b.jpg").getBounds(), juce::Rectangle<int> (17, 6));
}

TEST_F (SkinLoading, TypefacesFromTheSkin)
{
    PackageSkin skin (writeSkin ({ entry ("face.ttf", juce::MemoryBlock (BrumveltData::FontBold_ttf, (size_t) BrumveltData::FontBold_ttfSize)),
                                   entry ("Broken.ttf", "not a font") }),
                      nullptr);

    const auto font = skin.getTypeface ("face.ttf");
    EXPECT_EQ (font.getTypefaceName(), "DejaVu Sans");
    EXPECT_EQ (font.getTypefacePtr(), skin.getTypeface ("face.ttf").getTypefacePtr());   // made once

    const juce::Font defaultFont;
    const auto missing = skin.getTypeface ("missing.ttf");
    EXPECT_EQ (missing.getTypefaceName(), defaultFont.getTypefaceName());
    // A missing typeface gives a usable font, the default typeface at height 14, and not an error.
    EXPECT_EQ (missing.getHeight(), 14.0f);

    // Not a font, or asked for in the wrong case: whatever it draws, it does not fail.
    skin.getTypeface ("Broken.ttf").getStringWidthFloat ("abc");
    skin.getTypeface ("broken.ttf").getStringWidthFloat ("abc");
}

// Components belong to their tree, not to the skin that built them.
TEST_F (SkinLoading, ComponentsOutliveTheSkin)
{
    // Declared outside the inner block so that it is still alive after the skin has been
    // destroyed.
    std::unique_ptr<juce::Component> label;
    {
        PackageSkin skin (juce::File(), nullptr);
        // The caller takes ownership of what createComponent returns; findComponent hands out the
        // same pointer without owning it. Building needs no package here, as the element is parsed
        // from text.
        label.reset (skin.createComponent (skin_test::element ("<Label name=\"title\" text=\"Hi\"/>")));
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (skin.findComponent ("title"), label.get());
    }
    EXPECT_EQ (label->getComponentID(), "title");
}

// A new description load forgets the names of the last build.
TEST_F (SkinLoading, LoadingADescriptionClearsTheNames)
{
    PackageSkin skin (writeSkin ({ entry ("main.k48gui", mainDescription()) }), nullptr);
    // Built before any description is loaded, so that there is a registered name for the load to
    // clear.
    std::unique_ptr<juce::Component> label (skin.createComponent (skin_test::element ("<Label name=\"a\"/>")));

    ASSERT_EQ (skin.findComponent ("a"), label.get());
    ASSERT_TRUE (skin.loadGuiDescription().isValid());
    // Only the registration is gone: the label itself still exists and belongs to the test.
    EXPECT_EQ (skin.findComponent ("a"), nullptr);
    // The count of built components starts again together with the names.
    EXPECT_EQ (skin.getNumComponentsBuilt(), 0);
}
