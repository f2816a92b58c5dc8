// The editor's reactions to parameters and its actions on clicks, with the factory skin.
#include "DrumEditorTestSupport.h"
#include "frame/RestoresBesidePresetWork.h"

#include "browser/TagFilter.h"
#include "parameters/CheckedWriter.h"
#include "parameters/DrumMachineParameterManager.h"
#include "sequencer/StepSequencer.h"

#include <map>
#include <thread>

using namespace drum_editor_test;

class Reactions : public DrumEditorFixture
{
protected:
    void SetUp() override
    {
        start (true);
        ASSERT_NE (editor().skinControls.internalBottomPanel, nullptr) << "the factory skin is bound";
    }

    // Browsers close only while they are on screen: the editor's window goes onto the desktop.
    void showWindow()
    {
        ASSERT_TRUE (controls_test::showOnDesktop (*window));
        ASSERT_TRUE (editor().juce::Component::isShowing());
    }
};

TEST_F (Reactions, ViewsShowOnePanelAndLightItsButton)
{
    auto& s = editor().skinControls;

    for (int view = 0; view < 4; ++view)
    {
        // Through the view parameter and through the momentary view buttons.
        for (bool viaButton : { false, true })
        {
            set (278, (view + 1) % 4);
            if (viaButton)
                set (294 + view, 1);
            else
                set (278, view);

            for (int i = 0; i < 4; ++i)
            {
                EXPECT_EQ (s.viewPanels[(size_t) i]->isVisible(), i == view) << view << " " << i;
                EXPECT_EQ (s.viewButtons[(size_t) i]->baseFrame, i == view ? 2 : 0);
            }
        }
    }
}

TEST_F (Reactions, PatternSelectorInLiveAndHostModes)
{
    struct Case
    {
        int mode;        // 280
        bool follow;     // 281
        bool running;
        int bank;        // shown bank before the click
        int button;      // "Select Pattern 1" + button
        int expectedSelected;
        int expectedRequest;
    };

    const Case cases[] = {
        { 0, true, false, 0, 3, 3, 3 },    // Live, stopped: selects and requests
        { 0, true, true, 2, 5, 29, 29 },   // Live, running: still switches at the next point
        { 1, true, true, 0, 7, 0, 0 },     // Host, running, following: nothing changes
        { 1, false, true, 1, 4, 16, 0 },   // Host, running, not following: only the selection
        { 1, true, false, 3, 11, 0, 47 },  // Host, stopped, following: requested, the selection follows later
    };

    for (const auto& c : cases)
    {
        set (273, 1);
        set (280, 0);
        set (286, 0);
        engine().getStepSequencer().stop();
        engine().getStepSequencer().requestPattern (0);

        set (280, c.mode);
        set (281, c.follow ? 1 : 0);
        // No audio runs here: the test thread may start the sequencer's transport itself.
        if (c.running)
            engine().getStepSequencer().start (0.0);
        engine().getReactions().setShownBank (c.bank);

        set (299 + c.button, 1);
        set (299 + c.button, 0);

        EXPECT_EQ (get (286), c.expectedSelected) << c.mode << c.follow << c.running;
        EXPECT_EQ (engine().getStepSequencer().getRequestedPattern(), c.expectedRequest);
        engine().getStepSequencer().stop();
    }
}

TEST_F (Reactions, PatternButtonsFollowTheModeAndLightThePlayingAndSelectedPatterns)
{
    auto& s = editor().skinControls;
    set (273, 1);

    for (int mode : { 0, 1 })
    {
        set (280, mode);
        auto& shown = mode == 0 ? s.livePatterns : s.hostPatterns;
        auto& hidden = mode == 0 ? s.hostPatterns : s.livePatterns;
        EXPECT_TRUE (shown[0]->isVisible());
        EXPECT_FALSE (hidden[0]->isVisible());
    }

    // Playing 0, selected 2: pattern 1 lit, pattern 3 marked, bank A lit.
    set (281, 0);
    set (280, 0);
    set (299 + 2, 1);
    set (299 + 2, 0);
    EXPECT_EQ (s.livePatterns[0]->baseFrame, 2);
    EXPECT_EQ (s.livePatterns[2]->baseFrame, 4);
    EXPECT_EQ (s.liveBanks[0]->baseFrame, 2);
    EXPECT_EQ (s.liveBanks[1]->baseFrame, 0);

    // Showing bank B marks it.
    set (312, 1);
    EXPECT_EQ (editor().getShownBank(), 1);
    EXPECT_EQ (s.liveBanks[1]->baseFrame, 4);
}

