/*
 * Starts whole engines on folder roots inside a temporary folder and checks what start-up, saving
 * and shut-down do on disk and to the state. Files are put in place first, then an instance is
 * started, and the checks read both its getters and the folders it touched. Engines come up either
 * through the audio processor, which gets the roots when built, or bare, where
 * setUpFoldersAndContent has to run before a folder or dump is used. Some tests end one instance
 * before starting the next on the same roots, so what is carried over has to come through a file.
 */
#include "parameters/CheckedWriter.h"
#include <gtest/gtest.h>
#include "frame/PluginAudioProcessor.h"
#include "content/ContentSourceFactory.h"
#include "support/TestHelpers.h"
#include <sys/stat.h>

namespace
{
// The mask drops the file type bits, so a folder whose st_mode is 040700 gives 0700. lstat looks
// at a link itself and not at its target, so a link in the folder's place would not borrow the
// target's mode.
int modeOf (const juce::File& f)
{
    struct stat info {};
    ::lstat (f.getFullPathName().toRawUTF8(), &info);
    return (int) (info.st_mode & 0777);
}

// gtest builds a new fixture object for each test, so no test finds the settings file or dump of
// another. Instances are locals of the test bodies and are therefore gone before tmp is.
class Startup : public ::testing::Test
{
protected:
    PluginFolders::Roots roots() const { return { tmp / "common", tmp / "user", tmp / "temp" }; }

    // Each call is a full start-up on the same roots, so a second call in a test plays the next
    // launch and picks up what is on disk by then.
    std::unique_ptr<PluginAudioProcessor> start()
    {
        return std::make_unique<PluginAudioProcessor> (juce::AudioProcessor::wrapperType_Undefined, false, roots());
    }

    juce::File userData() const { return tmp / "user/K48 Group/Brumvelt 2"; }
    juce::File tempParent() const { return tmp / "temp/K48 Group/Brumvelt 2"; }

    static int indexOf (Brumvelt& engine, const char* name) { return engine.getParameterManager().getIndexOf (name); }
    static juce::String text (Brumvelt& engine, const char* name) { return engine.getParameterManager().getText (indexOf (engine, name)); }
    static void setText (Brumvelt& engine, const char* name, const juce::String& value)
    {
        engine.getParameterManager().setText (indexOf (engine, name), value);
    }

