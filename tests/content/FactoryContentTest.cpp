/*
 * Packs the factory preset and pattern sources into signed packages, opens them through the
 * content classes and loads their items against fake hosts. A table of package kinds drives the
 * first two tests: one packs the repository sources with a test key, the other opens what the
 * build made with the default key, and both pass each package to one shared checker. The remaining
 * tests count rhythmic features across the patterns and check what ContentSourceFactory creates
 * per type number. Results are read from state the fakes record, which a later load overwrites, so
 * each check has to follow its own load.
 */
#include "content/ContentSourceFactory.h"
#include "content/PackageWriter.h"
#include "content/PatternSources.h"
#include "content/PresetsPackageContent.h"
#include "ContentTestSupport.h"
#include "PackageTestKeys.h"
#include <gtest/gtest.h>

// Where the build put the factory packages it signed with its own key.
const char* brumveltBuildFactoryFolder();

using content_test::FakeHost;
using testing_support::TempFolder;

namespace
{
// Records what a source sends to the engine: a load copies the pattern into slot and counts it.
// Only the latest pattern is kept, so read slot before the next loadItem.
struct FakePatternHost : PatternHost
{
    void loadPatternIntoCurrentSlot (const Pattern& p) override { slot.copyFrom (p); ++loads; }
    void setCurrentPatternMetadata (const ItemMetadata&) override {}
    int copySelectedPattern (Pattern& target) override { target.copyFrom (slot); return 0; }
    bool remapImportedPatternTree (const juce::String&, juce::ValueTree&) override { return false; }
    Pattern slot;
    int loads = 0;
};

// packageName does three jobs: it names the source folder, the package file and the descriptor
// type the opened package must report, so all three have to agree. minimumItems is a lower bound,
// so adding content does not break the tests.
struct PackageKind { juce::String packageName; int type; juce::String extension; juce::String initName; int minimumItems; };

std::vector<PackageKind> packageKinds()
{
    std::vector<PackageKind> kinds {
        { "Scene Presets", 0, ".bv2scn", "- Init -", 5 },
        { "Drum Kit Presets", 1, ".bv2dmk", "- Init -", 9 },
        { "Master Bus Presets", 2, ".bv2msb", "- Init -", 2 },
        { "Sequencer Patterns", 3, ".bv2seq", "- Empty -", 25 },
    };
    const char* instruments[] = { "Bass Drum", "Snare Drum", "Low Tom", "Hi Tom", "Closed Hi Hat", "Open Hi Hat", "Cymbal" };
    const char* codes[] = { "bd", "sd", "lt", "ht", "ch", "oh", "cy" };
    // Both arrays must keep the same order, since i picks the name, the extension and the type
    // number together: i = 0 gives "Bass Drum Presets", 4, ".bv2bd" and i = 6 gives "Cymbal
    // Presets", 10, ".bv2cy".
    for (int i = 0; i < 7; ++i)
        kinds.push_back ({ juce::String (instruments[i]) + " Presets", 4 + i, juce::String (".bv2") + codes[i], "- Init -", 2 });
    return kinds;
}

// The names of the embedded parameter table when this tree has it; otherwise every name is taken.
struct TableNames : PresetParameterNames
{
    TableNames()
    {
        // parseXML returns null for a file that is missing or does not parse, which leaves both
        // maps empty. Only param elements exactly two levels below the root are read.
        if (auto xml = juce::parseXML (juce::File (BRUMVELT_SOURCE_DIR).getChildFile ("resources/PluginParameters.xml")))
            for (auto* group : xml->getChildIterator())
                for (auto* param : group->getChildWithTagNameIterator ("param"))
                    add (param->getStringAttribute ("name"), param->getIntAttribute ("index"));
        haveTable = ! byName.empty();
    }

    void add (const juce::String& n, int index) { byName[n] = index; byIndex[index] = n; }

    // With a table, an unknown name gives -1. Without one, an unknown name is given a new index
    // and remembered, so asking again returns the same number.
    int getIndexOf (const juce::String& n) const override
    {
        auto it = byName.find (n);
        if (it != byName.end())
            return it->second;
        if (haveTable)
            return -1;
        // The first invented index is 100000, the next 100001; the map grows by one with each new
        // name, so the numbers do not repeat.
        const int index = 100000 + (int) byName.size();
        // The interface makes this method const, yet the new name must be stored. The cast is
        // valid because the table is a non-const member of TableHost.
        const_cast<TableNames*> (this)->add (n, index);
        return index;
    }

