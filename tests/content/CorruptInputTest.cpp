/*
 * Feeds damaged packages, cut-off preset files and unreadable side files to the content sources
 * and checks that nothing half-read gets through. Each test builds good files in a temporary
 * folder, damages them, opens a source on them and then judges the listed items, the host's state
 * or the files left on disk. Tag changes reach the disk through the message thread, so those tests
 * pump messages before they look at the files.
 */
#include "content/PackageWriter.h"
#include "content/PresetsDirectoryContent.h"
#include "content/PresetsPackageContent.h"
#include "ContentTestSupport.h"
#include "PackageTestKeys.h"
#include <gtest/gtest.h>

using content_test::FakeHost;
using content_test::pumpMessages;
using testing_support::TempFolder;

namespace
{
// The size counts UTF-8 bytes without the terminating null. The block copies them, so the string
// may be a temporary.
juce::MemoryBlock textBlock (const juce::String& t) { return { t.toRawUTF8(), t.getNumBytesAsUTF8() }; }
} // namespace

// Damaged packages never crash; whatever still opens lists exactly the original items.
TEST (CorruptInput, MutatedPackagesOpenCleanly)
{
    TempFolder temp;
    FakeHost host (temp / "user");
    const auto good = temp / "good.k48pkg";
    ASSERT_TRUE (PackageWriter::writeSignedPackage (good, { { "A.bv2dmk", textBlock ("<Preset tags=\"x\"/>") },
                                                            { "B.bv2dmk", textBlock ("<Preset/>") } },
                                                    content_test::testKeys().privateKey));
    juce::MemoryBlock original;
    ASSERT_TRUE (good.loadFileAsData (original));

    // A fixed seed repeats the same damage on each run, so a failing round can be reproduced.
    juce::Random random (1234);
    const auto damaged = temp / "damaged.k48pkg";
    int stillValid = 0;

    for (int round = 0; round < 300; ++round)
    {
        // Each round starts from the intact bytes, so damage does not add up over the rounds.
        auto data = original;
        auto* bytes = static_cast<juce::uint8*> (data.getData());
        const int changes = 1 + random.nextInt (3);

        // The XOR value lies between 1 and 255, so one change is sure to alter its byte. Two
        // changes can still hit the same byte and cancel out.
        for (int c = 0; c < changes; ++c)
            bytes[random.nextInt ((int) data.getSize())] ^= (juce::uint8) (1 + random.nextInt (255));

        // Rounds 0, 10, 20 and so on, 30 of the 300, also cut the file. The new size runs from 0
        // to one byte less than before, so an empty file is possible.
        if (round % 10 == 0)
            data.setSize ((size_t) random.nextInt ((int) data.getSize()));

        ASSERT_TRUE (damaged.replaceWithData (data.getData(), data.getSize()));
        PresetsPackageContent<Preset> source (&host, "Factory", 1, damaged, ".bv2dmk", content_test::testKeys().publicKey);
        source.scan (false);

        if (source.getPackage().isValid())
        {
            ++stillValid;   // only bytes outside the signed content changed
            EXPECT_EQ (source.getItemNames(), juce::StringArray ({ "A", "B" }));
        }
        else
        {
            EXPECT_EQ (source.getNumItems(), 0);
        }
    }

    // Without this a check that accepts any damage would pass, as long as the items were still
    // listed.
    EXPECT_LT (stillValid, 300);
}

// Truncated or damaged preset files read as failures and never reach the engine.
TEST (CorruptInput, DamagedPresetFilesAreRefused)
{
    TempFolder temp;
    FakeHost host (temp / "user");
    const auto folder = temp / "User";
    folder.createDirectory();
    PresetsDirectoryContent<Preset> source (&host, "User", 1, folder, ".bv2dmk");

    host.state[1] = { { 0, "1" }, { 1, "2" } };
    ASSERT_TRUE (source.saveCurrentAs ("Full"));
    const auto text = (folder / "Full.bv2dmk").loadFileAsString();

    // Cuts fall at 1, 8, 15 and so on, inside tags, names and values alike. The bound keeps even
    // the longest cut more than 12 characters short of the full text.
    for (int cut = 1; cut < text.length() - 12; cut += 7)
    {
        (folder / "Cut.bv2dmk").replaceWithText (text.substring (0, cut));
        source.refresh (true);
        const auto applies = host.applies;
        // "keep" is not in the saved preset, so even a partly applied file would show in the
        // state.
        host.state[1] = { { 0, "keep" } };
        ContentItem item;
        item.name = "Cut";
        source.loadItemData (item);

        if (host.applies != applies)
            ADD_FAILURE() << "a cut-off file applied: " << text.substring (juce::jmax (0, cut - 60), cut);
        else
            EXPECT_EQ (host.state[1], (std::map<int, juce::String> { { 0, "keep" } }));
    }
}