    testing_support::TempFolder tmp;
};

TEST_F (Startup, FoldersAreMadeAndTheTemporaryFolderGoesAtShutDown)
{
    auto p = start();
    auto& engine = p->getEngine();

    EXPECT_TRUE (userData().isDirectory());
    EXPECT_EQ (engine.getUserDataFolder ("UserData"), userData().getFullPathName());
    EXPECT_FALSE ((tmp / "common/K48 Group/Brumvelt 2").exists()); // the factory folder is never made by an instance

    const auto store = userData().getChildFile ("UserStore");
    EXPECT_TRUE (store.isDirectory());

    for (int type = 0; type < engine.getNumPresetTypes(); ++type)
    {
        const auto name = engine.getPresetTypeName (type);
        EXPECT_EQ (engine.getUserDataFolder (name), store.getChildFile (name).getFullPathName()) << name;
        EXPECT_TRUE (store.getChildFile (name).isDirectory()) << name;
        EXPECT_EQ (engine.getPresetSettingsFolder (type), store.getChildFile (name).getChildFile ("settings"));
    }

    for (auto* folder : { ".ksimport", ".bvimport", ".qvimport" })
        EXPECT_TRUE (userData().getChildFile (folder).isDirectory()) << folder;

    // A copy of the path, needed because the engine is gone when the clean-up is checked.
    const auto temp = engine.getInstanceTempFolder();
    ASSERT_TRUE (temp.isDirectory());
    EXPECT_TRUE (temp.isAChildOf (tempParent()));
    // With 0700 on both levels another user can neither open this instance's folder nor list the
    // parent.
    EXPECT_EQ (modeOf (temp), 0700);
    EXPECT_EQ (modeOf (tempParent()), 0700);

    // Something dragged out of the editor, and a link that must not be followed when cleaning up.
    temp.getChildFile ("Basic Rock.mid").replaceWithText ("MThd");
    const auto precious = tmp / "precious.txt";
    precious.replaceWithText ("keep");
    // The link leads to the root of the whole test folder, so a clean-up that went through it
    // would take precious.txt and the user data along.
    ASSERT_EQ (::symlink (tmp.get().getFullPathName().toRawUTF8(), temp.getChildFile ("link").getFullPathName().toRawUTF8()), 0);

    p.reset();

    EXPECT_FALSE (temp.exists());
    // Folders are counted as well as files, so a left-over instance folder would show. The count
    // is also 0 if the parent itself is gone.
    EXPECT_EQ (tempParent().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (precious.loadFileAsString(), "keep");
    EXPECT_FALSE (userData().getChildFile ("Brumvelt 2.dump").exists()); // no dump outside host.exe
}

TEST_F (Startup, TwoInstancesShareDataFoldersButNotTemp)
{
    auto a = start();
    auto b = start();

    EXPECT_EQ (a->getEngine().getUserDataFolder ("UserData"), b->getEngine().getUserDataFolder ("UserData"));
    EXPECT_EQ (a->getEngine().getUserDataFolder ("AppData"), b->getEngine().getUserDataFolder ("AppData"));

    const auto aTemp = a->getEngine().getInstanceTempFolder();
    const auto bTemp = b->getEngine().getInstanceTempFolder();
    EXPECT_NE (aTemp, bTemp);

    // Ending one instance may remove its own folder only, as the other is still running on the
    // folder beside it.
    a.reset();
    EXPECT_FALSE (aTemp.exists());
    EXPECT_TRUE (bTemp.isDirectory());
}

// Three launches on one user folder: the first finds no settings file and saves one with BD Tune
// at 80, the second starts from that file and then removes it, and the third has to be back at the
// factory's 50. The inner scopes end each instance before the next one starts.
TEST_F (Startup, FactoryDefaultThenTheUsersSettingsFile)
{
    {
        auto p = start();
        auto& engine = p->getEngine();

        // The factory default state: its scene, first pattern, routing and drum map.
        EXPECT_EQ (engine.getPresetName (0), "- Init -");
        EXPECT_EQ (engine.getPatternBank().pattern (0).name, "- Init -");
        EXPECT_FALSE (engine.getPatternBank().pattern (0).isEmpty());
        EXPECT_EQ (engine.getPatternBank().pattern (1).name, "- Empty -");
        EXPECT_EQ (text (engine, "Master Out"), "Output 1");
        EXPECT_EQ (text (engine, "BD Out Routing Enabled"), "On");
        EXPECT_EQ (engine.getDrumMap().getInstrumentForNote (36), BRUMVELT::BD);
        EXPECT_EQ (text (engine, "BD Tune"), "50");

        // "Save default state".
        setText (engine, "BD Tune", "80");
        setText (engine, "Master Out", "Output 3");
        engine.getPatternBank().pattern (5).name = "Saved";
        ASSERT_TRUE (engine.saveDefaultState());

        // A later save on a full disk fails and leaves the saved state as it was.
        const auto kept = userData().getChildFile ("Brumvelt 2.ini").loadFileAsString();
        setText (engine, "BD Tune", "20");
        // Declared after p and so destroyed before it, which means that the fault is lifted by the
        // time the instance shuts down.
        CheckedWriter::ScopedFault fault (CheckedWriter::Fault::syncFails);
        EXPECT_FALSE (engine.saveDefaultState());
        EXPECT_EQ (userData().getChildFile ("Brumvelt 2.ini").loadFileAsString(), kept);
    }

    const auto settings = userData().getChildFile ("Brumvelt 2.ini");
    ASSERT_TRUE (settings.existsAsFile());
    EXPECT_TRUE (settings.loadFileAsString().startsWith ("<?xml"));

    {
        auto p = start();
        auto& engine = p->getEngine();
        EXPECT_EQ (text (engine, "BD Tune"), "80");
        EXPECT_EQ (text (engine, "Master Out"), "Output 3");
        EXPECT_EQ (engine.getPatternBank().pattern (5).name, "Saved");

        // The values the host sees as defaults are the started ones; no type shows as modified.
        const int tune = indexOf (engine, "BD Tune");
        // The initial value has to follow the settings file, here 80, and not the factory's 50.
        EXPECT_FLOAT_EQ (engine.getParameterManager().getInitialNormalisedValue (tune),
                         engine.getParameterManager().getParameter (tune)->getNormalisedValue());
        // A leading '*' marks a preset as modified, and loading the settings must not count as an
        // edit.
        for (int type = 0; type < engine.getNumPresetTypes(); ++type)
            EXPECT_FALSE (engine.getPresetName (type).startsWithChar ('*')) << type;

        // "Restore default state": the file goes and the factory default is back at once.
        engine.restoreDefaultState();
        EXPECT_FALSE (settings.exists());
        EXPECT_EQ (text (engine, "BD Tune"), "50");
        EXPECT_EQ (text (engine, "Master Out"), "Output 1");
    }

    auto p = start();
    EXPECT_EQ (text (p->getEngine(), "BD Tune"), "50");
}

// The file holds a drum map and nothing else. That map replaces the factory's as a whole and is
// not merged into it: 60 becomes SD, while 38, which is SD in the factory map, has no instrument
// any more and answers -1. Parts the file leaves out keep their factory state.
TEST_F (Startup, AHandWrittenSettingsFileOverridesOnlyWhatItHolds)
{
    userData().createDirectory();
    userData().getChildFile ("Brumvelt 2.ini").replaceWithText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<PluginState application=\"Brumvelt 2\">"
        "<DrumMap application=\"Brumvelt 2\"><assign midiNote=\"60\" instrument=\"SD\"/></DrumMap>"
        "</PluginState>");

    auto p = start();
    auto& engine = p->getEngine();

    EXPECT_EQ (engine.getDrumMap().getInstrumentForNote (60), BRUMVELT::SD);
    EXPECT_EQ (engine.getDrumMap().getInstrumentForNote (38), -1);
    EXPECT_EQ (engine.getPresetName (0), "- Init -"); // the factory scene stays
}

// A settings file that does not parse, or holds a document of another product, applies no
// scene; another product's document still gives its drum map, as every state document does.
TEST_F (Startup, BadSettingsFilesLeaveTheFactoryDefault)
{
    struct Row
    {
        const char* content;
        // True if the row's own drum map is expected, with SD on 60 and nothing on 38; false if
        // the factory map has to stay, with SD on 38 and nothing on 60.
        bool givesDrumMap;
    };

    // The rows are plain text, a document that breaks off with its elements still open, a
    // well-formed document of another product, and one with a document type declaration. Only the
    // third gives its drum map, and its scene called Other must still be passed over.
    const Row rows[] = {
        { "not xml at all", false },
        { "<?xml version=\"1.0\"?><PluginState application=\"Brumvelt 2\"><ParametersState>", false },
        { "<?xml version=\"1.0\"?><PluginState application=\"Other Product\"><DrumMap><assign midiNote=\"60\" instrument=\"SD\"/></DrumMap>"
          "<ParametersState><Preset name=\"Other\"/></ParametersState></PluginState>", true },
        { "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"b\">]><PluginState application=\"Brumvelt 2\"/>", false },
    };

    for (const auto& row : rows)
    {
        const juce::String content (row.content);
        userData().createDirectory();
        const auto settings = userData().getChildFile ("Brumvelt 2.ini");
        settings.replaceWithText (content);

        auto p = start();
        auto& engine = p->getEngine();
        EXPECT_EQ (engine.getDrumMap().getInstrumentForNote (38), row.givesDrumMap ? -1 : BRUMVELT::SD) << content;
        EXPECT_EQ (engine.getDrumMap().getInstrumentForNote (60), row.givesDrumMap ? BRUMVELT::SD : -1) << content;
        EXPECT_EQ (engine.getPresetName (0), "- Init -") << content;
        EXPECT_EQ (settings.loadFileAsString(), content); // never rewritten behind the user's back
    }
}

// Bare engines are used here, so the dump is written and restored just where the test calls for
// it. The first engine is gone before the second is set up, so the 30 has to travel through the
// file.
TEST_F (Startup, DumpRoundTripsTheState)
{
    {
        Brumvelt engine;
        engine.setUpFoldersAndContent (roots());
        engine.getParameterManager().setText (engine.getParameterManager().getIndexOf ("SD Tune"), "30");
        engine.writeStateDump();
    }

    const auto dump = userData().getChildFile ("Brumvelt 2.dump");
    ASSERT_TRUE (dump.existsAsFile());
    EXPECT_TRUE (dump.loadFileAsString().contains ("<PluginState application=\"Brumvelt 2\">"));

    Brumvelt engine;
    engine.setUpFoldersAndContent (roots());
    engine.restoreStateDump();
    EXPECT_EQ (engine.getParameterManager().getText (engine.getParameterManager().getIndexOf ("SD Tune")), "30");
}

// The whole name is compared without regard to case, so host.exe.bak, which only begins with the
// right name, is refused.
TEST_F (Startup, HostExeIsRecognisedInAnyCase)
{
    EXPECT_TRUE (PluginFolders::isHostExeName ("HOST.exe"));
    EXPECT_TRUE (PluginFolders::isHostExeName ("host.EXE"));
    EXPECT_FALSE (PluginFolders::isHostExeName ("host.exe.bak"));
    EXPECT_FALSE (BasePlugin::isHostExeProcess()); // this test program
}

TEST_F (Startup, TheEditorsElementIsKeptInItsPlace)
{
    auto p = start();
    auto& engine = p->getEngine();

    auto state = engine.createStateXml (0);
    ASSERT_NE (state, nullptr);
    auto* factoryEditor = state->getChildByName ("Editor");
    ASSERT_NE (factoryEditor, nullptr);
    EXPECT_EQ (factoryEditor->getStringAttribute ("systemScale"), "1.0");

    // A host's project brings its own editor state: its parts come back unchanged, before the
    // drum map, with the view values the parameters hold now (it brought none of its own).
    auto* custom = new juce::XmlElement ("Editor");
    custom->setAttribute ("systemScale", "2.5");
    custom->createNewChildElement ("Skin")->setAttribute ("theme", "Night");
    auto* browsers = custom->createNewChildElement ("Browsers");
    browsers->setAttribute ("mark", "kept");
    // The state takes ownership of the new element and deletes the one it replaces, so
    // factoryEditor must not be used after this.
    state->replaceChildElement (factoryEditor, custom);

    engine.setStateFromXml (*state);
    // Changed after the restore, so the Strip checked at the end can only come from the live
    // parameter and not from the document that was brought in.
    engine.getParameterManager().setText (engine.getParameterManager().getIndexOf ("View Mode"), "Strip");
    auto again = engine.createStateXml (0);

    juce::StringArray tags;
    for (auto* child : again->getChildIterator())
        tags.add (child->getTagName());

    ASSERT_TRUE (tags.contains ("Editor"));
    // indexOf gives -1 for a missing tag, and -1 + 1 would match a DrumMap at 0, hence the ASSERT
    // before it.
    EXPECT_EQ (tags.indexOf ("Editor") + 1, tags.indexOf ("DrumMap"));

    auto* editor = again->getChildByName ("Editor");
    juce::StringArray editorTags;
    for (auto* child : editor->getChildIterator())
        editorTags.add (child->getTagName());

    // The project brought Skin and Browsers only; Preset is put between them when the state is
    // made.
    EXPECT_EQ (editorTags.joinIntoString (","), "Skin,Preset,Browsers");
    EXPECT_EQ (editor->getStringAttribute ("systemScale"), "2.5");
    EXPECT_EQ (editor->getChildByName ("Skin")->getStringAttribute ("theme"), "Night");
    EXPECT_EQ (editor->getChildByName ("Browsers")->getStringAttribute ("mark"), "kept");
    EXPECT_TRUE (editor->getChildByName ("Preset")->isEquivalentTo (engine.createPresetXml (30).get(), false));
    EXPECT_TRUE (editor->getChildByName ("Preset")->toString().contains ("<param name=\"View Mode\" value=\"Strip\"/>"));
}
} // namespace

