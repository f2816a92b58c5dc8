// The scene bar as the user works it in a real window through the factory skin: its arrows and
// SAVE (buttons bound to the preset-bar parameters), Init and Reload from its name's menu, and
// what the other browsers show once a scene is loaded. The sound core is the stand-in, which
// records every preset load it hears.
#include "DrumEditorTestSupport.h"
#include "frame/RestoredViewState.h"
#include "frame/RestoresBesidePresetWork.h"
#include "frame/MomentaryCommands.h"
#include "parameters/BoundedXml.h"
#include "content/PresetsDirectoryContent.h"

#include "sequencer/StepSequencer.h"
#include "widgets/ControlTestSupport.h"
#include "widgets/PresetNameDisplay.h"
#include "parameters/WindowEvents.h"

#include <atomic>
#include <map>
#include <optional>
#include <thread>

#include <sys/ioctl.h>

using namespace drum_editor_test;
using controls_test::PeerWindow;

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// A host thread that restores the state while the reader park holds the armed file's reader,
// then lets the reader go; restoredWhileHeld tells whether the restore came while it was held,
// and done (when given) that the thread is through.
std::thread restoreWhileParked (PluginAudioProcessor& processor, const juce::MemoryBlock& state,
                                std::atomic<bool>& restoredWhileHeld, std::atomic<bool>* done = nullptr)
{
    return std::thread ([&processor, &state, &restoredWhileHeld, done]
    {
        auto& park = ReaderPark::get();

        if (park.reached.wait (20000))
        {
            processor.setStateInformation (state.getData(), (int) state.getSize());
            restoredWhileHeld = park.parked.load();
        }

        park.resume.signal();

        if (done != nullptr)
            *done = true;
    });
}

class SceneBarWindow : public DrumEditorFixture
{
protected:
    void SetUp() override
    {
        if (! controls_test::hasDisplay())
            GTEST_SKIP() << "needs a display";

        start (true);
        useManualReadings();
        core = &engine().useStandInCore();

        // Two kits and three scenes in the user folders, told apart by one sound setting.
        auto* kits = engine().getUserContent (1);
        scenes = engine().getUserContent (0);
        ASSERT_NE (kits, nullptr);
        ASSERT_NE (scenes, nullptr);

        // "Int Seq" is a scene setting: scenes made with it on show the pattern selector.
        if (withInternalSequencer)
            set (273, 1);

        for (const auto& scene : sceneTable)
        {
            setText ("BD Tune", scene.tune);
            engine().setPresetName (scene.kit, 1);
            ASSERT_TRUE (kits->saveCurrentAs (scene.kit));
            ASSERT_TRUE (scenes->saveCurrentAs (scene.name));
        }

        kits->refresh (true);
        scenes->refresh (true);

        for (int type : { 0, 1 })
            editor().getBrowser (type)->updateResults();

        screen = std::make_unique<PeerWindow> (*window, PeerWindow::Pointer::leave, juce::Rectangle<int> (0, 0, 1400, 1000));
        ASSERT_TRUE (screen->isReady());
        ASSERT_TRUE (waitUntil ([this] { return editor().getGuiRoot() != nullptr && editor().getGuiRoot()->isShowing(); }));
        screen->peer().grabFocus();
        PeerWindow::settle();
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        screen.reset();
    }

    void setText (const char* name, const juce::String& text) { parameters().setText (parameters().getIndexOf (name), text); }
    juce::String getText (const char* name) { return parameters().getText (parameters().getIndexOf (name)); }

    ContentBrowser& sceneBrowser() { return *editor().getBrowser (0); }
    ContentBrowser& kitBrowser() { return *editor().getBrowser (1); }
    PresetNameDisplay& sceneName() { return *editor().getControlInteraction().getPresetNameDisplay(); }

    juce::Point<float> centreInWindow (juce::Component& c) { return window->getLocalPoint (&c, c.getLocalBounds().getCentre().toFloat()); }

    // A press on a scene-bar button held until what it does has happened (as a hand holds a
    // click for a while), then the release.
    bool pressUntil (const juce::String& button, const std::function<bool()>& done)
    {
        return drum_editor_test::pressUntil (*screen, *window, findSkinComponent (editor(), button), done);
    }

    int positionOf (const juce::String& name)
    {
        const auto& results = sceneBrowser().resultsList.results;
        for (int i = 0; i < results.size(); ++i)
            if (results[i]->name == name && results[i]->source == scenes)
                return i;
        return -1;
    }

    // Scene loads the core has heard so far, each a begin and an end.
    int sceneLoads() const
    {
        const auto log = juce::StringArray::fromTokens (core->getPresetLoadLog(), ";", {});
        EXPECT_EQ (log.indexOf ("begin 1"), -1) << "no kit load of its own";
        int begins = 0, ends = 0;
        for (const auto& event : log)
        {
            begins += event == "begin 0" ? 1 : 0;
            ends += event == "end 0" ? 1 : 0;
        }
        return begins == ends ? begins : -1;
    }

    struct Scene { const char* name; const char* tune; const char* kit; };
    const std::array<Scene, 3> sceneTable { { { "Scene Alpha", "20", "Kit Alpha" },
                                              { "Scene Beta", "80", "Kit Beta" },
                                              { "Scene Gamma", "50", "Kit Alpha" } } };

    bool withInternalSequencer = false;
    StandInCore* core = nullptr;
    ContentSource* scenes = nullptr;
    std::unique_ptr<PeerWindow> screen;
};
} // namespace

TEST_F (SceneBarWindow, ArrowsStepThroughTheScenesAndSaveOpensTheScenesSaveDialog)
{
    auto& b = sceneBrowser();
    const int beta = positionOf ("Scene Beta");
    ASSERT_GT (beta, 0);
    ASSERT_LT (beta, b.resultsList.results.size() - 1);
    ASSERT_TRUE (b.selectEntry (beta));
    ASSERT_EQ (engine().getPresetName (0), "Scene Beta");
    const auto next = b.resultsList.results[beta + 1]->name;
    const auto previous = b.resultsList.results[beta - 1]->name;

    struct Step { const char* button; juce::String scene; };
    const Step steps[] = { { "PresetNext", next }, { "PresetPrevious", "Scene Beta" }, { "PresetPrevious", previous } };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.button);
        const int loadsBefore = sceneLoads();
        ASSERT_TRUE (pressUntil (s.button, [&] { return engine().getPresetName (0) == s.scene; }));
        EXPECT_EQ (sceneLoads(), loadsBefore + 1) << "one load";
        EXPECT_EQ (b.resultsList.current->name, s.scene);
        EXPECT_FALSE (b.isVisible()) << "stepping does not open the browser";
    }

    // A quick click, its press and release delivered together (as the window system hands over
    // what came while the application was busy): the scene still changes, once.
    {
        auto* next = findSkinComponent (editor(), "PresetNext");
        ASSERT_NE (next, nullptr);
        const int loadsBefore = sceneLoads();
        screen->click (centreInWindow (*next));
        EXPECT_TRUE (waitUntil ([&] { return engine().getPresetName (0) == "Scene Beta"; }));
        EXPECT_EQ (getText ("BD Tune"), "80");
        PeerWindow::settle();
        EXPECT_EQ (sceneLoads(), loadsBefore + 1);
    }

    // SAVE: the scene browser's save dialog, proposing the scene's name.
    ASSERT_TRUE (pressUntil ("PresetSave", [&] { return b.saveDialog != nullptr && b.saveDialog->isShowing(); }));
    EXPECT_EQ (b.saveDialog->getText(), "Scene Beta");
    EXPECT_EQ (editor().getBrowser (1)->saveDialog, nullptr) << "not the kit's";
}

// Init and Reload from the scene name's menu, chosen with keys as a user does: each loads the
// scene once (the name has one listener, the editor).
TEST_F (SceneBarWindow, InitAndReloadFromTheNamesMenuLoadOnce)
{
    ASSERT_TRUE (scenes->loadItem (*scenes->findItemExactly ("Scene Alpha")));
    setText ("BD Tune", "66");

    struct Case { int downs; const char* name; const char* tune; };
    const Case cases[] = {
        { 2, "Scene Alpha", "20" },                        // Reload: the edit goes
        { 1, "- Init -", nullptr },                        // Init: the factory's init scene
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int loadsBefore = sceneLoads();
        const auto at = centreInWindow (sceneName());
        screen->move (at);
        screen->press (at, {}, juce::ModifierKeys::rightButtonModifier);
        screen->release (at);
        screen->pause();
        ASSERT_TRUE (waitUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }));

        for (int i = 0; i < c.downs; ++i)
            screen->peer().handleKeyPress (juce::KeyPress (juce::KeyPress::downKey));
        screen->peer().handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));

        ASSERT_TRUE (waitUntil ([&] { return sceneLoads() > loadsBefore && juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
        PeerWindow::settle();
        EXPECT_EQ (sceneLoads(), loadsBefore + 1);
        EXPECT_EQ (engine().getPresetName (0), c.name);

        if (c.tune != nullptr)
            EXPECT_EQ (getText ("BD Tune"), juce::String (c.tune));
    }
}

// After a scene load the kit browser selects the kit the scene brought, without loading it
// again, and its pane shows that kit; a scene whose kit is not listed leaves no kit selected.
TEST_F (SceneBarWindow, TheKitBrowserFollowsTheScenesKit)
{
    auto& kits = kitBrowser();
    auto& b = sceneBrowser();
    ASSERT_TRUE (b.selectEntry (positionOf ("Scene Alpha")));
    ASSERT_TRUE (waitUntil ([&] { return kits.resultsList.current != nullptr && kits.resultsList.current->name == "Kit Alpha"; }));

    struct Step { const char* button; const char* scene; const char* kit; };
    const Step steps[] = { { "PresetNext", "Scene Beta", "Kit Beta" }, { "PresetNext", "Scene Gamma", "Kit Alpha" },
                           { "PresetPrevious", "Scene Beta", "Kit Beta" } };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.scene);
        const int loadsBefore = sceneLoads();
        ASSERT_TRUE (pressUntil (s.button, [&] { return engine().getPresetName (0) == s.scene; }));
        ASSERT_EQ (engine().getPresetName (1), s.kit);
        ASSERT_TRUE (waitUntil ([&] { return kits.resultsList.current != nullptr && kits.resultsList.current->name == s.kit; }));
        EXPECT_EQ (kits.itemInfo.selection.current.name, s.kit) << "the pane shows it";
        EXPECT_EQ (kits.resultsList.selected.size(), 1);
        EXPECT_EQ (sceneLoads(), loadsBefore + 1) << "one scene load, and the kit not loaded again";

        auto* row = kits.resultsList.findRow (kits.resultsList.current.get());
        ASSERT_NE (row, nullptr);
        EXPECT_TRUE (row->selected) << "its row is highlighted";
    }

    // The kit browser opened now starts on the scene's kit, and Cancel keeps it.
    editor().presetNameDisplayAction (editor().skinControls.drumKitPreset, PresetNameDisplay::actionNameClick);
    ASSERT_TRUE (kits.isShowing());
    EXPECT_EQ (kits.resultsList.current->name, "Kit Beta");
    kits.close (false);
    EXPECT_EQ (engine().getPresetName (1), "Kit Beta");

    // A kit no source lists: nothing is selected, and the pane no longer shows the last kit.
    engine().setPresetName ("Kit Nowhere", 1);
    ASSERT_TRUE (scenes->saveCurrentAs ("Scene Delta"));
    scenes->refresh (true);
    ASSERT_TRUE (scenes->loadItem (*scenes->findItemExactly ("Scene Delta")));
    ASSERT_TRUE (waitUntil ([&] { return kits.resultsList.current == nullptr; }));
    EXPECT_EQ (kits.itemInfo.selection.current.name, "");
}

namespace
{
// The kit browser open while the scene changes: the kit to go back to on Cancel is the kit the
// new scene brought, not the one from before the change; a Cancel with nothing chosen changes
// nothing, and leaves the scene unmarked.
class KitCancelAfterSceneChange : public SceneBarWindow
{
protected:
    // The name area of the kit bar, as the user clicks it.
    void clickKitName()
    {
        auto& bar = *editor().skinControls.drumKitPreset;
        screen->click (window->getLocalPoint (&bar, juce::Point<float> ((float) bar.getWidth() * 0.2f, (float) bar.getHeight() * 0.5f)));
        screen->pause();
        // The editor grows down to the open browser.
        ASSERT_TRUE (waitUntil ([&] { return kitBrowser().isShowing() && window->getHeight() >= kitBrowser().getBottom(); }));
    }

