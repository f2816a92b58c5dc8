/*
 * Takes a valid preset, derives test cases from it and sends them through file import, a listed
 * file, pasted text and a signed package. Each case says whether it must be refused, and the
 * preset checks hold the code to that both ways, so acceptable input has to load. Snapshots of the
 * folder's bytes, the host's apply counter and its state map show that a refusal had no effect.
 * The last test covers an item without bytes on the export path.
 */
#include "content/PackageWriter.h"
#include "content/PresetsDirectoryContent.h"
#include "content/PresetsPackageContent.h"
#include "content/ScenePreset.h"
#include "ContentTestSupport.h"
#include "PackageTestKeys.h"
#include "support/HostileXml.h"
#include <gtest/gtest.h>

using content_test::FakeHost;
using testing_support::TempFolder;

namespace
{
// Every file in the folder with its bytes, to show a refused file changed nothing stored.
std::map<juce::String, juce::MemoryBlock> snapshot (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> files;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
    {
        juce::MemoryBlock data;
        f.loadFileAsData (data);
        // Relative paths as keys keep equal file names in different subfolders apart.
        files[f.getRelativePathFrom (folder)] = data;
    }
    return files;
}

template <typename PresetType>
void checkPresetKind (int type, const char* extension)
{
    TempFolder temp;
    FakeHost host (temp / "user");
    const auto folder = temp / "User";
    folder.createDirectory();
    PresetsDirectoryContent<PresetType> source (&host, "User", type, folder, extension);

    // State and name are set first because saveCurrentAs writes the host's current preset. Reading
    // that file back gives the cases a valid text in the format this preset type itself writes.
    host.state[type] = { { 0, "1" }, { 1, "2" } };
    host.presetName[type] = "Stored";
    ASSERT_TRUE (source.saveCurrentAs ("Stored"));
    const auto valid = folder.getChildFile (juce::String ("Stored") + extension).loadFileAsString();
    source.refresh (true);

    for (const auto& c : hostile_xml::casesFor (valid, BoundedXml::maxItemBytes))
    {
        SCOPED_TRACE (juce::String (extension) + ": " + c.what);
        // Two snapshots are needed: this one is the state the case must return to at its end,
        // while withIncoming includes the test's own input file, so only writes made by the import
        // show up as a difference.
        const auto stored = snapshot (temp.get());
        const auto incoming = temp / (juce::String ("Incoming") + extension);
        ASSERT_TRUE (hostile_xml::writeCase (incoming, c));
        const auto withIncoming = snapshot (temp.get());

        // Browser import: a refused file adds no item and writes nothing.
        const auto imported = source.importItemFile (incoming);
        // An empty name means refusal. An accepted import returns the name it was stored under,
        // which is then used to delete the copy.
        EXPECT_EQ (imported.isEmpty(), c.refused);
        if (c.refused)
            EXPECT_EQ (snapshot (temp.get()), withIncoming);
        else
            folder.getChildFile (imported + extension).deleteFile();

        // Loading the same bytes as a listed item: nothing reaches the engine.
        ASSERT_TRUE (hostile_xml::writeCase (folder.getChildFile (juce::String ("Listed") + extension), c));
        source.refresh (true);
        // A single known entry makes any overwrite visible.
        host.state[type] = { { 0, "keep" } };
        const auto applies = host.applies;
        ContentItem item;
        item.name = "Listed";
        EXPECT_EQ (source.loadItemData (item), ! c.refused);
        if (c.refused)
        {
            // The counter catches an apply that happens to leave equal values; the map catches a
            // change made without an apply.
            EXPECT_EQ (host.applies, applies);
            EXPECT_EQ (host.state[type], (std::map<int, juce::String> { { 0, "keep" } }));
        }

        // Pasted as text.
        EXPECT_EQ (source.loadItemFromXmlText (BoundedXml::decodeText (c.bytes.getData(), c.bytes.getSize())), ! c.refused);

        (folder.getChildFile (juce::String ("Listed") + extension)).deleteFile();
        // Both input files must go before the next case, or the folder would no longer match the
        // snapshot taken at the start.
        incoming.deleteFile();
        source.refresh (true);
        EXPECT_EQ (snapshot (temp.get()), stored);
    }
}
} // namespace

TEST (HostileContentInput, PresetFilesOfEveryKindAreRefusedAndChangeNothing)
{
    checkPresetKind<Preset> (1, ".bv2dmk");
    checkPresetKind<Preset> (4, ".bv2bd");
    checkPresetKind<ScenePreset> (0, ".bv2scn");
}

// A package whose items are hostile opens; the items fail to load one by one.
TEST (HostileContentInput, HostilePackageItemsFailAlone)
{
    TempFolder temp;
    FakeHost host (temp / "user");
    const juce::String valid = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Preset name=\"Good\"><param index=\"0\" value=\"5\"/></Preset>\r\n";
    std::vector<PackageWriter::Entry> entries { { "Good.bv2dmk", hostile_xml::utf8Block (valid) } };
    int n = 0;
    // Accepted cases are left out because they would load. The counter numbers the entries from 1
    // without gaps, so the loop below can rebuild each name from its index.
    for (const auto& c : hostile_xml::casesFor (valid, BoundedXml::maxItemBytes))
        if (c.refused)
            entries.push_back ({ "Hostile " + juce::String (++n) + ".bv2dmk", c.bytes });

    const auto file = temp / "hostile.k48pkg";
    ASSERT_TRUE (PackageWriter::writeSignedPackage (file, entries, content_test::testKeys().privateKey));
    PresetsPackageContent<Preset> source (&host, "Factory", 1, file, ".bv2dmk", content_test::testKeys().publicKey);
    source.scan (false);
    // The signature covers the hostile bytes as they are, so the package opens and the refusal has
    // to come from loading the item.
    ASSERT_TRUE (source.getPackage().isValid());

    for (int i = 1; i <= n; ++i)
    {
        SCOPED_TRACE (i);
        const auto applies = host.applies;
        ContentItem item;
        item.name = "Hostile " + juce::String (i);
        EXPECT_FALSE (source.loadItemData (item));
        EXPECT_EQ (host.applies, applies);
    }

    // Loaded last, to show that the failures before it did not stop the source from serving a good
    // item.
    ContentItem good;
    good.name = "Good";
    EXPECT_TRUE (source.loadItemData (good));
}

// An item with no bytes exports as an empty file; nothing passes a null buffer to a write.
TEST (HostileContentInput, EmptyPackageItemExportsAsAnEmptyFile)
{
    TempFolder temp;
    FakeHost host (temp / "user");
    const auto file = temp / "empty.k48pkg";
    ASSERT_TRUE (PackageWriter::writeSignedPackage (file, { { "Empty.bv2dmk", juce::MemoryBlock() } },
                                                    content_test::testKeys().privateKey));
    PresetsPackageContent<Preset> source (&host, "Factory", 1, file, ".bv2dmk", content_test::testKeys().publicKey);
    source.scan (false);
    ASSERT_TRUE (source.getPackage().isValid());

    const auto exported = source.exportItem ("Empty", temp / "out");
    ASSERT_TRUE (exported.isNotEmpty());
    // getSize also returns 0 for a file that does not exist, so existence is checked separately.
    EXPECT_TRUE (juce::File (exported).existsAsFile());
    EXPECT_EQ (juce::File (exported).getSize(), 0);
    // Calls the write helper directly with a null pointer and size 0, which must report success.
    EXPECT_TRUE (ContentFiles::replaceWithDataAtomically (temp / "direct.bin", nullptr, 0));
    EXPECT_EQ ((temp / "direct.bin").getSize(), 0);
}
