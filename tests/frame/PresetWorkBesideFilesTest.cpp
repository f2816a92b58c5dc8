#include <gtest/gtest.h>
#include "frame/PluginAudioProcessor.h"
#include "parameters/BoundedXml.h"
#include "support/ReaderPark.h"
#include "support/TestHelpers.h"
#include "RestoresBesidePresetWork.h"
#include "support/NamedItems.h"

#include <atomic>
#include <functional>
#include <thread>

namespace
{
// An instance over a user folder of its own with two saved scenes, Alpha and Big.
class PresetWorkBesideFiles : public ::testing::Test
{
protected:
    PresetWorkBesideFiles()
    {
        PluginFolders::Roots roots { tmp / "common", tmp / "user", tmp / "temp" };
        processor = std::make_unique<PluginAudioProcessor> (juce::AudioProcessor::wrapperType_Undefined, false, roots);
        BoundedXml::setReadObserver (&ReaderPark::observe);
    }

    ~PresetWorkBesideFiles() override
    {
        BoundedXml::setReadObserver (nullptr);
        ReaderPark::get().armed = false;
        processor.reset();
    }

    Brumvelt& engine() { return processor->getEngine(); }
    ParameterManager& parameters() { return engine().getParameterManager(); }
    void setTune (const char* text) { parameters().setText (parameters().getIndexOf ("BD Tune"), text); }
    juce::String tune() { return parameters().getText (parameters().getIndexOf ("BD Tune")); }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        return state;
    }

    void restore (const juce::MemoryBlock& state) { processor->setStateInformation (state.getData(), (int) state.getSize()); }

    testing_support::TempFolder tmp;
    std::unique_ptr<PluginAudioProcessor> processor;
};

// A load that reads a scene file holds no lock while it reads: a host's restore and save on
// their own thread run to their end while the load is held inside the reader, and the load then
// still applies its scene whole. Each way a scene file is read beside the host: a browser's
// load, a learnt "Preset Next", and a restore whose scene is compared with the saved one.
TEST_F (PresetWorkBesideFiles, RestoresAndSavesRunWhileASceneFileIsRead)
{
    auto* user = engine().getUserContent (0);
    ASSERT_NE (user, nullptr);

    // Only the user's scenes are stepped through: Alpha, then Big.
    engine().getFactoryContent (0)->enabled = false;
    {
        const juce::ScopedLock sl (engine().getPatternBankLock());
        engine().getPatternBank().pattern (5).track (0).parseSteps ("o.o.");
    }
    setTune ("62");
    ASSERT_TRUE (user->saveCurrentAs ("Big"));
    {
        const juce::ScopedLock sl (engine().getPatternBankLock());
        engine().getPatternBank().pattern (5).track (0).parseSteps ("....");
    }
    setTune ("21");
    ASSERT_TRUE (user->saveCurrentAs ("Alpha"));
    user->refresh (true);

    const auto steps = [this]
    {
        const juce::ScopedLock sl (engine().getPatternBankLock());
        return engine().getPatternBank().pattern (5).track (0).toStepText (4);
    };

    ASSERT_TRUE (testing_support::loadNamedItem (engine(), "Big", 0));
    const auto namingBig = save();
    const auto bigSteps = steps();
    ASSERT_TRUE (testing_support::loadNamedItem (engine(), "Alpha", 0));
    ASSERT_NE (steps(), bigSteps);
    setTune ("33");
    const auto hostState = save();

    struct Case
    {
        const char* what;
        std::function<void()> read;
    };

    const Case cases[] = {
        { "a browser's load", [&] { testing_support::loadNamedItem (engine(), "Big", 0); } },
        { "Preset Next", [&] { engine().commandPressed (ParameterManager::presetNextIndex); } },
        { "a restore naming a saved scene", [&] { restore (namingBig); } },
    };

    auto& park = ReaderPark::get();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        restore (hostState);
        ASSERT_EQ (engine().getPresetName (0), "*Alpha");

        park.arm ("Big.bv2scn");
        std::thread reader (c.read);
        ASSERT_TRUE (park.reached.wait (60000));

        // The host restores and saves on its own thread meanwhile.
        std::atomic<bool> hostEndedWhileParked { false };
        juce::WaitableEvent hostDone;
        juce::MemoryBlock saved;
        std::thread host ([&]
        {
            restore (hostState);
            saved = save();
            hostEndedWhileParked = park.parked.load();
            hostDone.signal();
        });

        hostDone.wait (20000);
        park.resume.signal();
        host.join();
        reader.join();

        EXPECT_TRUE (hostEndedWhileParked.load()) << "the host waited for the file";
        EXPECT_EQ (restores_beside_preset_work::sceneValuesOf (saved), restores_beside_preset_work::sceneValuesOf (hostState))
            << "the save holds the restored state";

        // The load came last and put its scene in whole.
        EXPECT_EQ (engine().getPresetName (0), "Big");
        EXPECT_EQ (tune(), "62");
        EXPECT_EQ (steps(), bigSteps);
    }
}
// A step reads its neighbour with no lock held, and applies it only while the item it stepped
// from is still the loaded one: after a restore meanwhile it steps from the restored scene, and
// not at all when the list does not hold that scene (the restore stays).
TEST_F (PresetWorkBesideFiles, AStepAfterARestoreMeanwhileStepsFromTheRestoredScene)
{
    auto* user = engine().getUserContent (0);
    engine().getFactoryContent (0)->enabled = false;
    const std::pair<const char*, const char*> scenes[] = { { "Scene A", "21" }, { "Scene B", "42" }, { "Scene C", "63" },
                                                           { "Scene D", "84" }, { "Scene E", "99" } };

    for (const auto& [name, value] : scenes)
    {
        setTune (value);
        ASSERT_TRUE (user->saveCurrentAs (name));
    }

    user->refresh (true);
    ASSERT_TRUE (testing_support::loadNamedItem (engine(), "Scene C", 0));
    const auto namingC = save();
    // A scene deleted since the host saved it.
    ASSERT_TRUE (testing_support::loadNamedItem (engine(), "Scene E", 0));
    const auto namingGone = save();
    ASSERT_TRUE (user->deleteItem ("Scene E"));
    user->refresh (true);

    struct Case { const char* what; const juce::MemoryBlock& restored; const char* scene; const char* tune; };
    const Case cases[] = {
        { "a listed scene restored", namingC, "Scene D", "84" },
        { "a scene no longer listed restored", namingGone, "Scene E", "99" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (testing_support::loadNamedItem (engine(), "Scene A", 0));

        auto& park = ReaderPark::get();
        park.arm ("Scene B.bv2scn");
        std::thread reader ([this] { engine().commandPressed (ParameterManager::presetNextIndex); });
        ASSERT_TRUE (park.reached.wait (60000));

        juce::WaitableEvent restored;
        std::thread host ([&]
        {
            restore (c.restored);
            restored.signal();
        });

        restored.wait (20000);
        park.resume.signal();
        host.join();
        reader.join();

        EXPECT_EQ (engine().getPresetName (0), c.scene);
        EXPECT_EQ (tune(), c.tune);
    }
}
} // namespace