    void clickKit (const juce::String& name)
    {
        auto& kits = kitBrowser();
        ContentItem::Ptr item;
        for (const auto& r : kits.resultsList.results)
            if (r->name == name && r->source == engine().getUserContent (1))
                item = r;
        ASSERT_NE (item, nullptr) << name;
        auto* row = kits.resultsList.findRow (item.get());
        ASSERT_NE (row, nullptr);
        ASSERT_TRUE (row->isShowing());
        screen->click (window->getLocalPoint (row, juce::Point<float> (30.0f, (float) row->getHeight() * 0.5f)));
        screen->pause();
        ASSERT_TRUE (waitUntil ([&] { return engine().getPresetName (1) == name; }));
    }

    void clickCancel()
    {
        screen->click (centreInWindow (kitBrowser().cancelButton));
        screen->pause();
        ASSERT_TRUE (waitUntil ([&] { return ! kitBrowser().isVisible(); }));
        // Whatever the Cancel makes the scene's change check deliver has come.
        PeerWindow::settle();
    }
};
} // namespace

TEST_F (KitCancelAfterSceneChange, CancelReturnsToTheKitOfTheSceneNowLoaded)
{
    ASSERT_TRUE (sceneBrowser().selectEntry (positionOf ("Scene Gamma")));
    ASSERT_TRUE (waitUntil ([&] { return getText ("BD Tune") == "50"; }));
    clickKitName();

    // Two steps back with the browser open: Scene Alpha, whose kit ("Kit Alpha" at tune 20)
    // differs from the file of that name (tune 50).
    for (const char* scene : { "Scene Beta", "Scene Alpha" })
        ASSERT_TRUE (pressUntil ("PresetPrevious", [&] { return engine().getPresetName (0) == scene; }));
    ASSERT_EQ (getText ("BD Tune"), "20");
    ASSERT_TRUE (kitBrowser().isShowing());

    clickKit ("Kit Beta");
    EXPECT_EQ (getText ("BD Tune"), "80");
    clickCancel();

    EXPECT_EQ (engine().getPresetName (1), "Kit Alpha");
    EXPECT_EQ (getText ("BD Tune"), "20") << "Scene Alpha's kit, not Scene Gamma's";
    EXPECT_EQ (engine().getPresetName (0), "Scene Alpha");
}

// The scene changes and the kit browser loads a kit of its own before the scene's load has been
// delivered to the window (no turn of the message loop between them): the Cancel still goes back
// to the kit that scene brought.
TEST_F (KitCancelAfterSceneChange, CancelReturnsToTheKitOfASceneWhoseDeliveryHasNotComeYet)
{
    ASSERT_TRUE (sceneBrowser().selectEntry (positionOf ("Scene Gamma")));
    ASSERT_TRUE (waitUntil ([&] { return getText ("BD Tune") == "50"; }));
    clickKitName();
    auto& kits = kitBrowser();
    ASSERT_TRUE (waitUntil ([&] { return kits.isShowing(); }));
    PeerWindow::settle();

    int kitBeta = -1;
    for (int i = 0; i < kits.resultsList.results.size(); ++i)
        if (kits.resultsList.results[i]->name == "Kit Beta" && kits.resultsList.results[i]->source == engine().getUserContent (1))
            kitBeta = i;
    ASSERT_GE (kitBeta, 0);

    for (const char* scene : { "Scene Beta", "Scene Alpha" })
    {
        ASSERT_TRUE (engine().stepPreset (0, -1));
        ASSERT_EQ (engine().getPresetName (0), scene);
    }
    ASSERT_TRUE (kits.selectEntry (kitBeta));
    ASSERT_EQ (engine().getPresetName (1), "Kit Beta");
    kits.close (false);

    PeerWindow::settle();
    EXPECT_EQ (engine().getPresetName (1), "Kit Alpha");
    EXPECT_EQ (getText ("BD Tune"), "20") << "Scene Alpha's kit, not Scene Gamma's";
    EXPECT_EQ (engine().getPresetName (0), "Scene Alpha");
}

TEST_F (KitCancelAfterSceneChange, APlainCancelChangesNothingAndLeavesTheSceneUnmarked)
{
    // Scene Alpha's kit is not the file of its name: a Cancel that loaded that file on the way
    // would change the sound and mark the scene.
    ASSERT_TRUE (sceneBrowser().selectEntry (positionOf ("Scene Alpha")));
    ASSERT_TRUE (waitUntil ([&] { return getText ("BD Tune") == "20"; }));
    PeerWindow::settle();
    ASSERT_EQ (engine().getPresetName (0), "Scene Alpha");

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round == 0 ? "Cancel at once" : "Cancel after a click on another kit and back");
        clickKitName();

        if (round == 1)
        {
            clickKit ("Kit Beta");
            EXPECT_EQ (getText ("BD Tune"), "80");
        }

        clickCancel();
        EXPECT_EQ (getText ("BD Tune"), "20");
        EXPECT_EQ (engine().getPresetName (1), "Kit Alpha");

        EXPECT_EQ (engine().getPresetName (0), "Scene Alpha") << "no \"*\": the scene is as it was";
    }

    // A change the browser did not make stays marked: a pattern loaded into the slot meanwhile.
    clickKitName();
    Pattern other;
    other.track (0).parseSteps ("o.o.o.o.");
    ASSERT_TRUE (engine().loadPatternIntoCurrentSlot (other));
    ASSERT_TRUE (waitUntil ([&] { return engine().getPresetName (0) == "*Scene Alpha"; }));
    clickCancel();
    EXPECT_EQ (getText ("BD Tune"), "20");
    EXPECT_EQ (engine().getPresetName (0), "*Scene Alpha");
}

// A command that comes while the scene browser rewrites its items (each one loaded, written back
// from the loaded state, then the state from before put back) does nothing: Init pressed while
// an item is half loaded neither loads the init scene then nor later, and every item keeps its
// own sound. The rewrite is held in the middle of its first load until the press is delivered.
TEST_F (SceneBarWindow, ACommandWhileTheBrowserRewritesItsItemsIsDropped)
{
    constexpr int presetInit = 100006;

    // Each scene's own tune, none of them the init scene's.
    struct Saved { const char* name; const char* tune; };
    const Saved saved[] = { { "Scene Alpha", "21" }, { "Scene Beta", "81" }, { "Scene Gamma", "61" } };
    for (const auto& scene : saved)
    {
        setText ("BD Tune", scene.tune);
        ASSERT_TRUE (scenes->saveCurrentAs (scene.name));
    }

    ASSERT_TRUE (scenes->loadItem (*scenes->findItemExactly ("Scene Beta")));
    setText ("BD Tune", "33");

    struct HoldFirstLoad : Parameter::Listener
    {
        void parameterChanged (Parameter*) override
        {
            if (juce::MessageManager::getInstance()->isThisTheMessageThread() || held.exchange (true))
                return;

            reached.signal();
            resume.wait (10000);
        }

        std::atomic<bool> held { false };
        juce::WaitableEvent reached, resume;
    } hold;

    auto* tune = parameters().getParameterByName ("BD Tune");
    tune->addListener (&hold);

    auto& b = sceneBrowser();
    b.rewriteSource (scenes);
    ASSERT_NE (b.progressAlert, nullptr);
    ASSERT_TRUE (waitUntil ([&] { return hold.reached.wait (0); }));

    auto* init = parameters().getParameter (presetInit);
    init->setBoolValue (true, true);
    init->setBoolValue (false, true);
    EXPECT_TRUE (waitUntil ([&] { return ! engine().getCommands().hasPending(); }));
    hold.resume.signal();

    ASSERT_TRUE (waitUntil ([&] { return b.progressAlert == nullptr; }));
    tune->removeListener (&hold);
    EXPECT_FALSE (engine().getCommands().isSuspended());
    EXPECT_EQ (getText ("BD Tune"), "33") << "the state from before the rewrite";

    for (const auto& scene : saved)
    {
        ASSERT_TRUE (scenes->loadItem (*scenes->findItemExactly (scene.name)));
        EXPECT_EQ (getText ("BD Tune"), scene.tune) << scene.name;
    }

    // After the rewrite a press acts again.
    init->setBoolValue (true, true);
    init->setBoolValue (false, true);
    EXPECT_TRUE (waitUntil ([&] { return engine().getPresetName (0) == "- Init -"; })) << engine().getPresetName (0);
}

namespace
{
// Where the musician is in the scene's patterns (the selected pattern, the one the sequencer
// plays, the bank on view and the selector's lights) is not part of what a scene save or a
// Cancel in the scene browser touches.
class ScenePlaceWindow : public SceneBarWindow
{
protected:
    ScenePlaceWindow() { withInternalSequencer = true; }

    void SetUp() override
    {
        SceneBarWindow::SetUp();

        if (IsSkipped() || HasFatalFailure())
            return;

        ASSERT_TRUE (sceneBrowser().selectEntry (positionOf ("Scene Alpha")));
        ASSERT_TRUE (waitUntil ([&] { return getText ("BD Tune") == "20" && get (273) == 1; }));
    }

    // The stopped sequencer takes the requested pattern at its next sample.
    void renderABlock() { restored_view::render (*processor, 0.02, false); }
    int playing() { return engine().getStepSequencer().getCurrentPattern(); }

    bool pressUntil (juce::Component* button, const std::function<bool()>& done)
    {
        return drum_editor_test::pressUntil (*screen, *window, button, done);
    }
    using SceneBarWindow::pressUntil;

    // Bank and pattern buttons pressed as a hand does; then the sequencer plays the pattern.
    void choosePattern (int pattern, int bankOnView)
    {
        auto& s = editor().skinControls;
        ASSERT_TRUE (pressUntil (s.liveBanks[(size_t) (pattern / 12)], [&] { return editor().getShownBank() == pattern / 12; }));
        ASSERT_TRUE (pressUntil (s.livePatterns[(size_t) (pattern % 12)], [&] { return get (286) == pattern; }));
        ASSERT_TRUE (pressUntil (s.liveBanks[(size_t) bankOnView], [&] { return editor().getShownBank() == bankOnView; }));
        ASSERT_TRUE (showsPlace (placeOf (pattern, bankOnView)));
    }

    // The twelve pattern buttons' and four bank buttons' frames.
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

    // Everything of the place, with the sequencer given a block to take what it was asked for.
    juce::String place()
    {
        renderABlock();
        return "selected " + juce::String (get (286)) + " playing " + juce::String (playing()) + " bank on view "
               + juce::String (editor().getShownBank()) + " " + lights();
    }

    // The place with that pattern selected and playing, and that bank on view: the pattern lit
    // when its bank is on view, its bank lit and the bank on view marked.
    static juce::String placeOf (int pattern, int bankOnView)
    {
        juce::String pads, banks;
        for (int i = 0; i < 12; ++i)
            pads << (bankOnView * 12 + i == pattern ? 2 : 0);
        for (int k = 0; k < 4; ++k)
            banks << (pattern / 12 == k ? 2 : (bankOnView == k ? 4 : 0));
        return "selected " + juce::String (pattern) + " playing " + juce::String (pattern) + " bank on view "
               + juce::String (bankOnView) + " pads " + pads + " banks " + banks;
    }

    bool showsPlace (const juce::String& expected)
    {
        const bool shown = waitUntil ([&] { return place() == expected; });
        EXPECT_EQ (place(), expected);
        return shown;
    }

    void clickSceneName()
    {
        auto& bar = sceneName();
        screen->click (window->getLocalPoint (&bar, juce::Point<float> ((float) bar.getWidth() * 0.2f, (float) bar.getHeight() * 0.5f)));
        screen->pause();
        ASSERT_TRUE (waitUntil ([&] { return sceneBrowser().isShowing() && window->getHeight() >= sceneBrowser().getBottom(); }));
    }

    // A click on the scene's row in the browser's list, and the scene loaded.
    void clickScene (const juce::String& name)
    {
        clickSceneRow (name);
        ASSERT_TRUE (waitUntil ([&] { return engine().getPresetName (0) == name; }));
    }

    void clickSceneRow (const juce::String& name)
    {
        auto& b = sceneBrowser();
        const int position = positionOf (name);
        ASSERT_GE (position, 0) << name;
        auto* row = b.resultsList.findRow (b.resultsList.results[position].get());
        ASSERT_NE (row, nullptr);
        ASSERT_TRUE (row->isShowing());
        screen->click (window->getLocalPoint (row, juce::Point<float> (30.0f, (float) row->getHeight() * 0.5f)));
        screen->pause();
    }