TEST_F (Reactions, HostModeFollowsThePlayingPattern)
{
    set (273, 1);
    set (280, 1);
    set (281, 1);
    engine().getStepSequencer().selectPattern (17);
    editor().followPlayingPattern();
    EXPECT_EQ (get (286), 17);
    EXPECT_EQ (editor().getShownBank(), 1);
}

TEST_F (Reactions, ASelectedPatternPastTheBankReadsNothing)
{
    set (273, 1);
    const auto nameBefore = parameters().getText (315);

    for (int past : { 48, 60, 64 })
    {
        set (286, past);
        editor().reloadPatternSettings();
        editor().browserAction (3, 8);
        EXPECT_EQ (parameters().getText (315), nameBefore);
        EXPECT_LT (engine().getStepSequencer().getRequestedPattern(), 48);
    }
}

TEST_F (Reactions, BusSetupModeHidesBus1EffectsAndDarkensItsTypeLights)
{
    auto& s = editor().skinControls;
    auto& bus = editor().buses[0];
    set (282, 2);

    for (bool setup : { true, false })
    {
        set (291, setup ? 1 : 0);
        EXPECT_EQ (s.bus1SetupPanel->isVisible(), setup);
        EXPECT_EQ (bus.selector->isEnabled(), ! setup);

        int visibleEffects = 0;
        for (int e = 0; e < 5; ++e)
            visibleEffects += (s.effectPanels[(size_t) e]->isVisible() || s.effectPanelsAlt[(size_t) e]->isVisible()) ? 1 : 0;
        EXPECT_EQ (visibleEffects, setup ? 0 : 1);

        int lightStrips = 0;
        for (auto* light : bus.type)
            lightStrips += light->strip.image == s.insertTypeLight->strip.image ? 1 : 0;
        EXPECT_EQ (lightStrips, setup ? 0 : 1);
    }
}

TEST_F (Reactions, BandSoloClicks)
{
    struct Case
    {
        std::array<int, 3> before;
        int band;
        bool ctrl;
        std::array<int, 3> after;
    };

    const Case cases[] = {
        { { 0, 0, 0 }, 1, false, { 0, 1, 0 } },
        { { 0, 1, 0 }, 1, false, { 0, 0, 0 } }, // the only soloed band: all off
        { { 1, 1, 0 }, 1, false, { 0, 1, 0 } },
        { { 0, 1, 0 }, 1, true, { 0, 0, 0 } },  // ctrl only toggles the band
        { { 1, 0, 0 }, 2, true, { 1, 0, 1 } },
    };
    const int solos[] = { 64, 72, 80 };

    for (const auto& c : cases)
    {
        for (int b = 0; b < 3; ++b)
            set (solos[b], c.before[(size_t) b]);

        auto* light = editor().bands[(size_t) c.band].solo;
        ASSERT_NE (light, nullptr);
        editor().mouseDown (mouseEventOn (*light, { 2.0f, 2.0f },
                                          juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | (c.ctrl ? juce::ModifierKeys::ctrlModifier : 0))));

        for (int b = 0; b < 3; ++b)
            EXPECT_EQ (get (solos[b]), c.after[(size_t) b]) << "band " << c.band << " ctrl " << c.ctrl;
    }
}

