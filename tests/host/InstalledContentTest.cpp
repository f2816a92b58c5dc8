#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include "content/PackageFile.h"
#include "content/PackageSignature.h"
#include "content/PackageTestKeys.h"
#include "content/PackageWriter.h"
#include "frame/PluginAudioProcessor.h"
#include "support/TestHelpers.h"

#include <cstdlib>

// The plug-in as a user installs it: the factory content put in place by the build's install
// rules (under a temporary root), the VST3 bundle copied away from the build tree, and the build
// tree's own factory folders out of reach. The editor opens with the factory skin and the kit
// presets are the factory ones; with nothing installed, neither is found. Content that another
// build installed (signed with its own key) is what the installed copy reads all the same: it
// never reaches into the folder it was built in, so the skin it cannot read shows nothing; a
// program run from this build tree reads the build's own content instead.
namespace
{
constexpr const char* environment[] = { "BRUMVELT_COMMON_DATA_ROOT", "BRUMVELT_USER_DATA_ROOT", "BRUMVELT_TEMP_ROOT",
                                        "BRUMVELT_NO_BUILD_TREE_CONTENT", "DESTDIR" };

juce::StringArray factoryKitNames()
{
    juce::StringArray names;
    const auto folder = juce::File (BRUMVELT_SOURCE_DIR).getChildFile ("tools/packer/factory/Drum Kit Presets");

    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.bv2dmk"))
        names.add (f.getFileNameWithoutExtension());

    return names;
}

struct Case
{
    const char* name;
    bool installed;
    bool byAnotherBuild;   // every installed package signed again with another key, and the build tree within reach
};

const Case cases[] = {
    { "Installed", true, false },
    { "NothingInstalled", false, false },
    { "InstalledByAnotherBuild", true, true },
};

// The package as another build would have made it: the same content, signed with its key.
void signAgain (const juce::File& package, const juce::String& privateKey)
{
    juce::MemoryBlock inner;
    {
        juce::ZipFile outer (package);
        std::unique_ptr<juce::InputStream> in (outer.createStreamForEntry (outer.getIndexOfFileName ("content")));
        ASSERT_NE (in, nullptr) << package.getFullPathName();
        in->readIntoMemoryBlock (inner);
    }
    ASSERT_TRUE (PackageWriter::writePackage (package, inner, PackageSignature::sign (inner.getData(), inner.getSize(), privateKey)));
}

class InstalledContent : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        for (auto* name : environment)
            if (auto* value = std::getenv (name))
                saved.set (name, value);

        if (GetParam().byAnotherBuild)
            ::unsetenv ("BRUMVELT_NO_BUILD_TREE_CONTENT");
        else
            ::setenv ("BRUMVELT_NO_BUILD_TREE_CONTENT", "1", 1);
        ::setenv ("BRUMVELT_COMMON_DATA_ROOT", commonRoot().getFullPathName().toRawUTF8(), 1);
        ::setenv ("BRUMVELT_USER_DATA_ROOT", (tmp / "user").getFullPathName().toRawUTF8(), 1);
        ::setenv ("BRUMVELT_TEMP_ROOT", (tmp / "temp").getFullPathName().toRawUTF8(), 1);

        for (auto* folder : { "user", "temp" })
            ASSERT_TRUE ((tmp / folder).createDirectory());
    }

    void TearDown() override
    {
        for (auto* name : environment)
        {
            if (saved.containsKey (name))
                ::setenv (name, saved[name].toRawUTF8(), 1);
            else
                ::unsetenv (name);
        }
    }

    // Where the install rules put the machine-wide data, below the install root.
    juce::File commonRoot() const
    {
        return (tmp / "root").getChildFile (juce::String (BRUMVELT_INSTALL_COMMON_DATA_ROOT).trimCharactersAtStart ("/"));
    }

    juce::File productFolder() const { return commonRoot().getChildFile ("K48 Group/Brumvelt 2"); }

    // The install a user runs, staged below a temporary root.
    void install()
    {
        ::setenv ("DESTDIR", (tmp / "root").getFullPathName().toRawUTF8(), 1);
        juce::ChildProcess cmake;
        ASSERT_TRUE (cmake.start (juce::StringArray { BRUMVELT_CMAKE_COMMAND, "--install", BRUMVELT_BUILD_DIR }));
        const auto output = cmake.readAllProcessOutput();
        ASSERT_TRUE (cmake.waitForProcessToFinish (120000)) << output;
        ASSERT_EQ (cmake.getExitCode(), 0u) << output;
        ::unsetenv ("DESTDIR");
    }

    testing_support::TempFolder tmp;
    juce::StringPairArray saved;
};