    void key (const juce::KeyPress& k) { screen->peer().handleKeyPress (k); }

    // The preset bar's Save, and the name typed into its dialog (not yet confirmed).
    bool typeSaveName (const juce::String& name)
    {
        auto& b = sceneBrowser();

        if (! pressUntil ("PresetSave", [&] { return b.saveDialog != nullptr && b.saveDialog->isShowing(); }))
            return false;

        auto& field = b.saveDialog->getEditor();

        if (! waitUntil ([&] { return field.hasKeyboardFocus (false); }))
            return false;

        field.selectAll();

        for (auto ch : name)
            key (juce::KeyPress ((int) ch, {}, ch));

        return waitUntil ([&] { return field.getText() == name; });
    }
};
} // namespace

// B09 chosen, then SAVE under a new name, and over the scene's own name after an edit (the
// overwrite question answered with OK): the saved scene is the one loaded now, and the
// sequencer, the selection, the bank on view and the lights are where they were.
TEST_F (ScenePlaceWindow, SavingTheSceneKeepsThePlace)
{
    auto& b = sceneBrowser();
    choosePattern (20, 1);
    const auto before = placeOf (20, 1);

    struct Case { const char* name; bool edited; };
    const Case cases[] = { { "Scene Kept", false }, { "Scene Alpha", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        if (c.edited)
        {
            setText ("BD Tune", "33");
            ASSERT_TRUE (waitUntil ([&] { return engine().getPresetName (0).startsWithChar ('*'); }));
        }

        ASSERT_TRUE (typeSaveName (c.name));
        key (juce::KeyPress (juce::KeyPress::returnKey));

        if (c.edited)
        {
            ASSERT_TRUE (waitUntil ([&] { return b.overwriteAlert != nullptr && b.overwriteAlert->isShowing(); }));
            auto* ok = b.overwriteAlert->getButtonFor (K48::AlertWindow::okId);
            ASSERT_NE (ok, nullptr);
            screen->click (window->getLocalPoint (ok, ok->getLocalBounds().getCentre().toFloat()));
            screen->pause();
        }

        // The saved scene is the current one once its name shows without a mark.
        ASSERT_TRUE (waitUntil ([&] { return engine().getPresetName (0) == c.name && b.resultsList.current != nullptr
                                             && b.resultsList.current->name == c.name; }));
        PeerWindow::settle();
        EXPECT_TRUE (showsPlace (before));
        EXPECT_EQ (getText ("BD Tune"), c.edited ? "33" : "20");
    }
}

// On B10, the scene browser opened, another scene clicked (it starts from A01), Cancel: the
// scene and its kit come back, and so does the place, with another bank on view or its own,
// and an edited scene comes back edited, its name and its kit's marked as before.
TEST_F (ScenePlaceWindow, CancelInTheSceneBrowserComesBackToThePlace)
{
    struct Case { int bankOnView; const char* tune; const char* scene; const char* kit; };
    const Case cases[] = { { 1, "20", "Scene Alpha", "Kit Alpha" }, { 3, "20", "Scene Alpha", "Kit Alpha" },
                           { 1, "33", "*Scene Alpha", "*Kit Alpha" } };

    for (const auto& c : cases)
    {
        const int bankOnView = c.bankOnView;
        SCOPED_TRACE ("bank on view " + juce::String (bankOnView) + ", " + c.scene);
        choosePattern (21, bankOnView);
        const auto before = placeOf (21, bankOnView);

        if (getText ("BD Tune") != c.tune)
        {
            setText ("BD Tune", c.tune);
            ASSERT_TRUE (waitUntil ([&] { return engine().getPresetName (0) == c.scene && engine().getPresetName (1) == c.kit; }));
        }

        clickSceneName();
        clickScene ("Scene Beta");
        ASSERT_EQ (getText ("BD Tune"), "80");
        ASSERT_TRUE (waitUntil ([&] { return get (286) == 0; })) << "a scene chosen starts from its first pattern";

        screen->click (centreInWindow (sceneBrowser().cancelButton));
        screen->pause();
        ASSERT_TRUE (waitUntil ([&] { return ! sceneBrowser().isVisible(); }));
        PeerWindow::settle();

        EXPECT_TRUE (showsPlace (before));
        EXPECT_EQ (getText ("BD Tune"), juce::String (c.tune));
        EXPECT_EQ (engine().getPresetName (0), juce::String (c.scene));
        EXPECT_EQ (engine().getPresetName (1), juce::String (c.kit));
    }
}

namespace
{
// Holds the message thread inside a Cancel's step that sets "Selected Pattern" (the place put
// back) until the host's restore, started then, has run or waits for the Cancel's preset work.
struct RestoreInsideCancel : Parameter::Listener
{
    RestoreInsideCancel (PluginAudioProcessor& p, const juce::MemoryBlock& s) : processor (p), state (s) {}

    ~RestoreInsideCancel() override
    {
        if (host.joinable())
            host.join();
    }

    void parameterChanged (Parameter*) override
    {
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread() || ! armed.exchange (false))
            return;

        host = std::thread ([this]
        {
            processor.setStateInformation (state.getData(), (int) state.getSize());
            restored = true;
        });

        // No messages are delivered meanwhile: the Cancel is in the middle of its work.
        const auto& work = processor.getEngine().getPresetWork();
        const auto start = juce::Time::getMillisecondCounter();

        while (! (met = restored.load() || work.getNumWaiting() > 0) && juce::Time::getMillisecondCounter() - start < 30000)
            juce::Thread::sleep (1);
    }

    void gestureBegan (Parameter*) override {}
    void gestureEnded (Parameter*) override {}

    PluginAudioProcessor& processor;
    const juce::MemoryBlock& state;
    std::thread host;
    std::atomic<bool> armed { false }, restored { false };
    bool met = false;
};
} // namespace

// A host restores the instance on its own thread while the scene browser's Cancel puts back the
// scene, the place in it and the marks: afterwards the instance is wholly the restore's or wholly
// what the Cancel put back, never the one's values with the other's place or marks. The restore
// is started from inside the Cancel, where it puts back the selected pattern.
TEST_F (ScenePlaceWindow, AHostRestoreBesideCancelNeverMixesWithIt)
{
    // Everything of the instance a restore or a Cancel sets: values, marks and place.
    auto values = [this]
    {
        return "tune " + getText ("BD Tune") + " " + getText ("SD Tune") + " scene " + engine().getPresetName (0) + " kit "
               + engine().getPresetName (1);
    };
    auto whole = [&] { return values() + " " + place(); };

    // The host's state: Scene Gamma, B06 selected and the first bank on view, edited.
    ASSERT_TRUE (sceneBrowser().selectEntry (positionOf ("Scene Gamma")));
    ASSERT_TRUE (waitUntil ([&] { return getText ("BD Tune") == "50"; }));
    choosePattern (17, 0);
    setText ("SD Tune", "44");
    ASSERT_TRUE (waitUntil ([&] { return engine().getPresetName (0) == "*Scene Gamma"; }));
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    // As a restore leaves the instance: its place with the selected pattern's bank on view.
    processor->setStateInformation (state.getData(), (int) state.getSize());
    const auto restoreSide = values() + " " + placeOf (17, 1);
    ASSERT_TRUE (waitUntil ([&] { return whole() == restoreSide; })) << whole();

    // What the Cancel goes back to: Scene Alpha edited, B10 selected, the last bank on view.
    ASSERT_TRUE (sceneBrowser().selectEntry (positionOf ("Scene Alpha")));
    ASSERT_TRUE (waitUntil ([&] { return getText ("BD Tune") == "20"; }));
    choosePattern (21, 3);
    setText ("BD Tune", "33");
    ASSERT_TRUE (waitUntil ([&] { return engine().getPresetName (0) == "*Scene Alpha" && engine().getPresetName (1) == "*Kit Alpha"; }));
    const auto cancelSide = values() + " " + placeOf (21, 3);
    ASSERT_TRUE (waitUntil ([&] { return whole() == cancelSide; })) << whole();

    clickSceneName();
    clickScene ("Scene Beta");
    ASSERT_TRUE (waitUntil ([&] { return get (286) == 0; }));

    RestoreInsideCancel hook (*processor, state);
    auto* selected = parameters().getParameter (286);
    selected->addListener (&hook);
    hook.armed = true;

    screen->click (centreInWindow (sceneBrowser().cancelButton));
    screen->pause();
    const bool hidden = waitUntil ([&] { return ! sceneBrowser().isVisible() && hook.restored.load(); });
    selected->removeListener (&hook);
    ASSERT_TRUE (hidden);
    ASSERT_FALSE (hook.armed.load()) << "the Cancel put the selected pattern back";
    EXPECT_TRUE (hook.met);

    // The restore waited for the whole Cancel: it is all there is to see.
    EXPECT_TRUE (waitUntil ([&] { return whole() == restoreSide; }));
    EXPECT_EQ (whole(), restoreSide) << "the Cancel's side: " << cancelSide;
}

// With the editor open, "Preset Next" and "Preset Previous" (pressed through the instance on the
// message thread, or a learnt controller's press in a block on the audio thread) read the
// neighbour with no lock held. A host that restores another scene on its own thread meanwhile is
// not undone: the step is taken again from the restored scene, or not at all from the first one,
// and the scene bar, the browser's selection, the scene's place in its folder, the marks and the
// selected pattern are those of what is loaded in the end. The host restores while the step is
// held inside the neighbour's read.
TEST_F (ScenePlaceWindow, NextAndPreviousNeverUndoARestoreThatCameWhileTheyReadTheNeighbour)
{
    constexpr int presetPrevious = 100003, presetNext = 100004, blockSize = 128;
    constexpr int previousController = 21, nextController = 20, restoredPattern = 17;

    // Four scenes of the user's: Alpha (20), Beta (80), Delta (35), Gamma (50), after the list's
    // first scene (the factory's).
    setText ("BD Tune", "35");
    ASSERT_TRUE (scenes->saveCurrentAs ("Scene Delta"));
    scenes->refresh (true);
    sceneBrowser().updateResults();
    const auto first = sceneBrowser().resultsList.results[0]->name;
    ASSERT_LT (positionOf (first), 0) << "not one of the user's";
    std::map<juce::String, juce::String> tunes { { "Scene Alpha", "20" }, { "Scene Beta", "80" },
                                                 { "Scene Delta", "35" }, { "Scene Gamma", "50" } };

    // The learnt controllers are part of every state the host restores.
    engine().getMidiControlMap().assign (parameters().getParameter (presetPrevious), previousController);
    engine().getMidiControlMap().assign (parameters().getParameter (presetNext), nextController);
    processor->prepareToPlay (48000.0, blockSize);

    auto& b = sceneBrowser();
    auto positionInList = [&] (const juce::String& name)
    {
        for (int i = 0; i < b.resultsList.results.size(); ++i)
            if (b.resultsList.results[i]->name == name)
                return i;
        return -1;
    };

    auto load = [&] (const juce::String& name)
    {
        ASSERT_TRUE (b.selectEntry (positionInList (name))) << name;
        ASSERT_TRUE (waitUntil ([&] { return engine().getPresetName (0) == name && (name == first || getText ("BD Tune") == tunes.at (name)); }));
    };

    // The host's states: each scene loaded, with a pattern of the second bank selected.
    std::map<juce::String, juce::MemoryBlock> states;

    for (const auto& name : { first, juce::String ("Scene Beta"), juce::String ("Scene Delta") })
    {
        load (name);
        tunes[name] = getText ("BD Tune");
        choosePattern (restoredPattern, 1);
        processor->getStateInformation (states[name]);
    }

    struct Case { const char* what; bool learnt; int command; juce::String from, read, restored, expected; };
    const Case cases[] = {
        { "Next pressed", false, presetNext, "Scene Alpha", "Scene Beta", "Scene Delta", "Scene Gamma" },
        { "Previous from a learnt controller", true, presetPrevious, "Scene Gamma", "Scene Delta", "Scene Beta", "Scene Alpha" },
        { "Next from a learnt controller", true, presetNext, "Scene Alpha", "Scene Beta", "Scene Delta", "Scene Gamma" },
        { "Previous pressed, the first scene restored", false, presetPrevious, "Scene Beta", "Scene Alpha", first, first },
    };

    auto& park = ReaderPark::get();
    const ReaderPark::Installed observing;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        load (c.from);
        PeerWindow::settle();

        park.arm (c.read + ".bv2scn");
        std::atomic<bool> restoredWhileHeld { false }, hostDone { false };
        auto host = restoreWhileParked (*processor, states.at (c.restored), restoredWhileHeld, &hostDone);

        if (c.learnt)
        {
            // The press and its release in one block on the audio thread; the message thread
            // acts on it when it next delivers its messages.
            std::thread audio ([&]
            {
                const int controller = c.command == presetNext ? nextController : previousController;
                juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), blockSize);
                juce::MidiBuffer midi;
                midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, 127), 0);
                midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, 0), 8);
                processor->processBlock (buffer, midi);
            });
            audio.join();
        }
        else
        {
            engine().commandPressed (c.command);
        }

        const bool hostEnded = waitUntil ([&] { return hostDone.load(); });
        host.join();
        ASSERT_TRUE (hostEnded);
        EXPECT_TRUE (restoredWhileHeld.load()) << "the host restored while the step read its neighbour";

        // What is loaded in the end, and everything that shows it.
        const auto& expected = c.expected;
        EXPECT_TRUE (waitUntil ([&] { return b.resultsList.current != nullptr && b.resultsList.current->name == expected
                                             && sceneName().getText() == expected; }));
        EXPECT_EQ (engine().getPresetName (0), expected) << "no mark: the scene is as saved";
        EXPECT_EQ (getText ("BD Tune"), tunes.at (expected));
        EXPECT_EQ (sceneName().getText(), expected);
        EXPECT_EQ (engine().getCurrentMetadata (0).location, b.resultsList.results[positionInList (expected)]->metadata.location);
        ASSERT_NE (b.resultsList.current, nullptr);
        EXPECT_EQ (b.resultsList.current->name, expected);
        EXPECT_EQ (b.resultsList.selected.size(), 1);
        EXPECT_EQ (b.itemInfo.selection.current.name, expected) << "the pane shows it";

        // A step loads its scene from the first pattern; with no step the restore's place stays.
        if (expected == c.restored)
            EXPECT_TRUE (showsPlace (placeOf (restoredPattern, 1)));
        else
            EXPECT_TRUE (waitUntil ([&] { return get (286) == 0; })) << get (286);
    }

    processor->releaseResources();
}