TEST_F (Reactions, DraggingABusSelectorReordersTheChain)
{
    auto& bus = editor().buses[0];
    auto* manager = dynamic_cast<DrumMachineParameterManager*> (&parameters());
    ASSERT_NE (manager, nullptr);
    set (291, 0);
    set (120, 1234);

    // Press on slot 1 (the selector's value), drag to slot 4.
    bus.selector->setValue (0, juce::dontSendNotification);
    editor().mouseDown (mouseEventOn (*bus.selector, { 1.0f, 1.0f }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (bus.dragging);
    const int dragged = bus.draggedEffect;
    EXPECT_EQ (get (282), dragged);

    for (int p = 1; p <= 3; ++p)
    {
        bus.selector->setValue (p, juce::dontSendNotification);
        editor().sliderValueChanged (bus.selector);
    }

    EXPECT_EQ (manager->findChainPosition (0, dragged), 3);
    editor().sliderDragEnded (bus.selector);
    EXPECT_FALSE (bus.dragging);

    // In setup, whose text says to drag the bar below the slots: a press there selects the
    // effect under it and leaves setup, the bar is on again, and the drag moves the effect.
    set (291, 1);
    ASSERT_FALSE (bus.selector->isEnabled());
    const int first = manager->getChainEffect (0, 0);
    editor().mouseDown (mouseEventOn (*bus.selector, { 1.0f, 1.0f }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (bus.dragging);
    EXPECT_EQ (bus.draggedEffect, first);
    EXPECT_EQ (get (282), first);
    EXPECT_EQ (get (291), 0);
    EXPECT_TRUE (bus.selector->isEnabled());

    bus.selector->setValue (2, juce::dontSendNotification);
    editor().sliderValueChanged (bus.selector);
    EXPECT_EQ (manager->findChainPosition (0, first), 2);
    // The bar took the press itself, so the release goes to it, as the mouse's would: it ends
    // its own drag and tells the editor.
    bus.selector->mouseUp (mouseEventOn (*bus.selector, { 1.0f, 1.0f }, juce::ModifierKeys()));
    EXPECT_FALSE (bus.dragging);
}

TEST_F (Reactions, DrumMapKeysAssignAndShowTheirInstrument)
{
    set (293, 24);
    set (285, 2); // Low Tom
    auto* key = editor().drumMap.keys[5];
    ASSERT_NE (key, nullptr);
    editor().buttonClicked (key);
    testing_support::pumpMessages (20);

    EXPECT_EQ (engine().getDrumMap().getInstrumentForNote (29), 2);
    EXPECT_EQ (editor().drumMap.labels[5]->getText(), "LT");
    EXPECT_EQ (key->baseFrame, 1);
}

TEST_F (Reactions, OctaveLabelsNameTheFirstAndTheRealLastKey)
{
    struct Case { int first; const char* low; const char* high; };
    const Case cases[] = { { 0, "C0", "C3" }, { 24, "C2", "C5" }, { 72, "C6", "C9" } };

    for (const auto& c : cases)
    {
        set (293, c.first);
        EXPECT_EQ (editor().drumMap.lowOctave.getText(), c.low);
        EXPECT_EQ (editor().drumMap.highOctave.getText(), c.high);
    }

    // The octave buttons step by twelve inside 0 to 72.
    set (293, 66);
    editor().drumMap.octaveUp.triggerClick();
    testing_support::pumpMessages (20);
    EXPECT_EQ (get (293), 72);
    editor().drumMap.octaveUp.triggerClick();
    testing_support::pumpMessages (20);
    EXPECT_EQ (get (293), 72);
}

TEST_F (Reactions, TouchingAnInstrumentControlSelectsItsStrip)
{
    struct Case { int parameter; int expected; };
    const Case cases[] = { { 0, -1 }, { 1, -1 }, { 2, 0 }, { 1113, 0 }, { 7, 1 }, { 27, -1 }, { 28, 6 }, { 7113, 6 } };

    for (const auto& c : cases)
    {
        set (284, 3);
        ImgAnim touched ("touched");
        auto* p = parameters().getParameter (c.parameter);
        ASSERT_NE (p, nullptr) << c.parameter;
        touched.addParameter (p);
        editor().parameterControllerChanged (&touched);
        EXPECT_EQ (get (284), c.expected < 0 ? 3 : c.expected) << c.parameter;
    }
}

TEST_F (Reactions, StripSelectionShowsItsPanelAndLightsItsButton)
{
    for (int strip = 0; strip < 7; ++strip)
    {
        set (351 + strip, 1);
        set (351 + strip, 0);
        EXPECT_EQ (get (284), strip);
        for (int i = 0; i < 7; ++i)
        {
            EXPECT_EQ (editor().instrumentControls[(size_t) i].stripPanel->isVisible(), i == strip);
            EXPECT_EQ (editor().instrumentControls[(size_t) i].stripSelect->baseFrame, i == strip ? 2 : 0);
        }
    }
}

TEST_F (Reactions, StripPasteBeforeAnyCopyChangesNothing)
{
    auto& s = editor().skinControls;
    ASSERT_NE (s.filterEQPaste, nullptr);
    set (284, 0);
    set (90, 7);
    const auto before = parameters().getText (90);

    s.filterEQPaste->onClick();
    EXPECT_EQ (parameters().getText (90), before);

    // After a copy the paste brings the copied values back.
    s.filterEQCopy->onClick();
    set (90, 3);
    s.filterEQPaste->onClick();
    EXPECT_EQ (parameters().getText (90), before);
}

TEST_F (Reactions, NameDisplaysOpenAndCloseTheirBrowsers)
{
    showWindow();
    auto& s = editor().skinControls;
    set (284, 2);

    struct Case { PresetNameDisplay* display; int type; };
    const Case cases[] = { { s.drumKitPreset, 1 }, { s.masterBusPresetName, 2 }, { s.patternName, 3 }, { s.instrumentPresetName, 6 } };

    for (const auto& c : cases)
    {
        ASSERT_NE (c.display, nullptr);
        editor().presetNameDisplayAction (c.display, 4);
        EXPECT_EQ (editor().shownBrowserType, c.type);
        EXPECT_TRUE (editor().getBrowser (c.type)->isVisible());

        for (int other = 0; other < 11; ++other)
            if (other != c.type)
                EXPECT_FALSE (editor().getBrowser (other)->isVisible());

        // The same name again closes it.
        editor().presetNameDisplayAction (c.display, 4);
        EXPECT_EQ (editor().shownBrowserType, -1);
        EXPECT_FALSE (editor().getBrowser (c.type)->isVisible());
    }

    // Another strip while its browser is open replaces it.
    editor().presetNameDisplayAction (s.instrumentPresetName, 4);
    set (284, 5);
    EXPECT_EQ (editor().shownBrowserType, 9);
}

TEST_F (Reactions, ClosingAnInstrumentBrowserWithoutKeepingRestoresTheInstrument)
{
    showWindow();
    auto& s = editor().skinControls;
    set (284, 0);
    const auto before = parameters().getText (2);

    editor().presetNameDisplayAction (s.instrumentPresetName, 4);
    set (2, 11);
    editor().getBrowser (4)->close (false);
    EXPECT_EQ (parameters().getText (2), before);
}

TEST_F (Reactions, TheEditorHeightFollowsTheSequencerAndAnOpenBrowser)
{
    auto& e = editor();
    ASSERT_GT (e.internalBottom, 0);
    ASSERT_GT (e.externalBottom, 0);

    for (int intSeq : { 1, 0, 1 })
    {
        set (273, intSeq);
        EXPECT_EQ (e.requestedSize.y, intSeq == 1 ? e.internalBottom : e.externalBottom);
        testing_support::pumpMessages (20);
        EXPECT_EQ (e.getHeight(), e.requestedSize.y);
        // The host's window follows.
        EXPECT_EQ (window->getBounds().withZeroOrigin(), e.getBounds().withZeroOrigin());
    }

    // A browser reaching lower makes the editor taller.
    set (273, 0);
    auto* browser = e.getBrowser (1);
    browser->setBounds (0, e.externalBottom - 10, e.getWidth(), 400);
    e.presetNameDisplayAction (e.skinControls.drumKitPreset, 4);
    EXPECT_EQ (e.requestedSize.y, juce::jmax (e.externalBottom, browser->getBottom()));
}

// The standalone application's way of holding the editor: a desktop window whose content is the
// host's window around the editor. Every view is tried, as some keep repainting all the time.
TEST_F (Reactions, TheWindowOnTheDesktopFollowsTheEditorHeightInEveryView)
{
    auto& e = editor();
    juce::ResizableWindow desktopWindow ("height rule", juce::Colours::black, true);
    desktopWindow.setContentNonOwned (window.get(), true);
    desktopWindow.setTopLeftPosition (20, 20);
    desktopWindow.setVisible (true);
    testing_support::pumpMessages (20);

    for (int view = 0; view < 4; ++view)
    {
        SCOPED_TRACE ("view " + juce::String (view));
        set (278, view);

        for (int intSeq : { 1, 0, 1, 0 })
        {
            set (273, intSeq);
            testing_support::pumpMessages (30);
            const int expected = intSeq == 1 ? e.internalBottom : e.externalBottom;

            EXPECT_EQ (e.getHeight(), expected);
            EXPECT_EQ (window->getHeight(), expected);
            EXPECT_EQ (desktopWindow.getContentComponent()->getHeight(), expected);
            ASSERT_NE (e.getGuiRoot(), nullptr);
            // The skin reaches the bottom of the shown sequencer panel.
            EXPECT_GE (e.getGuiRoot()->getBottom(), expected);
            EXPECT_TRUE (e.getGuiRoot()->getBounds().contains (e.getLocalBounds()));
        }
    }

    desktopWindow.clearContentComponent();
}

// Browsers and the outputs window are built late; the state and the placement must not show it.
TEST_F (Reactions, LateBuiltBrowsersKeepStateAndPlace)
{
    auto& e = editor();
    auto countBrowsers = [] (const juce::XmlElement* xml)
    {
        auto* browsers = xml != nullptr ? xml->getChildByName ("Browsers") : nullptr;
        int n = 0;
        if (browsers != nullptr)
            for (auto* child : browsers->getChildIterator())
                n += child->hasTagName ("ContentBrowser") ? 1 : 0;
        return n;
    };

    // Built on first use, at the place the last binding gave its kind, hidden.
    EXPECT_FALSE (e.isBrowserBuilt (5));
    auto* instrument = e.getBrowser (5);
    ASSERT_NE (instrument, nullptr);
    EXPECT_TRUE (e.isBrowserBuilt (5));
    EXPECT_FALSE (instrument->isVisible());
    EXPECT_EQ (instrument->getParentComponent(), &e);
    auto* kit = e.getBrowser (1);
    EXPECT_EQ (instrument->getBounds(), kit->getBounds());
    EXPECT_GT (instrument->getHeight(), 0);
    EXPECT_EQ (e.getBrowser (DrumMachineEditor::numBrowsers), e.getBrowser (0));

    // A state asked for on the message thread holds every browser, and builds none for it.
    auto state = e.createStateXml (0);
    EXPECT_EQ (countBrowsers (state.get()), DrumMachineEditor::numBrowsers);
    EXPECT_FALSE (e.isBrowserBuilt (2));

    // So does the one a host thread reads.
    std::unique_ptr<juce::XmlElement> fromHostThread;
    std::thread host ([&] { fromHostThread = e.createStateXml (0); });
    host.join();
    EXPECT_EQ (countBrowsers (fromHostThread.get()), DrumMachineEditor::numBrowsers);

    // The outputs window: one, a hidden child of the editor until the menu shows it.
    auto& setup = e.getOutputsSetup();
    EXPECT_EQ (&setup, &e.getOutputsSetup());
    EXPECT_EQ (setup.getParentComponent(), &e);
    EXPECT_FALSE (setup.isVisible());
    EXPECT_GT (setup.getWidth(), 0);
}

// After the first frame the browsers nobody opened are built in the background, and the state
// a host thread reads holds them all again.
TEST_F (Reactions, BrowsersFollowTheFirstFrame)
{
    auto& e = editor();
    juce::Image image (juce::Image::ARGB, 8, 8, true);
    juce::Graphics g (image);
    e.paintOverChildren (g);

    // Built on a timer, one after another.
    EXPECT_TRUE (testing_support::waitUntil ([&] { return e.isBrowserBuilt (DrumMachineEditor::numBrowsers - 1); }));
    testing_support::pumpMessages (20);

    for (int i = 0; i < DrumMachineEditor::numBrowsers; ++i)
        EXPECT_TRUE (e.isBrowserBuilt (i)) << i;

    std::unique_ptr<juce::XmlElement> fromHostThread;
    std::thread host ([&] { fromHostThread = e.createStateXml (0); });
    host.join();
    ASSERT_NE (fromHostThread, nullptr);
    auto* browsers = fromHostThread->getChildByName ("Browsers");
    ASSERT_NE (browsers, nullptr);
    EXPECT_EQ (browsers->getNumChildElements(), DrumMachineEditor::numBrowsers);
}

// A window never put on screen paints no frame: the browsers still come a while after the skin.
TEST_F (Reactions, BrowsersFollowAShownSkinWithoutAFrame)
{
    auto& e = editor();

    EXPECT_TRUE (testing_support::waitUntil ([&] { return e.isBrowserBuilt (DrumMachineEditor::numBrowsers - 1); }));

    for (int i = 0; i < DrumMachineEditor::numBrowsers; ++i)
        EXPECT_TRUE (e.isBrowserBuilt (i)) << i;
}

// With the editor open the commands are the editor's: a restore on the host's thread still never
// meets them, nor the message thread's loads and captures.
TEST_F (Reactions, RestoresOnAHostThreadBesideTheOpenEditorsCommandsAndLoads)
{
    restores_beside_preset_work::run (*processor, 150);
    EXPECT_EQ (engine().getEditor (false), &editor());
}

// The instance state never shows which browsers have been built: read on a host thread before
// the late build and after it, it is the same, for a new instance and for states restored
// before the editor and while it is open.
class LateBrowserState : public DrumEditorFixture
{
protected:
    static constexpr int numBrowsers = DrumMachineEditor::numBrowsers;

    LateBrowserState()
    {
        // The factory packages too: their sources and tag designs are what a browser starts with.
        const auto presets = juce::File (BRUMVELT_FACTORY_SKINS_DIR).getSiblingFile ("Presets");
        const auto target = tmp / "common/K48 Group/Brumvelt 2/Presets";
        target.createDirectory();
        for (const auto& package : presets.findChildFiles (juce::File::findFiles, false, "*.k48pkg"))
            package.copyFileTo (target.getChildFile (package.getFileName()));
    }

    // A new instance with its editor in a window; the state, when given, comes first.
    void startWith (const juce::XmlElement* state)
    {
        window.reset();
        processor.reset();
        testing_support::pumpMessages (10);
        processor = std::make_unique<PluginAudioProcessor> (juce::AudioProcessor::wrapperType_Undefined, false, roots());
        if (state != nullptr)
            engine().setStateFromXml (*state);
        ed = dynamic_cast<DrumMachineEditor*> (engine().getEditor (true));
        ASSERT_NE (ed, nullptr);
        window.reset (processor->createEditor());
    }

    std::unique_ptr<juce::XmlElement> readOnHostThread()
    {
        std::unique_ptr<juce::XmlElement> xml;
        std::thread host ([&] { xml = engine().createStateXml (0); });
        host.join();
        return xml;
    }

    int countBuilt()
    {
        int n = 0;
        for (int i = 0; i < numBrowsers; ++i)
            n += editor().isBrowserBuilt (i) ? 1 : 0;
        return n;
    }

    // As after the first frame with the skin.
    void buildLateBrowsers()
    {
        juce::Image image (juce::Image::ARGB, 8, 8, true);
        juce::Graphics g (image);
        editor().paintOverChildren (g);
        EXPECT_TRUE (testing_support::waitUntil ([&] { return countBuilt() == numBrowsers; }));
        testing_support::pumpMessages (20);
        ASSERT_EQ (countBuilt(), numBrowsers);
    }

    // The state read before the browsers are built must be the one read after.
    void expectSameBeforeAndAfterTheBuild (const char* what)
    {
        SCOPED_TRACE (what);
        ASSERT_EQ (countBuilt(), 0) << "the state is read before any browser is built";
        const auto before = readOnHostThread();
        buildLateBrowsers();
        const auto after = readOnHostThread();
        ASSERT_NE (before, nullptr);
        ASSERT_NE (after, nullptr);
        auto* browsers = after->getChildByName ("Editor") != nullptr ? after->getChildByName ("Editor")->getChildByName ("Browsers") : nullptr;
        ASSERT_NE (browsers, nullptr);
        EXPECT_EQ (browsers->getNumChildElements(), numBrowsers);
        EXPECT_TRUE (before->isEquivalentTo (after.get(), false))
            << "before the build:\n" << before->toString().toStdString() << "\nafter it:\n" << after->toString().toStdString();
    }

    static const juce::XmlElement* browsersOf (const juce::XmlElement& state)
    {
        auto* editorState = state.getChildByName ("Editor");
        return editorState != nullptr ? editorState->getChildByName ("Browsers") : nullptr;
    }

    // A state whose browsers differ from new ones in every part they save.
    std::unique_ptr<juce::XmlElement> makeChangedState()
    {
        startWith (nullptr);
        for (int i = 0; i < numBrowsers; ++i)
        {
            auto* browser = editor().getBrowser (i);
            auto tree = browser->saveState();
            tree.setProperty ("search", "snare " + juce::String (i), nullptr);
            tree.setProperty ("leftPane", 160 + i, nullptr);
            tree.setProperty ("rightPane", 290 - i, nullptr);
            tree.setProperty ("filtersExpanded", false, nullptr);
            tree.setProperty ("descExpanded", i % 2 == 0, nullptr);
            tree.setProperty (i % 2 == 0 ? "pinned" : "favorite", true, nullptr);
            tree.getChildWithName ("SourcesManager").setProperty ("activeSources", "User", nullptr);
            tree.getChildWithName ("FiltersEditor").setProperty ("active", false, nullptr);
            browser->restoreState (tree);
        }
        return engine().createStateXml (0);
    }
};

TEST_F (LateBrowserState, IsTheSameBeforeAndAfterTheBrowsersAreBuilt)
{
    startWith (nullptr);
    expectSameBeforeAndAfterTheBuild ("a new instance");

    const auto changed = makeChangedState();
    ASSERT_NE (browsersOf (*changed), nullptr);

    // Restored before the editor is made, as a host loads a project.
    startWith (changed.get());
    expectSameBeforeAndAfterTheBuild ("restored before the editor");
    auto now = readOnHostThread();
    ASSERT_NE (browsersOf (*now), nullptr);
    EXPECT_TRUE (browsersOf (*now)->isEquivalentTo (browsersOf (*changed), false)) << "the restored browsers come back";

    // Restored on a host thread while the editor is open, applied on the message thread.
    startWith (nullptr);
    std::thread host ([&] { engine().setStateFromXml (*changed); });
    host.join();
    testing_support::pumpMessages (20);
    expectSameBeforeAndAfterTheBuild ("restored while the editor is open");
    now = readOnHostThread();
    EXPECT_TRUE (browsersOf (*now)->isEquivalentTo (browsersOf (*changed), false)) << "the restored browsers come back";
}

// Opening the editor again and again writes no file that did not change: the tag designs its
// browsers publish as they are built leave the user's "User.filter" as it is (each opening
// wrote it again, synced to the disk, while the message thread waited), and a type without
// user groups gets no such file.
TEST_F (LateBrowserState, OpeningTheEditorWritesNoUnchangedFile)
{
    window.reset();
    processor.reset();
    processor = std::make_unique<PluginAudioProcessor> (juce::AudioProcessor::wrapperType_Undefined, false, roots());

    const auto kitFilter = engine().getPresetSettingsFolder (1).getChildFile ("User.filter");
    const auto sceneFilter = engine().getPresetSettingsFolder (0).getChildFile ("User.filter");
    TagFilter own;
    own.addGroup ("Mine", { "Wet" }, 0);
    ASSERT_TRUE (kitFilter.getParentDirectory().createDirectory());
    ASSERT_TRUE (kitFilter.replaceWithText (own.toXmlText()));
    sceneFilter.deleteFile();

    // Every file of the instance's user folders, by what it is (a new file is another inode).
    const auto files = [&]
    {
        std::map<juce::String, CheckedWriter::FileStamp> all;
        for (const auto& f : (tmp / "user").findChildFiles (juce::File::findFiles, true))
            all[f.getFullPathName()] = CheckedWriter::stampOf (f);
        return all;
    };
    const auto before = files();

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        ed = dynamic_cast<DrumMachineEditor*> (engine().getEditor (true));
        ASSERT_NE (ed, nullptr);
        window.reset (processor->createEditor());
        buildLateBrowsers();
        window.reset();
        testing_support::pumpMessages (20);

        const auto after = files();
        juce::StringArray written;
        for (const auto& [path, stamp] : after)
            if (before.count (path) == 0 || before.at (path) != stamp)
                written.add (path);
        EXPECT_EQ (after.size(), before.size());
        EXPECT_TRUE (written.isEmpty()) << written.joinIntoString ("\n");
        EXPECT_TRUE (kitFilter.existsAsFile());
        EXPECT_FALSE (sceneFilter.exists());
    }
}
