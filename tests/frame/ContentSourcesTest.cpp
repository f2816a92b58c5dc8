/*
 * Runs a whole PluginAudioProcessor on temporary common, user and temp folders and checks how its
 * engine finds, loads, saves and imports presets and patterns. Content is addressed by a type
 * index: each type can have a writable user source and a read-only factory source, and a name is
 * resolved between the two. Tests place any installed packages on disk first, then call start(),
 * load items by name, and read the outcome back from the engine, its parameters or its pattern
 * bank. Tests that depend on queued messages pump them before looking.
 */
#include <gtest/gtest.h>
#include "frame/PluginAudioProcessor.h"
#include "content/ContentSourceFactory.h"
#include "parameters/CheckedWriter.h"
#include "support/TestHelpers.h"
#include "support/NamedItems.h"

#include <functional>
#include <unistd.h>

namespace
{
// Each test gets a new fixture, so no saved kit or copied package carries over to the next. The
// processor is a local of the test body and is therefore destroyed before the tmp member whose
// folders it uses.
class ContentSources : public ::testing::Test
{
protected:
    PluginFolders::Roots roots() const { return { tmp / "common", tmp / "user", tmp / "temp" }; }

    std::unique_ptr<PluginAudioProcessor> start()
    {
        return std::make_unique<PluginAudioProcessor> (juce::AudioProcessor::wrapperType_Undefined, false, roots());
    }

    juce::File installedPresets() const { return tmp / "common/K48 Group/Brumvelt 2/Presets"; }

    // Peak of Output 1 for a block with a few drum notes.
    static float playNotes (PluginAudioProcessor& p)
    {
        // The buffer covers every output channel, since processBlock expects them all, although
        // only channels 0 and 1 are measured. The caller must have called prepareToPlay with a
        // block size of at least 1024.
        juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), 1024);
        buffer.clear();
        juce::MidiBuffer midi;
        // All notes start at sample 0, so the sounds have the whole block in which to rise above
        // the caller's threshold.
        for (int note : { 36, 38, 42 })
            midi.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) 110), 0);
        p.processBlock (buffer, midi);
        return juce::jmax (buffer.getMagnitude (0, 0, 1024), buffer.getMagnitude (1, 0, 1024));
    }

    testing_support::TempFolder tmp;
};

// Nothing is installed under the common data folder, so the packages this build signed are used.
TEST_F (ContentSources, FactoryPackagesFoundAndEveryInitItemLoads)
{
    // The rest of the test relies on this folder, so its absence ends the test here with a clear
    // cause rather than as a missing source for every type.
    ASSERT_TRUE (ContentSourceFactory::getBuildFactoryFolder().isDirectory());

    auto p = start();
    auto& engine = p->getEngine();

    for (int type = 0; type < engine.getNumPresetTypes(); ++type)
    {
        auto* user = engine.getUserContent (type);
        auto* factory = engine.getFactoryContent (type);
        ASSERT_NE (user, nullptr) << type;
        ASSERT_NE (factory, nullptr) << type;
        EXPECT_EQ (user->name, "User");
        EXPECT_FALSE (user->readOnly);
        EXPECT_EQ (factory->name, "Factory");
        EXPECT_TRUE (factory->readOnly);
        EXPECT_EQ (user->owner, engine.getContentHost());

        const auto init = engine.getInitPresetName (type);
        // The item is looked up directly first, because findContentForFile also answers with the
        // factory source for names nobody has, so the next check alone would not prove that the
        // item exists.
        ASSERT_NE (factory->findItem (init), nullptr) << type;
        EXPECT_EQ (engine.findContentForFile (init, type), factory);
        EXPECT_TRUE (testing_support::loadNamedItem (engine, init, type)) << type;

        // Type 3 is patterns. A loaded pattern lands in the selected slot of the bank, so its name
        // is read from there and not from the preset names.
        if (type == 3)
            EXPECT_EQ (engine.getPatternBank().pattern (engine.getSelectedPatternIndex()).name, init);
        else
            EXPECT_EQ (engine.getPresetName (type), init) << type;
    }

    // Type indexes outside the range give null, both above and below it. Patterns are a valid type
    // but have no change detector.
    EXPECT_EQ (engine.getUserContent (11), nullptr);
    EXPECT_EQ (engine.getUserContent (-1), nullptr);
    EXPECT_EQ (engine.getFactoryContent (11), nullptr);
    EXPECT_EQ (engine.getPresetChangeDetector (3), nullptr);
}