// A restore that came just before a press, which the window has not had its turn to show yet
// (its browser still selects the scene from before), is not undone either: the scene bar's
// Next and Previous step from the restored scene.
TEST_F (ScenePlaceWindow, NextAndPreviousStepFromARestoreTheWindowHasNotShownYet)
{
    // Four scenes of the user's: Alpha, Beta, Delta, Gamma.
    setText ("BD Tune", "35");
    ASSERT_TRUE (scenes->saveCurrentAs ("Scene Delta"));
    scenes->refresh (true);
    auto& b = sceneBrowser();
    b.updateResults();

    std::map<juce::String, juce::MemoryBlock> states;
    for (const auto* name : { "Scene Alpha", "Scene Beta", "Scene Delta", "Scene Gamma" })
    {
        ASSERT_TRUE (b.selectEntry (positionOf (name))) << name;
        ASSERT_TRUE (waitUntil ([&] { return engine().getPresetName (0) == name; })) << name;
        processor->getStateInformation (states[name]);
    }

    struct Case { int step; juce::String from, restored, expected; };
    const Case cases[] = {
        { 1, "Scene Alpha", "Scene Delta", "Scene Gamma" },    // from the browser's Alpha: Beta
        { -1, "Scene Gamma", "Scene Beta", "Scene Alpha" },    // from the browser's Gamma: Delta
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.from + " " + c.restored);
        ASSERT_TRUE (b.selectEntry (positionOf (c.from)));
        ASSERT_TRUE (waitUntil ([&] { return engine().getPresetName (0) == c.from && sceneName().getText() == c.from; }));

        // The host's restore and the press with no turn of the message loop between them.
        const auto& state = states.at (c.restored);
        processor->setStateInformation (state.getData(), (int) state.getSize());
        ASSERT_EQ (b.resultsList.current->name, c.from) << "the browser has not shown the restore yet";
        editor().presetNameDisplayAction (&sceneName(),
                                          c.step > 0 ? PresetNameDisplay::actionNext : PresetNameDisplay::actionPrevious);

        EXPECT_TRUE (waitUntil ([&] { return b.resultsList.current != nullptr && b.resultsList.current->name == c.expected
                                             && sceneName().getText() == c.expected; }));
        EXPECT_EQ (engine().getPresetName (0), c.expected);
        EXPECT_EQ (engine().getCurrentMetadata (0).location, b.resultsList.results[positionOf (c.expected)]->metadata.location);
    }
}

namespace
{
// The four scenes of the user's (Alpha 20, Beta 80, Delta 35, Gamma 50, by their "BD Tune"), the
// host's state of each, and what the host and the audio thread do from their own threads.
class LoadedSceneWindow : public ScenePlaceWindow
{
protected:
    static constexpr int blockSize = 128, learntController = 30;

    void SetUp() override
    {
        ScenePlaceWindow::SetUp();

        if (IsSkipped() || HasFatalFailure())
            return;

        setText ("BD Tune", "35");
        ASSERT_TRUE (scenes->saveCurrentAs ("Scene Delta"));
        scenes->refresh (true);
        sceneBrowser().updateResults();

        // "SD Tune", a scene setting, learnt by a controller.
        sdTune = parameters().getIndexOf ("SD Tune");
        engine().getMidiControlMap().assign (parameters().getParameter (sdTune), learntController);
        processor->prepareToPlay (48000.0, blockSize);

        for (const auto* name : { "Scene Alpha", "Scene Beta", "Scene Delta", "Scene Gamma" })
        {
            load (name);
            processor->getStateInformation (states[name]);
        }
    }

    void TearDown() override
    {
        processor->releaseResources();
        ScenePlaceWindow::TearDown();
    }

    void load (const juce::String& name)
    {
        ASSERT_TRUE (sceneBrowser().selectEntry (positionOf (name))) << name;
        ASSERT_TRUE (waitUntil ([&] { return engine().getPresetName (0) == name && sceneName().getText() == name; })) << name;
    }

    // The state without its "Editor" element, as a host that keeps no view state gives it back.
    static juce::MemoryBlock withoutViewState (const juce::MemoryBlock& chunk)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
        EXPECT_NE (xml, nullptr);
        juce::MemoryBlock result;

        if (xml != nullptr)
        {
            if (auto* view = xml->getChildByName ("Editor"))
                xml->removeChildElement (view, true);

            juce::AudioProcessor::copyXmlToBinary (*xml, result);
        }

        return result;
    }

    // On the host's thread, the message thread waiting for it meanwhile (it has no turn).
    void restoreFromHost (const juce::MemoryBlock& state)
    {
        std::thread host ([&] { processor->setStateInformation (state.getData(), (int) state.getSize()); });
        host.join();
    }

    // One block on an audio thread moving the learnt controller to value.
    void controllerBlock (int value)
    {
        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), blockSize);
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::controllerEvent (1, learntController, value), 0);
            processor->processBlock (buffer, midi);
        });
        audio.join();
    }

    // The name the host's next save gives the scene.
    juce::String savedSceneName()
    {
        juce::MemoryBlock chunk;
        processor->getStateInformation (chunk);
        auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
        auto* preset = xml != nullptr ? xml->getChildByName ("ParametersState") : nullptr;
        preset = preset != nullptr ? preset->getChildByName ("Preset") : nullptr;

        return preset != nullptr ? preset->getStringAttribute ("name") : "(none)";
    }

    bool browserShows (const juce::String& name)
    {
        auto& b = sceneBrowser();
        return b.resultsList.current != nullptr && b.resultsList.current->name == name
               && b.itemInfo.selection.current.name == name && sceneName().getText() == engine().getPresetName (0);
    }

    int sdTune = -1;
    std::map<juce::String, juce::MemoryBlock> states;
};

// Moves "SD Tune" from its own thread until stopped, as fast as it can: through the learnt
// controller in blocks on an audio thread, or through its host slot as the host's automation.
class SettingMover
{
public:
    SettingMover (PluginAudioProcessor& p, int parameterIndex, bool learnt) : processor (p)
    {
        auto& engine = processor.getEngine();
        int slot = engine.getHostSlotOfParameter (parameterIndex);

        for (int s = 0; slot < 0 && s < BasePlugin::maxHostSlots; ++s)
            if (engine.getHostSlotParameter (s) == nullptr
                && engine.assignHostAutomationSlot (s, engine.getParameterManager().getParameter (parameterIndex), false))
                slot = s;

        EXPECT_GE (slot, 0);

        mover = std::thread ([this, learnt, slot]
        {
            juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 128);
            juce::MidiBuffer midi;

            for (int k = 0; ! stopped.load(); ++k)
            {
                if (learnt)
                {
                    midi.clear();
                    midi.addEvent (juce::MidiMessage::controllerEvent (1, 30, 1 + k % 120), 0);
                    processor.processBlock (buffer, midi);
                }
                else if (slot >= 0)
                {
                    processor.getParameters()[slot]->setValue ((float) (1 + k % 90) / 100.0f);
                }

                ++moves;
                std::this_thread::yield();
            }
        });
    }

    ~SettingMover() { stop(); }

    void stop()
    {
        stopped = true;

        if (mover.joinable())
            mover.join();
    }

    std::atomic<int> moves { 0 };

private:
    PluginAudioProcessor& processor;
    std::atomic<bool> stopped { false };
    std::thread mover;
};
} // namespace