namespace
{
// An engine of the single default preset type (not the drum machine).
struct PlainEngine : BasePlugin
{
    PlainEngine() : BasePlugin (nullptr) {}
    // Delivery is stopped in this destructor and not left to the base's, because once this body
    // and the members are done, virtual calls no longer reach the overrides below.
    ~PlainEngine() override { stopDeferredDelivery(); }
    juce::String getPluginName() const override { return "Plain"; }
    juce::String getProductCode() const override { return "Plain1"; }
    juce::String getCategory() const override { return "Test"; }
    juce::String getVersion() const override { return "1.0"; }
    juce::String getWebPage() const override { return {}; }
    juce::String getYear() const override { return "2026"; }
    juce::String getBuildDate() const override { return "2026-01-01"; }
    bool usesDefaultPresetType() const override { return true; }
    juce::String getPresetFileExtension (int) const override { return ".plain"; }
};

TEST_F (Startup, AnEngineOfTheDefaultTypeMakesItsOwnSources)
{
    const auto factoryFolder = tmp / "common/K48 Group/Plain/Presets";
    factoryFolder.createDirectory();
    // The package has to be there before the set-up looks for it, and under a name with "Factory"
    // in it: its own name, Drum Kit Presets, would not match the pattern.
    ASSERT_TRUE (ContentSourceFactory::getBuildFactoryFolder().getChildFile ("Drum Kit Presets.k48pkg")
                     .copyFileTo (factoryFolder.getChildFile ("Plain Factory Pack.k48pkg")));

    PlainEngine engine;
    engine.setUpFoldersAndContent (roots());

    const auto presets = tmp / "user/K48 Group/Plain/UserStore/Presets";
    EXPECT_EQ (engine.getUserDataFolder ("UserPresets"), presets.getFullPathName());
    EXPECT_TRUE (presets.isDirectory());
    EXPECT_EQ (engine.getUserPresetsFolder (0), presets);
    ASSERT_NE (engine.getUserContent (0), nullptr);
    EXPECT_EQ (engine.getUserContent (0)->name, "User");
    ASSERT_NE (engine.getFactoryContent (0), nullptr); // found as "*Factory*.k48pkg"
    EXPECT_TRUE (engine.getFactoryContent (0)->readOnly);
    EXPECT_NE (engine.getPresetChangeDetector (0), nullptr);
    // Only type 0 exists here, and an index past it gives null rather than the first type's
    // content.
    EXPECT_EQ (engine.getUserContent (1), nullptr);
    EXPECT_EQ (engine.getNumHostSlots(), 0); // the type has no ids to offer the host
}
} // namespace

