/*
 * Builds signed packages in a temporary folder, opens them through the content sources and checks
 * what those list, load, export and write beside the package. The fixture signs a fresh kit
 * package before each of its tests, and open turns a file into a scanned and refreshed source, so
 * a test starts from a finished listing. Saves of tags and favourites run from the message queue:
 * a test that looks at their files calls pumpMessages first. The later tests put two sources on
 * the same side files, or start from tag lists beyond the per-item limits, and compare what is on
 * disk afterwards.
 */
#include "parameters/CheckedWriter.h"
#include "content/PackageWriter.h"
#include "content/PresetsDirectoryContent.h"
#include "content/PresetsPackageContent.h"
#include "ContentTestSupport.h"
#include "PackageTestKeys.h"
#include <gtest/gtest.h>

using content_test::FakeHost;
using content_test::pumpMessages;
using content_test::testKeys;
using testing_support::TempFolder;
using Entries = std::vector<PackageWriter::Entry>;

namespace
{
// The block holds the UTF-8 bytes without a terminating zero, so an entry is exactly as long as
// its text.
PackageWriter::Entry entry (const juce::String& name, const juce::String& text)
{
    return { name, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()) };
}

// Six entries, of which three become items: the descriptor, Notes.txt and Old.BV2DMK, whose
// extension differs in case, stay out of the listing. Order matters to BadPackagesListNothing,
// which takes the last entry off for its missing-entry case and erases the first to get a package
// without a descriptor.
Entries kitEntries()
{
    return { entry ("__desc__", R"(<Package product="Brumvelt 2" module="Presets" type="Drum Kit Presets" name="Factory" author="K48" organization="K48 Group" revision="3"><ExtraData><Note text="hi"/></ExtraData></Package>)"),
             entry ("Init.bv2dmk", R"(<Preset tags="Basic|Clean"><Parameters><param name="BD Level" value="1"/></Parameters></Preset>)"),
             entry ("Old.BV2DMK", "<Preset/>"),
             entry ("Notes.txt", "notes"),
             entry ("Kits/Deep.bv2dmk", R"(<Preset tags="Dark"><Parameters><param name="BD Tune" value="2"/></Parameters></Preset>)"),
             entry ("../Evil.bv2dmk", "<Preset/>") };
}

// The folder has to stay the first member: host and packageFile are initialised from it, and
// members are destroyed in reverse, so the folder outlives both.
struct PackageFixture : ::testing::Test
{
    TempFolder temp;
    FakeHost host { temp / "user" };
    juce::File packageFile { temp / "Drum Kit Presets.k48pkg" };

    void SetUp() override
    {
        ASSERT_TRUE (PackageWriter::writeSignedPackage (packageFile, kitEntries(), testKeys().privateKey));
    }

    // Scans for items first, then refreshes what is shown about them. A file that is refused still
    // gives a source, only one with an invalid package and no items, so callers can check either
    // outcome on the returned object.
    std::unique_ptr<PresetsPackageContent<Preset>> open (const juce::File& f, const juce::String& key = testKeys().publicKey)
    {
        auto source = std::make_unique<PresetsPackageContent<Preset>> (&host, "Factory", 1, f, ".bv2dmk", key);
        source->scan (false);
        source->refresh (false);
        return source;
    }
};
} // namespace

TEST_F (PackageFixture, ListsItemsOfItsExtensionAndReadsTheDescriptor)
{
    auto source = open (packageFile);
    ASSERT_TRUE (source->getPackage().isValid());
    // Names keep the archive's order and lose the extension. A folder stays part of the name, and
    // even a name that climbs out with ../ is listed; it is the export that refuses it.
    EXPECT_EQ (source->getItemNames(), juce::StringArray ({ "Init", "Kits/Deep", "../Evil" }));
    // The union of the items' own tags: Basic and Clean come from Init, Dark from Kits/Deep.
    EXPECT_EQ (source->getPackageTags(), juce::StringArray ({ "Basic", "Clean", "Dark" }));
    EXPECT_EQ (source->findItem ("Init")->metadata.location, "Factory/Init");

    const auto& d = source->getPackage().getDescriptor();
    EXPECT_EQ (d.product, "Brumvelt 2");
    EXPECT_EQ (d.type, "Drum Kit Presets");
    EXPECT_EQ (d.organization, "K48 Group");
    EXPECT_EQ (d.revision, 3);
    EXPECT_TRUE (d.extraData.isValid());

    // The descriptor is reachable through getDescriptor only, not as an entry stream or as item
    // text. Entry names match by exact case, so init.bv2dmk finds nothing while Init.bv2dmk does.
    EXPECT_EQ (source->getPackage().createStreamForEntry ("__desc__"), nullptr);
    EXPECT_EQ (source->getPackage().createStreamForEntry ("init.bv2dmk"), nullptr);
    EXPECT_NE (source->getPackage().createStreamForEntry ("Init.bv2dmk"), nullptr);
    EXPECT_TRUE (source->readItemText ("__desc__").isEmpty());
}