// SAVE under a new name while a learnt controller (on an audio thread) or the host's automation
// moves a scene setting all the time: the save becomes the loaded scene. The scene bar, the
// browser and the host's next save name it, marked because values moved after the capture it
// saved; Reload brings back what was saved, under its name.
TEST_F (LoadedSceneWindow, ASaveWhileASettingMovesBecomesTheLoadedScene)
{
    auto& b = sceneBrowser();
    struct Case { const char* name; bool learnt; };
    const Case cases[] = { { "Saved CC", true }, { "Saved Automation", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        load ("Scene Alpha");
        setText ("BD Tune", "33");
        ASSERT_TRUE (waitUntil ([&] { return engine().getPresetName (0) == "*Scene Alpha"; }));

        SettingMover mover (*processor, sdTune, c.learnt);
        ASSERT_TRUE (waitUntil ([&] { return mover.moves.load() > 10; }));

        ASSERT_TRUE (typeSaveName (c.name));
        key (juce::KeyPress (juce::KeyPress::returnKey));
        // The save and its adoption run in the dialog's result, which ends with the dialog; the
        // setting moves on after it.
        ASSERT_TRUE (waitUntil ([&] { return b.saveDialog == nullptr; }));
        const int movesAfter = mover.moves.load();
        ASSERT_TRUE (waitUntil ([&] { return mover.moves.load() > movesAfter + 10; }));
        mover.stop();

        // Marked: the setting moved after the adoption (whatever value it stopped at, the one
        // saved included).
        const juce::String name (c.name);
        ASSERT_TRUE (waitUntil ([&] { return engine().getPresetName (0) == "*" + name && browserShows (name); }))
            << engine().getPresetName (0);
        EXPECT_EQ (sceneName().getText(), "*" + name);
        EXPECT_EQ (savedSceneName(), "*" + name);
        EXPECT_EQ (engine().getCurrentMetadata (0).location, "User/" + name);

        // Reload: the saved scene, unmarked, with what its file holds.
        const auto saved = dynamic_cast<SceneContent*> (scenes)->loadScenePreset (name);
        juce::String savedTune;
        for (const auto& v : saved.values)
            if (v.index == sdTune)
                savedTune = v.text;
        ASSERT_TRUE (savedTune.isNotEmpty());
        engine().commandPressed (ParameterManager::presetReloadIndex);
        ASSERT_TRUE (waitUntil ([&] { return engine().getPresetName (0) == name && sceneName().getText() == name; }));
        EXPECT_EQ (getText ("SD Tune"), savedTune);
        EXPECT_EQ (getText ("BD Tune"), "33");
        EXPECT_EQ (savedSceneName(), name);
    }
}

namespace
{
// Runs an action on the message thread once, from inside the work that gives the scene the
// watched name (a save's adoption names the scene after its file).
struct InsideNaming : Parameter::Listener
{
    InsideNaming (Parameter& p, const juce::String& n, std::function<void()> a) : parameter (p), name (n), action (std::move (a))
    {
        parameter.addListener (this);
    }

    ~InsideNaming() override { parameter.removeListener (this); }

    void parameterChanged (Parameter*) override
    {
        if (juce::MessageManager::getInstance()->isThisTheMessageThread() && parameter.getText() == name && ! ran.exchange (true))
            action();
    }

    Parameter& parameter;
    const juce::String name;
    const std::function<void()> action;
    std::atomic<bool> ran { false };
};

// A scene's values with the modified marks of the names left out, by parameter index.
std::map<int, juce::String> unmarkedValues (const Preset& preset)
{
    std::map<int, juce::String> values;
    for (const auto& v : preset.values)
        values[v.index] = v.text.startsWithChar ('*') ? v.text.substring (1) : v.text;
    return values;
}
} // namespace

// SAVE under a new name with a learnt controller moving a scene setting on an audio thread, its
// stream stopping inside the save: the controller's last value stays, whether it came while the
// saved file was read back for the list (after the save's capture) or while the save was being
// adopted (the scene being named after its file), with the stream quiet since the capture or
// running until then. The saved scene is the loaded one, marked; Reload brings back exactly
// what its file holds.
TEST_F (LoadedSceneWindow, AControllersLastValueInsideASaveStaysAndReloadGivesTheFile)
{
    auto& b = sceneBrowser();
    // A value the stream never sends (it sends 1 to 120).
    constexpr int lastValue = 127;
    struct Case { const char* name; bool streamUntilThen; bool whileAdopting; };
    const Case cases[] = {
        { "Last While Adopting", false, true },
        { "Stream Into Adopting", true, true },
        { "Last While Read Back", false, false },
        { "Stream Into Read Back", true, false },
    };

    auto& park = ReaderPark::get();
    const ReaderPark::Installed observing;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const juce::String name (c.name);
        load ("Scene Alpha");
        setText ("BD Tune", "33");
        controllerBlock (20);
        ASSERT_TRUE (waitUntil ([&] { return engine().getPresetName (0) == "*Scene Alpha"; }));

        auto mover = c.streamUntilThen ? std::make_unique<SettingMover> (*processor, sdTune, true) : nullptr;

        if (mover != nullptr)
            ASSERT_TRUE (waitUntil ([&] { return mover->moves.load() > 10; }));

        // The stream stops; its last value comes in a block of its own.
        juce::String controllersLast;
        auto stopTheStream = [&]
        {
            if (mover != nullptr)
                mover->stop();

            controllerBlock (lastValue);
            controllersLast = getText ("SD Tune");
        };

        ASSERT_TRUE (typeSaveName (name));
        std::unique_ptr<InsideNaming> naming;
        std::thread reader;
        std::atomic<bool> readBackHeld { false };

        if (c.whileAdopting)
        {
            naming = std::make_unique<InsideNaming> (*parameters().getParameter (270), name, stopTheStream);
        }
        else
        {
            park.arm (name + ".bv2scn");
            reader = std::thread ([&]
            {
                if (park.reached.wait (20000))
                {
                    readBackHeld = park.parked.load();
                    stopTheStream();
                }

                park.resume.signal();
            });
        }

        key (juce::KeyPress (juce::KeyPress::returnKey));
        const bool closed = waitUntil ([&] { return b.saveDialog == nullptr && controllersLast.isNotEmpty(); });

        if (reader.joinable())
            reader.join();

        ASSERT_TRUE (closed);
        EXPECT_TRUE (c.whileAdopting ? naming->ran.load() : readBackHeld.load()) << "the stream stopped inside the save";
        naming.reset();

        // The controller's last value, with the saved scene loaded and marked.
        ASSERT_TRUE (waitUntil ([&] { return browserShows (name) && engine().getPresetName (0) == "*" + name; }))
            << engine().getPresetName (0);
        PeerWindow::settle();
        EXPECT_EQ (getText ("SD Tune"), controllersLast);
        EXPECT_EQ (getText ("BD Tune"), "33");
        EXPECT_EQ (engine().getPresetName (0), "*" + name);
        EXPECT_EQ (sceneName().getText(), "*" + name);
        EXPECT_EQ (savedSceneName(), "*" + name);
        EXPECT_EQ (engine().getCurrentMetadata (0).location, "User/" + name);

        // Reload: the file's values, every one of them, under its name.
        const auto saved = dynamic_cast<SceneContent*> (scenes)->loadScenePreset (name);
        ASSERT_FALSE (saved.values.empty());
        EXPECT_NE (unmarkedValues (saved).at (sdTune), controllersLast);
        engine().commandPressed (ParameterManager::presetReloadIndex);
        ASSERT_TRUE (waitUntil ([&] { return engine().getPresetName (0) == name && sceneName().getText() == name; }));
        PeerWindow::settle();
        Preset now;
        engine().capturePreset (&now, 0);
        EXPECT_EQ (unmarkedValues (now), unmarkedValues (saved));
        EXPECT_EQ (engine().getPresetName (0), name);
        EXPECT_EQ (savedSceneName(), name);
    }
}

// The results list's arrow keys take the preset bar's path: a host that restores another scene
// while the key's neighbour is read is not undone; the step is taken again from the restored
// scene, and the list and the bar show what is loaded.
TEST_F (LoadedSceneWindow, TheListsArrowKeysNeverUndoARestoreThatCameWhileTheyReadTheNeighbour)
{
    auto& b = sceneBrowser();
    clickSceneName();

    struct Case { int key; juce::String from, read, restored, expected; };
    const Case cases[] = {
        { juce::KeyPress::downKey, "Scene Alpha", "Scene Beta", "Scene Delta", "Scene Gamma" },
        { juce::KeyPress::upKey, "Scene Gamma", "Scene Delta", "Scene Beta", "Scene Alpha" },
    };

    auto& park = ReaderPark::get();
    const ReaderPark::Installed observing;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.from);
        clickScene (c.from);
        ASSERT_TRUE (waitUntil ([&] { return browserShows (c.from) && b.resultsList.hasKeyboardFocus (true); }));

        park.arm (c.read + ".bv2scn");
        std::atomic<bool> restoredWhileHeld { false };
        auto host = restoreWhileParked (*processor, states.at (c.restored), restoredWhileHeld);

        key (juce::KeyPress (c.key));
        host.join();
        EXPECT_TRUE (restoredWhileHeld.load()) << "the host restored while the key's step read its neighbour";

        EXPECT_TRUE (waitUntil ([&] { return browserShows (c.expected); }));
        EXPECT_EQ (engine().getPresetName (0), c.expected);
        EXPECT_EQ (b.resultsList.selected.size(), 1);
    }
}

// After a burst of host restores from the host's thread, with or without the view state, the
// scene browser selects the last one's scene and its pane shows it; opened, it starts there.
TEST_F (LoadedSceneWindow, TheBrowserSelectsTheSceneOfTheLastOfABurstOfRestores)
{
    auto& b = sceneBrowser();
    const char* order[] = { "Scene Beta", "Scene Delta", "Scene Gamma" };

    for (const bool viewState : { true, false })
    {
        SCOPED_TRACE (viewState ? "with the view state" : "without the view state");
        load ("Scene Alpha");
        const juce::String last = viewState ? "Scene Gamma" : "Scene Delta";

        std::thread host ([&]
        {
            for (int k = 0; k < 24; ++k)
            {
                const auto& state = states.at (k == 23 ? last : juce::String (order[k % 3]));
                const auto chunk = viewState ? state : withoutViewState (state);
                processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
            }
        });

        // The message thread turns meanwhile: the window follows as the restores come.
        EXPECT_TRUE (waitUntil ([&] { return ! host.joinable() || engine().getPresetName (0) == last; }));
        host.join();
        EXPECT_TRUE (waitUntil ([&] { return browserShows (last); })) << (b.resultsList.current != nullptr ? b.resultsList.current->name : "none");
        auto* row = b.resultsList.findRow (b.resultsList.current.get());
        ASSERT_NE (row, nullptr);
        EXPECT_TRUE (row->selected) << "its row is highlighted";
    }

    clickSceneName();
    EXPECT_EQ (b.resultsList.current->name, "Scene Delta");
}

// Next with the scene browser open steps from what is loaded, as without a window: from a
// restored scene whose file has been deleted since, to the list's first item; with a search,
// from the loaded scene among the results, or to the first result when the loaded scene is
// not among them, also when the window has not had its turn since the restore.
TEST_F (LoadedSceneWindow, NextWithTheWindowOpenStepsFromWhatIsLoaded)
{
    auto& b = sceneBrowser();

    // A scene saved in a state, then deleted.
    setText ("BD Tune", "66");
    ASSERT_TRUE (scenes->saveCurrentAs ("Scene Omega"));
    scenes->refresh (true);
    b.updateResults();
    load ("Scene Omega");
    juce::MemoryBlock omega;
    processor->getStateInformation (omega);
    ASSERT_TRUE (scenes->deleteItem ("Scene Omega"));
    scenes->refresh (true);
    b.updateResults();
    const auto first = b.resultsList.results[0]->name;
    ASSERT_LT (positionOf (first), 0) << "the factory's first scene";
    clickSceneName();

    struct Case { const char* what; juce::String search, from; const juce::MemoryBlock* restored; bool turn; juce::String expected; };
    const Case cases[] = {
        { "the restored scene's file deleted", "", "Scene Alpha", &omega, false, first },
        { "the loaded scene among the results", "ta", "Scene Alpha", &states.at ("Scene Beta"), true, "Scene Delta" },
        { "the loaded scene not among the results", "ta", "Scene Beta", &states.at ("Scene Alpha"), false, "Scene Beta" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        b.searchInput.setText ({}, true);
        ASSERT_TRUE (waitUntil ([&] { return b.resultsList.results.size() > 4; }));
        clickScene (c.from);

        // The search first when the restore waits for the window's turn, else after it.
        auto search = [&]
        {
            b.searchInput.setText (c.search, true);
            ASSERT_TRUE (waitUntil ([&] { return c.search.isEmpty() || b.resultsList.results.size() == 2; }));
        };

        if (! c.turn)
            search();

        const auto chunk = withoutViewState (*c.restored);
        restoreFromHost (chunk);

        if (c.turn)
        {
            ASSERT_TRUE (waitUntil ([&] { return sceneName().getText() == "Scene Beta"; }));
            search();
        }

        editor().presetNameDisplayAction (&sceneName(), PresetNameDisplay::actionNext);
        EXPECT_TRUE (waitUntil ([&] { return engine().getPresetName (0) == c.expected && browserShows (c.expected); }))
            << engine().getPresetName (0);
    }

    b.searchInput.setText ({}, true);
}

// A learnt controller's edit made on the audio thread just before the host restores an
// unmarked scene is an edit of what was loaded before: the restored scene stays unmarked in the
// engine, on the scene bar and in the host's next save.
TEST_F (LoadedSceneWindow, ALearntEditBeforeARestoreLeavesTheRestoredSceneUnmarked)
{
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        load (round % 2 == 0 ? "Scene Beta" : "Scene Gamma");
        controllerBlock (10 + 40 * round);
        restoreFromHost (states.at ("Scene Alpha"));

        // The delivery that shows the restore has dealt with what was noted before it.
        ASSERT_TRUE (waitUntil ([&] { return browserShows ("Scene Alpha"); }));
        PeerWindow::settle();
        EXPECT_EQ (engine().getPresetName (0), "Scene Alpha");
        EXPECT_EQ (sceneName().getText(), "Scene Alpha");
        EXPECT_EQ (savedSceneName(), "Scene Alpha");

        // An edit after it marks it.
        controllerBlock (100);
        EXPECT_TRUE (waitUntil ([&] { return engine().getPresetName (0) == "*Scene Alpha"; }));
    }
}

namespace
{
// Two more scenes, each with its own kit, bus, first instrument and first pattern, and the
// editor's browsers opened and cancelled as a user does while a scene comes from elsewhere.
class CancelBesideOtherLoads : public LoadedSceneWindow
{
protected:
    void SetUp() override
    {
        LoadedSceneWindow::SetUp();

        if (IsSkipped() || HasFatalFailure())
            return;

        struct Made { const char* name; const char* tune; const char* steps; };
        const Made made[] = { { "North", "27", "o...o...o...o..." }, { "South", "73", "o.o.o.o.o.o.o.o." } };

        for (const auto& m : made)
        {
            load ("Scene Alpha");
            const juce::String word (m.name);
            setText ("BD Tune", m.tune);
            engine().setPresetName ("Kit " + word, 1);
            engine().setPresetName ("Bus " + word, 2);
            engine().setPresetName ("BD " + word, 4);
            Pattern pattern;
            pattern.name = word + " Beat";
            pattern.track (0).parseSteps (m.steps);
            ASSERT_TRUE (engine().loadPatternIntoCurrentSlot (pattern));
            ASSERT_TRUE (scenes->saveCurrentAs ("Scene " + word));
        }

        scenes->refresh (true);
        sceneBrowser().updateResults();
        load ("Scene South");
        processor->getStateInformation (states["Scene South"]);
        load ("Scene North");
        PeerWindow::settle();
    }