TEST_P (InstalledContent, EditorSkinAndKitPresetsComeFromTheInstallation)
{
    const auto& c = GetParam();

    if (c.installed)
    {
        install();
        ASSERT_FALSE (HasFatalFailure());
        ASSERT_FALSE (productFolder().getChildFile ("Presets").findChildFiles (juce::File::findFiles, false, "*.k48pkg").isEmpty());
        ASSERT_TRUE (productFolder().getChildFile ("Skins/Default/1372.k48skin").existsAsFile());
    }

    if (c.byAnotherBuild)
    {
        for (const auto& f : productFolder().findChildFiles (juce::File::findFiles, true, "*.k48*"))
        {
            signAgain (f, content_test::otherKeys().privateKey);
            ASSERT_FALSE (HasFatalFailure());
        }

        ASSERT_FALSE (PackageFile (productFolder().getChildFile ("Skins/Default/1372.k48skin")).isValid());
    }

    // The plug-in away from the build tree.
    const auto bundle = (tmp / "plugins").getChildFile ("Brumvelt 2.vst3");
    ASSERT_TRUE (juce::File (BRUMVELT_VST3_BUNDLE).copyDirectoryTo (bundle));

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());
    ASSERT_FALSE (found.isEmpty()) << bundle.getFullPathName();
    juce::String error;
    auto plugin = format.createInstanceFromDescription (*found.getFirst(), 48000.0, 256, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->prepareToPlay (48000.0, 256);

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        juce::DocumentWindow window ("host", juce::Colours::black, juce::DocumentWindow::allButtons);
        window.setUsingNativeTitleBar (false);
        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);
        testing_support::pumpMessages (300);

        // The factory skin at its design width, at one of the heights its pictures show (with the
        // internal sequencer shown or hidden).
        const auto dataFolder = juce::File (BRUMVELT_TEST_DATA_DIR).getChildFile ("drum_editor");
        const auto withSequencer = juce::ImageFileFormat::loadFrom (dataFolder.getChildFile ("ViewSynth.png"));
        const auto withoutSequencer = juce::ImageFileFormat::loadFrom (dataFolder.getChildFile ("IntSeqOff.png"));
        ASSERT_TRUE (withSequencer.isValid() && withoutSequencer.isValid());

        if (c.installed && ! c.byAnotherBuild)
        {
            EXPECT_EQ (editor->getWidth(), withSequencer.getWidth());
            EXPECT_TRUE (editor->getHeight() == withSequencer.getHeight() || editor->getHeight() == withoutSequencer.getHeight())
                << editor->getHeight();
        }
        else
            EXPECT_NE (editor->getWidth(), withSequencer.getWidth());

        window.clearContentComponent();
        editor.reset();
        testing_support::pumpMessages (30);
    }

    plugin->releaseResources();
    plugin.reset();
    testing_support::pumpMessages (30);

    // The same sources in this program, under the same environment: the kit presets.
    PluginAudioProcessor processor (juce::AudioProcessor::wrapperType_Undefined, false, PluginFolders::Roots::fromEnvironment());
    auto* kits = processor.getEngine().getFactoryContent (1);

    if (! c.installed)
    {
        EXPECT_TRUE (kits == nullptr || kits->getNumItems() == 0);
        return;
    }

    ASSERT_NE (kits, nullptr);
    const auto expected = factoryKitNames();
    ASSERT_FALSE (expected.isEmpty());
    const auto listed = kits->getItemNames();

    for (const auto& name : expected)
        EXPECT_TRUE (listed.contains (name)) << name << " (listed: " << listed.joinIntoString (", ") << ")";
}

INSTANTIATE_TEST_SUITE_P (Cases, InstalledContent, ::testing::ValuesIn (cases),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