TEST_F (PackageFixture, LoadsItemsIntoTheEngine)
{
    auto source = open (packageFile);
    ASSERT_TRUE (source->loadItem (*source->findItem ("Kits/Deep")));
    // Open creates the source with the number 1, and the loaded state and metadata appear in the
    // host under that same number. The preset holds one parameter, BD Tune with value 2, so the
    // state must hold that single value.
    EXPECT_EQ (host.state[1], (std::map<int, juce::String> { { 1, "2" } }));
    EXPECT_EQ (host.metadata[1].location, "Factory/Kits/Deep");

    // A package is read-only: saving, deleting and importing all report failure, by false or by an
    // empty string.
    EXPECT_FALSE (source->saveCurrentAs ("New"));
    EXPECT_FALSE (source->deleteItem ("Init"));
    EXPECT_TRUE (source->importItemFile (packageFile).isEmpty());
}

TEST_F (PackageFixture, BadPackagesListNothing)
{
    juce::MemoryBlock good;
    ASSERT_TRUE (packageFile.loadFileAsData (good));
    const auto inner = PackageWriter::buildArchive (kitEntries());
    // One signature over the unchanged inner archive serves most cases below, so each of those
    // differs from a good package in just the part its label names.
    const auto signature = PackageSignature::sign (inner.getData(), inner.getSize(), testKeys().privateKey);

    auto withOneEntryLess = kitEntries();
    withOneEntryLess.pop_back();
    auto withOneEntryMore = kitEntries();
    withOneEntryMore.push_back (entry ("Extra.bv2dmk", "<Preset/>"));
    auto changedByte = inner;
    // Flipping the lowest bit is certain to change the byte, whatever it held, and leaves the
    // archive's length as it was.
    static_cast<char*> (changedByte.getData())[changedByte.getSize() / 2] ^= 1;

    // The result of make says whether the file could be prepared. The loop asserts it, so a failed
    // setup is not mistaken for a package that was refused.
    struct Case { const char* what; std::function<bool (const juce::File&)> make; };
    const std::vector<Case> cases {
        { "one byte changed", [&] (const juce::File& f) { return PackageWriter::writePackage (f, changedByte, signature); } },
        { "missing entry", [&] (const juce::File& f) { return PackageWriter::writePackage (f, PackageWriter::buildArchive (withOneEntryLess), signature); } },
        { "extra entry", [&] (const juce::File& f) { return PackageWriter::writePackage (f, PackageWriter::buildArchive (withOneEntryMore), signature); } },
        { "wrong key", [&] (const juce::File& f) { return PackageWriter::writeSignedPackage (f, kitEntries(), content_test::otherKeys().privateKey); } },
        { "no hash", [&] (const juce::File& f) { auto d = PackageWriter::buildArchive ({ { "content", inner } }); return f.replaceWithData (d.getData(), d.getSize()); } },
        { "no content", [&] (const juce::File& f) { auto d = PackageWriter::buildArchive ({ entry ("hash", signature) }); return f.replaceWithData (d.getData(), d.getSize()); } },
        { "digest instead of signature", [&] (const juce::File& f) { return PackageWriter::writePackage (f, inner, juce::MD5 (inner).toHexString()); } },
        { "garbage hash", [&] (const juce::File& f) { return PackageWriter::writePackage (f, inner, "not hex"); } },
        { "truncated", [&] (const juce::File& f) { return f.replaceWithData (good.getData(), good.getSize() / 2); } },
        { "random bytes", [&] (const juce::File& f) { juce::MemoryBlock m (4096); juce::Random r (7); r.fillBitsRandomly (m.getData(), m.getSize()); return f.replaceWithData (m.getData(), m.getSize()); } },
        { "empty file", [&] (const juce::File& f) { return f.create().wasOk(); } },
        { "folder", [&] (const juce::File& f) { return f.createDirectory().wasOk(); } },
        { "missing", [&] (const juce::File&) { return true; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case gets a file of its own, named after its label. The case called missing relies
        // on this: it creates nothing, and no earlier case can have left a file there.
        const auto f = temp.get().getChildFile (juce::String (c.what) + ".k48pkg");
        ASSERT_TRUE (c.make (f));
        auto source = open (f);
        EXPECT_FALSE (source->getPackage().isValid());
        EXPECT_EQ (source->getNumItems(), 0);
        EXPECT_EQ (source->getPackage().createStreamForEntry ("Init.bv2dmk"), nullptr);
        EXPECT_TRUE (source->exportItem ("Init", temp / "out").isEmpty());
        // The item is made by hand because an empty listing has none to give. The refusal must
        // then come from reading the package and not from a failed lookup.
        ContentItem init;
        init.name = "Init";
        EXPECT_FALSE (source->loadItemData (init));
    }

    // Signature text with upper-case digits and white space is still the same number.
    const auto relaxed = temp / "relaxed.k48pkg";
    ASSERT_TRUE (PackageWriter::writePackage (relaxed, inner, "\n " + signature.toUpperCase() + " \r\n"));
    // Three is the number of listed kits, Init, Kits/Deep and ../Evil, so the package opened with
    // its full listing.
    EXPECT_EQ (open (relaxed)->getNumItems(), 3);

    // Packages written before the outer archive stored its entries deflate them: they still open.
    const auto deflated = temp / "deflated.k48pkg";
    // The argument 9 makes buildArchive deflate the entries. The signature covers the inner
    // archive's bytes, which are the same again once inflated, so the outer compression has no
    // effect on it.
    const auto deflatedData = PackageWriter::buildArchive ({ entry ("hash", signature), { "content", inner } }, 9);
    ASSERT_TRUE (deflated.replaceWithData (deflatedData.getData(), deflatedData.getSize()));
    EXPECT_EQ (open (deflated)->getNumItems(), 3);

    // Without a descriptor the package is valid with an empty descriptor.
    auto noDesc = kitEntries();
    noDesc.erase (noDesc.begin());
    const auto bare = temp / "bare.k48pkg";
    ASSERT_TRUE (PackageWriter::writeSignedPackage (bare, noDesc, testKeys().privateKey));
    auto bareSource = open (bare);
    EXPECT_TRUE (bareSource->getPackage().isValid());
    EXPECT_EQ (bareSource->getPackage().getDescriptor().revision, 0);
    EXPECT_TRUE (bareSource->getPackage().getDescriptor().name.isEmpty());
}

TEST_F (PackageFixture, ExportStaysInsideTheTarget)
{
    auto source = open (packageFile);
    const auto out = temp / "out";

    // The path is the target folder, then the source's name, then the item's name with its
    // extension: out/Factory/Init.bv2dmk.
    EXPECT_EQ (source->exportItem ("Init", out), (out / "Factory").getChildFile ("Init.bv2dmk").getFullPathName());
    EXPECT_EQ (source->exportItem ("Init", out), (out / "Factory").getChildFile ("Init.bv2dmk").getFullPathName());   // replaces the earlier export
    EXPECT_TRUE ((out / "Factory").getChildFile ("Init.bv2dmk").loadFileAsString().contains ("Basic|Clean"));

    // An item whose name holds a path is not exported, whether it climbs out like ../Evil or only
    // goes down like Kits/Deep. Joined to out/Factory, ../Evil would land at out/Evil.bv2dmk, and
    // joined to out it would land in the temporary folder; the checks below look in both places.
    EXPECT_TRUE (source->exportItem ("../Evil", out).isEmpty());
    EXPECT_TRUE (source->exportItem ("Kits/Deep", out).isEmpty());
    EXPECT_FALSE ((out / "Evil.bv2dmk").exists());
    EXPECT_FALSE ((temp / "Evil.bv2dmk").exists());
    EXPECT_EQ (out.findChildFiles (juce::File::findFilesAndDirectories, true, "*").size(), 2);   // Factory and Init only
}

TEST_F (PackageFixture, UserTagsOnFactoryItemsPersistBesideThePackage)
{
    {
        // The inner scope destroys this source before the tag file is examined, so the source
        // opened later can know the tags and the favourite only from disk.
        auto source = open (packageFile);
        ASSERT_TRUE (source->setItemTags ("Init", { "Basic", "Dark", "Mine", "12:30", "Mine" }));   // Basic and Dark are the package's own
        pumpMessages();   // the tag file's save, then the refresh
        // Of the five tags given, Basic and Dark are dropped as the package's own, although Dark
        // belongs to another item, and the second Mine is a duplicate. Mine and 12:30 remain and
        // follow Init's own Basic and Clean, which cannot be taken away here: Clean was not in the
        // list given and is still shown.
        EXPECT_EQ (source->findItem ("Init")->metadata.tags, juce::StringArray ({ "Basic", "Clean", "Mine", "12:30" }));
        EXPECT_EQ (source->userTags, juce::StringArray ({ "Mine", "12:30" }));
        // User tags are kept in userTags and do not enter allTags, which stays the package's list.
        EXPECT_EQ (source->allTags, juce::StringArray ({ "Basic", "Clean", "Dark" }));

        ASSERT_TRUE (source->setItemTags ("Kits/Deep", { "Dark" }));   // nothing of its own: no entry
        source->favourites.toggle ("Init");
        pumpMessages();
    }

    const auto tagFile = host.getPresetSettingsFolder (1).getChildFile ("Factory.tagging");
    ASSERT_TRUE (tagFile.existsAsFile());
    const auto xml = juce::parseXML (tagFile);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "UserTagging");
    // Only Init has an entry, since Dark on Kits/Deep left nothing to store. The favourite is not
    // in this file.
    EXPECT_EQ (xml->getNumChildElements(), 1);

    auto again = open (packageFile);
    EXPECT_EQ (again->findItem ("Init")->metadata.tags, juce::StringArray ({ "Basic", "Clean", "Mine", "12:30" }));
    EXPECT_TRUE (again->findItem ("Init")->favourite);
    EXPECT_FALSE (again->findItem ("Kits/Deep")->favourite);

    // A stored entry for an item the package no longer has is dropped on the next listing refresh.
    again->tagging.setTags ("Gone", { "x" });
    again->refresh (true);
    EXPECT_FALSE (again->tagging.getNames().contains ("Gone"));

    // On a full disk the tag file keeps what it held.
    const auto kept = tagFile.loadFileAsString();
    again->tagging.setTags ("Init", { "Other" });
    CheckedWriter::ScopedFault fault (CheckedWriter::Fault::syncFails);
    EXPECT_FALSE (again->tagging.save());
    EXPECT_EQ (tagFile.loadFileAsString(), kept);
}

TEST_F (PackageFixture, ForcedScanRebuildsPlainScanDoesNothing)
{
    auto source = open (packageFile);
    // The comparisons below are of the item object itself and not of its contents: a plain scan
    // keeps the object, a forced one puts a new one in its place.
    const auto first = source->findItem ("Init");
    source->scan (false);
    EXPECT_EQ (source->findItem ("Init"), first);
    source->scan (true);
    EXPECT_NE (source->findItem ("Init"), first);
    // Scanning again collects the tags afresh, so none appears twice.
    EXPECT_EQ (source->getPackageTags(), juce::StringArray ({ "Basic", "Clean", "Dark" }));
}

TEST (ScenePackage, HandsOutWholeScenes)
{
    TempFolder temp;
    FakeHost host (temp / "user");
    content_test::FakeParameterNames pm;
    ScenePreset scene;
    scene.sequencer.pattern (12).name = "B1";
    scene.sequencer.pattern (12).track (2).setStep (4, 1);
    const auto f = temp / "Scene Presets.k48pkg";
    ASSERT_TRUE (PackageWriter::writeSignedPackage (f, { entry ("Set.bv2scn", scene.createXmlText (&pm)) }, testKeys().privateKey));

    ScenePackageContent source (&host, "Factory", 0, f, ".bv2scn", testKeys().publicKey);
    source.scan (false);
    // Scanning alone is enough for the names; unlike open, this test never refreshes.
    ASSERT_EQ (source.getItemNames(), juce::StringArray ("Set"));

    // Scenes are asked for through the SceneContent interface, which hands the whole scene to the
    // caller. An unknown name gives a scene without values and no error. Going through loadItem
    // instead puts the patterns into the host's bank.
    SceneContent& sceneContent = source;
    const auto loaded = sceneContent.loadScenePreset ("Set");
    EXPECT_EQ (loaded.sequencer.pattern (12).name, "B1");
    EXPECT_EQ (loaded.sequencer.pattern (12).track (2).getStep (4), 1);
    EXPECT_TRUE (sceneContent.loadScenePreset ("Missing").values.empty());

    ASSERT_TRUE (source.loadItem (*source.findItem ("Set")));
    EXPECT_EQ (host.bank.pattern (12).name, "B1");
}

TEST (PackageKeySetting, DefaultsToTheBuildsKeyAndCanBeChanged)
{
    juce::BigInteger e, n;
    EXPECT_TRUE (PackageSignature::parseKey (PackageFile::getDefaultPackageKey(), e, n));
    EXPECT_EQ (PackageFile::getPackageKey(), PackageFile::getDefaultPackageKey());

    TempFolder temp;
    const auto f = temp / "p.k48pkg";
    ASSERT_TRUE (PackageWriter::writeSignedPackage (f, { entry ("A.bv2dmk", "<Preset/>") }, testKeys().privateKey));
    // Without a key argument, PackageFile uses the current package key. The file is signed with
    // the test key, so it is refused under the default key and accepted once the setting changes.
    EXPECT_FALSE (PackageFile (f).isValid());

    PackageFile::setPackageKey (testKeys().publicKey);
    EXPECT_TRUE (PackageFile (f).isValid());
    // The setting is shared by the whole process, so it has to be put back for later tests.
    // Nothing between the change and this line may leave the test early, which is why the check
    // there is an EXPECT and not an ASSERT.
    PackageFile::setPackageKey (PackageFile::getDefaultPackageKey());
}

namespace
{
// More tags than a person may give one item, one of them longer than a person may type.
juce::StringArray tagsBeyondTheBound()
{
    juce::StringArray tags;

    for (int i = 0; i < TagLimits::maxTagsPerItem + 51; ++i)
        tags.add ("Tag " + juce::String (i));

    // Replaces the tag at index 120, so the count stays at maxTagsPerItem + 51. StringArray::set
    // appends when the index is past the end, so a much smaller limit would add a tag here
    // instead.
    tags.set (120, juce::String::repeatedString ("L", TagLimits::maxTagLength + 20));
    return tags;
}

Entries threeKits()
{
    // The presets carry no tags, so the package has none of its own and no tag a test gives is
    // dropped as already present.
    return { entry ("One.bv2dmk", "<Preset/>"), entry ("Two.bv2dmk", "<Preset/>"), entry ("Three.bv2dmk", "<Preset/>") };
}

// A side file's "item" entries: name -> the "tags" attribute, or "" for a favourite.
std::map<juce::String, juce::String> sideFileEntries (const juce::File& file)
{
    std::map<juce::String, juce::String> entries;

    // A missing or unreadable file gives an empty map. The map sorts by name, so comparisons do
    // not depend on the order of the entries in the file.
    if (auto xml = juce::parseXML (file))
        for (auto* item : xml->getChildWithTagNameIterator ("item"))
            entries[item->getStringAttribute ("name")] = item->getStringAttribute ("tags");

    return entries;
}
} // namespace

// Two instances of one session write the same side files: each save applies that instance's own
// additions and removals to what the file holds then, so neither loses the other's marks, and a
// mark removed in one is not brought back by the other.
TEST_F (PackageFixture, TwoInstancesKeepEachOthersFavouritesAndTags)
{
    ASSERT_TRUE (PackageWriter::writeSignedPackage (packageFile, threeKits(), testKeys().privateKey));
    const auto settings = host.getPresetSettingsFolder (1);
    const auto favFile = settings.getChildFile ("Factory.favorites");
    const auto tagFile = settings.getChildFile ("Factory.tagging");
    using Map = std::map<juce::String, juce::String>;

    // Both are opened before either makes a change, so the second starts without knowing what the
    // first is about to save.
    auto first = open (packageFile);
    auto second = open (packageFile);

    first->favourites.set ("One", true);
    ASSERT_TRUE (first->setItemTags ("One", { "From first" }));
    pumpMessages();

    second->favourites.set ("Two", true);
    ASSERT_TRUE (second->setItemTags ("Two", { "From second" }));
    pumpMessages();

    EXPECT_EQ (sideFileEntries (favFile), (Map { { "One", "" }, { "Two", "" } }));
    EXPECT_EQ (sideFileEntries (tagFile), (Map { { "One", "From first" }, { "Two", "From second" } }));

    // The second has read the file back (its refresh) and so knows One; the first takes One's
    // marks away, then the second adds Three.
    ASSERT_TRUE (second->favourites.contains ("One"));
    first->favourites.set ("One", false);
    ASSERT_TRUE (first->setItemTags ("One", {}));
    pumpMessages();

    second->favourites.toggle ("Three");
    ASSERT_TRUE (second->setItemTags ("Three", { "Also second" }));
    pumpMessages();

    // Two stays although the first instance saved in between, and One stays away although the
    // second still had it from its own refresh. Only Three is the second's own change in this
    // round.
    EXPECT_EQ (sideFileEntries (favFile), (Map { { "Three", "" }, { "Two", "" } }));
    EXPECT_EQ (sideFileEntries (tagFile), (Map { { "Three", "Also second" }, { "Two", "From second" } }));

    // Each instance shows the other's marks after its next refresh.
    first->refresh (false);
    EXPECT_TRUE (first->findItem ("Three")->favourite);
    EXPECT_FALSE (first->findItem ("One")->favourite);
    EXPECT_TRUE (first->findItem ("Two")->metadata.tags.contains ("From second"));
    EXPECT_TRUE (first->findItem ("One")->metadata.tags.isEmpty());

    // A failed save keeps this instance's change for the next one.
    {
        // The fault ends with this block. The pumpMessages call has to stay outside it, or the
        // later saves would fail as well.
        CheckedWriter::ScopedFault fault (CheckedWriter::Fault::syncFails);
        first->favourites.set ("One", true);
        EXPECT_FALSE (first->favourites.saveToFile());
    }
    second->favourites.set ("Two", false);
    pumpMessages();
    // The file held Three and Two. The first instance's kept change adds One and the second's
    // takes Two out, which leaves One and Three.
    EXPECT_EQ (sideFileEntries (favFile), (Map { { "One", "" }, { "Three", "" } }));
}

// Tags a file already holds beyond what a person may give one item are read whole and written
// back whole: in the tag file of factory items and in a user's preset file.
TEST_F (PackageFixture, TagsBeyondTheBoundOfOneItemAreKeptWhenFilesAreRewritten)
{
    const auto many = tagsBeyondTheBound();
    auto withoutFirst = many;
    withoutFirst.remove (0);

    // The tag file: an entry beyond the bound survives a save made for another item.
    ASSERT_TRUE (PackageWriter::writeSignedPackage (packageFile, threeKits(), testKeys().privateKey));
    const auto tagFile = host.getPresetSettingsFolder (1).getChildFile ("Factory.tagging");
    // The test writes the tag file itself, before any source has saved one, so the folder may not
    // exist yet.
    tagFile.getParentDirectory().createDirectory();
    juce::XmlElement root ("UserTagging");
    auto* entryOfOne = root.createNewChildElement ("item");
    entryOfOne->setAttribute ("name", "One");
    entryOfOne->setAttribute ("tags", many.joinIntoString ("|"));
    ASSERT_TRUE (tagFile.replaceWithText (root.toString()));

    {
        auto source = open (packageFile);
        EXPECT_EQ (source->tagging.getTags ("One"), many);
        // Tagging Two rewrites the whole file, so the long entry of One has to pass through
        // reading and writing unshortened.
        ASSERT_TRUE (source->setItemTags ("Two", { "Mine" }));
        pumpMessages();
    }

    EXPECT_EQ (sideFileEntries (tagFile)["One"], many.joinIntoString ("|"));

    // A user's preset file: read whole, and kept whole when its author or its tags are rewritten.
    const auto folder = temp / "Kits";
    const auto kit = folder / "Big.bv2dmk";
    folder.createDirectory();
    ASSERT_TRUE (kit.replaceWithText ("<Preset tags=\"" + many.joinIntoString ("|") + "\"><Parameters/></Preset>"));

    PresetsDirectoryContent<Preset> user (&host, "User", 1, folder, ".bv2dmk");
    user.refresh (true);
    EXPECT_EQ (user.findItem ("Big")->metadata.tags, many);

    ASSERT_TRUE (user.writeItemAuthor ("Big", "Ann"));
    // Checked in the file and not in the listed item, because the author's rewrite is what could
    // shorten the attribute.
    EXPECT_EQ (juce::parseXML (kit)->getStringAttribute ("tags"), many.joinIntoString ("|"));

    // One tag fewer is still maxTagsPerItem + 50, so this list too has to be stored without being
    // cut to the limit.
    ASSERT_TRUE (user.setItemTags ("Big", withoutFirst));
    user.refresh (true);
    EXPECT_EQ (user.findItem ("Big")->metadata.tags, withoutFirst);
}
