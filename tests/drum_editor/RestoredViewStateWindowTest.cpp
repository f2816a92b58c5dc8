// A restore into an instance whose editor was opened and closed before plays and reads exactly as
// one into an instance that never had an editor (the frame's tests cover that path alone).
#include "DrumEditorTestSupport.h"
#include "frame/RestoredViewState.h"

#include "sequencer/StepSequencer.h"

#include <thread>

using namespace drum_editor_test;

namespace
{
class RestoredViewWithEditor : public DrumEditorFixture
{
protected:
    // A new instance whose editor had its window opened (skin bound) and closed again.
    void startWithClosedEditor()
    {
        window.reset();
        processor.reset();
        start (true);
        ASSERT_NE (editor().skinControls.internalBottomPanel, nullptr) << "the factory skin is bound";
        window.reset();
        ASSERT_FALSE (editor().isVisible());
    }
};

TEST_F (RestoredViewWithEditor, BothPathsAgreeOnEveryRestoredSetting)
{
    for (const auto& c : restored_view::cases())
    {
        PluginAudioProcessor headless;
        const auto withoutEditor = restored_view::restoreAndProbe (headless, c);
        ASSERT_EQ (headless.getEngine().getEditor (false), nullptr);

        startWithClosedEditor();
        const auto withEditor = restored_view::restoreAndProbe (*processor, c);

        EXPECT_EQ (withEditor, withoutEditor) << c.what;
        EXPECT_EQ (withEditor, juce::String (c.expected)) << c.what;
    }
}

TEST_F (RestoredViewWithEditor, SavesAgreeAfterTheSameChanges)
{
    const auto chunk = restored_view::chunkOf (*restored_view::baseState ({}));
    PluginAudioProcessor headless;
    restored_view::restore (headless, chunk);
    startWithClosedEditor();
    restored_view::restore (*processor, chunk);

    for (auto* p : { &headless, processor.get() })
    {
        auto& manager = p->getEngine().getParameterManager();
        for (auto [name, value] : { std::pair { "Host Link", "On" }, { "Sequencer Mode", "Host" },
                                    { "Selected Pattern", "5" }, { "Drum Map First Note", "36" } })
            manager.setText (manager.getIndexOf (name), value);
    }

    auto viewValuesOf = [] (juce::AudioProcessor& p)
    {
        const auto block = restored_view::save (p);
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        auto* preset = xml != nullptr ? restored_view::viewPreset (*xml) : nullptr;
        return preset != nullptr ? preset->toString() : juce::String();
    };

    const auto withoutEditor = viewValuesOf (headless);
    EXPECT_TRUE (withoutEditor.contains ("<param name=\"Selected Pattern\" value=\"5\"/>"));
    EXPECT_EQ (viewValuesOf (*processor), withoutEditor);
}

TEST_F (RestoredViewWithEditor, AHostThreadRestoreActsAtOnceAndTheClosedEditorShowsItLater)
{
    startWithClosedEditor();
    const auto chunk = restored_view::chunkOf (*restored_view::baseState ({ { "Selected Pattern", "5" } }));

    std::thread host ([&] { restored_view::restore (*processor, chunk); });
    host.join();

    // The engine acted on the host's thread; the editor's pictures wait for the message thread.
    EXPECT_EQ (get (286), 5);
    EXPECT_EQ (engine().getStepSequencer().getRequestedPattern(), 5);

    auto* shown = &engine().getPatternBank().pattern (5);
    EXPECT_TRUE (restored_view::pumpUntil ([&] { return editor().patternEditor.getPattern() == shown; }));
    EXPECT_EQ (editor().getShownBank(), 0);
    EXPECT_EQ (editor().skinControls.livePatterns[5]->baseFrame, 4);
}
} // namespace
