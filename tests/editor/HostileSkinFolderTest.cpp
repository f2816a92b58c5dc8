// The user's Skins folder made hostile: names that are not UTF-8 (files and theme folders)
// and named pipes with a skin's name, one of them named by the kept state. Listing skips
// them and lists the rest; the editor opens at once with a skin that exists. This program
// runs in the sanitizer run.
#include "EditorTestSupport.h"

#include "content/PackageFile.h"
#include "frame/Brumvelt.h"
#include "support/HostileNames.h"
#include "widgets/PackageSkin.h"

using namespace editor_test;

namespace
{
class HostileSkinFolder : public EditorFixture
{
protected:
    void fillUserSkins()
    {
        const auto user = userSkins();
        user.getChildFile ("Mine").createDirectory();
        ASSERT_TRUE (builtSkin ("editor-night.k48skin").copyFileTo (user.getChildFile ("Mine/Large.k48skin")));
        ASSERT_TRUE (hostile_names::makeFifo (user.getChildFile ("Pipe/1200.k48skin")));
        ASSERT_TRUE (hostile_names::makeFifo (user.getChildFile ("Piped.k48skin")));

        for (const auto& bad : hostile_names::badNames())
        {
            ASSERT_TRUE (hostile_names::writeRaw (user, bad.bytes + ".k48skin")) << bad.what;
            ASSERT_TRUE (hostile_names::writeRaw (user.getChildFile ("Mine"), bad.bytes + ".k48skin")) << bad.what;
            ASSERT_TRUE (hostile_names::makeRawFolder (user, bad.bytes)) << bad.what;
            ASSERT_TRUE (hostile_names::writeRaw (user, bad.bytes + "/1200.k48skin")) << bad.what;
        }
    }

    static std::unique_ptr<juce::XmlElement> stateNaming (BasePlugin& engine, const char* theme, const char* name)
    {
        auto state = engine.createStateXml (0);
        state->removeChildElement (state->getChildByName ("Editor"), true);
        auto* editorState = state->createNewChildElement ("Editor");
        auto* skin = editorState->createNewChildElement ("Skin");
        skin->setAttribute ("theme", theme);
        skin->setAttribute ("name", name);
        return state;
    }
};
} // namespace

TEST_F (HostileSkinFolder, ListingSkipsBadNamesAndPipesAndListsTheRest)
{
    install (SkinSet::defaultOnly);
    fillUserSkins();
    processor = std::make_unique<PluginAudioProcessor> (juce::AudioProcessor::wrapperType_Undefined, false, roots());

    juce::StringArray keys;
    for (const auto& e : scanSkinFolders (BasePluginEditor::getSkinsFolders (engine())))
        keys.add (e.key.theme + "/" + e.key.name);

    EXPECT_EQ (keys.joinIntoString ("|"), "Default/1200|Default/1800|Mine/Large");

    // Opened directly, a pipe with a skin's name is no package: at once, not when a writer comes.
    const auto pipe = userSkins().getChildFile ("Pipe/1200.k48skin");
    EXPECT_FALSE (PackageFile (pipe).isValid());
    PackageSkin skin (pipe, nullptr);
    EXPECT_FALSE (skin.loadDescriptionTree ({}).isValid());
}

// The kept state names a skin that is a named pipe in the user's folder: the editor is made
// and opened at once with the default theme's skin of that name; a good user skin named by
// the state still loads.
TEST_F (HostileSkinFolder, StateNamingAPipeOpensTheEditorWithASkinThatExists)
{
    install (SkinSet::defaultOnly);
    fillUserSkins();

    struct Row
    {
        const char* theme;
        const char* name;
        SkinKey shown;
    };

    const Row rows[] = {
        { "Pipe", "1200", makeSkinKey ("Default", "1200") },
        { ".", "Piped", makeSkinKey ("Default", "1200") },
        { "Mine", "Large", makeSkinKey ("Mine", "Large") },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.theme) + "/" + row.name);
        closeWindow();
        ed = nullptr;
        processor = std::make_unique<PluginAudioProcessor> (juce::AudioProcessor::wrapperType_Undefined, false, roots());
        engine().setStateFromXml (*stateNaming (engine(), row.theme, row.name));

        ed = dynamic_cast<BasePluginEditor*> (engine().getEditor (true));
        ASSERT_NE (ed, nullptr);
        openWindow();
        EXPECT_EQ (ed->getCurrentSkin(), row.shown);
    }
}
