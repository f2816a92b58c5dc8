// The bank the pattern buttons show, in a real window through the factory skin: after a restore,
// a scene load and a size change it is the bank of "Selected Pattern", and the lights mark the
// selected pattern and light the playing one, whatever order the values came in.
#include "DrumEditorTestSupport.h"
#include "frame/RestoredViewState.h"

#include "sequencer/StepSequencer.h"
#include "widgets/ControlTestSupport.h"

using namespace drum_editor_test;
using controls_test::PeerWindow;

namespace
{
class PatternBankWindow : public DrumEditorFixture
{
protected:
    void SetUp() override
    {
        if (! controls_test::hasDisplay())
            GTEST_SKIP() << "needs a display";

        // Every size of the factory skin, for the size change.
        for (const auto* width : { "1029", "2058" })
        {
            const auto target = tmp / (juce::String ("common/K48 Group/Brumvelt 2/Skins/Default/") + width + ".k48skin");
            ASSERT_TRUE (factorySkin (width).copyFileTo (target)) << width;
        }
    }

    void TearDown() override { screen.reset(); }

    void openWindow()
    {
        if (window == nullptr)
            window.reset (processor->createEditor());

        screen = std::make_unique<PeerWindow> (*window, PeerWindow::Pointer::leave, juce::Rectangle<int> (0, 0, 1400, 1000));
        ASSERT_TRUE (screen->isReady());
        ASSERT_TRUE (waitUntil ([this] { return editor().getGuiRoot() != nullptr && editor().getGuiRoot()->isShowing(); }));
        PeerWindow::settle();
    }

    // The stopped sequencer takes the requested pattern at its next sample, as it does while the
    // host or the standalone's audio runs.
    void renderABlock() { restored_view::render (*processor, 0.02, false); }

    // The twelve pattern buttons' and four bank buttons' frames, "pads 000000004000 banks 2400":
    // 2 lit (playing), 4 marked (selected, bank on view), 0 neither.
    juce::String lights()
    {
        auto& s = editor().skinControls;
        juce::String pads, banks;
        for (auto* b : s.livePatterns)
            pads << (b != nullptr ? juce::String (b->baseFrame) : "-");
        for (auto* b : s.liveBanks)
            banks << (b != nullptr ? juce::String (b->baseFrame) : "-");
        return "pads " + pads + " banks " + banks;
    }

    // What the buttons must show for a selected and a playing pattern, with the selected
    // pattern's bank on view unless another bank is.
    static juce::String expectedLights (int selected, int playing, int bankOnView = -1)
    {
        const int bank = bankOnView >= 0 ? bankOnView : selected / 12;
        juce::String pads, banks;
        for (int i = 0; i < 12; ++i)
            pads << (playing == bank * 12 + i ? 2 : (selected == bank * 12 + i ? 4 : 0));
        for (int k = 0; k < 4; ++k)
            banks << (playing / 12 == k ? 2 : (bank == k ? 4 : 0));
        return "pads " + pads + " banks " + banks;
    }

    bool showsLights (const juce::String& expected)
    {
        const bool shown = waitUntil ([&] { return lights() == expected; });
        EXPECT_EQ (lights(), expected);
        return shown;
    }

    bool pressUntil (juce::Component* button, const std::function<bool()>& done)
    {
        return drum_editor_test::pressUntil (*screen, *window, button, done);
    }

    std::unique_ptr<PeerWindow> screen;
};
} // namespace

// Select B09, quit, start again: the buttons show bank B with B09 lit, whether the state comes
// back before the window opens (the standalone's start) or into an open window (a host).
TEST_F (PatternBankWindow, ARestoreShowsTheSelectedPatternsBank)
{
    const auto chunk = restored_view::chunkOf (*restored_view::baseState ({ { "Selected Pattern", "20" } }));

    for (const bool windowFirst : { false, true })
    {
        SCOPED_TRACE (windowFirst ? "restored into the open window" : "restored before the window opened");
        screen.reset();
        window.reset();
        processor.reset();
        start (windowFirst);

        if (windowFirst)
            openWindow();

        restored_view::restore (*processor, chunk);

        if (! windowFirst)
            openWindow();

        // Before the sequencer runs: bank B on view with B09 marked, A01 still playing.
        EXPECT_TRUE (showsLights (expectedLights (20, 0)));
        auto* b09 = &engine().getPatternBank().pattern (20);
        EXPECT_TRUE (waitUntil ([&] { return editor().patternEditor.getPattern() == b09; }));

        renderABlock();
        EXPECT_TRUE (showsLights (expectedLights (20, 20)));

        // Another bank on view, then the same state again: no value changes, the bank does.
        ASSERT_TRUE (pressUntil (editor().skinControls.liveBanks[2], [&] { return editor().getShownBank() == 2; }));
        restored_view::restore (*processor, chunk);
        EXPECT_TRUE (showsLights (expectedLights (20, 20)));
    }
}