    ContentBrowser& browser (int type) { return *editor().getBrowser (type); }

    // What is loaded for the type, as the instance holds it: the scene's name with its mark, the
    // type's name and values, and the selected slot's pattern.
    juce::String loaded (int type)
    {
        Preset values;
        engine().capturePreset (&values, type);
        juce::String text;
        text << "scene " << engine().getPresetName (0) << " | " << engine().getPresetName (type) << " |";

        for (const auto& v : values.values)
            text << " " << v.index << "=" << v.text;

        const int slot = engine().getSelectedPatternIndex();
        text << " | slot " << slot << " " << (slot >= 0 ? engine().getPatternBank().pattern (slot).toXmlText (false) : juce::String());
        return text;
    }

    // The name of the pattern in the selected slot in the host's next save.
    juce::String savedSlotPattern()
    {
        juce::MemoryBlock chunk;
        processor->getStateInformation (chunk);
        auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
        std::function<const juce::XmlElement* (const juce::XmlElement&)> findPatterns = [&] (const juce::XmlElement& e) -> const juce::XmlElement*
        {
            if (e.hasTagName ("Patterns"))
                return &e;
            for (auto* child : e.getChildIterator())
                if (auto* found = findPatterns (*child))
                    return found;
            return nullptr;
        };
        const auto* patterns = xml != nullptr ? findPatterns (*xml) : nullptr;
        const auto* slot = patterns != nullptr ? patterns->getChildElement (engine().getSelectedPatternIndex()) : nullptr;
        return slot != nullptr ? slot->getStringAttribute ("name") : "(none)";
    }

    void open (int type)
    {
        editor().browserAction (type, 4);
        ASSERT_TRUE (waitUntil ([&] { return browser (type).isShowing() && window->getHeight() >= browser (type).getBottom(); }));
        PeerWindow::settle();
    }

    // A result other than what is loaded, chosen in the list as a click does.
    void chooseAnother (int type)
    {
        auto& b = browser (type);
        const auto before = loaded (type);
        const auto current = b.resultsList.current;
        int position = -1;

        for (int i = 0; i < b.resultsList.results.size() && position < 0; ++i)
            if (b.resultsList.results[i] != current && ! b.resultsList.results[i]->name.startsWith ("Scene North"))
                position = i;

        ASSERT_GE (position, 0);
        ASSERT_TRUE (b.selectEntry (position));
        ASSERT_NE (loaded (type), before) << "the browser's own load changed what is loaded";
    }

    // A scene from elsewhere: the scene bar's Next, or a host's restore of Scene South on its own
    // thread, with or without the view state.
    enum class Other { next, restore, restoreWithoutView };

    void loadFromElsewhere (Other other)
    {
        const auto before = engine().getPresetName (0);

        if (other == Other::next)
            editor().presetNameDisplayAction (&sceneName(), PresetNameDisplay::actionNext);
        else
            restoreFromHost (other == Other::restore ? states.at ("Scene South") : withoutViewState (states.at ("Scene South")));

        ASSERT_NE (engine().getPresetName (0), before) << "another scene came";
        ASSERT_FALSE (engine().getPresetName (0).startsWithChar ('*'));
        // The window has shown it, and the pattern bar names the slot's pattern.
        ASSERT_TRUE (waitUntil ([&]
        {
            return sceneName().getText() == engine().getPresetName (0)
                   && engine().getPresetName (3) == engine().getPatternBank().pattern (engine().getSelectedPatternIndex()).name;
        }));
        PeerWindow::settle();
    }

    void clickCancel (int type)
    {
        auto& b = browser (type);
        screen->click (centreInWindow (b.cancelButton));
        screen->pause();
        ASSERT_TRUE (waitUntil ([&] { return ! b.isVisible(); }));
        // Whatever the Cancel makes the scene's change check deliver has come.
        PeerWindow::settle();
    }

    // What stays after the Cancel: what is loaded, the scene unmarked, the host's next save.
    void expectKept (int type, const juce::String& expected, const juce::String& scene, const juce::String& pattern)
    {
        EXPECT_EQ (loaded (type), expected);
        EXPECT_EQ (engine().getPresetName (0), scene) << "no \"*\": nothing of the browser's is left";
        EXPECT_EQ (sceneName().getText(), scene);
        EXPECT_EQ (savedSceneName(), scene);
        EXPECT_EQ (savedSlotPattern(), pattern);
    }

    // The browsers of the scenes, the kits, the bus, the patterns and the first instrument.
    static constexpr int browserTypes[] = { 0, 1, 2, 3, 4 };

    // What a Cancel of the scene or the pattern browser gives back: the scene's name and values,
    // every slot's pattern, and the selected slot.
    juce::String sceneAndSlots()
    {
        Preset values;
        engine().capturePreset (&values, 0);
        juce::String text;
        text << "scene " << engine().getPresetName (0) << " |";

        for (const auto& v : values.values)
            text << " " << v.index << "=" << v.text;

        // The slots by their names, and all of each as one figure.
        const juce::ScopedLock sl (engine().getPatternBankLock());
        text << " | slots";

        for (int i = 0; i < PatternBank::numPatterns; ++i)
            if (const auto& pattern = engine().getPatternBank().pattern (i); ! pattern.isEmpty() || pattern.name != "- Empty -")
                text << " " << i << ":" << pattern.name;

        text << " #" << juce::String::toHexString (engine().getPatternBank().writeToValueTree().toXmlString().hashCode64());
        return text + " | selected " + juce::String (get (286));
    }

    // Blocks on an audio thread, the host's transport playing or stopped, the MIDI in the first.
    void hostBlocks (bool playing, juce::MidiBuffer first = {})
    {
        std::thread audio ([&]
        {
            restored_view::Transport transport;
            processor->setPlayHead (&transport);
            juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), blockSize);

            for (int b = 0; b < 8; ++b)
            {
                transport.info.setBpm (120.0);
                transport.info.setIsPlaying (playing);
                transport.info.setPpqPosition ((double) (b * blockSize) / 24000.0);
                transport.info.setTimeInSamples ((juce::int64) b * blockSize);
                juce::MidiBuffer midi;

                if (b == 0)
                    midi.swapWith (first);

                processor->processBlock (buffer, midi);
            }

            processor->setPlayHead (nullptr);
        });
        audio.join();
    }

    // Another pattern slot selected, by one of the routes a user, a host and the sequencer take:
    // none of them is a load.
    enum class Choice { click, hostThread, learntController, hostModeFollow };
    static constexpr int slotController = 32;

    // The controller value that selects the slot ("Selected Pattern" runs from 0 to 64).
    int controllerValueFor (int slot)
    {
        auto* selected = parameters().getParameter (286);
        const std::unique_ptr<Parameter> probe (selected->clone (selected->getIndex(), selected->getName()));

        for (int value = 0; value < 128; ++value)
        {
            probe->setNormalisedValue ((float) value / 127.0f, false);

            if (probe->getIntValue() == slot)
                return value;
        }

        ADD_FAILURE() << "no controller value selects slot " << slot;
        return 0;
    }

    void chooseSlot (Choice how, int slot)
    {
        if (how == Choice::click)
        {
            // The slot's button in the bank on view. Where the open browser lies over it (the
            // scene browser does), its press comes as the button's own: its parameter rises.
            ASSERT_EQ (editor().getShownBank(), slot / 12);
            auto* button = editor().skinControls.livePatterns[(size_t) (slot % 12)];
            ASSERT_NE (button, nullptr);
            const auto centre = window->getLocalPoint (button, button->getLocalBounds().getCentre().toFloat()).toInt();

            if (window->getComponentAt (centre) == button)
            {
                ASSERT_TRUE (pressUntil (button, [&] { return get (286) == slot; }));
            }
            else
            {
                auto* press = parameters().getParameter (299 + slot % 12); // "Select Pattern 1" ...
                ASSERT_NE (press, nullptr);
                press->setBoolValue (true, true);
                press->setBoolValue (false, true);
                ASSERT_TRUE (waitUntil ([&] { return get (286) == slot; })) << get (286);
            }
        }
        else if (how == Choice::hostModeFollow)
        {
            // Host mode with "Pattern Follow" (its default): the host's note starts the slot's
            // pattern, and the selection follows what plays.
            juce::MidiBuffer note;
            note.addEvent (juce::MidiMessage::noteOn (1, 24 + slot, (juce::uint8) 100), 0);
            hostBlocks (true, note);
            ASSERT_TRUE (waitUntil ([&] { return get (286) == slot; })) << get (286);
        }
        else if (how == Choice::hostThread)
        {
            std::thread ([&] { parameters().setIntValue (286, slot); }).join();
            ASSERT_TRUE (waitUntil ([&] { return get (286) == slot; })) << get (286);
        }
        else
        {
            // A learnt controller in a block on the audio thread.
            engine().getMidiControlMap().assign (parameters().getParameter (286), slotController);
            std::thread ([&]
            {
                juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), blockSize);
                juce::MidiBuffer midi;
                midi.addEvent (juce::MidiMessage::controllerEvent (1, slotController, controllerValueFor (slot)), 0);
                processor->processBlock (buffer, midi);
            }).join();
            ASSERT_TRUE (waitUntil ([&] { return get (286) == slot; })) << get (286);
        }

        PeerWindow::settle();
    }

    void hostMode (bool on)
    {
        if (! on)
            hostBlocks (false);

        setText ("Sequencer Mode", on ? "Host" : "Live");
        ASSERT_EQ (parameters().getText (parameters().getIndexOf ("Pattern Follow")), "On");
    }

    // A pattern of the user's, so that the pattern browser's rewrite has an item to load.
    void saveAUserPattern()
    {
        auto* user = engine().getUserContent (3);
        ASSERT_NE (user, nullptr);
        ASSERT_TRUE (user->saveCurrentAs ("Own Beat"));
        user->refresh (true);
        browser (3).updateResults();
    }

    // The browser's own Rewrite of its user source, to its end.
    void rewriteOwnSource (int type)
    {
        auto& b = browser (type);
        b.rewriteSource (engine().getUserContent (type));
        ASSERT_NE (b.progressAlert, nullptr);
        ASSERT_TRUE (waitUntil ([&] { return b.progressAlert == nullptr; }));
        PeerWindow::settle();
    }
};
} // namespace

// A browser open, one of its items chosen or not, a scene that comes from elsewhere (the bar's
// Next, a host's restore), then Cancel: the scene that came stays whole (its kit, bus,
// instrument and the pattern in the slot), unmarked, and the host's next save holds it.
TEST_F (CancelBesideOtherLoads, ACancelKeepsASceneThatCameWhileTheBrowserWasOpen)
{
    struct Case { const char* what; Other other; bool chosen; };
    const Case cases[] = {
        { "the bar's Next", Other::next, false },
        { "an item chosen, the bar's Next", Other::next, true },
        { "a host's restore", Other::restore, false },
        { "an item chosen, a host's restore", Other::restore, true },
        { "an item chosen, a host's restore without the view state", Other::restoreWithoutView, true },
    };

    for (const int type : browserTypes)
    {
        for (const auto& c : cases)
        {
            // With the scene browser open, the scene bar's Next steps through its list: that is
            // the browser's own audition, which a Cancel takes back.
            if (type == 0 && c.other == Other::next)
                continue;

            SCOPED_TRACE (juce::String (c.what) + " in the browser of type " + juce::String (type));
            load ("Scene North");
            PeerWindow::settle();
            open (type);

            if (c.chosen)
                chooseAnother (type);

            loadFromElsewhere (c.other);
            const auto scene = engine().getPresetName (0);
            const auto expected = loaded (type);
            const auto pattern = engine().getPatternBank().pattern (engine().getSelectedPatternIndex()).name;
            clickCancel (type);
            expectKept (type, expected, scene, pattern);
        }
    }
}