TEST (CorruptInput, UnreadableTagFileIsKeptAsideAndNamesAreExactKeys)
{
    TempFolder temp;
    FakeHost host (temp / "user");
    const auto pkg = temp / "p.k48pkg";
    ASSERT_TRUE (PackageWriter::writeSignedPackage (pkg, { { "Kick.bv2dmk", textBlock ("<Preset/>") } }, content_test::testKeys().privateKey));

    const auto settings = host.getPresetSettingsFolder (1);
    settings.createDirectory();
    const auto tagFile = settings.getChildFile ("Factory.tagging");
    // The text stops in the middle of an attribute, so it cannot parse as XML.
    tagFile.replaceWithText ("<UserTagging><item name=");
    const auto favFile = settings.getChildFile ("Factory.favorites");
    // This file is well formed; only the case of the name differs from the item "Kick".
    favFile.replaceWithText (R"(<UserAttributes name="favorites"><item name="kick"/></UserAttributes>)");

    {
        PresetsPackageContent<Preset> source (&host, "Factory", 1, pkg, ".bv2dmk", content_test::testKeys().publicKey);
        source.refresh (false);
        EXPECT_FALSE (source.findItem ("Kick")->favourite);   // "kick" is another name
        EXPECT_FALSE (source.favourites.contains ("kick"));  // and is pruned once items are listed

        ASSERT_TRUE (source.setItemTags ("Kick", { "Mine" }));
        // Pumped while the source still exists, so the save it deferred can run before the scope
        // destroys it.
        pumpMessages();
    }

    EXPECT_EQ (tagFile.getSiblingFile ("Factory.tagging.unreadable").loadFileAsString(), "<UserTagging><item name=");
    const auto xml = juce::parseXML (tagFile);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByName ("item")->getStringAttribute ("tags"), "Mine");
}

// The file kept aside is the whole unreadable file, however large, and where it cannot be kept
// aside it is not written over.
TEST (CorruptInput, AnUnreadableTagFileIsKeptWholeOrLeftInPlace)
{
    struct Case { const char* what; bool largerThanAnItem; bool asideBlocked; };
    const Case cases[] = { { "larger than an item", true, false }, { "aside blocked by a folder", false, true } };

    for (const auto& c : cases)
    {
        TempFolder temp;
        FakeHost host (temp / "user");
        const auto pkg = temp / "p.k48pkg";
        ASSERT_TRUE (PackageWriter::writeSignedPackage (pkg, { { "Kick.bv2dmk", textBlock ("<Preset/>") } }, content_test::testKeys().privateKey));

        const auto settings = host.getPresetSettingsFolder (1);
        settings.createDirectory();
        const auto tagFile = settings.getChildFile ("Factory.tagging");
        juce::String text ("<UserTagging><item name=");
        // Sized from the limit itself, so the file exceeds it whatever its value. The added text
        // still sits in the unfinished attribute and stays unreadable.
        if (c.largerThanAnItem)
            text += juce::String::repeatedString ("x", (int) ContentFiles::maxItemBytes + 1024);
        ASSERT_TRUE (tagFile.replaceWithText (text));

        const auto aside = tagFile.getSiblingFile ("Factory.tagging.unreadable");
        // The file inside keeps the folder from being removed as an empty one, so the path stays
        // blocked.
        if (c.asideBlocked)
            ASSERT_TRUE (aside.createDirectory() && aside.getChildFile ("held").replaceWithText ("a folder where the copy would go"));

        {
            PresetsPackageContent<Preset> source (&host, "Factory", 1, pkg, ".bv2dmk", content_test::testKeys().publicKey);
            source.refresh (false);
            source.setItemTags ("Kick", { "Mine" });
            pumpMessages();
        }

        if (c.asideBlocked)
        {
            EXPECT_EQ (tagFile.loadFileAsString(), text) << c.what;
        }
        else
        {
            // The text is plain ASCII, so its length in characters equals the file size in bytes.
            EXPECT_EQ (aside.getSize(), (juce::int64) text.length()) << c.what;
            const auto xml = juce::parseXML (tagFile);
            ASSERT_NE (xml, nullptr) << c.what;
            EXPECT_EQ (xml->getChildByName ("item")->getStringAttribute ("tags"), "Mine") << c.what;
        }
    }
}
