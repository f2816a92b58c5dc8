#include "DrumEditorTestSupport.h"

#include "content/ContentSourceFactory.h"
#include "content/PackageFile.h"
#include "content/PackageSignature.h"
#include "content/PackageTestKeys.h"
#include "content/PackageWriter.h"
#include "support/NamedItems.h"

#include <cstdlib>

// A machine where a build was installed (its factory packages and skins in the common data
// folder) and another build of the product runs from its build tree with
// BRUMVELT_COMMON_DATA_ROOT naming that folder. Content signed by the other build cannot be
// read here: this build opens its editor with the factory skin it made and lists the factory
// scenes it packed. Content it can read (signed with its own key) is taken from the
// installation, as before.
namespace
{
using namespace drum_editor_test;

constexpr const char* environment[] = { "BRUMVELT_COMMON_DATA_ROOT", "BRUMVELT_USER_DATA_ROOT", "BRUMVELT_TEMP_ROOT",
                                        "BRUMVELT_NO_BUILD_TREE_CONTENT" };

// The package as another build would have made it: the same content, signed with its key.
void installSignedWith (const juce::File& package, const juce::File& target, const juce::String& privateKey)
{
    ASSERT_TRUE (target.getParentDirectory().createDirectory());

    if (privateKey.isEmpty())
    {
        ASSERT_TRUE (package.copyFileTo (target));
        return;
    }

    juce::ZipFile outer (package);
    std::unique_ptr<juce::InputStream> in (outer.createStreamForEntry (outer.getIndexOfFileName ("content")));
    ASSERT_NE (in, nullptr) << package.getFullPathName();
    juce::MemoryBlock inner;
    in->readIntoMemoryBlock (inner);
    ASSERT_TRUE (PackageWriter::writePackage (target, inner, PackageSignature::sign (inner.getData(), inner.getSize(), privateKey)));
}

class InstalledByAnotherBuild : public DrumEditorFixture
{
protected:
    void SetUp() override
    {
        for (auto* name : environment)
            if (auto* value = std::getenv (name))
                saved.set (name, value);

        ::unsetenv ("BRUMVELT_NO_BUILD_TREE_CONTENT");
        ::setenv ("BRUMVELT_COMMON_DATA_ROOT", (tmp / "opt").getFullPathName().toRawUTF8(), 1);
        ::setenv ("BRUMVELT_USER_DATA_ROOT", (tmp / "home").getFullPathName().toRawUTF8(), 1);
        ::setenv ("BRUMVELT_TEMP_ROOT", (tmp / "tmp").getFullPathName().toRawUTF8(), 1);

        for (auto* folder : { "opt", "home", "tmp" })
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

    juce::File installedPresets() const { return tmp / "opt/K48 Group/Brumvelt 2/Presets"; }
    juce::File installedSkins() const { return tmp / "opt/K48 Group/Brumvelt 2/Skins"; }

    // The instance as the plug-in starts it, its folders from the environment, and its window.
    void startFromEnvironment()
    {
        processor = std::make_unique<PluginAudioProcessor> (juce::AudioProcessor::wrapperType_Undefined, false,
                                                            PluginFolders::Roots::fromEnvironment());
        ed = dynamic_cast<DrumMachineEditor*> (engine().getEditor (true));
        ASSERT_NE (ed, nullptr);
        window.reset (processor->createEditor());
    }

    juce::StringPairArray saved;
};

TEST_F (InstalledByAnotherBuild, ABuildRunFromItsTreeShowsItsSkinAndScenesAndTakesTheInstallationItCanRead)
{
    const auto builtPresets = ContentSourceFactory::getBuildFactoryFolder();
    const juce::File builtSkins (BRUMVELT_FACTORY_SKINS_DIR);
    ASSERT_TRUE (ContentSourceFactory::runsFromBuildTree());

    const auto builtScenes = ContentSourceFactory::createFactorySource (nullptr, nullptr, 0, builtPresets);
    ASSERT_NE (builtScenes, nullptr);
    const auto sceneNames = builtScenes->getItemNames();
    ASSERT_FALSE (sceneNames.isEmpty());

    struct Case
    {
        const char* what;
        juce::String privateKey;   // empty: this build's own packages, copied
        bool everything;           // every package and skin, or only the scenes and the design-width skin
        bool installationUsed;
    };

    const Case cases[] = {
        { "every package and skin signed by another build", content_test::otherKeys().privateKey, true, false },
        { "the scenes and one skin signed by another build", content_test::otherKeys().privateKey, false, false },
        { "the scenes and one skin of this build", {}, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        window.reset();
        processor.reset();
        ASSERT_TRUE ((tmp / "opt/K48 Group").deleteRecursively());

        for (const auto& f : builtPresets.findChildFiles (juce::File::findFiles, false, "*.k48pkg"))
            if (c.everything || f.getFileName() == ContentSourceFactory::getPackageFileName (0))
                installSignedWith (f, installedPresets().getChildFile (f.getFileName()), c.privateKey);

        for (const auto& f : builtSkins.findChildFiles (juce::File::findFiles, true, "*.k48skin"))
            if (c.everything || f == factorySkin())
                installSignedWith (f, installedSkins().getChildFile (f.getRelativePathFrom (builtSkins)), c.privateKey);

        ASSERT_FALSE (HasFatalFailure());

        // What another build installed cannot be read with this build's key.
        const auto installedScenes = installedPresets().getChildFile (ContentSourceFactory::getPackageFileName (0));
        const auto installedSkin = installedSkins().getChildFile ("Default/1372.k48skin");
        EXPECT_EQ (PackageFile (installedScenes).isValid(), c.installationUsed);
        EXPECT_EQ (PackageFile (installedSkin).isValid(), c.installationUsed);

        startFromEnvironment();
        ASSERT_FALSE (HasFatalFailure());

        // The skinned editor at the factory skin's design width, from the skin it can read.
        ASSERT_TRUE (waitUntil ([&] { return ed->getGuiRoot() != nullptr || ed->getSkinErrorAlert() != nullptr; }));
        ASSERT_EQ (ed->getSkinErrorAlert(), nullptr) << ed->getSkinErrorAlert()->getMessageText();
        ASSERT_NE (ed->getGuiRoot(), nullptr);
        EXPECT_EQ (ed->getCurrentSkin(), makeSkinKey ("Default", "1372"));
        EXPECT_EQ (ed->getSkinFile (ed->getCurrentSkin()), c.installationUsed ? installedSkin : factorySkin());
        EXPECT_EQ (window->getWidth(), 1372);

        // The factory scenes, each one loadable.
        auto* scenes = engine().getFactoryContent (0);
        ASSERT_NE (scenes, nullptr);
        EXPECT_EQ (scenes->getItemNames(), sceneNames);

        for (const auto& name : sceneNames)
        {
            EXPECT_TRUE (testing_support::loadNamedItem (engine(), name, 0)) << name;
            EXPECT_EQ (engine().getPresetName (0), name);
        }

        // An installation of the scenes only leaves the kits without a factory source; this
        // build's own packages hold them all.
        EXPECT_EQ (engine().getFactoryContent (1) == nullptr, c.installationUsed);
    }
}
} // namespace