    juce::String getParameterName (int index) const override
    {
        auto it = byIndex.find (index);
        return it == byIndex.end() ? juce::String() : it->second;
    }

    bool isDrumMachineTable() const override { return true; }

    std::map<juce::String, int> byName;
    std::map<int, juce::String> byIndex;
    bool haveTable = false;
};

struct TableHost : FakeHost
{
    using FakeHost::FakeHost;
    PresetParameterNames* getPresetParameterNames() override { return &table; }
    TableNames table;
};

// Type 0 opens as scenes, type 3 as patterns and the rest as plain presets. The source is given
// plain pointers to host and engine, so callers declare those first and they are destroyed after
// it.
std::unique_ptr<PackageContent> openPackage (const PackageKind& kind, FakeHost& host, FakePatternHost& engine,
                                             const juce::File& file, const juce::String& key)
{
    if (kind.type == 0)
        return std::make_unique<ScenePackageContent> (&host, "Factory", 0, file, kind.extension, key);
    if (kind.type == 3)
        return std::make_unique<FactoryPatterns> (&host, &engine, file, key);
    return std::make_unique<PresetsPackageContent<Preset>> (&host, "Factory", kind.type, file, kind.extension, key);
}

// A failed ASSERT in here leaves just this helper; the caller's loop goes on to the next kind, and
// the trace tells which one failed.
void checkEveryItemLoads (const PackageKind& kind, const juce::File& file, const juce::String& key)
{
    SCOPED_TRACE (kind.packageName);
    TempFolder temp;
    TableHost host (temp.get());
    FakePatternHost engine;
    auto source = openPackage (kind, host, engine, file, key);
    source->refresh (false);

    ASSERT_TRUE (source->getPackage().isValid());
    EXPECT_EQ (source->getPackage().getDescriptor().type, kind.packageName);
    EXPECT_GE (source->getNumItems(), kind.minimumItems);
    ASSERT_NE (source->findItem (kind.initName), nullptr);

    for (const auto& item : source->getItems())
    {
        SCOPED_TRACE (item->name);
        // Without this, parameters left by the previous item could satisfy the non-empty check
        // below.
        host.state.clear();
        EXPECT_TRUE (source->loadItem (*item));

        if (kind.type == 3)
        {
            EXPECT_EQ (engine.slot.name, item->name);
            // Comparing the two booleans checks both directions: the init pattern must be empty
            // and no other pattern may be.
            EXPECT_EQ (engine.slot.isEmpty(), item->name == kind.initName);
        }
        else if (item->name != kind.initName)
        {
            EXPECT_FALSE (host.state[kind.type].empty());   // every name is one the parameter table knows
        }
    }

    if (kind.type == 0)
    {
        auto& scenes = dynamic_cast<SceneContent&> (*source);
        for (const auto& item : source->getItems())
        {
            const auto scene = scenes.loadScenePreset (item->name);
            // The value is looked up by name through the host's own table, so it also works with
            // invented indices; intSeqOn is checked only when the real table was read.
            EXPECT_EQ (scene.getValueText (host.table.getIndexOf ("Int Seq")), "On") << item->name;
            if (host.table.haveTable)
                EXPECT_TRUE (scene.intSeqOn) << item->name;
            // Pattern 0 may be empty in the init scene alone, whereas pattern 47 needs a name in
            // every scene, the init one included.
            EXPECT_EQ (scene.sequencer.pattern (0).isEmpty(), item->name == kind.initName) << item->name;
            EXPECT_FALSE (scene.sequencer.pattern (47).name.isEmpty());
        }
    }
}

juce::File factorySources()
{
    return juce::File (BRUMVELT_SOURCE_DIR).getChildFile ("tools/packer/factory");
}
} // namespace

// The factory sources in the repository pack into packages whose every item loads.
TEST (FactoryContent, SourcesPackAndEveryItemLoads)
{
    TempFolder temp;
    for (const auto& kind : packageKinds())
    {
        const auto file = temp.get().getChildFile (kind.packageName + ".k48pkg");
        juce::String error;
        // Signing with the test private key and opening with its public key keeps this test
        // independent of the build's key. A failed pack ends the test, with the packer's message
        // in the output.
        ASSERT_TRUE (PackageWriter::packFolder (factorySources().getChildFile (kind.packageName), file,
                                                content_test::testKeys().privateKey, error)) << error;
        checkEveryItemLoads (kind, file, content_test::testKeys().publicKey);
    }
}

