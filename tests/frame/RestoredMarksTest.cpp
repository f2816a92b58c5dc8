// A restored state shows the modified marks it was saved with: every preset name and pattern
// name as it showed when the host saved, marked or clean, in a fresh instance. A state written
// before the names kept their marks restores unmarked, as it always did.
#include <gtest/gtest.h>
#include "frame/PluginAudioProcessor.h"
#include "parameters/MessagePump.h"
#include "support/TestHelpers.h"
#include "support/NamedItems.h"

#include <functional>

namespace
{
class RestoredMarks : public ::testing::Test
{
protected:
    // An instance on the data folders of one case.
    std::unique_ptr<PluginAudioProcessor> start (const juce::String& folders = "folders")
    {
        const auto root = tmp / folders;
        auto p = std::make_unique<PluginAudioProcessor> (juce::AudioProcessor::wrapperType_Undefined, false,
                                                         PluginFolders::Roots { root.getChildFile ("common"), root.getChildFile ("user"),
                                                                                root.getChildFile ("temp") });
        parameters_test::pumpMessages();
        return p;
    }

    static void set (Brumvelt& e, const char* name, const juce::String& text)
    {
        auto& m = e.getParameterManager();
        m.setText (m.getIndexOf (name), text);
    }

    // Every name the bars and browsers show: the types' and the patterns'.
    static juce::StringArray shownNames (Brumvelt& e)
    {
        juce::StringArray names;

        for (int type = 0; type < e.getNumPresetTypes(); ++type)
            if (type != 3)
                names.add (juce::String (type) + " " + e.getPresetName (type));

        for (int i = 0; i < PatternBank::numPatterns; ++i)
            names.add ("pattern " + juce::String (i) + " " + e.getPatternBank().pattern (i).name);

        return names;
    }

    static juce::MemoryBlock save (PluginAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    // Steps added to the selected pattern, as the pattern editor adds them.
    static void addSteps (Brumvelt& e)
    {
        auto& pattern = e.getPatternBank().pattern (e.getSelectedPatternIndex());
        pattern.track (BRUMVELT::SD).setStep (4, 3);
        pattern.track (BRUMVELT::SD).setStep (12, 3);
        pattern.markModified();
    }

    testing_support::TempFolder tmp;
};
} // namespace

TEST_F (RestoredMarks, ARestoredStateShowsTheMarksItWasSavedWith)
{
    struct Case
    {
        const char* what;
        std::function<void (Brumvelt&)> work;
        const char* scene; // the scene bar's name when saved
    };

    const Case cases[] = {
        { "a saved scene with steps added", [] (Brumvelt& e) { addSteps (e); }, "*Beat A" },
        { "a saved scene as it was saved", [] (Brumvelt&) {}, "Beat A" },
        { "a sound of the kit and its drum changed", [] (Brumvelt& e) { set (e, "BD Tune", "91"); }, "*Beat A" },
        { "the master bus changed", [] (Brumvelt& e) { set (e, "Master MB Comp B1 Thresh", "-20"); }, "*Beat A" },
        { "the factory's init scene with steps added",
          [] (Brumvelt& e)
          {
              ASSERT_TRUE (testing_support::loadNamedItem (e, "- Init -", 0));
              set (e, "Int Seq", "on");
              parameters_test::pumpMessages();
              addSteps (e);
          },
          "*- Init -" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MemoryBlock state;
        juce::StringArray saved;
        {
            auto first = start (c.what);
            auto& e = first->getEngine();
            set (e, "Int Seq", "on");
            set (e, "Drum Kit Preset", "Kit A");
            set (e, "Master Bus Preset", "Bus A");
            set (e, "Bass Drum Preset", "Kick A");
            e.getPatternBank().pattern (e.getSelectedPatternIndex()).name = "Groove";
            ASSERT_TRUE (e.getUserContent (0)->saveCurrentAs ("Beat A"));
            ASSERT_TRUE (testing_support::loadNamedItem (e, "Beat A", 0));
            parameters_test::pumpMessages();
            c.work (e);
            parameters_test::pumpMessages();
            ASSERT_EQ (e.getPresetName (0), c.scene);
            saved = shownNames (e);
            state = save (*first);
        }

        auto second = start (c.what);
        second->setStateInformation (state.getData(), (int) state.getSize());
        parameters_test::pumpMessages();
        EXPECT_EQ (second->getEngine().getPresetName (0), c.scene);
        EXPECT_EQ (shownNames (second->getEngine()).joinIntoString ("\n"), saved.joinIntoString ("\n"));
        EXPECT_EQ (save (*second), state) << "it saves again as it was restored";

        // Reload goes back to the saved scene, and the marks go with the edits.
        if (juce::String (c.scene) == "*Beat A")
        {
            auto& e = second->getEngine();
            e.reloadCurrentPreset (0);
            parameters_test::pumpMessages();
            for (int type = 0; type < e.getNumPresetTypes(); ++type)
                EXPECT_FALSE (e.getPresetName (type).startsWithChar ('*')) << type;
            for (int i = 0; i < PatternBank::numPatterns; ++i)
                EXPECT_FALSE (e.getPatternBank().pattern (i).name.endsWithChar ('*')) << i;
        }
    }
}

// A state from before: its names carry their marks but nothing says they are kept. It restores
// as it always did, every load's mark stripped (only the scene's check against its saved file
// may mark it).
TEST_F (RestoredMarks, AStateWithoutKeptMarksRestoresUnmarked)
{
    juce::MemoryBlock state;
    {
        auto first = start();
        auto& e = first->getEngine();
        set (e, "Drum Kit Preset", "Kit A");
        ASSERT_TRUE (e.getUserContent (0)->saveCurrentAs ("Beat A"));
        ASSERT_TRUE (testing_support::loadNamedItem (e, "Beat A", 0));
        parameters_test::pumpMessages();
        set (e, "BD Tune", "91");
        parameters_test::pumpMessages();
        ASSERT_EQ (e.getPresetName (1), "*Kit A");
        state = save (*first);
    }

    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    auto* scene = xml->getChildByName ("ParametersState")->getChildByName ("Preset");
    ASSERT_NE (scene, nullptr);
    ASSERT_TRUE (scene->hasAttribute ("marks"));
    scene->removeAttribute ("marks");
    juce::MemoryBlock old;
    juce::AudioProcessor::copyXmlToBinary (*xml, old);

    auto second = start();
    second->setStateInformation (old.getData(), (int) old.getSize());
    parameters_test::pumpMessages();
    auto& e = second->getEngine();
    EXPECT_EQ (e.getPresetName (1), "Kit A");
    EXPECT_EQ (e.getPresetName (4), e.getPresetName (4).trimCharactersAtStart ("*"));
    EXPECT_EQ (e.getPresetName (0).trimCharactersAtStart ("*"), "Beat A");
}