// Init and Reload from the browser's bar are the browser's own loads: after a host's restore,
// Cancel takes them back to the restored scene, not to what was there before it.
TEST_F (CancelBesideOtherLoads, ACancelTakesBackTheBrowsersInitAndReloadToARestoredScene)
{
    struct Case { const char* what; int action; bool chosen; };
    const Case cases[] = { { "Init", 16, false }, { "an item chosen, Reload", 32, true } };

    for (const int type : browserTypes)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + " in the browser of type " + juce::String (type));
            load ("Scene North");
            PeerWindow::settle();
            open (type);
            loadFromElsewhere (Other::restore);
            const auto expected = loaded (type);

            if (c.chosen)
                chooseAnother (type);

            editor().browserAction (type, c.action);
            PeerWindow::settle();
            clickCancel (type);
            expectKept (type, expected, "Scene South", "South Beat");
        }
    }
}

// The scene browser or the pattern browser open, an item chosen in it (a scene, or a pattern that
// goes into the selected slot), then another slot selected by a click on its pattern button, by
// the host from its thread, by the host's automation in a block, or by Host mode with "Pattern
// Follow" starting the slot's pattern on the host's note; or the browser's own Rewrite of its
// items. None of them loads anything: Cancel takes back the browser's own load. The scene and
// every slot are as before it (the pattern browser puts back the slot it loaded, not the one
// selected now), the slot chosen stays selected, and the scene is unmarked.
TEST_F (CancelBesideOtherLoads, ACancelTakesBackItsOwnLoadAfterASlotChoiceOrItsOwnRewrite)
{
    saveAUserPattern();

    struct Case { const char* what; std::optional<Choice> choice; };
    const Case cases[] = {
        { "the browser's own rewrite", std::nullopt },
        { "a click on another slot", Choice::click },
        { "the host's thread setting the slot", Choice::hostThread },
        { "a learnt controller setting the slot", Choice::learntController },
        { "Host mode following the host's note", Choice::hostModeFollow },
    };
    constexpr int chosenSlot = 5;

    for (const int type : { 0, 3 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + " in the browser of type " + juce::String (type));
            const bool follow = c.choice == Choice::hostModeFollow;
            hostMode (follow);
            load ("Scene North");
            PeerWindow::settle();
            ASSERT_EQ (get (286), 0);
            const auto before = sceneAndSlots();
            open (type);
            chooseAnother (type);

            if (c.choice.has_value())
                chooseSlot (*c.choice, chosenSlot);
            else
                rewriteOwnSource (type);

            clickCancel (type);
            const int expectedSlot = c.choice.has_value() ? chosenSlot : 0;
            EXPECT_EQ (get (286), expectedSlot) << "a slot chosen is no load of the browser's";
            EXPECT_EQ (sceneAndSlots(), before.replace ("| selected 0", "| selected " + juce::String (expectedSlot)));
            EXPECT_EQ (engine().getPresetName (0), "Scene North");
            EXPECT_EQ (sceneName().getText(), "Scene North");
            EXPECT_EQ (savedSceneName(), "Scene North");

            if (follow)
                hostMode (false);

            // The first slot selected and playing again, its switch told to the message thread
            // before the next case (Host mode follows what plays).
            parameters().setIntValue (286, 0);
            hostBlocks (false);
            ASSERT_TRUE (waitUntil ([&] { return get (286) == 0 && engine().getStepSequencer().getCurrentPattern() == 0; }));
            PeerWindow::settle();
        }
    }
}

// The pattern browser open, a pattern chosen in it or not, then the scene saved under a new name
// and adopted as the loaded scene (its patterns with it): a Cancel never takes the adopted save
// back. The slot keeps what was saved, the saved scene shows no "*" (every value equals its
// file), and the host's next save holds the saved scene with the pattern it was saved with.
TEST_F (CancelBesideOtherLoads, APatternBrowsersCancelKeepsASceneSaveAdoptedWhileItWasOpen)
{
    struct Case { const char* name; bool chosen; };
    const Case cases[] = { { "Saved Beside A Pattern", true }, { "Saved Beside Nothing", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        load ("Scene North");
        PeerWindow::settle();
        open (3);

        if (c.chosen)
            chooseAnother (3);

        ASSERT_TRUE (scenes->saveCurrentAsLoaded (c.name));
        ASSERT_TRUE (waitUntil ([&] { return engine().getPresetName (0) == c.name && sceneName().getText() == c.name; }))
            << engine().getPresetName (0);
        PeerWindow::settle();
        const auto saved = sceneAndSlots();
        const auto pattern = engine().getPatternBank().pattern (0).name;

        clickCancel (3);
        EXPECT_EQ (sceneAndSlots(), saved);
        EXPECT_EQ (engine().getPresetName (0), c.name) << "no \"*\": every value equals the saved file";
        EXPECT_EQ (sceneName().getText(), c.name);
        EXPECT_EQ (savedSceneName(), c.name);
        EXPECT_EQ (savedSlotPattern(), pattern);
    }
}

// A host restores on its own thread while the scene browser's Cancel shows the scene it returns
// to (its pane reads that scene's file): the Cancel asks and puts back in one piece, so the
// restore comes wholly before or after it and stays, whole and unmarked.
TEST_F (LoadedSceneWindow, AHostRestoreDuringACancelStaysWhole)
{
    auto& b = sceneBrowser();
    load ("Scene Alpha");
    PeerWindow::settle();
    clickSceneName();
    ASSERT_TRUE (waitUntil ([&] { return browserShows ("Scene Alpha"); }));
    clickScene ("Scene Beta");
    ASSERT_TRUE (waitUntil ([&] { return browserShows ("Scene Beta"); }));
    PeerWindow::settle();

    auto& park = ReaderPark::get();
    const ReaderPark::Installed observing;
    park.arm ("Scene Alpha.bv2scn");
    std::atomic<bool> restoredWhileHeld { false };
    auto host = restoreWhileParked (*processor, states.at ("Scene Gamma"), restoredWhileHeld);

    screen->click (centreInWindow (b.cancelButton));
    screen->pause();
    host.join();
    EXPECT_TRUE (restoredWhileHeld.load()) << "the host restored while the Cancel read the scene it shows";
    ASSERT_TRUE (waitUntil ([&] { return ! b.isVisible() && sceneName().getText() == "Scene Gamma"; })) << sceneName().getText();
    PeerWindow::settle();

    EXPECT_EQ (engine().getPresetName (0), "Scene Gamma");
    EXPECT_EQ (getText ("BD Tune"), "50");
    EXPECT_EQ (engine().getPresetName (1), "Kit Alpha");
    EXPECT_EQ (savedSceneName(), "Scene Gamma");
}

// A host restores on its own thread just as the open scene browser's own load (a click, an arrow
// key) applies: the restore waits for that load's preset work and comes after it, so it is no
// load of the browser's, and a Cancel then keeps it. The restore is started from inside the
// load, where it sets "BD Tune", and the load goes on once the restore waits for the preset work.
TEST_F (LoadedSceneWindow, ARestoreRightAfterTheBrowsersOwnLoadIsKeptByACancel)
{
    auto& b = sceneBrowser();
    auto* tune = parameters().getParameterByName ("BD Tune");
    ASSERT_NE (tune, nullptr);

    struct Case { const char* what; bool click; };
    const Case cases[] = { { "a click", true }, { "the down arrow key", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        load ("Scene Alpha");
        PeerWindow::settle();
        clickSceneName();
        ASSERT_TRUE (waitUntil ([&] { return browserShows ("Scene Alpha") && b.resultsList.hasKeyboardFocus (true); }));

        {
            RestoreInsideCancel hook (*processor, states.at ("Scene Gamma"));
            tune->addListener (&hook);
            hook.armed = true;

            if (c.click)
                clickSceneRow ("Scene Beta");
            else
                key (juce::KeyPress (juce::KeyPress::downKey));

            const bool restored = waitUntil ([&] { return hook.restored.load(); });
            tune->removeListener (&hook);
            ASSERT_TRUE (restored);
            ASSERT_FALSE (hook.armed.load()) << "the browser's load set the tune";
            EXPECT_TRUE (hook.met) << "the restore waited for the load's preset work";
        }

        ASSERT_TRUE (waitUntil ([&] { return browserShows ("Scene Gamma"); })) << sceneName().getText();
        PeerWindow::settle();

        screen->click (centreInWindow (b.cancelButton));
        ASSERT_TRUE (waitUntil ([&] { return ! b.isVisible(); }));
        PeerWindow::settle();

        EXPECT_EQ (engine().getPresetName (0), "Scene Gamma");
        EXPECT_EQ (getText ("BD Tune"), "50");
        EXPECT_EQ (sceneName().getText(), "Scene Gamma");
        EXPECT_EQ (savedSceneName(), "Scene Gamma");
    }
}

// A learnt "Preset Next" pressed on the audio thread, then a click on another scene in the
// browser's list: what the user does acts in the order done, so the press steps from the scene
// loaded before and the click loads its scene last, with the browser and the bar showing it. The
// click comes with no turn of the message loop after the press's block, or once the press acted
// by itself; each also while what the message thread paces waits behind a long turn (as after
// an editor's first opening or a host's long delivery), which a press does not wait for.
TEST_F (LoadedSceneWindow, ALearntPressActsBeforeAClickMadeAfterIt)
{
    constexpr int presetNext = 100004, nextController = 20;
    engine().getMidiControlMap().assign (parameters().getParameter (presetNext), nextController);
    auto& b = sceneBrowser();
    clickSceneName();

    struct Case { const char* what; bool afterALongTurn, clickAtOnce; };
    const Case cases[] = {
        { "the click at once", false, true },
        { "the click at once, behind a long turn", true, true },
        { "the click once the press acted, behind a long turn", true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clickScene ("Scene Alpha");
        ASSERT_TRUE (waitUntil ([&] { return browserShows ("Scene Alpha"); }));
        PeerWindow::settle();
        ASSERT_EQ (b.resultsList.results[positionOf ("Scene Alpha") + 1]->name, "Scene Beta");
        const auto generation = engine().getLoadGeneration (0);

        std::optional<DeliveryPacing::ScopedLongTurn> longTurn;
        if (c.afterALongTurn)
            longTurn.emplace (600000.0);

        // The press and its release in one block on an audio thread.
        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), blockSize);
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::controllerEvent (1, nextController, 127), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, nextController, 0), 8);
            processor->processBlock (buffer, midi);
        });
        audio.join();

        if (! c.clickAtOnce)
            ASSERT_TRUE (waitUntil ([&] { return engine().getPresetName (0) == "Scene Beta"; })) << "the press waited";

        clickScene ("Scene Delta");

        // Nothing of the press is left to act, and everything shows the clicked scene.
        EXPECT_TRUE (waitUntil ([&] { return ! engine().getCommands().hasPending() && browserShows ("Scene Delta"); }));
        PeerWindow::settle();
        EXPECT_EQ (engine().getPresetName (0), "Scene Delta");
        EXPECT_EQ (getText ("BD Tune"), "35");
        EXPECT_EQ (sceneName().getText(), "Scene Delta");
        EXPECT_EQ (savedSceneName(), "Scene Delta");
        EXPECT_EQ (engine().getLoadGeneration (0), generation + 2) << "the press's step and the click's load";
    }
}

namespace
{
// The scene browser open on a list of scenes (the factory's, the four and "Scene 01" on) one
// column longer than it shows at once, so a step to the scene after the last one in view
// scrolls the list. Clicks go through the window system as a hand's do (xdotool on the display).
class ScrollingSceneListWindow : public LoadedSceneWindow
{
protected:
    static constexpr int presetNext = 100004, nextController = 20;

    void SetUp() override
    {
        LoadedSceneWindow::SetUp();

        if (IsSkipped() || HasFatalFailure())
            return;

        // Enough scenes for one column more than the list shows.
        clickSceneName();
        auto& list = sceneBrowser().resultsList;
        ASSERT_GT (list.rowsPerColumn, 2);
        const int wanted = list.rowsPerColumn * (list.viewport.getWidth() / ResultsList::minimumColumnWidth + 1);

        for (int i = 1; list.results.size() + i <= wanted; ++i)
        {
            setText ("BD Tune", juce::String (20 + i % 60));
            ASSERT_TRUE (scenes->saveCurrentAs ("Scene " + juce::String (i).paddedLeft ('0', 2)));
        }

        scenes->refresh (true);
        sceneBrowser().updateResults();
        engine().getMidiControlMap().assign (parameters().getParameter (presetNext), nextController);
        ASSERT_TRUE (waitUntil ([&] { return list.results.size() == wanted && list.container.getWidth() > list.viewport.getViewWidth(); }));
    }