// The packages the build made verify with the key compiled into the library.
TEST (FactoryContent, BuiltPackagesVerifyWithTheCompiledInKey)
{
    const juce::File folder (brumveltBuildFactoryFolder());
    for (const auto& kind : packageKinds())
    {
        const auto file = folder.getChildFile (kind.packageName + ".k48pkg");
        // Stops at the first missing package and prints its path, rather than reporting a string
        // of load failures.
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
        checkEveryItemLoads (kind, file, PackageFile::getDefaultPackageKey());
    }
}

TEST (FactoryContent, KitsAndPatternsCoverTheAskedVariety)
{
    TempFolder temp;
    FakeHost host (temp.get());
    FakePatternHost engine;
    const auto file = temp / "patterns.k48pkg";
    juce::String error;
    ASSERT_TRUE (PackageWriter::packFolder (factorySources().getChildFile ("Sequencer Patterns"), file, content_test::testKeys().privateKey, error));
    FactoryPatterns patterns (&host, &engine, file, content_test::testKeys().publicKey);
    // The item list is filled by the scan, so it has to come before getItems.
    patterns.scan (false);

    int shuffled = 0, flams = 0, subSteps = 0, accents = 0;
    for (const auto& item : patterns.getItems())
    {
        ASSERT_TRUE (patterns.loadItem (*item));
        const auto& p = engine.slot;
        // The comparison adds 0 or 1, so a pattern counts once whatever its shuffle amount.
        shuffled += p.shuffle.load() > 0;
        bool flam = false, sub = false, accent = false;
        // Flags are gathered over eight rows and the pattern's own length, then added once per
        // pattern: flams on three steps still raise flams by 1. A step value is a set of bits, so
        // one step can count towards several features.
        for (int row = 0; row < 8; ++row)
            for (int s = 0; s < p.getLength(); ++s)
            {
                const int v = p.track (row).getStep (s);
                flam |= (v & StepFlags::Flam) != 0;
                sub |= (v & (StepFlags::SubSteps2 | StepFlags::SubSteps3 | StepFlags::SubSteps4)) != 0;
                accent |= (v & StepFlags::Accent) != 0;
            }
        flams += flam;
        subSteps += sub;
        accents += accent;
    }
    EXPECT_GE (patterns.getNumItems(), 25);
    EXPECT_GE (shuffled, 4);
    EXPECT_GE (flams, 4);
    EXPECT_GE (subSteps, 3);
    EXPECT_GE (accents, 4);
}

// What the engine builds at start-up: every type's factory package is found and its "- Init -" loads.
TEST (ContentSourceFactory, BuildsEveryTypesSourcesOverTheBuiltPackages)
{
    TempFolder temp;
    TableHost host (temp.get());
    FakePatternHost engine;
    const auto factory = ContentSourceFactory::getBuildFactoryFolder();

    for (int type = 0; type < ContentSourceFactory::numPresetTypes; ++type)
    {
        SCOPED_TRACE (ContentSourceFactory::getPresetTypeName (type));
        auto user = ContentSourceFactory::createUserSource (&host, &engine, type, temp / "user");
        ASSERT_NE (user, nullptr);
        EXPECT_EQ (user->name, "User");
        EXPECT_TRUE (user->isDirectorySource());
        // A prefix test, because the list may name further extensions after the type's own.
        EXPECT_TRUE (user->getFileExtensions().startsWith (ContentSourceFactory::getItemExtension (type)));

        auto source = ContentSourceFactory::createFactorySource (&host, &engine, type, factory);
        ASSERT_NE (source, nullptr);
        EXPECT_EQ (source->name, "Factory");
        EXPECT_TRUE (source->readOnly);
        // Type 0 must be a SceneContent and the other types must not be.
        EXPECT_EQ (dynamic_cast<SceneContent*> (source.get()) != nullptr, type == 0);
        const auto init = source->findItem (type == 3 ? "- Empty -" : "- Init -");
        ASSERT_NE (init, nullptr);
        EXPECT_TRUE (source->loadItem (*init));
    }

    // A folder without the package gives null, not an empty source. Type 11 is one past the last
    // kind, 10, and is refused the same way.
    EXPECT_EQ (ContentSourceFactory::createFactorySource (&host, &engine, 1, temp / "nowhere"), nullptr);
    EXPECT_EQ (ContentSourceFactory::createUserSource (&host, &engine, 11, temp.get()), nullptr);
    // Types 4 and 10 are the first and last instruments, so these two lines pin both ends of the
    // numbering.
    EXPECT_EQ (ContentSourceFactory::getPackageFileName (4), "Bass Drum Presets.k48pkg");
    EXPECT_EQ (ContentSourceFactory::getItemExtension (10), ".bv2cy");
}