TEST_F (ContentSources, EveryFactoryKitSceneAndPatternLoads)
{
    auto p = start();
    auto& engine = p->getEngine();
    // Needed before playNotes can render; the block size matches the 1024 samples it processes.
    p->prepareToPlay (48000.0, 1024);

    // Kits (1) go before scenes (0), so no scene loaded here has started the sequencer while the
    // kits' levels are measured.
    for (int type : { 1, 0 })
    {
        auto* factory = engine.getFactoryContent (type);
        ASSERT_NE (factory, nullptr);
        // These are lower bounds, so adding factory presets does not break the test, while losing
        // some does.
        EXPECT_GE (factory->getNumItems(), type == 1 ? 9 : 5);

        for (const auto& name : factory->getItemNames())
        {
            ASSERT_TRUE (testing_support::loadNamedItem (engine, name, type)) << name;
            EXPECT_EQ (engine.getPresetName (type), name);
            EXPECT_EQ (engine.getCurrentMetadata (type).location, "Factory/" + name);

            // Scenes may start the internal sequencer; a kit is heard through MIDI notes.
            if (type == 1)
                EXPECT_GT (playNotes (*p), 0.01f) << name;
        }
    }

    auto* patterns = engine.getFactoryContent (3);
    ASSERT_NE (patterns, nullptr);
    EXPECT_GE (patterns->getNumItems(), 25);
    auto& manager = engine.getParameterManager();
    const int selected = manager.getIndexOf ("Selected Pattern");
    int slot = 0;

    for (const auto& name : patterns->getItemNames())
    {
        // The slot must be selected before the load, because the load takes no slot and writes to
        // the selected one.
        manager.setIntValue (selected, slot);
        ASSERT_TRUE (testing_support::loadNamedItem (engine, name, 3)) << name;
        EXPECT_EQ (engine.getPatternBank().pattern (slot).name, name);
        // The backup must receive the loaded pattern as well as the live bank.
        EXPECT_EQ (engine.getPatternsBackup().pattern (slot).name, name);
        EXPECT_EQ (engine.getPatternBank().pattern (slot).isEmpty(), name == "- Empty -") << name;
        // Wraps to slot 0 after the last one, so there may be more factory patterns than slots. An
        // overwritten slot does no harm, as each pattern is checked in the same pass that loads
        // it.
        slot = (slot + 1) % PatternBank::numPatterns;
    }
}

TEST_F (ContentSources, InstalledPackagesComeFirstAndMissingOnesGiveNoSource)
{
    installedPresets().createDirectory();
    const auto built = ContentSourceFactory::getBuildFactoryFolder();

    // The copies have to be in place before start(), which is when the processor is given the
    // folders.
    for (auto* file : { "Drum Kit Presets.k48pkg", "Bass Drum Presets.k48pkg" })
        ASSERT_TRUE (built.getChildFile (file).copyFileTo (installedPresets().getChildFile (file)));

    auto p = start();
    auto& engine = p->getEngine();

    for (int type = 0; type < engine.getNumPresetTypes(); ++type)
    {
        // Just the two copied packages, types 1 and 4, yield a factory source. The other types
        // stay null although the build folder has packages for them: there is no fallback for a
        // single type. User sources exist either way.
        EXPECT_EQ (engine.getFactoryContent (type) != nullptr, type == 1 || type == 4) << type;
        EXPECT_NE (engine.getUserContent (type), nullptr) << type;
    }

    EXPECT_TRUE (testing_support::loadNamedItem (engine, "Big Room", 1));
    EXPECT_FALSE (testing_support::loadNamedItem (engine, "- Init -", 2)); // no master-bus package installed
}