    // The learnt "Preset Next" pressed and released in one block on an audio thread.
    void pressNext()
    {
        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), blockSize);
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::controllerEvent (1, nextController, 127), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, nextController, 0), 8);
            processor->processBlock (buffer, midi);
        });
        audio.join();
    }

    // Waits as the application's own loop runs, within a generous limit: each turn hands on
    // what is ready in its order (posted messages, such as the timers', before the window
    // system's events); only when nothing is ready are the window events the client library
    // has queued handed on (see testing_support::drainMessages).
    static bool waitInTheLoopsOrder (const std::function<bool()>& condition)
    {
        const auto end = juce::Time::getMillisecondCounter() + 30000;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            if (! juce::dispatchNextMessageOnSystemQueue (true))
            {
                testing_support::drainMessages();
                juce::Thread::sleep (1);
            }
        }

        return true;
    }

    // The scene the list shows selected, the bar's name and the engine's loaded scene, when they
    // agree and nothing waits to act or is held down; else empty.
    juce::String settledScene()
    {
        auto& b = sceneBrowser();
        const auto name = engine().getPresetName (0);

        if (engine().getCommands().hasPending() || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown()
            || b.resultsList.current == nullptr || b.resultsList.current->name != name || sceneName().getText() != name
            || b.itemInfo.selection.current.name != name)
            return {};

        return name;
    }
};
} // namespace

// A learnt "Preset Next" and a click on a row of the scene browser's list, 150 ms apart, both made
// while the message thread is busy with one long turn (as at an editor's first opening): they act
// in the order made once it is free. The scene loaded is the last one in view, so the step
// scrolls the list by a column; the click goes to the row that was under the pointer when it was
// made, not to the one the step scrolled there. Click, then press: the scene after the clicked
// one. Press, then click: the clicked scene.
TEST_F (ScrollingSceneListWindow, APressAndAClickInOneBusyTurnActInTheOrderMade)
{
    auto& list = sceneBrowser().resultsList;
    const auto& results = list.results;

    for (const bool clickFirst : { true, false })
    {
        SCOPED_TRACE (clickFirst ? "click, then press" : "press, then click");

        // The last scene in view loaded, with the list scrolled to its start.
        list.viewport.setViewPosition (0, 0);
        ASSERT_TRUE (waitUntil ([&] { return list.viewport.getViewPositionX() == 0; }));
        const int perColumn = list.rowsPerColumn;
        const int columnsInView = list.viewport.getViewWidth() / juce::jmax (1, list.columnWidth);
        const int lastInView = perColumn * columnsInView - 1;
        ASSERT_GT (perColumn, 2);
        ASSERT_LT (lastInView + 1, results.size()) << "the list must scroll";
        const auto loaded = results[lastInView]->name;
        ASSERT_TRUE (sceneBrowser().selectEntry (lastInView));
        ASSERT_TRUE (waitUntil ([&] { return settledScene() == loaded; }));
        ASSERT_EQ (list.viewport.getViewPositionX(), 0);

        // The pointer on the first scene's row: a step past the last in view puts another there.
        const auto clicked = results[0]->name;
        auto* row = list.findRow (results[0].get());
        ASSERT_NE (row, nullptr);
        const auto at = row->localPointToGlobal (juce::Point<int> (30, row->getHeight() / 2));
        for (const auto p : { at.translated (8, 0), at })
            ASSERT_TRUE (controls_test::xdotool ({ "mousemove", juce::String (p.x), juce::String (p.y) }));

        ASSERT_TRUE (waitUntil ([&] { return row->isMouseOver (true); }));
        const auto generation = engine().getLoadGeneration (0);

        // The busy turn: 600 ms on the message thread, and on until the user has done both. The
        // click is made once the window system has sent it (its button's press waits unread on
        // the connection, as the message thread does not read meanwhile).
        std::atomic<bool> clickMade { false };
        juce::WaitableEvent turnBegan, bothMade;
        const auto connections = WindowEvents::connections();
        const auto unread = [&]
        {
            int total = 0;
            for (auto fd : connections)
            {
                int bytes = 0;
                total += ioctl (fd, FIONREAD, &bytes) == 0 ? bytes : 0;
            }
            return total;
        };
        constexpr int eventBytes = 32;

        std::thread user ([&]
        {
            const auto click = [&]
            {
                const int before = unread();

                if (! controls_test::xdotool ({ "click", "1" }))
                    return;

                const auto limit = juce::Time::getMillisecondCounter() + 30000;
                while (unread() < before + eventBytes && juce::Time::getMillisecondCounter() < limit)
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));

                clickMade = unread() >= before + eventBytes;
            };

            if (turnBegan.wait (60000))
            {
                if (clickFirst) click(); else pressNext();
                std::this_thread::sleep_for (std::chrono::milliseconds (150));
                if (clickFirst) pressNext(); else click();
            }

            bothMade.signal();
        });

        const auto began = juce::Time::getMillisecondCounterHiRes();
        turnBegan.signal();
        const bool made = bothMade.wait (60000);
        while (juce::Time::getMillisecondCounterHiRes() - began < 600.0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        user.join();
        ASSERT_TRUE (made && clickMade.load());

        // Both acted: the click's load and the step.
        const auto expected = clickFirst ? results[1]->name : clicked;
        EXPECT_TRUE (waitInTheLoopsOrder ([&] { return engine().getLoadGeneration (0) >= generation + 2 && settledScene().isNotEmpty(); }));
        EXPECT_EQ (settledScene(), expected);
        EXPECT_EQ (engine().getLoadGeneration (0), generation + 2) << "the click's load and the step";
        EXPECT_EQ (savedSceneName(), expected);
    }
}

namespace
{
// Held at the first change of a setting made on a thread other than the message thread (a
// rewrite's first item load), until let go.
struct HoldFirstChangeOffTheMessageThread : Parameter::Listener
{
    void parameterChanged (Parameter*) override
    {
        if (juce::MessageManager::getInstance()->isThisTheMessageThread() || held.exchange (true))
            return;

        reached.signal();
        resume.wait (20000);
    }

    std::atomic<bool> held { false };
    juce::WaitableEvent reached, resume;
};
} // namespace

// A learnt controller's edit on the audio thread whose mark has not reached the message thread
// when the scene browser's rewrite keeps the instance's state (the message thread has had no
// turn since) is an edit all the same: the scene comes back marked, in the engine, on the scene
// bar and in the host's next save, with the edit; and the loaded scene's own file is rewritten
// from the scene, not from the edited values.
TEST_F (LoadedSceneWindow, ALearntEditJustBeforeARewriteStaysMarked)
{
    auto& b = sceneBrowser();
    const auto fileTune = [&] (const juce::String& scene)
    {
        for (const auto& v : dynamic_cast<SceneContent*> (scenes)->loadScenePreset (scene).values)
            if (v.index == sdTune)
                return v.text;
        return juce::String ("(none)");
    };

    load ("Scene Beta");
    const auto betaTune = fileTune ("Scene Beta");
    ASSERT_EQ (getText ("SD Tune"), betaTune);

    HoldFirstChangeOffTheMessageThread hold;
    auto* bdTune = parameters().getParameterByName ("BD Tune");
    bdTune->addListener (&hold);

    controllerBlock (77);
    const auto edited = getText ("SD Tune");
    ASSERT_NE (edited, betaTune);
    ASSERT_EQ (engine().getPresetName (0), "Scene Beta") << "the mark waits for the message thread";

    b.rewriteSource (scenes);
    ASSERT_NE (b.progressAlert, nullptr);
    // The message thread waits here without a turn: the state is kept before the mark comes.
    const bool reached = hold.reached.wait (20000);
    hold.resume.signal();
    ASSERT_TRUE (reached);
    ASSERT_TRUE (waitUntil ([&] { return b.progressAlert == nullptr; }));
    bdTune->removeListener (&hold);

    EXPECT_EQ (engine().getPresetName (0), "*Scene Beta");
    EXPECT_TRUE (waitUntil ([&] { return sceneName().getText() == "*Scene Beta"; })) << sceneName().getText();
    EXPECT_EQ (savedSceneName(), "*Scene Beta");
    EXPECT_EQ (getText ("SD Tune"), edited);
    EXPECT_EQ (fileTune ("Scene Beta"), betaTune) << "the loaded scene's file holds the scene, not the edit";
}

// What loads while the scene browser rewrites its scenes reaches the list when the rewrite ends:
// a host's restore, and a save adopted as the loaded scene, each while an item is read. A save
// whose capture came before the rewrite's items and its adoption after them is adopted: the
// items put back what was there.
TEST_F (LoadedSceneWindow, TheListShowsWhatLoadedDuringARewrite)
{
    auto& b = sceneBrowser();
    clickSceneName();

    enum class During { restore, save, saveAroundTheItems };
    struct Case { const char* what; During during; juce::String expected; };
    const Case cases[] = {
        { "a host's restore while an item is read", During::restore, "Scene Delta" },
        { "a save while an item is read", During::save, "Saved While Read" },
        { "a save adopted after the rewrite's items", During::saveAroundTheItems, "Saved Around" },
    };

    auto& park = ReaderPark::get();
    const ReaderPark::Installed observing;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        load ("Scene Beta");

        if (c.during == During::saveAroundTheItems)
        {
            // The save is held in the read of the file it wrote, after its capture, until the
            // rewrite has loaded and put back every item.
            park.arm (c.expected + ".bv2scn");
            std::thread saver ([&] { EXPECT_TRUE (scenes->saveCurrentAsLoaded (c.expected)); });
            ASSERT_TRUE (waitUntil ([&] { return park.parked.load(); }));
            b.rewriteSource (scenes);
            ASSERT_NE (b.progressAlert, nullptr);
            ASSERT_TRUE (waitUntil ([&] { return b.progressAlert == nullptr; }));
            park.resume.signal();
            saver.join();
        }
        else
        {
            park.arm ("Scene Gamma.bv2scn");
            std::atomic<bool> restoredWhileHeld { false };
            const auto restored = c.during == During::restore ? withoutViewState (states.at (c.expected)) : juce::MemoryBlock();
            std::thread host;

            if (c.during == During::restore)
                host = restoreWhileParked (*processor, restored, restoredWhileHeld);

            b.rewriteSource (scenes);
            ASSERT_NE (b.progressAlert, nullptr);

            if (c.during == During::save)
            {
                ASSERT_TRUE (waitUntil ([&] { return park.parked.load(); }));
                EXPECT_TRUE (scenes->saveCurrentAsLoaded (c.expected));
                EXPECT_EQ (engine().getPresetName (0), c.expected) << "adopted at once";
                park.resume.signal();
            }

            ASSERT_TRUE (waitUntil ([&] { return b.progressAlert == nullptr; }));

            if (host.joinable())
            {
                host.join();
                EXPECT_TRUE (restoredWhileHeld.load());
            }
        }

        EXPECT_TRUE (waitUntil ([&] { return engine().getPresetName (0) == c.expected && browserShows (c.expected); }))
            << engine().getPresetName (0) << " / " << (b.resultsList.current != nullptr ? b.resultsList.current->name : "none");
    }
}

// A host's restore while the selected scene's tags or description are being edited: the list
// keeps the edited selection meanwhile, and shows the restored scene once the edit ends,
// confirmed or cancelled.
TEST_F (LoadedSceneWindow, TheListShowsARestoreThatCameDuringAnEditOfTheItemPane)
{
    auto& b = sceneBrowser();
    clickSceneName();

    struct Case { const char* what; bool tags; bool confirmed; };
    const Case cases[] = {
        { "tags, confirmed", true, true },
        { "tags, cancelled", true, false },
        { "description, confirmed", false, true },
        { "description, cancelled", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clickScene ("Scene Beta");
        ASSERT_TRUE (waitUntil ([&] { return browserShows ("Scene Beta"); }));

        auto& header = c.tags ? b.itemInfo.tagsHeader : b.itemInfo.descriptionHeader;
        header.clickEdit();
        ASSERT_NE (b.itemInfo.mode, 0);

        if (! c.tags)
            b.itemInfo.descriptionEditor.setText ("Written while the host restored", true);

        restoreFromHost (withoutViewState (states.at ("Scene Delta")));
        ASSERT_TRUE (waitUntil ([&] { return sceneName().getText() == "Scene Delta"; }));
        ASSERT_NE (b.resultsList.current, nullptr);
        EXPECT_EQ (b.resultsList.current->name, "Scene Beta") << "the edited selection stays while it is edited";

        if (c.confirmed)
            header.clickOK();
        else
            header.clickCancel();

        ASSERT_EQ (b.itemInfo.mode, 0);
        EXPECT_TRUE (waitUntil ([&] { return browserShows ("Scene Delta"); }))
            << (b.resultsList.current != nullptr ? b.resultsList.current->name : "none");
    }
}