// Bank D on view with D05 selected, then a scene load: the scene starts from A01, and the
// buttons show bank A with A01 lit, not bank D with nothing lit.
TEST_F (PatternBankWindow, ASceneLoadShowsTheFirstPatternsBank)
{
    start (true);
    auto* scenes = engine().getUserContent (0);
    ASSERT_NE (scenes, nullptr);

    // Scenes with the internal sequencer on ("Int Seq" is a scene setting).
    set (273, 1);
    for (const auto* name : { "Scene One", "Scene Two" })
        ASSERT_TRUE (scenes->saveCurrentAs (name));
    scenes->refresh (true);
    auto& browser = *editor().getBrowser (0);
    browser.updateResults();
    const auto& results = browser.resultsList.results;
    for (int i = 0; i < results.size(); ++i)
        if (results[i]->name == "Scene One" && results[i]->source == scenes)
            ASSERT_TRUE (browser.selectEntry (i));
    ASSERT_EQ (engine().getPresetName (0), "Scene One");

    openWindow();
    renderABlock();
    auto& s = editor().skinControls;
    ASSERT_TRUE (showsLights (expectedLights (0, 0)));

    ASSERT_TRUE (pressUntil (s.liveBanks[3], [&] { return editor().getShownBank() == 3; }));
    ASSERT_TRUE (pressUntil (s.livePatterns[4], [&] { return get (286) == 40; }));
    renderABlock();
    ASSERT_TRUE (showsLights (expectedLights (40, 40)));

    // A bank on view without a selection there, then the load.
    ASSERT_TRUE (pressUntil (s.liveBanks[2], [&] { return editor().getShownBank() == 2; }));
    auto sceneStep = [&] (const char* button)
    {
        const auto before = engine().getPresetName (0);
        return pressUntil (findSkinComponent (editor(), button), [&] { return engine().getPresetName (0) != before; });
    };
    ASSERT_TRUE (sceneStep ("PresetNext"));
    EXPECT_EQ (get (286), 0);
    renderABlock();
    EXPECT_TRUE (showsLights (expectedLights (0, 0)));

    // The same with the selection already at A01: the load changes no parameter.
    ASSERT_TRUE (pressUntil (s.liveBanks[3], [&] { return editor().getShownBank() == 3; }));
    ASSERT_TRUE (sceneStep ("PresetPrevious"));
    EXPECT_TRUE (showsLights (expectedLights (0, 0)));
}

// A size change builds the skin again; its buttons start on the selected pattern's bank, not on
// a bank that was only on view.
TEST_F (PatternBankWindow, ASizeChangeShowsTheSelectedPatternsBank)
{
    start (true);
    set (273, 1);
    openWindow();
    auto& s = editor().skinControls;
    ASSERT_TRUE (pressUntil (s.liveBanks[1], [&] { return editor().getShownBank() == 1; }));
    ASSERT_TRUE (pressUntil (s.livePatterns[8], [&] { return get (286) == 20; }));
    renderABlock();
    ASSERT_TRUE (showsLights (expectedLights (20, 20)));

    auto chooseSize = [&] (const char* size, float scale)
    {
        editor().createSettingsMenu();
        const int index = editor().getSizeNames().indexOf (size);
        ASSERT_GE (index, 0);
        editor().handleSettingsMenuResult (310 + index);
        ASSERT_TRUE (waitUntil ([&] { return editor().getInstanceScale().getScale() == scale && s.liveBanks[0] != nullptr
                                             && s.liveBanks[0]->isShowing(); }))
            << "the skin of that size is bound";

        // "GUI was changed": kept, so the countdown does not put the old size back.
        ASSERT_TRUE (waitUntil ([&] { return editor().getSkinSizeAlert() != nullptr; }));
        editor().getSkinSizeAlert()->getButtonFor (K48::AlertWindow::okId)->triggerClick();
        ASSERT_TRUE (waitUntil ([&] { return editor().getSkinSizeAlert() == nullptr; }));
    };

    // Bank D on view at the design size (the test window holds that size), then the change.
    for (const auto& [size, scale] : { std::pair { "2058", 1.5f }, { "1029", 0.75f } })
    {
        SCOPED_TRACE (size);
        ASSERT_TRUE (pressUntil (s.liveBanks[3], [&] { return editor().getShownBank() == 3; }));
        chooseSize (size, scale);
        EXPECT_EQ (editor().getShownBank(), 1);
        EXPECT_TRUE (showsLights (expectedLights (20, 20)));

        chooseSize ("1372", 1.0f);
        EXPECT_TRUE (showsLights (expectedLights (20, 20)));
    }
}

// A tap (a touchpad's tap-to-click: press and release in one delivery) on each bank button in
// turn: the bank goes on view and the lamps follow it, as after a press held for a while.
TEST_F (PatternBankWindow, AQuickTapOnABankButtonMovesTheLamps)
{
    start (true);
    set (273, 1);
    openWindow();
    auto& s = editor().skinControls;
    ASSERT_TRUE (pressUntil (s.liveBanks[1], [&] { return editor().getShownBank() == 1; }));
    ASSERT_TRUE (pressUntil (s.livePatterns[8], [&] { return get (286) == 20; }));
    renderABlock();
    ASSERT_TRUE (showsLights (expectedLights (20, 20)));

    for (const int bank : { 2, 3, 0, 1, 3 })
    {
        SCOPED_TRACE ("bank " + juce::String (bank));
        auto* button = s.liveBanks[(size_t) bank];
        ASSERT_NE (button, nullptr);
        screen->click (window->getLocalPoint (button, button->getLocalBounds().getCentre().toFloat()));
        EXPECT_TRUE (waitUntil ([&] { return editor().getShownBank() == bank; }));
        EXPECT_TRUE (showsLights (expectedLights (20, 20, bank)));
    }
}