TEST_F (ContentSources, UserItemsWinOverFactoryItemsOfTheSameName)
{
    auto p = start();
    auto& engine = p->getEngine();
    auto* user = engine.getUserContent (1);
    auto* factory = engine.getFactoryContent (1);
    ASSERT_NE (factory, nullptr);

    // Saved in lower case on purpose, so that it differs from the factory's "Big Room" in case
    // alone.
    ASSERT_TRUE (user->saveCurrentAs ("big room"));
    EXPECT_TRUE (engine.getUserPresetsFolder (1).getChildFile ("big room.bv2dmk").existsAsFile());

    EXPECT_EQ (engine.findContentForFile ("Big Room", 1), user);   // names compare without case
    EXPECT_EQ (engine.findContentForFile ("Deep Boom", 1), factory);
    // An unknown or empty name resolves to the factory source, so a non-null source does not mean
    // the item exists. Use findContentItemForFile for that, which returns null.
    EXPECT_EQ (engine.findContentForFile ("Nowhere", 1), factory);
    EXPECT_EQ (engine.findContentForFile ("", 1), factory);
    EXPECT_EQ (engine.findContentItemForFile ("Nowhere", 1), nullptr);
    EXPECT_EQ (engine.findContentItemForFile ("Deep Boom", 1)->source, factory);
    EXPECT_FALSE (testing_support::loadNamedItem (engine, "Nowhere", 1));
}

TEST_F (ContentSources, TheUnchangedCurrentPresetIsNotAppliedAgain)
{
    auto p = start();
    auto& engine = p->getEngine();
    auto& manager = engine.getParameterManager();
    const int tune = manager.getIndexOf ("BD Tune");

    // Built in memory with a single parameter value, so the text of that parameter alone shows
    // whether a load was applied or skipped.
    Preset preset;
    preset.name = "Boom";
    preset.metadata.location = "User/Boom";
    preset.addParameterValue (tune, "70");

    engine.loadPresetFromContent (preset, 4, true);
    EXPECT_EQ (manager.getText (tune), "70");

    // Changed behind the detector's back: the same preset chosen again is skipped.
    manager.getParameter (tune)->setText ("20", false);
    engine.loadPresetFromContent (preset, 4, true);
    // Had the preset been applied again, this would read 70.
    EXPECT_EQ (manager.getText (tune), "20");

    // Once the name is marked modified it loads again.
    engine.setPresetName ("*Boom", 4);
    engine.loadPresetFromContent (preset, 4, true);
    EXPECT_EQ (manager.getText (tune), "70");
    // Loading also takes the "*" off the name.
    EXPECT_EQ (engine.getPresetName (4), "Boom");

    // A pending change check also makes it load.
    manager.setText (tune, "30");
    // This edit goes through the manager, unlike the one to 20 above, and so leaves a check
    // pending. The load has to follow while that is still the case.
    ASSERT_TRUE (engine.getPresetChangeDetector (4)->hasPendingChange());
    engine.loadPresetFromContent (preset, 4, true);
    EXPECT_EQ (manager.getText (tune), "70");
}

TEST_F (ContentSources, APatternFromASourceMarksTheSceneAndNotifiesPatternContent)
{
    auto p = start();
    auto& engine = p->getEngine();
    // Lets messages left from start-up run before the callback is set, so they are not recorded as
    // changes made by the load.
    testing_support::pumpMessages (30);

    juce::Array<int> changed;
    engine.contentChangeCallback = [&changed] (int type) { changed.add (type); };

    ASSERT_TRUE (testing_support::loadNamedItem (engine, "Basic Rock", 3));
    // Gives queued notifications time to arrive before the results are read.
    testing_support::pumpMessages (100);

    EXPECT_TRUE (changed.contains (3));
    // A leading "*" marks a modified preset. Loading a pattern alters the current scene, type 0,
    // so the scene's name must gain it.
    EXPECT_TRUE (engine.getPresetName (0).startsWith ("*")) << engine.getPresetName (0);
    // The callback refers to the local array, which is destroyed before the processor because it
    // was declared later. Clearing it here keeps a late notification from touching a dead array.
    engine.contentChangeCallback = nullptr;
}