namespace
{
struct BranchBuild : Brumvelt
{
    explicit BranchBuild (const char* b) : branch (b) {}
    juce::String getBranch() const override { return branch; }
    // Initialised after the Brumvelt base, and a virtual call made while that base is being built
    // would not reach getBranch here. The branch therefore counts only for what is decided later,
    // as in setUpFoldersAndContent.
    const juce::String branch;
};

// A folder named like the build identifier takes over the user's data, while the developer
// log stays in the product's own folder.
TEST_F (Startup, BuildFolderTakesTheUsersDataButNotTheLog)
{
    const auto buildFolder = userData().getChildFile ("3AAF594F");
    ASSERT_TRUE (buildFolder.createDirectory());
    // The two markers disagree: developer mode comes out as on, so the one that counts is in the
    // build folder and not the "no" in the product's folder.
    buildFolder.getChildFile ("superpowers").replaceWithText ("enabled");
    userData().getChildFile ("superpowers").replaceWithText ("no");

    BranchBuild engine ("feature/drums");
    engine.setUpFoldersAndContent (roots());

    EXPECT_EQ (engine.getUserDataFolder ("UserData"), buildFolder.getFullPathName());
    EXPECT_EQ (engine.getSettingsFile(), buildFolder.getChildFile ("Brumvelt 2.ini"));
    EXPECT_TRUE (buildFolder.getChildFile ("UserStore").isDirectory());
    EXPECT_TRUE (engine.isDeveloperModeEnabled());
    ASSERT_NE (engine.getDeveloperLog(), nullptr);
    EXPECT_EQ (engine.getDeveloperLog()->getLogFile().getParentDirectory(), userData());
    EXPECT_TRUE (engine.getDeveloperLog()->getLogFile().getFileName().startsWith ("Brumvelt 2Log_"));

    // The master branch never runs in developer mode, whatever the marker says.
    BranchBuild master ("MASTER");
    master.setUpFoldersAndContent (roots());
    // The build folder's marker still says "enabled" here, so it is the branch alone that turns
    // the mode off, and the name is matched although it is in capitals.
    EXPECT_FALSE (master.isDeveloperModeEnabled());
    EXPECT_EQ (master.getDeveloperLog(), nullptr);
}
} // namespace

namespace
{
TEST (DrumMachineSetUp, AControllerLearnEndsADrumMapLearn)
{
    Brumvelt engine;
    auto& manager = engine.getParameterManager();
    // The two kinds of learn exclude each other: parameter 292 is switched on first, and beginning
    // a controller learn has to switch it off again.
    manager.setText (292, "true");
    ASSERT_TRUE (manager.getBoolValue (292));

    engine.getMidiControlMap().beginLearn (manager.getParameter (manager.getIndexOf ("BD Tune")));
    EXPECT_FALSE (manager.getBoolValue (292));
    engine.getMidiControlMap().endLearn();
}
} // namespace