// A Kessarin file imported into the user's patterns goes through the engine's "KS" map:
// its ride becomes the cymbal, its rim shot is dropped.
TEST_F (ContentSources, SiblingPatternFilesImportThroughTheEnginesMaps)
{
    auto p = start();
    auto& engine = p->getEngine();

    const auto file = tmp / "Groove.ks2seq";
    // Each row has 16 steps, "o" for a hit and "." for a rest. The three rows differ, so a row
    // that ends up on the wrong track shows in the checks below.
    file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<Pattern shuffle=\"0\" rate=\"1/16\" modifier=\"Full\"><Tracks>"
                          "<BD steps=\"o...o...o...o...\"/><RS steps=\"..o...o...o...o.\"/>"
                          "<RD steps=\"o.o.o.o.o.o.o.o.\"/></Tracks></Pattern>");

    auto* user = engine.getUserContent (3);
    EXPECT_EQ (user->getFileExtensions(), DrumMachine::getPatternFileExtensions());
    EXPECT_EQ (DrumMachine::getPatternFileExtensions(), ".bv2seq;.bvptr;.ks2seq;.qv2seq");
    EXPECT_EQ (engine.getProductIndex(), 1);
    EXPECT_EQ (engine.getPatternImportFolder (0).getFileName(), ".ksimport");

    // The import returns the name the item was given, or an empty string on failure. That name is
    // used for the load, not the file's own.
    const auto imported = user->importItemFile (file);
    ASSERT_TRUE (imported.isNotEmpty());

    engine.getParameterManager().setIntValue (engine.getParameterManager().getIndexOf ("Selected Pattern"), 7);
    ASSERT_TRUE (testing_support::loadNamedItem (engine, imported, 3));

    const auto& pattern = engine.getPatternBank().pattern (7);
    // The RD row arrives unchanged on CY, and BD stays on BD. SD is silent, so the RS hits were
    // not moved there.
    EXPECT_EQ (pattern.track (BRUMVELT::CY).toStepText (16), "o.o.o.o.o.o.o.o.");
    EXPECT_EQ (pattern.track (BRUMVELT::BD).toStepText (16), "o...o...o...o...");
    EXPECT_EQ (pattern.track (BRUMVELT::SD).toStepText (16), "................");
}
// Wherever a save, an export or a scan lands, only this writer's own stale temporary files go:
// a user's hidden files that look like temporary ones (a date stamp is 12 hex digits too, and
// the unmarked names of earlier versions cannot be told from them) stay whatever their age,
// and a temporary file of ours that is fresh may be another instance's save in progress.
TEST_F (ContentSources, OnlyOurOwnStaleTemporaryFilesGoWhereSavesExportsAndScansLand)
{
    auto p = start();
    auto& engine = p->getEngine();
    auto* kits = engine.getUserContent (1);
    ASSERT_NE (kits, nullptr);
    const auto kitFolder = engine.getUserPresetsFolder (1);
    const auto documents = tmp / "Documents", desktop = tmp / "Desktop", maps = tmp / "Maps";

    for (const auto& folder : { documents, desktop, maps })
        ASSERT_TRUE (folder.createDirectory());

    // A kit whose file is a link into the user's documents.
    ASSERT_TRUE (kits->saveCurrentAs ("Kick"));
    ASSERT_TRUE (kitFolder.getChildFile ("Kick.bv2dmk").copyFileTo (documents.getChildFile ("Linked.bv2dmk")));
    // The link holds the absolute path of its target; symlink returns 0 on success.
    ASSERT_EQ (::symlink (documents.getChildFile ("Linked.bv2dmk").getFullPathName().toRawUTF8(),
                          kitFolder.getChildFile ("Linked.bv2dmk").getFullPathName().toRawUTF8()), 0);
    // The link was made directly on disk, so a rescan is needed for the source to list it as an
    // item.
    kits->refresh (true);

    // One way of reaching a folder. The folder is where the file really ends up, which for the
    // linked kit is not the folder the save names. act returns whether the operation succeeded.
    struct Landing
    {
        const char* what;
        juce::File folder;
        std::function<bool()> act;
    };

    const Landing landings[] = {
        { "a kit saved in the user's kit folder", kitFolder, [&] { return kits->saveCurrentAs ("Kick"); } },
        { "a kit saved through a link, in the folder it leads to", documents, [&] { return kits->saveCurrentAs ("Linked"); } },
        { "a drum map exported", desktop, [&] { return engine.getDrumMap().saveFile (desktop.getChildFile ("Mine.k48dmmap")); } },
        { "a MIDI CC map exported", maps, [&] { return engine.getMidiControlMap().saveToFile (maps.getChildFile ("Mine")); } },
        { "a rescan of the user's kit folder", kitFolder, [&] { kits->refresh (true); return kits->findItem ("Kick") != nullptr; } },
    };

    // Names close to those of the writer's own temporary files that must still be kept: date
    // stamps, hex digits without the marker, the marker with upper-case digits, and the marker
    // without a leading dot.
    const char* const usersOwn[] = { ".Groove notes.202612161030.tmp", ".thesis.202612160915.tmp", ".letter.202612160800.tmp",
                                     ".Kick.bv2dmk.0123456789ab.tmp", ".Kick.bv2dmk.brumvelt2-unsaved-0123456789AB.tmp",
                                     "Kick.bv2dmk.brumvelt2-unsaved-0123456789ab.tmp" };

    // The user's files and one of ours get this same age, so the name alone decides which of them
    // goes.
    const auto twoHoursAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours (2);

    for (const auto& landing : landings)
    {
        SCOPED_TRACE (landing.what);
        const auto& folder = landing.folder;

        // Two saves of ours killed before their rename leave their temporary files.
        juce::StringArray ours;

        for (int i = 0; i < 2; ++i)
        {
            // The hidden files already present are noted so that the new one can be told apart.
            // The kit folder comes up twice among the landings and still holds the fresh file of
            // the first round.
            auto before = folder.findChildFiles (juce::File::findFiles, false, ".*");
            {
                // The fault lasts for this block only, so the landing below runs normally. The
                // killed save reports failure and leaves its temporary file behind.
                CheckedWriter::ScopedFault fault (CheckedWriter::Fault::killedBeforeRename);
                ASSERT_FALSE (CheckedWriter::replaceWithText (folder.getChildFile ("Killed.bv2dmk"), "killed"));
            }

            for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, ".*"))
                if (! before.contains (f))
                    ours.add (f.getFileName());

            ASSERT_EQ (ours.size(), i + 1);
        }

        for (const auto* name : usersOwn)
            ASSERT_TRUE (folder.getChildFile (name).replaceWithText (juce::String ("mine: ") + name)) << name;

        // Set after the contents are written, since writing would make the files new again.
        for (const auto* name : usersOwn)
            ASSERT_TRUE (folder.getChildFile (name).setLastModificationTime (twoHoursAgo)) << name;

        const auto stale = folder.getChildFile (ours[0]), fresh = folder.getChildFile (ours[1]);
        // Aged only after both killed saves, so that neither of them could already have removed it
        // as stale.
        ASSERT_TRUE (stale.setLastModificationTime (twoHoursAgo));

        ASSERT_TRUE (landing.act());

        // Comparing contents catches a file that was overwritten as well as one that was deleted,
        // as a missing file reads as empty.
        for (const auto* name : usersOwn)
            EXPECT_EQ (folder.getChildFile (name).loadFileAsString(), juce::String ("mine: ") + name) << name;

        EXPECT_FALSE (stale.exists()) << ours[0];
        EXPECT_EQ (fresh.loadFileAsString(), "killed") << ours[1];
    }

    // The linked kit is still listed, and neither the killed saves nor the user's lookalike files
    // appear as kits.
    EXPECT_EQ (kits->getItemNames(), juce::StringArray ("Kick", "Linked"));
}
} // namespace
